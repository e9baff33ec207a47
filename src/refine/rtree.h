// The tree of a maximum-likelihood refinement: engine tree records over all
// taxa that keep the partial likelihoods of both directions of every
// branch, its workers, and the operations of the search on it.
#pragma once

#include <cstdio>

#include "likelihood/lkwork.h"
#include "tree/tree.h"
#include "util/containers.h"

// Vectors of one worker's scratch.
#define RWORKVECTORS 18

// One worker: a workspace whose tree record holds only the per-pattern
// likelihoods of the fits, and vectors of its own.
typedef struct {
    lkwork *w;
    Tree *holder;
    dcube vec[RWORKVECTORS];
    ivector scale[RWORKVECTORS];
} rworker;

// The tree. Every record but a leaf tip holds in `partials` the likelihood
// of everything beyond its branch carried through the branch to its own
// vertex (setdirections), so that the product at any vertex without any one
// of its branches is a product of the vectors of its ring. `rootp` is the
// inner end of the outgroup's branch: every other branch's lower side holds
// the taxa of its split (the side without the outgroup).
typedef struct {
    int numspc, outgroup;
    Tree *tree;
    int numibrnch; // internal branches in use (numspc - 3 once resolved)
    lkwork *fitw;  // tree workspace of tree, for the engine's fits of all branches
    dvector distanvec, brnlength;
    // The upper ends of all branches, every branch below another before it
    // (reorient).
    Node **walk;
    int nwalk;
    int nworkers;
    rworker *workers;
} rtree;

// A tree for the taxa of p under model m with nworkers workers; no branch
// is linked yet.
rtree *newrtree(const lkmodel *m, const lkpatterns *p, int outgrp, int nworkers);
void freertree(rtree *t);

// Links the tree of the ncl compatible clusters (words uli each, bit b of
// word k for taxon 32 k + b; none holds the outgroup, none a single taxon or
// all others): internal branch i is cluster i; every taxon hangs below the
// smallest cluster that holds it. Multifurcating where the clusters leave
// vertices unresolved. Branch lengths are 0.
void buildrtree(rtree *t, const uli *clusters, int ncl, int words);
// Directions (descen), the taxa below every branch (paths), the lower ends
// in ibrnchp and the walk, after the rings changed.
void reorient(rtree *t);
// The vectors of both directions of every branch for the present lengths.
void setdirections(rtree *t);
// The log-likelihood for the present lengths, from the vectors.
double rtreelkl(rtree *t);
// Least-squares starting lengths and all lengths optimised by the engine
// (optlkl); returns the log-likelihood. The vectors must be set again.
double startlengths(rtree *t);
double fitallbranches(rtree *t);
// `passes` rounds of optimising every branch once, each fit on the vectors
// of the present lengths; the vectors are set again afterwards.
void optimisepasses(rtree *t, int passes);
// Resolves every multifurcation by likelihood, one new branch at a time: of
// all pairs of branches at the vertex (the outgroup's apart), the pair whose
// joining below a new branch (its length fitted) gives the highest
// log-likelihood. Needs the vectors; sets them again. Returns the branches
// added.
int resolvebylikelihood(rtree *t);

// The clusters of the internal branches 0 .. numibrnch - 1 (words uli each).
void rtreeclusters(const rtree *t, uli *out, int words);
// The tree string with lengths (times 0.01), from the outgroup's vertex,
// the outgroup first and every vertex's other branches in the order of
// their smallest taxon; with labels, internal branch i gets "%d" of
// labels[i] after its closing parenthesis.
void fputrtree(FILE *fp, const rtree *t, const int *labels);

// The vector product at the vertex of skip without skip, into out.
void ringproduct(lkwork *w, Node *skip, dcube out, int *outscale);
// The records of a ring from start (start included), and their number.
int ringsize(const Node *start);

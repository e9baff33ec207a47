// Tree likelihood by partial likelihoods and branch-length optimisation, on
// the tree of a workspace (likelihood/lkwork.h); nothing else is written.
#pragma once

#include "likelihood/lkwork.h"
#include "tree/tree.h"

// Optimises every branch length of the tree of w and returns the
// log-likelihood; the passes and whether they converged go to the tree
// (numit, converg) and to w.
double optlkl(lkwork *w);
// The log-likelihood for the present lengths (with clockmode the clock
// lengths), also in w->lklhd; the tree's lklhd is not set.
double treelkl(lkwork *w, int clockmode);
// treelkl of the workspace's quartet tree (without clock), to the last bit,
// computed once per pair of leaf states instead of once per pattern; the
// partial likelihoods of the tree's records are left as they were.
double quartettreelkl(lkwork *w);
// The log-likelihood of the category likelihoods cdl of w's patterns, and
// the log-likelihood of each pattern.
double comptotloglkl(lkwork *w, dmatrix cdl);
void allsitelkl(lkwork *w, dmatrix cdl, double *aslkl);

// Building blocks: the partial likelihoods of the whole tree, the product at
// the vertex of op, the optimisation of one branch.
void initpartials(lkwork *w, int clockmode);
void productpartials(lkwork *w, Node *op);
void optinternalbranch(lkwork *w, Node *op);
void optexternalbranch(lkwork *w, Node *op);
// Branch targets; ctx is the workspace whose branch is being optimised
// (intlkl works on the eigen-space coefficients that optinternalbranch
// prepares from the two sides of the branch).
double intlkl(double arc, void *ctx);
double extlkl(double arc, void *ctx);

// Vectors of the caller's own (numcats x numptrn x tpmradix cubes with a
// scale count per pattern, as in the tree records), for analyses that keep
// the partial likelihoods of both directions of every branch: out = P(len)
// in (a vertex product carried through a branch), out = the transition
// probabilities into a leaf's states, out = a b and out *= in (products at
// a vertex), and the log-likelihood of the tree from two vectors at one
// vertex, sum_s freqs[s] a[s] b[s] per pattern (into the condlkl of w's
// tree, which the caller provides).
void transportpartials(lkwork *w, double len, dcube in, const int *inscale, dcube out,
                       int *outscale);
void leafpartials(lkwork *w, double len, const char *leaf, dcube out, int *outscale);
void jointpartials(lkwork *w, dcube a, const int *ascale, dcube b, const int *bscale, dcube out,
                   int *outscale);
void multiplypartials(lkwork *w, dcube in, const int *inscale, dcube out, int *outscale);
double vertexlkl(lkwork *w, dcube a, const int *ascale, dcube b, const int *bscale);

// The likelihood workspace: everything one likelihood evaluation writes,
// and the two read-only records it reads, the model (model/lkmodel.h) and
// the site patterns (alignment/patterns.h).
//
// Every engine function takes the workspace it computes in, and reads only
// the workspace's model and patterns (and the distances Distanmat). The
// analyses own their workspaces: a quartet workspace (new_lkwork) owns a
// quartet tree of its own, a tree workspace (new_treework) fits the tree its
// owner puts into it (settree). So several fits can run at the same time,
// one per workspace, each giving exactly the result of a fit on its own.
#pragma once

#include "alignment/patterns.h"
#include "model/lkmodel.h"
#include "tree/tree.h"

// The factors of the normal equations of the last large tree that
// lslength fitted in a workspace (likelihood/lsq.cpp).
typedef struct lsfactor lsfactor;

// Alignment of the transposed transition matrices: with an even number of
// states every row starts on a 16-byte boundary, which the state loops of
// fixed size rely on.
#define LKWORKALIGN 64

typedef struct lkwork {
    // What the evaluations read: the model and the site patterns.
    const lkmodel *model;
    const lkpatterns *pat;
    // The tree being fitted and its shape.
    Tree *tree;
    int numspc, numbrnch, numibrnch;
    int ownstree;      // 1: tree, distanvec and brnlength are the workspace's own (a quartet)
    dvector distanvec; // lower triangle of the distances among the taxa of tree
    dvector brnlength; // least-squares lengths, external branches first
    // Sizes at creation; the workspace serves only these.
    int numcats, tpmradix, numptrn;
    // The site patterns the tree is fitted on: those of pat (all of them,
    // with seqpat[0] as the constant states) or, in a quartet fit, the
    // distinct columns of the quartet's four rows (usequartetpatterns). A
    // pattern counts as constant only where its whole alignment column is.
    int npat;
    const int *weight;      // sites per pattern
    const int *constpat;    // 1: constant over the whole alignment
    const char *conststate; // the state of a constant pattern
    // The quartet's patterns: rows of the four taxa (in increasing order, as
    // in qtaxa), weights and constant flags; qtaxa[0] < 0 while none are built.
    cmatrix qrows; // 4 x numptrn
    ivector qweight, qconst;
    int qnpat;
    int qtaxa[4];
    // Table from a column to its pattern while they are built: indexed by
    // the column itself when qdirect, else open-addressed by a hash of it; a
    // slot is in use when its stamp equals qstamp.
    int qdirect, qslots;
    ivector qkey, qindex;
    unsigned *qslotstamp;
    unsigned qstamp;
    // Transition matrices of the branch being evaluated.
    dmatrix iexp;  // scratch of tprobmtrx, tpmradix x tpmradix
    dcube ltprobr; // numcats x tpmradix x tpmradix
    // trans: numcats x (tpmradix+1) x tpmradix, [r][m][l] = P_r[l][m], row
    // tpmradix all 1; it starts on a boundary of LKWORKALIGN bytes.
    double *trans;
    double *sitesum; // numptrn: per pattern, the sum over the categories, then the site value
    double *sitelog; // numptrn: per pattern, weight x the logarithm of the site value
    // The branch under optimisation in eigen space: for a trial length t,
    // the target's cdl[r][k] is sum_e exp(t rates[r] eval[e]) coef[r][e][k]
    // (numcats x tpmradix x numptrn, patterns contiguous). evecpi[l][e] =
    // freqs[l] evec[l][e] (tpmradix x tpmradix) and ievct[m][e] =
    // ievc[e][m], with the row sums of ievc as row tpmradix ((tpmradix+1) x
    // tpmradix), serve its construction (the model's values). All start on
    // LKWORKALIGN bytes.
    double *coef;
    double *evecpi, *ievct;
    // Least-squares scratch for up to lssize branches (larger trees use their own).
    int lssize;
    dmatrix lsmat;
    dvector lsvec;
    ivector lsindx;
    dvector lsscale;
    lsfactor *lsbig; // a larger tree's factors, kept for its next fit (null: none)
    // The approximate quartet likelihood on pair tables: the transition
    // blocks of the four leaf branches and the internal branch (5 x numcats
    // x (tpmradix+1) x tpmradix, aligned), per pattern the index of its pair
    // of states in the leaves a, b and c, d, the codes of the distinct pairs,
    // their vectors (up to min(numptrn, (tpmradix+1)^2) x tpmradix each) and
    // a slot per possible pair.
    double *qtrans;
    ivector qabindex, qcdindex, qabpairs, qcdpairs, qpairslot;
    double *qab, *qcd;
    // The pair under optimisation as a table of its distinct state pairs:
    // pairs (ci, cj) with both states known, in increasing order, with their
    // weights, and per pair the terms evec[ci][e] ievc[e][cj] over the
    // eigenvalues e (npairs x tpmradix); pairunknown is the weight of the
    // patterns where either state is unknown. pairsum and paircount are
    // scratch of tpmradix and 4 (tpmradix+1)^2 values.
    int npairs, pairunknown;
    ivector pairci, paircj, pairweight;
    double *paircoef;
    double *pairsum;
    ivector paircount;
    // The branch or pair under optimisation, read by the target functions.
    dcube partiali, partialj;    // the two sides of the branch
    ivector scalei, scalej;      // their scale counts
    const char *seqchi, *seqchj; // leaf or pair columns of site-pattern codes
    // Outcome of the last fit in this workspace.
    double lklhd; // log-likelihood
    double iblen; // quartets: length of the internal branch
    int numit, converg;
} lkwork;

// A quartet workspace with its own quartet tree for model m and patterns p,
// sized by them; both must outlive it. Touches no run-wide value.
lkwork *new_lkwork(const lkmodel *m, const lkpatterns *p);
void free_lkwork(lkwork *w);

// A workspace for trees of up to p->numspc taxa under model m, with no tree:
// its owner puts one in with settree. Touches no run-wide value.
lkwork *new_treework(const lkmodel *m, const lkpatterns *p);
// The tree w fits from now on: tr over numspc taxa with numibrnch internal
// branches, with the vector of the distances among its taxa (lower
// triangle, filled by the fits) and of its least-squares lengths.
void settree(lkwork *w, Tree *tr, int numspc, int numibrnch, dvector distanvec, dvector brnlength);

// The patterns of w: all of the alignment, or the distinct columns of the
// rows of the four taxa a, b, c, d with summed weights. The latter also
// returns the four rows over these patterns (in the order a, b, c, d) in
// rows; the columns of the last four taxa are kept, so the other
// topologies of the same quartet reuse them.
void useallpatterns(lkwork *w);
void usequartetpatterns(lkwork *w, int a, int b, int c, int d, char *rows[4]);
// Forgets the quartet columns kept in w (the site patterns have been rebuilt).
void forgetquartetpatterns(lkwork *w);

// One workspace per worker of a parallel loop (util/parallel.h), all for the
// same model and patterns: worker k computes in w[k]. The loops that take
// such a set (the distances, the pair checks) run on count workers and give
// the results of one.
typedef struct lkworkers {
    int count;
    lkwork **w;
} lkworkers;

// count tree workspaces for model m and patterns p (at least one).
lkworkers new_lkworkers(const lkmodel *m, const lkpatterns *p, int count);
void free_lkworkers(lkworkers *ws);

// The maximum-likelihood length of one branch between two vectors of the
// caller (treelkl.h: cubes with scale counts), by the engine's own branch
// optimisation.
#pragma once

#include "likelihood/lkwork.h"

// The branch between the product pi at one of its vertices and the product
// pj at the other (each without the branch itself), or (fitleafbranch)
// between pi and a leaf's row of pattern states: starts from *len, leaves
// the optimised length in *len and its variance in *varlen, and returns the
// log-likelihood of the tree at that length. The per-pattern likelihoods go
// to the condlkl of w's tree, which the caller provides.
double fitbranch(lkwork *w, dcube pi, int *scalei, dcube pj, int *scalej, double *len,
                 double *varlen);
double fitleafbranch(lkwork *w, dcube pi, int *scalei, const char *leaf, double *len,
                     double *varlen);

// LU decomposition by Crout's method with implicit (scaled) partial pivoting,
// and the forward and back substitution that solves with the factors.
#pragma once

#include "util/containers.h"

// Factors a (n x n) in place and records the row swaps in indx. Returns 0 when
// a row of a is entirely zero. A zero pivot is replaced by 1e-20.
int ludecompose(dmatrix a, int n, ivector indx);
// The same with the caller's scratch of n row scales; allocates nothing.
int ludecompose_ws(dmatrix a, int n, ivector indx, dvector vv);
// Solves with the factors of ludecompose; b receives the solution.
void lusubstitute(dmatrix a, int n, ivector indx, dvector b);

// LU decomposition by Crout's method with implicit (scaled) partial pivoting,
// and the forward and back substitution that solves with the factors.
#pragma once

#include "util/containers.h"
#include "util/timing.h"

// Factors a (n x n) in place and records the row swaps in indx. Returns 0 when
// a row of a is entirely zero. A zero pivot is replaced by 1e-20.
int ludecompose(dmatrix a, int n, ivector indx);
// The same with the caller's scratch of n row scales; allocates nothing.
int ludecompose_ws(dmatrix a, int n, ivector indx, dvector vv);
// The same factors, to the last bit, for large matrices: the same
// operations in the same order, on a copy of each column and on several
// rows at once, the rows below the diagonal of a column shared among
// nworkers workers (util/parallel.h). step (may be null) is advanced once
// per column.
int ludecomposelarge(dmatrix a, int n, ivector indx, int nworkers, countedstep *step);
// Solves with the factors of ludecompose; b receives the solution.
void lusubstitute(dmatrix a, int n, ivector indx, dvector b);

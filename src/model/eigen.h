// One-PAM rate matrix, its eigen-decomposition and transition probabilities.
#pragma once

#include <cstdio>

#include "util/containers.h"

extern dvector Eval;  // eigenvalues of Q (real parts)
extern dmatrix Evec;  // right eigenvectors, one per column
extern dmatrix Ievc;  // inverse of Evec
extern dmatrix iexp;  // scratch of tprobmtrx
extern dcube ltprobr; // numcats transition matrices of the branch being evaluated
extern int printrmatr_optn;

void tranprobmat();
// P(arc) into tpr; allocates nothing. tprobmtrx works in the run-wide iexp,
// tprobmtrx_ws in the caller's scratch (tpmradix x tpmradix), so that
// several transition matrices can be computed at once; both read only the
// decomposition.
void tprobmtrx(double arc, dmatrix tpr);
void tprobmtrx_ws(double arc, dmatrix tpr, dmatrix scratch);
void eigensystem(dvector eval, dmatrix evec);
void luinverse(dmatrix inmat, dmatrix imtrx, int size);
void checkevector(dmatrix evec, dmatrix ivec, int nn);
void onepamratematrix(dmatrix a);
void printratematrix(FILE *fp, dmatrix a, int do_multpi);
void elmhes(dmatrix a, ivector ordr, int n);
void eltran(dmatrix a, dmatrix zz, ivector ordr, int n);
void mcdiv(double ar, double ai, double br, double bi, double *cr, double *ci);
void hqr2(int n, int low, int hgh, dmatrix h, dmatrix zz, dvector wr, dvector wi);

// One-PAM rate matrix, its eigen-decomposition and transition probabilities.
#pragma once

#include <cstdio>

#include "model/lkmodel.h"
#include "util/containers.h"

extern int printrmatr_optn;

// The rate matrix of p (rtfdata, then onepamratematrix with freqs) and its
// eigenvalues and eigenvectors.
void eigensystem(modelparams *p, const double *freqs, dvector eval, dmatrix evec);
void luinverse(dmatrix inmat, dmatrix imtrx, int size);
void checkevector(dmatrix evec, dmatrix ivec, int nn);
void onepamratematrix(dmatrix a, const double *freqs, int n);
void printratematrix(FILE *fp, dmatrix a, int do_multpi, const double *freqs, int n);
void elmhes(dmatrix a, ivector ordr, int n);
void eltran(dmatrix a, dmatrix zz, ivector ordr, int n);
void mcdiv(double ar, double ai, double br, double bi, double *cr, double *ci);
void hqr2(int n, int low, int hgh, dmatrix h, dmatrix zz, dvector wr, dvector wi);

// Zero-filled numeric containers and the out-of-memory stop.
//
// A vector is one block; a matrix is a block of row pointers over one
// contiguous element block (row 0 addresses all elements); a cube adds a
// block of plane pointers. Every container is released with the matching
// free_ function.
#pragma once

#include <cstddef>
#include <cstdint>

#include "util/exit.h"

// Counts, quartet numbers and puzzling-step counts: 32 bits wide.
typedef uint32_t uli;

typedef double *dvector, **dmatrix, ***dcube;
typedef char *cvector, **cmatrix, ***ccube;
typedef int *ivector, **imatrix, ***icube;
typedef uli *ulivector, **ulimatrix, ***ulicube;

void *myrealloc(void *p, size_t size);

dvector new_dvector(int n);
dmatrix new_dmatrix(int nrow, int ncol);
dcube new_dcube(int ntri, int nrow, int ncol);
void free_dvector(dvector v);
void free_dmatrix(dmatrix m);
void free_dcube(dcube c);

cvector new_cvector(int n);
cmatrix new_cmatrix(int nrow, int ncol);
ccube new_ccube(int ntri, int nrow, int ncol);
void free_cvector(cvector v);
void free_cmatrix(cmatrix m);
void free_ccube(ccube c);

ivector new_ivector(int n);
imatrix new_imatrix(int nrow, int ncol);
icube new_icube(int ntri, int nrow, int ncol);
void free_ivector(ivector v);
void free_imatrix(imatrix m);
void free_icube(icube c);

ulivector new_ulivector(int n);
ulimatrix new_ulimatrix(int nrow, int ncol);
ulicube new_ulicube(int ntri, int nrow, int ncol);
void free_ulivector(ulivector v);
void free_ulimatrix(ulimatrix m);
void free_ulicube(ulicube c);

// Library-sort orderings: ulicmp sorts descending, intcmp ascending.
int ulicmp(const void *a, const void *b);
int intcmp(const void *a, const void *b);

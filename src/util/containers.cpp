/*
 * Allocates and releases zero-filled vectors, matrices and cubes, and supplies two sort orderings.
 * The typed new_ functions are thin wrappers over templates that end in zeroed, which stops the
 * run through maerror when memory is short, so callers need no null test. The release templates
 * find each block through the first entry of the pointer block above it.
 */
#include "util/containers.h"

#include <cstdio>
#include <cstdlib>

// Unlike the new_ functions this returns null on failure, with the old block still valid, and
// added bytes are not zeroed; the caller has to test the result.
void *myrealloc(void *p, size_t size) {
    if (p == nullptr) return malloc(size);
    return realloc(p, size);
}

namespace {

// Zeroed block of n elements; never returns null (n of 0 still yields a block).
template <typename T> T *zeroed(size_t n, const char *msg) {
    T *p = static_cast<T *>(calloc(n > 0 ? n : 1, sizeof(T)));
    if (p == nullptr) maerror(msg);
    return p;
}

template <typename T> T *newvector(int n, const char *m1) {
    return zeroed<T>((size_t)n, m1);
}

template <typename T> T **newmatrix(int nrow, int ncol, const char *m1, const char *m2) {
    T **rows = zeroed<T *>((size_t)nrow, m1);
    T *elems = zeroed<T>((size_t)nrow * (size_t)ncol, m2);
    for (int i = 0; i < nrow; i++) rows[i] = elems + (size_t)i * ncol;
    // The spare slot that zeroed grants for 0 rows keeps elems reachable for freematrix.
    if (nrow == 0) rows[0] = elems;
    return rows;
}

template <typename T>
T ***newcube(int ntri, int nrow, int ncol, const char *m1, const char *m2, const char *m3) {
    T ***planes = zeroed<T **>((size_t)ntri, m1);
    T **rows = zeroed<T *>((size_t)ntri * (size_t)nrow, m2);
    T *elems = zeroed<T>((size_t)ntri * (size_t)nrow * (size_t)ncol, m3);
    for (int i = 0; i < ntri; i++) {
        planes[i] = rows + (size_t)i * nrow;
        // With 2 planes of 3 rows and 4 columns, planes[1][2] starts at element (1 * 3 + 2) * 4 =
        // 20.
        for (int j = 0; j < nrow; j++) planes[i][j] = elems + ((size_t)i * nrow + j) * (size_t)ncol;
    }
    if (ntri == 0) planes[0] = rows;
    // Also covers planes without rows: freecube reads c[0][0] even then, so rows[0] must lead to
    // elems.
    if (ntri * nrow == 0) rows[0] = elems;
    return planes;
}

// m[0] must still be the pointer set at allocation, so code may swap row contents but not move row
// pointer 0. The elements go first because their address is read from the row block.
template <typename T> void freematrix(T **m) {
    if (m == nullptr) return;
    free(m[0]);
    free(m);
}

template <typename T> void freecube(T ***c) {
    if (c == nullptr) return;
    free(c[0][0]);
    free(c[0]);
    free(c);
}

} // namespace

dvector new_dvector(int n) {
    return newvector<double>(n, "step 1 in new_dvector");
}
dmatrix new_dmatrix(int nrow, int ncol) {
    return newmatrix<double>(nrow, ncol, "step 1 in in new_dmatrix", "step 2 in in new_dmatrix");
}
dcube new_dcube(int ntri, int nrow, int ncol) {
    return newcube<double>(ntri, nrow, ncol, "step 1 in in new_dcube", "step 2 in in new_dcube",
                           "step 3 in in new_dcube");
}
void free_dvector(dvector v) {
    free(v);
}
void free_dmatrix(dmatrix m) {
    freematrix(m);
}
void free_dcube(dcube c) {
    freecube(c);
}

cvector new_cvector(int n) {
    return newvector<char>(n, "step1 in new_cvector");
}
cmatrix new_cmatrix(int nrow, int ncol) {
    return newmatrix<char>(nrow, ncol, "step 1 in new_cmatrix", "step 2 in new_cmatrix");
}
ccube new_ccube(int ntri, int nrow, int ncol) {
    return newcube<char>(ntri, nrow, ncol, "step 1 in new_ccube", "step 2 in new_ccube",
                         "step 3 in new_ccube");
}
void free_cvector(cvector v) {
    free(v);
}
void free_cmatrix(cmatrix m) {
    freematrix(m);
}
void free_ccube(ccube c) {
    freecube(c);
}

ivector new_ivector(int n) {
    return newvector<int>(n, "step 1 in new_ivector");
}
imatrix new_imatrix(int nrow, int ncol) {
    return newmatrix<int>(nrow, ncol, "step 1 in new_imatrix", "step 2 in new_imatrix");
}
icube new_icube(int ntri, int nrow, int ncol) {
    return newcube<int>(ntri, nrow, ncol, "step 1 in new_icube", "step 2 in new_icube",
                        "step 3 in new_icube");
}
void free_ivector(ivector v) {
    free(v);
}
void free_imatrix(imatrix m) {
    freematrix(m);
}
void free_icube(icube c) {
    freecube(c);
}

ulivector new_ulivector(int n) {
    return newvector<uli>(n, "step 1 in new_ulivector");
}
ulimatrix new_ulimatrix(int nrow, int ncol) {
    return newmatrix<uli>(nrow, ncol, "step 1 in new_ulimatrix", "step 2 in new_ulimatrix");
}
ulicube new_ulicube(int ntri, int nrow, int ncol) {
    return newcube<uli>(ntri, nrow, ncol, "step 1 in new_ulicube", "step 2 in new_ulicube",
                        "step 3 in new_ulicube");
}
void free_ulivector(ulivector v) {
    free(v);
}
void free_ulimatrix(ulimatrix m) {
    freematrix(m);
}
void free_ulicube(ulicube c) {
    freecube(c);
}

// Compares instead of subtracting, as a uli difference wraps: 1 - 2 gives 4294967295. For 5 and 9
// the result is 1, which puts 9 first.
int ulicmp(const void *a, const void *b) {
    uli x = *(const uli *)a, y = *(const uli *)b;
    if (x > y) return -1;
    if (x < y) return 1;
    return 0;
}

// A subtraction could overflow for values far apart, such as -2000000000 and 2000000000.
int intcmp(const void *a, const void *b) {
    int x = *(const int *)a, y = *(const int *)b;
    if (x < y) return -1;
    if (x > y) return 1;
    return 0;
}

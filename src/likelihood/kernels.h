// The loops of the likelihood engine that vectorise: transition matrices,
// partial likelihoods and their products, the category likelihoods of a
// branch or a root, the eigen-space branch targets, the approximate quartet
// likelihood, the category sums and site logarithms, and the distance seeds.
//
// They are the only code compiled for several instruction sets
// (VECTORCLONES, util/vectorclones.h), in one translation unit of their
// own (kernels.cpp) compiled without floating-point contraction, so that
// every version performs the same operations in the same order and gives
// the same values to the last bit. Each reads only its arguments: the
// workspace (its scratch, its model and patterns) and the vectors it is
// handed. The functions here are plain ones that call the chosen version.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

#include "likelihood/lkwork.h"
#include "model/lkmodel.h"
#include "util/containers.h"

// The most states of any data type.
const int MAXSTATES = 20;

// The values of category r of a partial-likelihood cube.
inline double *catplane(dcube c, int r) {
    return c[r][0];
}

// Doubles per category in the workspace's `trans`.
inline size_t transplane(int n) {
    return (size_t)(n + 1) * (size_t)n;
}

// The state loops below are instantiated for the common numbers of states so
// that the compiler can unroll and vectorise them; NS = 0 is the general case.
// Every instantiation adds the terms in the same order.
#define DISPATCH_STATES(fn, args)                                                                  \
    switch (w->tpmradix) {                                                                         \
    case 2:                                                                                        \
        fn<2> args;                                                                                \
        break;                                                                                     \
    case 4:                                                                                        \
        fn<4> args;                                                                                \
        break;                                                                                     \
    case 16:                                                                                       \
        fn<16> args;                                                                               \
        break;                                                                                     \
    case 20:                                                                                       \
        fn<20> args;                                                                               \
        break;                                                                                     \
    default:                                                                                       \
        fn<0> args;                                                                                \
        break;                                                                                     \
    }

// The block of category r in the transposed matrices. The blocks start on
// LKWORKALIGN bytes; with a fixed, even number of states every block and
// every row starts on a 16-byte boundary, so the compiler may use aligned
// loads.
template <int NS> inline const double *categoryblock(const double *base, int n, int r) {
    const double *p = base + (size_t)r * transplane(n);
    if constexpr (NS > 0 && NS % 2 == 0)
        return static_cast<const double *>(__builtin_assume_aligned(p, 16));
    else
        return p;
}

// Partial likelihoods of large trees are rescaled where all values of a
// pattern have fallen under SMALLEST; the loops that write them note the
// largest value of every pattern in passing.
const double SMALLEST = 0x1p-256;

// The logarithm below takes x apart as 2^k m with m in [sqrt(1/2), sqrt(2)),
// on the bits of x: u = bits(x) - bits(sqrt(1/2)) + 1024 in the exponent
// field, so that u >> 52 is k + 1024. Values with k + 1024 in [24, 2024]
// (about 2^-1000 to 2^1000) are inside its range; zero, subnormal, negative,
// infinite and NaN values are all outside.
const uint64_t SQRTHALFBITS = 0x3fe6a09e667f3bcdULL;
const uint64_t EXPONENTBIAS = 0x4000000000000000ULL;

inline uint64_t logsiteexponent(double x) {
    return (std::bit_cast<uint64_t>(x) - SQRTHALFBITS + EXPONENTBIAS) >> 52;
}

inline bool logsiteinside(double x) {
    return logsiteexponent(x) - 24 <= 2000;
}

// P(arc) of model m into tpr, with the caller's scratch (tpmradix x
// tpmradix); allocates nothing and reads only m, so that several transition
// matrices can be computed at once. For 4, 16 and 20 states the product
// loops have a fixed size; the absolute value of every element is taken.
void tprobmtrx(const lkmodel *m, double arc, dmatrix tpr, dmatrix scratch);

// The weight of the patterns where rows a and b hold two different known
// states (unknown: the code of an unknown state); integer sums.
int differentweight(const char *a, const char *b, const int *weight, int n, int unknown);
// The category likelihoods cdl of w's patterns from the branch between the
// vectors pi and pj under the transitions w->trans.
void internalcdl(const lkwork *w, dcube pi, dcube pj, dmatrix cdl);
// The eigen-space coefficients w->coef of an internal branch (between pi and
// pj) and of an external branch (po at the internal end, the leaf's states).
void internalcoefs(lkwork *w, dcube pi, dcube pj);
void externalcoefs(lkwork *w, dcube po, const char *leaf);
// The category likelihoods of the branch target at length arc from w->coef.
void eigencdl(lkwork *w, double arc, dmatrix cdl);
// The same cdl and, per pattern, the sums over the categories of the first
// and second derivatives of cdl in arc (into d1 and d2, w->npat values each).
void eigenderivs(lkwork *w, double arc, dmatrix cdl, double *d1, double *d2);
// In place of d1 and d2, per pattern, the terms of the first and second
// derivatives of weight ln(site) from the derivatives factor d1 and factor
// d2 of the site values (sum each with sumterms).
void derivterms(const double *site, double *d1, double *d2, const int *weight, double factor,
                int count);
// The vector of the internal end of an external branch (transitions trans,
// the leaf's states), and of a branch from the product ppr at its far vertex.
void externalpartials(const lkwork *w, const double *trans, int npat, const char *leaf, dcube pout);
void internalpartials(const lkwork *w, const double *trans, int npat, dcube ppr, dcube pout);
// The category likelihoods at the root from the vectors on both sides.
void rootcdl(const lkwork *w, int npat, dcube pa, dcube pb, dmatrix cdl);
// out[e] *= in[e] for count values.
void multiplyinto(double *__restrict out, const double *__restrict in, size_t count);
// pout *= the vector of a leaf, the rows of its transitions trans for its
// states.
void leafmultiply(const lkwork *w, const double *trans, int npat, const char *leaf, dcube pout);
// pout = a b, value by value, for two factors each a vector (va, vb) or, with
// la or lb given, a leaf (the rows of ta or tb for its states); with top
// (not null) also the largest value of every pattern into top.
void pairproduct(const lkwork *w, int npat, dcube va, const double *ta, const char *la, dcube vb,
                 const double *tb, const char *lb, dcube pout, double *top);
// For the rescaling of large trees: the transitions of internalpartials,
// the products of multiplyinto over all categories of pout and pin and
// those of leafmultiply, each also writing the largest value of every
// pattern over its categories and states into top (npat values; NaN never
// counts, so a pattern of zeros and NaN gets 0).
void internalpartialstop(const lkwork *w, const double *trans, int npat, dcube ppr, dcube pout,
                         double *top);
void multiplytop(const lkwork *w, dcube pout, dcube pin, int npat, double *top);
void leafmultiplytop(const lkwork *w, const double *trans, int npat, const char *leaf, dcube pout,
                     double *top);
// Whether any of the first count scale counts is not 0.
bool anyscaled(const int *__restrict scale, int count);
// Per pattern, factor x the sum over the categories of cdl, in w->sitesum.
double *categorysums(lkwork *w, dmatrix cdl, double factor);
// term[i] = weight[i] ln(x[i]) for the values inside the range of
// logsiteinside; returns whether any value lies outside.
bool weightedlogs(const double *__restrict x, const int *__restrict weight, double *__restrict term,
                  int count);
// The sum of count terms as four partial sums in a fixed order.
double sumterms(const double *__restrict term, int count);
// The approximate quartet likelihood's category likelihoods from the pair
// tables of w (nab and ncd distinct pairs of leaf states).
void quartetcdl(lkwork *w, int nab, int ncd, dmatrix cdl);

// Log-likelihood of a tree by partial likelihoods, and the optimisation of
// all branch lengths one branch at a time, in a workspace.
//
// Every record's `partials` holds numcats x Numptrn x tpmradix values in one
// contiguous block; the loops below run, per category, over the workspace's
// patterns (w->npat: all of them, or the distinct columns of a quartet),
// whose values lie contiguous at the start of the category's plane.
// Transition matrices are computed once per branch evaluation and category
// into the workspace's `ltprobr`; the transposed forms used by the inner
// loops live in the workspace too, so nothing is allocated while a tree is
// evaluated and nothing outside the workspace is written.
#include "likelihood/treelkl.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "likelihood/lkwork.h"
#include "likelihood/minimise.h"
#include "model/eigen.h"
#include "model/lkmodel.h"
#include "tree/tree.h"
#include "util/containers.h"
#include "util/vectorclones.h"

namespace {

const int MAXSTATES = 20;

// The values of category r of a partial-likelihood cube.
inline double *plane(dcube c, int r) {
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

// Fills w->ltprobr for a branch of length len and its transposed form
// trans (the layout of w->trans).
template <int NS> void settransitionsfor(lkwork *w, double len, double *trans) {
    const int n = NS > 0 ? NS : w->tpmradix;
    const size_t plane = transplane(n);
    const lkmodel *model = w->model;
    for (int r = 0; r < w->numcats; r++) {
        const dmatrix p = w->ltprobr[r];
        tprobmtrx(model, len * model->rates[r], p, w->iexp);
        double *t = trans + r * plane;
        for (int l = 0; l < n; l++) {
            const double *row = p[l];
            for (int m = 0; m < n; m++) t[m * n + l] = row[m];
            t[n * n + l] = 1.0;
        }
    }
}

void settransitions(lkwork *w, double len, double *trans) {
    DISPATCH_STATES(settransitionsfor, (w, len, trans));
}

// The transitions of a branch of length len into w->ltprobr and w->trans.
void settransitions(lkwork *w, double len) {
    settransitions(w, len, w->trans);
}

inline double branchlength(const Node *op, int clockmode) {
    return clockmode ? op->lengthc : op->length;
}

// cdl[r][k] = sum_l pi[l] i[l] (sum_m P_r[l][m] j[m]) for the current transitions.
template <int NS>
VECTORINLINE void internalcdlfor(const lkwork *w, const double *trans, int npat, dcube pi, dcube pj,
                                 dmatrix cdl) {
    const int n = NS > 0 ? NS : w->tpmradix;
    const double *freqs = w->model->freqs;
    double tmp[MAXSTATES];
    for (int r = 0; r < w->numcats; r++) {
        const double *tr = categoryblock<NS>(trans, n, r);
        const double *iv = plane(pi, r), *jv = plane(pj, r);
        double *c = cdl[r];
        for (int k = 0; k < npat; k++, iv += n, jv += n) {
            for (int l = 0; l < n; l++) tmp[l] = 0.0;
            for (int m = 0; m < n; m++) {
                const double jm = jv[m];
                const double *t = tr + m * n;
                for (int l = 0; l < n; l++) tmp[l] += t[l] * jm;
            }
            double sum = 0.0;
            for (int l = 0; l < n; l++) sum += freqs[l] * iv[l] * tmp[l];
            c[k] = sum;
        }
    }
}

VECTORCLONES void internalcdl(const lkwork *w, dcube pi, dcube pj, dmatrix cdl) {
    DISPATCH_STATES(internalcdlfor, (w, w->trans, w->npat, pi, pj, cdl));
}

// The coefficients of the internal-branch target in eigen space for the
// branch between the vectors pi and pj:
// coef[r][e][k] = (sum_l freqs[l] pi[r][k][l] evec[l][e]) (sum_m ievc[e][m] pj[r][k][m]),
// so that sum_l freqs[l] pi[l] (sum_m P_r(t)[l][m] pj[m]) = sum_e exp(t rates[r] eval[e])
// coef[r][e][k] (freqs, evec, ievc, rates, eval: those of the model).
template <int NS> VECTORINLINE void internalcoeffor(lkwork *w, dcube pi, dcube pj) {
    const int n = NS > 0 ? NS : w->tpmradix;
    const int npat = w->npat;
    const double *evecpi = w->evecpi, *ievct = w->ievct;
    for (int r = 0; r < w->numcats; r++) {
        const double *iv = plane(pi, r), *jv = plane(pj, r);
        double *coef = w->coef + (size_t)r * n * w->numptrn;
        for (int k = 0; k < npat; k++, iv += n, jv += n) {
            double a[MAXSTATES], b[MAXSTATES];
            for (int e = 0; e < n; e++) a[e] = b[e] = 0.0;
            for (int l = 0; l < n; l++) {
                const double il = iv[l], jl = jv[l];
                const double *ev = evecpi + l * n, *iev = ievct + l * n;
                for (int e = 0; e < n; e++) {
                    a[e] += il * ev[e];
                    b[e] += jl * iev[e];
                }
            }
            for (int e = 0; e < n; e++) coef[(size_t)e * w->numptrn + k] = a[e] * b[e];
        }
    }
}

// The eigenvector tables of the coefficients: evecpi[l][e] = freqs[l]
// evec[l][e], ievct[m][e] = ievc[e][m] and, for an unknown leaf state,
// ievct[tpmradix][e] = sum_m ievc[e][m] (a row of P sums to 1).
void eigentables(lkwork *w) {
    const int n = w->tpmradix;
    const double *freqs = w->model->freqs;
    const dmatrix evec = w->model->evec, ievc = w->model->ievc;
    for (int e = 0; e < n; e++) w->ievct[n * n + e] = 0.0;
    for (int l = 0; l < n; l++)
        for (int e = 0; e < n; e++) {
            w->evecpi[l * n + e] = freqs[l] * evec[l][e];
            w->ievct[l * n + e] = ievc[e][l];
            w->ievct[n * n + e] += ievc[e][l];
        }
}

VECTORCLONES void internalcoefs(lkwork *w, dcube pi, dcube pj) {
    DISPATCH_STATES(internalcoeffor, (w, pi, pj));
}

// Prepares the eigen-space target of the branch between pi and pj.
void internalcoef(lkwork *w, dcube pi, dcube pj) {
    eigentables(w);
    internalcoefs(w, pi, pj);
}

// The coefficients of the external-branch target for the vector po at the
// internal end and the leaf states: coef[r][e][k] =
// (sum_m freqs[m] po[r][k][m] evec[m][e]) ievc[e][leaf[k]], so that
// sum_m P_r(t)[m][j] po[m] freqs[m] = sum_e exp(t rates[r] eval[e]) coef[r][e][k].
template <int NS> VECTORINLINE void externalcoeffor(lkwork *w, dcube po, const char *leaf) {
    const int n = NS > 0 ? NS : w->tpmradix;
    const int npat = w->npat;
    const double *evecpi = w->evecpi, *ievct = w->ievct;
    for (int r = 0; r < w->numcats; r++) {
        const double *ov = plane(po, r);
        double *coef = w->coef + (size_t)r * n * w->numptrn;
        for (int k = 0; k < npat; k++, ov += n) {
            double a[MAXSTATES];
            for (int e = 0; e < n; e++) a[e] = 0.0;
            for (int m = 0; m < n; m++) {
                const double om = ov[m];
                const double *ev = evecpi + m * n;
                for (int e = 0; e < n; e++) a[e] += om * ev[e];
            }
            const double *iev = ievct + (int)leaf[k] * n;
            for (int e = 0; e < n; e++) coef[(size_t)e * w->numptrn + k] = a[e] * iev[e];
        }
    }
}

VECTORCLONES void externalcoefs(lkwork *w, dcube po, const char *leaf) {
    DISPATCH_STATES(externalcoeffor, (w, po, leaf));
}

void externalcoef(lkwork *w, dcube po, const char *leaf) {
    eigentables(w);
    externalcoefs(w, po, leaf);
}

// cdl[r][k] = |sum_e exp(arc rates[r] eval[e]) coef[r][e][k]|, the terms
// added in the order of e; the absolute value, as in the transition
// matrices, keeps rounding from giving a negative likelihood.
// Four doubles operated on lane by lane (two SSE2 or one AVX2 register).
typedef double vec4 __attribute__((vector_size(32)));

VECTORINLINE void loadvec4(vec4 &v, const double *p) {
    std::memcpy(&v, p, sizeof v);
}

template <int NS> VECTORINLINE void eigencdlfor(lkwork *w, double arc, dmatrix cdl) {
    const int n = NS > 0 ? NS : w->tpmradix, npat = w->npat;
    const size_t stride = (size_t)w->numptrn;
    const double *rates = w->model->rates, *eval = w->model->eval;
    for (int r = 0; r < w->numcats; r++) {
        double x[MAXSTATES];
        const double t = arc * rates[r];
        for (int e = 0; e < n; e++) x[e] = std::exp(t * eval[e]);
        const double *coef = w->coef + (size_t)r * n * stride;
        double *__restrict c = cdl[r];
        if constexpr (NS > 0) {
            // 16 and 20 states: blocks of 16 patterns summed in four vectors
            // of four, the terms of every pattern added in the order of e.
            // With fewer states the loop over all patterns below vectorises
            // as it is.
            int k0 = 0;
            if constexpr (NS >= 16) {
                for (; k0 + 16 <= npat; k0 += 16) {
                    vec4 acc[4];
                    const vec4 x0 = {x[0], x[0], x[0], x[0]};
                    for (int q = 0; q < 4; q++) {
                        loadvec4(acc[q], coef + k0 + 4 * q);
                        acc[q] *= x0;
                    }
                    for (int e = 1; e < NS; e++) {
                        const double *ce = coef + e * stride + k0;
                        const vec4 xe = {x[e], x[e], x[e], x[e]};
                        for (int q = 0; q < 4; q++) {
                            vec4 term;
                            loadvec4(term, ce + 4 * q);
                            acc[q] += term * xe;
                        }
                    }
                    double sums[16];
                    std::memcpy(sums, acc, sizeof sums);
                    for (int k = 0; k < 16; k++) c[k0 + k] = std::fabs(sums[k]);
                }
            }
            for (int k = k0; k < npat; k++) {
                double sum = coef[k] * x[0];
#pragma GCC unroll 32
                for (int e = 1; e < NS; e++) sum += coef[e * stride + k] * x[e];
                c[k] = std::fabs(sum);
            }
        } else {
            for (int k = 0; k < npat; k++) c[k] = coef[k] * x[0];
            for (int e = 1; e < n; e++) {
                const double *__restrict ce = coef + e * stride;
                const double xe = x[e];
                for (int k = 0; k < npat; k++) c[k] += ce[k] * xe;
            }
            for (int k = 0; k < npat; k++) c[k] = std::fabs(c[k]);
        }
    }
}

VECTORCLONES void eigencdl(lkwork *w, double arc, dmatrix cdl) {
    DISPATCH_STATES(eigencdlfor, (w, arc, cdl));
}

// Partial likelihoods of large trees are rescaled (below) where all values of
// a pattern have fallen under SMALLEST; the loops that write them note in
// passing whether any value has.
const double SMALLEST = 0x1p-256;

// out[r][k][l] = sum_m P_r[l][m] pr[r][k][m]; with CHECK, returns whether
// any value written lies below SMALLEST (or is NaN).
template <int NS, bool CHECK>
VECTORINLINE bool internalpartialsfor(const lkwork *w, const double *trans, int npat, dcube ppr,
                                      dcube pout) {
    const int n = NS > 0 ? NS : w->tpmradix;
    int small = 0;
    for (int r = 0; r < w->numcats; r++) {
        const double *tr = categoryblock<NS>(trans, n, r);
        const double *pr = plane(ppr, r);
        double *out = plane(pout, r);
        for (int k = 0; k < npat; k++, out += n, pr += n) {
            // Summed in a local vector (registers), stored once.
            double acc[MAXSTATES];
            for (int l = 0; l < n; l++) acc[l] = 0.0;
            for (int m = 0; m < n; m++) {
                const double x = pr[m];
                const double *t = tr + m * n;
                for (int l = 0; l < n; l++) acc[l] += t[l] * x;
            }
            for (int l = 0; l < n; l++) out[l] = acc[l];
            if constexpr (CHECK)
                for (int l = 0; l < n; l++) small |= !(acc[l] >= SMALLEST);
        }
    }
    return small != 0;
}

template <int NS>
VECTORINLINE void internalpartialsplain(const lkwork *w, const double *trans, int npat, dcube ppr,
                                        dcube pout) {
    internalpartialsfor<NS, false>(w, trans, npat, ppr, pout);
}

template <int NS>
VECTORINLINE void internalpartialschecked(const lkwork *w, const double *trans, int npat, dcube ppr,
                                          dcube pout, bool *small) {
    *small = internalpartialsfor<NS, true>(w, trans, npat, ppr, pout);
}

// out[r][k][l] = P_r[l][j] for the leaf state j of pattern k (1 if unknown).
template <int NS>
VECTORINLINE void externalpartialsfor(const lkwork *w, const double *trans, int npat,
                                      const char *leaf, dcube pout) {
    const int n = NS > 0 ? NS : w->tpmradix;
    for (int r = 0; r < w->numcats; r++) {
        const double *tr = categoryblock<NS>(trans, n, r);
        double *out = plane(pout, r);
        for (int k = 0; k < npat; k++, out += n) {
            const double *row = tr + (int)leaf[k] * n;
            if constexpr (NS > 0)
                memcpy(out, row, NS * sizeof(double)); // a copy of fixed size, inlined
            else
                for (int l = 0; l < n; l++) out[l] = row[l];
        }
    }
}

VECTORCLONES void externalpartials(const lkwork *w, const double *trans, int npat, const char *leaf,
                                   dcube pout) {
    DISPATCH_STATES(externalpartialsfor, (w, trans, npat, leaf, pout));
}

// cdl[r][k] = sum_s freqs[s] a[r][k][s] b[r][k][s].
template <int NS>
VECTORINLINE void rootcdlfor(const lkwork *w, int npat, dcube pa, dcube pb, dmatrix cdl) {
    const int n = NS > 0 ? NS : w->tpmradix;
    const double *freqs = w->model->freqs;
    for (int r = 0; r < w->numcats; r++) {
        const double *a = plane(pa, r), *b = plane(pb, r);
        double *c = cdl[r];
        for (int k = 0; k < npat; k++, a += n, b += n) {
            double sum = 0.0;
            for (int s = 0; s < n; s++) sum += freqs[s] * a[s] * b[s];
            c[k] = sum;
        }
    }
}

VECTORCLONES void rootcdl(const lkwork *w, int npat, dcube pa, dcube pb, dmatrix cdl) {
    DISPATCH_STATES(rootcdlfor, (w, npat, pa, pb, cdl));
}

VECTORCLONES void internalpartials(const lkwork *w, const double *trans, int npat, dcube ppr,
                                   dcube pout) {
    DISPATCH_STATES(internalpartialsplain, (w, trans, npat, ppr, pout));
}

// The same; returns whether any value written lies below SMALLEST.
VECTORCLONES bool internalpartialscheck(const lkwork *w, const double *trans, int npat, dcube ppr,
                                        dcube pout) {
    bool small = false;
    DISPATCH_STATES(internalpartialschecked, (w, trans, npat, ppr, pout, &small));
    return small;
}

// out[e] *= in[e] for the first count values.
VECTORCLONES void multiplyinto(double *__restrict out, const double *__restrict in, size_t count) {
    for (size_t e = 0; e < count; e++) out[e] *= in[e];
}

// The same; returns whether any product lies below SMALLEST (or is NaN).
VECTORCLONES bool multiplycheck(double *__restrict out, const double *__restrict in, size_t count) {
    int small = 0;
    for (size_t e = 0; e < count; e++) {
        out[e] *= in[e];
        small |= !(out[e] >= SMALLEST);
    }
    return small != 0;
}

// The log-likelihood of the workspace's tree from its condlkl, stored in
// lklhd and negated.
double negatedtotal(lkwork *w) {
    double lkl = comptotloglkl(w, w->tree->condlkl);
    w->tree->lklhd = lkl;
    return -lkl;
}

// Scaling of the partial likelihoods (see LKLSCALEBITS): a pattern whose
// values are all below SMALLEST is multiplied by 2^LKLSCALEBITS.
const double SCALEUP = 0x1p+256;
const double LN2 = 0.69314718055994530942;

// Trees of few taxa cannot come near the smallest double (a site value is a
// product of at most 2 numspc - 3 transition probabilities), so their scale
// counts stay 0 and the bookkeeping is skipped.
inline bool scaling(const lkwork *w) {
    return w->numspc > 8;
}

// Rescales the patterns of `part` whose values have all become small. The
// largest value of a pattern is found state by state over the categories
// first, so that the search vectorises.
template <int NS> void rescalefor(const lkwork *w, int npat, dcube part, ivector scale) {
    const int n = NS > 0 ? NS : w->tpmradix;
    const int ncat = w->numcats;
    const size_t stride = (size_t)w->numptrn * n;
    double *base = plane(part, 0);
    for (int k = 0; k < npat; k++) {
        double *first = base + (size_t)k * n;
        double top[MAXSTATES];
        for (int l = 0; l < n; l++) top[l] = 0.0;
        for (int r = 0; r < ncat; r++) {
            const double *v = first + r * stride;
            for (int l = 0; l < n; l++) top[l] = v[l] > top[l] ? v[l] : top[l];
        }
        double largest = 0.0;
        for (int l = 0; l < n; l++) largest = top[l] > largest ? top[l] : largest;
        while (largest > 0.0 && largest < SMALLEST) {
            for (int r = 0; r < ncat; r++) {
                double *v = first + r * stride;
                for (int l = 0; l < n; l++) v[l] *= SCALEUP;
            }
            largest *= SCALEUP;
            scale[k]++;
        }
    }
}

// A pattern needs rescaling only when all its values are small, so the
// patterns are searched only when the loop that wrote the vector has seen a
// small value (small).
void rescale(const lkwork *w, int npat, dcube part, ivector scale, bool small) {
    if (small) DISPATCH_STATES(rescalefor, (w, npat, part, scale));
}

// Whether any of the first count scale counts is not 0.
VECTORCLONES bool anyscaled(const int *__restrict scale, int count) {
    int any = 0;
    for (int i = 0; i < count; i++) any |= scale[i];
    return any != 0;
}

void setcondscale(lkwork *w, const ivector a, const ivector b) {
    if (!scaling(w)) return;
    ivector c = w->tree->condscale;
    for (int k = 0; k < w->npat; k++) c[k] = a[k] + (b ? b[k] : 0);
}

// Per pattern: factor x the plain sum over the categories of cdl, in the
// workspace. The categories are added in their order, up to four in one
// pass over the patterns.
VECTORCLONES double *categorysums(lkwork *w, dmatrix cdl, double factor) {
    double *__restrict sum = w->sitesum;
    const int npat = w->npat, ncat = w->numcats;
    for (int r = 0; r < ncat; r += 4) {
        const int count = ncat - r < 4 ? ncat - r : 4;
        const double *__restrict c0 = cdl[r];
        const double *__restrict c1 = count > 1 ? cdl[r + 1] : nullptr;
        const double *__restrict c2 = count > 2 ? cdl[r + 2] : nullptr;
        const double *__restrict c3 = count > 3 ? cdl[r + 3] : nullptr;
        const bool first = r == 0, last = r + count == ncat;
        const double f = last ? factor : 1.0;
        switch (count) {
        case 4:
            for (int i = 0; i < npat; i++)
                sum[i] = ((((first ? c0[i] : sum[i] + c0[i]) + c1[i]) + c2[i]) + c3[i]) * f;
            break;
        case 3:
            for (int i = 0; i < npat; i++)
                sum[i] = (((first ? c0[i] : sum[i] + c0[i]) + c1[i]) + c2[i]) * f;
            break;
        case 2:
            for (int i = 0; i < npat; i++) sum[i] = ((first ? c0[i] : sum[i] + c0[i]) + c1[i]) * f;
            break;
        default:
            for (int i = 0; i < npat; i++) sum[i] = (first ? c0[i] : sum[i] + c0[i]) * f;
            break;
        }
    }
    return sum;
}

// The scale counts belonging to cdl (those of the workspace's tree), or null.
const int *scaleof(const lkwork *w, dmatrix cdl) {
    return scaling(w) && w->tree != nullptr && cdl == w->tree->condlkl ? w->tree->condscale
                                                                       : nullptr;
}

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

// term[i] = weight[i] ln(x[i]) for every site value inside the range above;
// returns whether any value lies outside (its term is then meaningless).
// The logarithm is within a few units in the last place: ln m = 2 atanh(f)
// with f = (m - 1) / (m + 1), |f| < 0.172, by its series up to f^21, the
// polynomial evaluated by Estrin's scheme. The loop has neither branches
// nor library calls, so that it vectorises; its operations do not depend on
// the instruction set, so every build gives the same values.
VECTORCLONES bool weightedlogs(const double *__restrict x, const int *__restrict weight,
                               double *__restrict term, int count) {
    const double ln2hi = 6.93147180369123816490e-01, ln2lo = 1.90821492927058770002e-10;
    const uint64_t expmask = 0xfff0000000000000ULL;
    const uint64_t twop52 = 0x4330000000000000ULL; // 2^52 as a double
    uint64_t outside = 0;
    for (int i = 0; i < count; i++) {
        const uint64_t ix = std::bit_cast<uint64_t>(x[i]);
        const uint64_t u = ix - SQRTHALFBITS + EXPONENTBIAS;
        const uint64_t kb = u >> 52;
        const double m = std::bit_cast<double>(ix - (u & expmask) + EXPONENTBIAS);
        const double k = std::bit_cast<double>(twop52 | kb) - (4503599627370496.0 + 1024.0);
        const double f = (m - 1.0) / (m + 1.0);
        const double z = f * f, z2 = z * z, z4 = z2 * z2, z8 = z4 * z4;
        // 1/3 + z/5 + z^2/7 + ... + z^9/21
        const double a = 1.0 / 3.0 + z * (1.0 / 5.0), b = 1.0 / 7.0 + z * (1.0 / 9.0);
        const double c = 1.0 / 11.0 + z * (1.0 / 13.0), d = 1.0 / 15.0 + z * (1.0 / 17.0);
        const double e = 1.0 / 19.0 + z * (1.0 / 21.0);
        const double p = ((a + z2 * b) + z4 * (c + z2 * d)) + z8 * e;
        const double f2 = f + f;
        term[i] = (double)weight[i] * (k * ln2hi + (f2 + (f2 * z * p + k * ln2lo)));
        outside |= (uint64_t)(kb - 24 > 2000);
    }
    return outside != 0;
}

// The sum of the terms as four partial sums, term i going to sum i mod 4,
// each added in the order of i: a fixed order, whatever the vector width.
VECTORCLONES double sumterms(const double *__restrict term, int count) {
    double p0 = 0.0, p1 = 0.0, p2 = 0.0, p3 = 0.0;
    int i = 0;
    for (; i + 4 <= count; i += 4) {
        p0 += term[i];
        p1 += term[i + 1];
        p2 += term[i + 2];
        p3 += term[i + 3];
    }
    if (i < count) p0 += term[i];
    if (i + 1 < count) p1 += term[i + 1];
    if (i + 2 < count) p2 += term[i + 2];
    return (p0 + p1) + (p2 + p3);
}

// ln of a site likelihood whose variable part was stored scaled.
double scaledlogsite(double variable, int scale, double invariable) {
    if (invariable > 0.0) return std::log(invariable + std::ldexp(variable, -LKLSCALEBITS * scale));
    return std::log(variable) - LKLSCALEBITS * scale * LN2;
}

} // namespace

double comptotloglkl(lkwork *w, dmatrix cdl) {
    const int npat = w->npat, ncat = w->numcats;
    const double finv = w->model->fracinv, *freqs = w->model->freqs;
    const double varpart = ncat == 1 ? 1.0 - finv : (1.0 - finv) / ncat;
    double *site = categorysums(w, cdl, varpart);
    double *term = w->sitelog;
    const int *scale = scaleof(w, cdl);
    const int *weight = w->weight, *cons = w->constpat;
    const char *state = w->conststate;
    if (finv > 0.0)
        for (int i = 0; i < npat; i++)
            if (cons[i]) site[i] += freqs[(int)state[i]] * finv;
    const bool outside = weightedlogs(site, weight, term, npat);
    // Patterns stored scaled, and site values outside the range of
    // weightedlogs, take the library logarithm.
    if (scale != nullptr && !anyscaled(scale, npat)) scale = nullptr;
    if (scale != nullptr || outside)
        for (int i = 0; i < npat; i++) {
            if (scale != nullptr && scale[i] != 0) {
                double variable = cdl[0][i];
                for (int r = 1; r < ncat; r++) variable += cdl[r][i];
                double invariable = cons[i] ? freqs[(int)state[i]] * finv : 0.0;
                term[i] = weight[i] * scaledlogsite(varpart * variable, scale[i], invariable);
            } else if (!logsiteinside(site[i])) {
                term[i] = weight[i] * std::log(site[i]);
            }
        }
    return sumterms(term, npat);
}

void allsitelkl(lkwork *w, dmatrix cdl, double *aslkl) {
    const int ncat = w->numcats;
    const double finv = w->model->fracinv, *freqs = w->model->freqs;
    const double varpart = ncat == 1 ? 1.0 - finv : (1.0 - finv) / ncat;
    const double *sum = categorysums(w, cdl, 1.0);
    const int *scale = scaleof(w, cdl);
    const int *cons = w->constpat;
    const char *state = w->conststate;
    for (int i = 0; i < w->npat; i++) {
        double variable = varpart * sum[i];
        double invariable = cons[i] ? freqs[(int)state[i]] * finv : 0.0;
        if (scale != nullptr && scale[i] != 0)
            aslkl[i] = scaledlogsite(variable, scale[i], invariable);
        else
            aslkl[i] = std::log(variable + invariable);
    }
}

void productpartials(lkwork *w, Node *op) {
    const int npat = w->npat, ncat = w->numcats;
    const size_t size = (size_t)npat * (size_t)w->tpmradix;
    for (Node *q = op->isop; q->isop != op; q = q->isop) {
        if (!scaling(w)) {
            for (int r = 0; r < ncat; r++)
                multiplyinto(plane(op->partials, r), plane(q->partials, r), size);
            continue;
        }
        bool small = false;
        for (int r = 0; r < ncat; r++)
            small |= multiplycheck(plane(op->partials, r), plane(q->partials, r), size);
        for (int k = 0; k < npat; k++) op->scale[k] += q->scale[k];
        rescale(w, npat, op->partials, op->scale, small);
    }
}

namespace {

// The vector of op, the internal end of an external branch: the leaf's
// transition probabilities.
void partialsexternal(lkwork *w, Node *op, int clockmode) {
    settransitions(w, branchlength(op, clockmode));
    externalpartials(w, w->trans, w->npat, op->kinp->eprob, op->partials);
    if (scaling(w)) memset(op->scale, 0, w->npat * sizeof(int));
}

// The vector of op from the product at the far vertex of its branch.
void partialsinternal(lkwork *w, Node *op, int clockmode) {
    settransitions(w, branchlength(op, clockmode));
    Node *pr = op->kinp->isop;
    if (!scaling(w)) {
        internalpartials(w, w->trans, w->npat, pr->partials, op->partials);
        return;
    }
    bool small = internalpartialscheck(w, w->trans, w->npat, pr->partials, op->partials);
    memcpy(op->scale, pr->scale, w->npat * sizeof(int));
    rescale(w, w->npat, op->partials, op->scale, small);
}

} // namespace

void initpartials(lkwork *w, int clockmode) {
    Node *rootp = w->tree->rootp;
    Node *cp = rootp;
    do {
        cp = cp->isop->kinp;
        if (cp->isop == nullptr) {
            // A leaf: its internal end gets the leaf's transition probabilities.
            cp = cp->kinp;
            partialsexternal(w, cp, clockmode);
        } else if (!cp->descen) {
            // Back up through an internal branch: its subtree is complete.
            productpartials(w, cp->kinp->isop);
            partialsinternal(w, cp, clockmode);
        }
    } while (cp != rootp);
}

double treelkl(lkwork *w, int clockmode) {
    Tree *tr = w->tree;
    initpartials(w, clockmode);
    productpartials(w, tr->rootp->isop);
    rootcdl(w, w->npat, tr->rootp->partials, tr->rootp->isop->partials, tr->condlkl);
    if (scaling(w))
        for (int k = 0; k < w->npat; k++)
            tr->condscale[k] = tr->rootp->scale[k] + tr->rootp->isop->scale[k];
    w->lklhd = comptotloglkl(w, tr->condlkl);
    return w->lklhd;
}

namespace {

// Per pattern, the index of its pair of states (s, t) among the distinct
// pairs of the patterns (in order of first appearance); pairs[i] is the
// code s (tpmradix + 1) + t of distinct pair i. Returns their number.
int statepairs(const lkwork *w, const char *s, const char *t, int *index, int *pairs, int *slot) {
    const int side = w->tpmradix + 1;
    for (int e = 0; e < side * side; e++) slot[e] = -1;
    int count = 0;
    for (int k = 0; k < w->npat; k++) {
        const int code = s[k] * side + t[k];
        if (slot[code] < 0) {
            slot[code] = count;
            pairs[count++] = code;
        }
        index[k] = slot[code];
    }
    return count;
}

// The quartet part of treelkl on the pair tables: for each category, the
// product of the two leaf vectors of the basal vertex, t0[a][l] t1[b][l], for
// each distinct pair (a, b), the vector of the internal branch,
// sum_m tint[m][l] (t3[d][m] t2[c][m]), for each distinct pair (c, d), and
// per pattern sum_l freqs[l] x the one x the other: the operations of
// initpartials and treelkl on the quartet tree, in their order, each done
// once per pair of states instead of once per pattern.
template <int NS> VECTORINLINE void quartetcdlfor(lkwork *w, int nab, int ncd, dmatrix cdl) {
    const int n = NS > 0 ? NS : w->tpmradix, side = w->tpmradix + 1;
    const size_t tplane = transplane(n), block = (size_t)w->numcats * tplane;
    const int npat = w->npat;
    const double *freqs = w->model->freqs;
    for (int r = 0; r < w->numcats; r++) {
        const double *t0 = w->qtrans + r * tplane, *t1 = t0 + block, *t2 = t1 + block,
                     *t3 = t2 + block, *tint = t3 + block;
        double *u = w->qab, *v = w->qcd;
        for (int i = 0; i < nab; i++) {
            const double *x = t0 + (w->qabpairs[i] / side) * n;
            const double *y = t1 + (w->qabpairs[i] % side) * n;
            for (int l = 0; l < n; l++) u[i * n + l] = x[l] * y[l];
        }
        for (int i = 0; i < ncd; i++) {
            const double *x = t2 + (w->qcdpairs[i] / side) * n;
            const double *y = t3 + (w->qcdpairs[i] % side) * n;
            double below[MAXSTATES];
            for (int m = 0; m < n; m++) below[m] = y[m] * x[m];
            double *out = v + i * n;
            for (int l = 0; l < n; l++) out[l] = 0.0;
            for (int m = 0; m < n; m++) {
                const double bm = below[m];
                const double *t = tint + m * n;
                for (int l = 0; l < n; l++) out[l] += t[l] * bm;
            }
        }
        double *c = cdl[r];
        for (int k = 0; k < npat; k++) {
            const double *a = v + w->qcdindex[k] * n, *b = u + w->qabindex[k] * n;
            double sum = 0.0;
            for (int l = 0; l < n; l++) sum += freqs[l] * a[l] * b[l];
            c[k] = sum;
        }
    }
}

VECTORCLONES void quartetcdl(lkwork *w, int nab, int ncd, dmatrix cdl) {
    DISPATCH_STATES(quartetcdlfor, (w, nab, ncd, cdl));
}

} // namespace

double quartettreelkl(lkwork *w) {
    Tree *tr = w->tree;
    const size_t block = (size_t)w->numcats * transplane(w->tpmradix);
    for (int i = 0; i < 4; i++) settransitions(w, tr->ebrnchp[i]->length, w->qtrans + i * block);
    settransitions(w, tr->ibrnchp[0]->length, w->qtrans + 4 * block);
    const int nab = statepairs(w, tr->ebrnchp[0]->eprob, tr->ebrnchp[1]->eprob, w->qabindex,
                               w->qabpairs, w->qpairslot);
    const int ncd = statepairs(w, tr->ebrnchp[2]->eprob, tr->ebrnchp[3]->eprob, w->qcdindex,
                               w->qcdpairs, w->qpairslot);
    quartetcdl(w, nab, ncd, tr->condlkl);
    w->lklhd = comptotloglkl(w, tr->condlkl);
    return w->lklhd;
}

double extlkl(double arc, void *ctx) {
    lkwork *w = static_cast<lkwork *>(ctx);
    eigencdl(w, arc, w->tree->condlkl);
    return negatedtotal(w);
}

double intlkl(double arc, void *ctx) {
    lkwork *w = static_cast<lkwork *>(ctx);
    eigencdl(w, arc, w->tree->condlkl);
    return negatedtotal(w);
}

namespace {

// The tree's condlkl for the present length of the internal branch of op.
void finishlkl(lkwork *w, Node *op) {
    settransitions(w, op->length);
    internalcdl(w, op->isop->partials, op->kinp->isop->partials, w->tree->condlkl);
    setcondscale(w, op->isop->scale, op->kinp->isop->scale);
}

void optimisebranch(lkwork *w, Node *op, targetfunc target) {
    double start = op->length;
    if (start <= 0.001) start = 1.001;
    if (start >= 900.0) start = 899.0;
    double fx, f2x;
    double x = onedimenmin(0.001, start, 900.0, target, w, 0.0001, &fx, &f2x);
    op->length = op->kinp->length = x;
    double curv = std::fabs(f2x);
    op->varlen = curv > 1.0 / 810000.0 ? 1.0 / curv : 810000.0;
}

} // namespace

void optinternalbranch(lkwork *w, Node *op) {
    w->partiali = op->isop->partials;
    w->partialj = op->kinp->isop->partials;
    w->scalei = op->isop->scale;
    w->scalej = op->kinp->isop->scale;
    setcondscale(w, w->scalei, w->scalej);
    internalcoef(w, w->partiali, w->partialj);
    optimisebranch(w, op, intlkl);
}

void optexternalbranch(lkwork *w, Node *op) {
    w->partiali = op->isop->partials;
    w->seqchi = op->kinp->eprob;
    w->scalei = op->isop->scale;
    w->scalej = nullptr;
    setcondscale(w, w->scalei, nullptr);
    externalcoef(w, w->partiali, w->seqchi);
    optimisebranch(w, op, extlkl);
}

double optlkl(lkwork *w) {
    Tree *tr = w->tree;
    tr->converg = 0;
    initpartials(w, 0);
    tr->numit = 1;
    int nconv = 0;
    do {
        Node *cp = tr->rootp;
        do {
            cp = cp->isop->kinp;
            productpartials(w, cp->kinp->isop);
            if (cp->isop == nullptr) {
                cp = cp->kinp;
                double old = cp->length;
                optexternalbranch(w, cp);
                nconv = std::fabs(cp->length - old) < 1e-4 ? nconv + 1 : 0;
                partialsexternal(w, cp, 0);
            } else if (cp->descen) {
                partialsinternal(w, cp, 0);
            } else {
                double old = cp->length;
                optinternalbranch(w, cp);
                bool small = std::fabs(cp->length - old) < 1e-4;
                nconv = small ? nconv + 1 : 0;
                if ((small && cp->number == w->numibrnch - 1) || tr->numit == 99) finishlkl(w, cp);
                partialsinternal(w, cp, 0);
            }
            if (nconv >= w->numbrnch) {
                tr->converg = 1;
                break;
            }
        } while (cp != tr->rootp);
        tr->numit++;
    } while (!tr->converg && tr->numit <= 100);
    w->numit = tr->numit;
    w->converg = tr->converg;
    w->lklhd = comptotloglkl(w, tr->condlkl);
    return w->lklhd;
}

void transportpartials(lkwork *w, double len, dcube in, const int *inscale, dcube out,
                       int *outscale) {
    settransitions(w, len);
    if (!scaling(w)) {
        internalpartials(w, w->trans, w->npat, in, out);
        return;
    }
    bool small = internalpartialscheck(w, w->trans, w->npat, in, out);
    memcpy(outscale, inscale, w->npat * sizeof(int));
    rescale(w, w->npat, out, outscale, small);
}

void leafpartials(lkwork *w, double len, const char *leaf, dcube out, int *outscale) {
    settransitions(w, len);
    externalpartials(w, w->trans, w->npat, leaf, out);
    if (scaling(w)) memset(outscale, 0, w->npat * sizeof(int));
}

void jointpartials(lkwork *w, dcube a, const int *ascale, dcube b, const int *bscale, dcube out,
                   int *outscale) {
    const size_t size = (size_t)w->npat * (size_t)w->tpmradix;
    for (int r = 0; r < w->numcats; r++) memcpy(plane(out, r), plane(a, r), size * sizeof(double));
    if (scaling(w)) memcpy(outscale, ascale, w->npat * sizeof(int));
    multiplypartials(w, b, bscale, out, outscale);
}

void multiplypartials(lkwork *w, dcube in, const int *inscale, dcube out, int *outscale) {
    const int npat = w->npat, ncat = w->numcats;
    const size_t size = (size_t)npat * (size_t)w->tpmradix;
    if (!scaling(w)) {
        for (int r = 0; r < ncat; r++) multiplyinto(plane(out, r), plane(in, r), size);
        return;
    }
    bool small = false;
    for (int r = 0; r < ncat; r++) small |= multiplycheck(plane(out, r), plane(in, r), size);
    for (int k = 0; k < npat; k++) outscale[k] += inscale[k];
    rescale(w, npat, out, outscale, small);
}

double vertexlkl(lkwork *w, dcube a, const int *ascale, dcube b, const int *bscale) {
    Tree *tr = w->tree;
    rootcdl(w, w->npat, a, b, tr->condlkl);
    if (scaling(w))
        for (int k = 0; k < w->npat; k++) tr->condscale[k] = ascale[k] + bscale[k];
    w->lklhd = comptotloglkl(w, tr->condlkl);
    return w->lklhd;
}

// The vectorising loops of the likelihood engine (see kernels.h). Every
// loop here is compiled for each instruction set of VECTORCLONES, without
// contraction of multiplications and additions (-ffp-contract=off), and adds
// its terms in the order written; the plain functions at the end call the
// version the processor supports.
#include "likelihood/kernels.h"

#include <cmath>
#include <cstring>

#include "util/vectorclones.h"

namespace {

// P = evec * scratch (scratch row l: exp(t eval[l]) ievc[l]) for a state
// count N known at compile time: the row of P is accumulated in registers.
// Small matrices are unrolled completely; for the larger ones only the column
// loop is, which keeps the code within the register file.
template <int N> VECTORINLINE void tprobproduct(const dmatrix evec, dmatrix tpr, dmatrix scratch) {
    for (int j = 0; j < N; j++) {
        const double *__restrict ev = evec[j];
        double acc[N];
        for (int k = 0; k < N; k++) acc[k] = 0.0;
        if constexpr (N <= 4) {
            for (int l = 0; l < N; l++) {
                const double c = ev[l];
                const double *__restrict ie = scratch[l];
                for (int k = 0; k < N; k++) acc[k] += c * ie[k];
            }
        } else {
#pragma GCC unroll 1
            for (int l = 0; l < N; l++) {
                const double c = ev[l];
                const double *__restrict ie = scratch[l];
#pragma GCC unroll 32
                for (int k = 0; k < N; k++) acc[k] += c * ie[k];
            }
        }
        double *__restrict out = tpr[j];
        for (int k = 0; k < N; k++) out[k] = fabs(acc[k]);
    }
}

// The product of tprobmtrx.
VECTORCLONES void tprobmtrxkernel(const lkmodel *m, double arc, dmatrix tpr, dmatrix scratch) {
    const int n = m->tpmradix;
    const double *eval = m->eval;
    const dmatrix evec = m->evec, ievc = m->ievc;

    for (int i = 0; i < n; i++) {
        const double e = exp(arc * eval[i]);
        const double *__restrict src = ievc[i];
        double *__restrict dst = scratch[i];
        for (int j = 0; j < n; j++) dst[j] = e * src[j];
    }

    // Row j of P is the sum over l of evec[j][l] * scratch[l][.], with the terms
    // added in the order of l; the inner loop runs over contiguous columns.
    switch (n) {
    case 4:
        tprobproduct<4>(evec, tpr, scratch);
        return;
    case 16:
        tprobproduct<16>(evec, tpr, scratch);
        return;
    case 20:
        tprobproduct<20>(evec, tpr, scratch);
        return;
    default:
        break;
    }
    for (int j = 0; j < n; j++) {
        double *__restrict out = tpr[j];
        const double *__restrict ev = evec[j];
        for (int k = 0; k < n; k++) out[k] = 0.0;
        for (int l = 0; l < n; l++) {
            const double c = ev[l];
            const double *__restrict ie = scratch[l];
            for (int k = 0; k < n; k++) out[k] += c * ie[k];
        }
        for (int k = 0; k < n; k++) out[k] = fabs(out[k]);
    }
}

// The weight of the patterns where rows a and b hold two different known
// states (unknown: the code of an unknown state). Branch-free, so that it
// vectorises; integer sums, the same on every instruction set.
VECTORCLONES int differentweightclones(const char *a, const char *b, const int *weight, int n,
                                       int unknown) {
    int diff = 0;
    for (int p = 0; p < n; p++) {
        const int ci = a[p], cj = b[p];
        const int differ = (ci != cj) & (ci != unknown) & (cj != unknown);
        diff += weight[p] & -differ;
    }
    return diff;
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
        const double *iv = catplane(pi, r), *jv = catplane(pj, r);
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

VECTORCLONES void internalcdlclones(const lkwork *w, dcube pi, dcube pj, dmatrix cdl) {
    DISPATCH_STATES(internalcdlfor, (w, w->trans, w->npat, pi, pj, cdl));
}

// Four doubles operated on lane by lane (two SSE2 or one AVX2 register).
typedef double vec4 __attribute__((vector_size(32)));
typedef long long vec4bits __attribute__((vector_size(32)));

VECTORINLINE void loadvec4(vec4 &v, const double *p) {
    std::memcpy(&v, p, sizeof v);
}

// The largest of the n values of v, from 0 (NaN never counts), into the
// largest so far of its pattern (first: the first category).
template <int NS> VECTORINLINE void patterntop(const double *v, int n, double *top, bool first) {
    double m = 0.0;
    for (int l = 0; l < n; l++) m = v[l] > m ? v[l] : m;
    *top = first ? m : (m > *top ? m : *top);
}

// For four patterns at once (lanes), out[e] = sum_l v[l] table[l][e] with
// v the vectors of the patterns (n values each, one after the other from
// block), the terms added in the order of l from 0: per lane the sums of
// the loop over one pattern.
template <int NS>
VECTORINLINE void eigenside(const double *block, int states, const double *table, vec4 *out) {
    const int n = NS > 0 ? NS : states;
    // The four vectors side by side: lane q of row l is v[l] of pattern q.
    double v[MAXSTATES * 4];
    for (int l = 0; l < n; l++)
        for (int q = 0; q < 4; q++) v[4 * l + q] = block[q * n + l];
    // Four sums at a time, so that they stay in registers.
    for (int e0 = 0; e0 < n; e0 += 4) {
        const int count = n - e0 < 4 ? n - e0 : 4;
        vec4 acc[4] = {};
        for (int l = 0; l < n; l++) {
            vec4 vl;
            loadvec4(vl, v + 4 * l);
            const double *t = table + l * n + e0;
#pragma GCC unroll 4
            for (int j = 0; j < count; j++) acc[j] += vl * t[j];
        }
        for (int j = 0; j < count; j++) out[e0 + j] = acc[j];
    }
}

// The coefficients of the internal-branch target in eigen space for the
// branch between the vectors pi and pj:
// coef[r][e][k] = (sum_l freqs[l] pi[r][k][l] evec[l][e]) (sum_m ievc[e][m] pj[r][k][m]),
// so that sum_l freqs[l] pi[l] (sum_m P_r(t)[l][m] pj[m]) = sum_e exp(t rates[r] eval[e])
// coef[r][e][k] (freqs, evec, ievc, rates, eval: those of the model). Four
// patterns at a time, each with the operations of the loop over one.
template <int NS> VECTORINLINE void internalcoeffor(lkwork *w, dcube pi, dcube pj) {
    const int n = NS > 0 ? NS : w->tpmradix;
    const int npat = w->npat;
    const size_t stride = (size_t)w->numptrn;
    const double *evecpi = w->evecpi, *ievct = w->ievct;
    for (int r = 0; r < w->numcats; r++) {
        const double *iv = catplane(pi, r), *jv = catplane(pj, r);
        double *coef = w->coef + (size_t)r * n * stride;
        int k = 0;
        for (; k + 4 <= npat; k += 4) {
            vec4 a[MAXSTATES], b[MAXSTATES];
            eigenside<NS>(iv + (size_t)k * n, n, evecpi, a);
            eigenside<NS>(jv + (size_t)k * n, n, ievct, b);
            for (int e = 0; e < n; e++) {
                const vec4 c = a[e] * b[e];
                std::memcpy(coef + e * stride + k, &c, sizeof c);
            }
        }
        for (; k < npat; k++) {
            const double *ivk = iv + (size_t)k * n, *jvk = jv + (size_t)k * n;
            double a[MAXSTATES], b[MAXSTATES];
            for (int e = 0; e < n; e++) a[e] = b[e] = 0.0;
            for (int l = 0; l < n; l++) {
                const double il = ivk[l], jl = jvk[l];
                const double *ev = evecpi + l * n, *iev = ievct + l * n;
                for (int e = 0; e < n; e++) {
                    a[e] += il * ev[e];
                    b[e] += jl * iev[e];
                }
            }
            for (int e = 0; e < n; e++) coef[e * stride + k] = a[e] * b[e];
        }
    }
}

VECTORCLONES void internalcoefsclones(lkwork *w, dcube pi, dcube pj) {
    DISPATCH_STATES(internalcoeffor, (w, pi, pj));
}

// The coefficients of the external-branch target for the vector po at the
// internal end and the leaf states: coef[r][e][k] =
// (sum_m freqs[m] po[r][k][m] evec[m][e]) ievc[e][leaf[k]], so that
// sum_m P_r(t)[m][j] po[m] freqs[m] = sum_e exp(t rates[r] eval[e]) coef[r][e][k].
template <int NS> VECTORINLINE void externalcoeffor(lkwork *w, dcube po, const char *leaf) {
    const int n = NS > 0 ? NS : w->tpmradix;
    const int npat = w->npat;
    const size_t stride = (size_t)w->numptrn;
    const double *evecpi = w->evecpi, *ievct = w->ievct;
    for (int r = 0; r < w->numcats; r++) {
        const double *ov = catplane(po, r);
        double *coef = w->coef + (size_t)r * n * stride;
        int k = 0;
        for (; k + 4 <= npat; k += 4) {
            vec4 a[MAXSTATES];
            eigenside<NS>(ov + (size_t)k * n, n, evecpi, a);
            const double *i0 = ievct + (int)leaf[k] * n, *i1 = ievct + (int)leaf[k + 1] * n;
            const double *i2 = ievct + (int)leaf[k + 2] * n, *i3 = ievct + (int)leaf[k + 3] * n;
            for (int e = 0; e < n; e++) {
                const vec4 c = a[e] * (vec4){i0[e], i1[e], i2[e], i3[e]};
                std::memcpy(coef + e * stride + k, &c, sizeof c);
            }
        }
        for (; k < npat; k++) {
            const double *ovk = ov + (size_t)k * n;
            double a[MAXSTATES];
            for (int e = 0; e < n; e++) a[e] = 0.0;
            for (int m = 0; m < n; m++) {
                const double om = ovk[m];
                const double *ev = evecpi + m * n;
                for (int e = 0; e < n; e++) a[e] += om * ev[e];
            }
            const double *iev = ievct + (int)leaf[k] * n;
            for (int e = 0; e < n; e++) coef[e * stride + k] = a[e] * iev[e];
        }
    }
}

VECTORCLONES void externalcoefsclones(lkwork *w, dcube po, const char *leaf) {
    DISPATCH_STATES(externalcoeffor, (w, po, leaf));
}

// cdl[r][k] = |sum_e exp(arc rates[r] eval[e]) coef[r][e][k]|, the terms
// added in the order of e; the absolute value, as in the transition
// matrices, keeps rounding from giving a negative likelihood.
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

VECTORCLONES void eigencdlclones(lkwork *w, double arc, dmatrix cdl) {
    DISPATCH_STATES(eigencdlfor, (w, arc, cdl));
}

// The same category likelihoods (the terms in the same order, so the values
// are those of eigencdl) and, per pattern, the sums over the categories of
// their first and second derivatives in arc: with y = rates[r] eval[e],
// d/darc sum_e exp(arc y) coef = sum_e y exp(arc y) coef, and once more y.
// Where the sum is negative (rounding) its absolute value is taken, and
// the signs of the derivatives with it.
template <int NS>
VECTORINLINE void eigenderivsfor(lkwork *w, double arc, dmatrix cdl, double *__restrict d1,
                                 double *__restrict d2) {
    const int n = NS > 0 ? NS : w->tpmradix, npat = w->npat;
    const size_t stride = (size_t)w->numptrn;
    const double *rates = w->model->rates, *eval = w->model->eval;
    const vec4 zero = {0.0, 0.0, 0.0, 0.0};
    const long long nosign = 0x7fffffffffffffffLL;
    const vec4bits absmask = {nosign, nosign, nosign, nosign};
    for (int r = 0; r < w->numcats; r++) {
        double x[MAXSTATES], y[MAXSTATES], z[MAXSTATES];
        const double t = arc * rates[r];
        for (int e = 0; e < n; e++) {
            const double rate = rates[r] * eval[e];
            x[e] = std::exp(t * eval[e]);
            y[e] = x[e] * rate;
            z[e] = y[e] * rate;
        }
        const double *coef = w->coef + (size_t)r * n * stride;
        double *__restrict c = cdl[r];
        const bool first = r == 0;
        // Blocks of four patterns in vectors; the terms of every pattern are
        // added in the order of e, as in eigencdl.
        int k0 = 0;
        for (; k0 + 4 <= npat; k0 += 4) {
            vec4 term, acc, acc1, acc2;
            loadvec4(term, coef + k0);
            acc = term * x[0];
            acc1 = term * y[0];
            acc2 = term * z[0];
#pragma GCC unroll 20
            for (int e = 1; e < n; e++) {
                loadvec4(term, coef + e * stride + k0);
                acc += term * x[e];
                acc1 += term * y[e];
                acc2 += term * z[e];
            }
            const auto negative = acc < zero;
            // |acc| on the bits, as fabs takes it.
            const vec4 value = (vec4)((vec4bits)acc & absmask);
            acc1 = negative ? -acc1 : acc1;
            acc2 = negative ? -acc2 : acc2;
            std::memcpy(c + k0, &value, sizeof value);
            if (!first) {
                vec4 old1, old2;
                loadvec4(old1, d1 + k0);
                loadvec4(old2, d2 + k0);
                acc1 = old1 + acc1;
                acc2 = old2 + acc2;
            }
            std::memcpy(d1 + k0, &acc1, sizeof acc1);
            std::memcpy(d2 + k0, &acc2, sizeof acc2);
        }
        for (int k = k0; k < npat; k++) {
            double sum = coef[k] * x[0], sum1 = coef[k] * y[0], sum2 = coef[k] * z[0];
            for (int e = 1; e < n; e++) {
                const double ce = coef[e * stride + k];
                sum += ce * x[e];
                sum1 += ce * y[e];
                sum2 += ce * z[e];
            }
            if (sum < 0.0) {
                sum1 = -sum1;
                sum2 = -sum2;
            }
            c[k] = std::fabs(sum);
            d1[k] = first ? sum1 : d1[k] + sum1;
            d2[k] = first ? sum2 : d2[k] + sum2;
        }
    }
}

VECTORCLONES void eigenderivsclones(lkwork *w, double arc, dmatrix cdl, double *d1, double *d2) {
    DISPATCH_STATES(eigenderivsfor, (w, arc, cdl, d1, d2));
}

// The first and second derivatives of sum_k weight[k] ln(site[k]) from the
// derivative sums d1, d2 of the site values (times factor): per pattern
// q = factor d1 / site, weight q and weight (factor d2 / site - q^2), in
// place of d1 and d2; a site value that is not positive contributes
// nothing. The sums are taken as sumterms takes them.
VECTORCLONES void derivtermsclones(const double *__restrict site, double *__restrict d1,
                                   double *__restrict d2, const int *__restrict weight,
                                   double factor, int count) {
    for (int k = 0; k < count; k++) {
        const double s = site[k];
        const double inv = s > 0.0 ? 1.0 / s : 0.0;
        const double q1 = factor * d1[k] * inv, q2 = factor * d2[k] * inv;
        const double wt = (double)weight[k];
        d1[k] = wt * q1;
        d2[k] = wt * (q2 - q1 * q1);
    }
}

// out[r][k][l] = sum_m P_r[l][m] pr[r][k][m]; with TOP also the largest
// value of every pattern over its categories and states into top.
template <int NS, bool TOP>
VECTORINLINE void transitionsof(const lkwork *w, const double *trans, int npat, dcube ppr,
                                dcube pout, double *top) {
    const int n = NS > 0 ? NS : w->tpmradix;
    for (int r = 0; r < w->numcats; r++) {
        const double *tr = categoryblock<NS>(trans, n, r);
        const double *pr = catplane(ppr, r);
        double *out = catplane(pout, r);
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
            if constexpr (TOP) patterntop<NS>(acc, n, top + k, r == 0);
        }
    }
}

template <int NS>
VECTORINLINE void internalpartialsfor(const lkwork *w, const double *trans, int npat, dcube ppr,
                                      dcube pout) {
    transitionsof<NS, false>(w, trans, npat, ppr, pout, nullptr);
}

// out[r][k][l] = P_r[l][j] for the leaf state j of pattern k (1 if unknown).
template <int NS>
VECTORINLINE void externalpartialsfor(const lkwork *w, const double *trans, int npat,
                                      const char *leaf, dcube pout) {
    const int n = NS > 0 ? NS : w->tpmradix;
    for (int r = 0; r < w->numcats; r++) {
        const double *tr = categoryblock<NS>(trans, n, r);
        double *out = catplane(pout, r);
        for (int k = 0; k < npat; k++, out += n) {
            const double *row = tr + (int)leaf[k] * n;
            if constexpr (NS > 0)
                memcpy(out, row, NS * sizeof(double)); // a copy of fixed size, inlined
            else
                for (int l = 0; l < n; l++) out[l] = row[l];
        }
    }
}

VECTORCLONES void externalpartialsclones(const lkwork *w, const double *trans, int npat,
                                         const char *leaf, dcube pout) {
    DISPATCH_STATES(externalpartialsfor, (w, trans, npat, leaf, pout));
}

// cdl[r][k] = sum_s freqs[s] a[r][k][s] b[r][k][s].
template <int NS>
VECTORINLINE void rootcdlfor(const lkwork *w, int npat, dcube pa, dcube pb, dmatrix cdl) {
    const int n = NS > 0 ? NS : w->tpmradix;
    const double *freqs = w->model->freqs;
    for (int r = 0; r < w->numcats; r++) {
        const double *a = catplane(pa, r), *b = catplane(pb, r);
        double *c = cdl[r];
        for (int k = 0; k < npat; k++, a += n, b += n) {
            double sum = 0.0;
            for (int s = 0; s < n; s++) sum += freqs[s] * a[s] * b[s];
            c[k] = sum;
        }
    }
}

VECTORCLONES void rootcdlclones(const lkwork *w, int npat, dcube pa, dcube pb, dmatrix cdl) {
    DISPATCH_STATES(rootcdlfor, (w, npat, pa, pb, cdl));
}

VECTORCLONES void internalpartialsclones(const lkwork *w, const double *trans, int npat, dcube ppr,
                                         dcube pout) {
    DISPATCH_STATES(internalpartialsfor, (w, trans, npat, ppr, pout));
}

// out[e] *= in[e] for the first count values.
VECTORCLONES void multiplyintoclones(double *__restrict out, const double *__restrict in,
                                     size_t count) {
    for (size_t e = 0; e < count; e++) out[e] *= in[e];
}

// o[l] *= row[l] for the n values of one pattern, four at a time in vectors
// where n allows (each product on its own, so the values are those of the
// plain loop).
template <int NS> VECTORINLINE void multiplyrow(double *o, const double *row, int n) {
    int l = 0;
    if constexpr (NS >= 4) {
        for (; l + 4 <= NS; l += 4) {
            vec4 a, b;
            loadvec4(a, o + l);
            loadvec4(b, row + l);
            a *= b;
            std::memcpy(o + l, &a, sizeof a);
        }
    }
    for (; l < n; l++) o[l] *= row[l];
}

// out = a b, value by value, for two factors each a vector (va) or a leaf
// (the rows of ta for the states of la); with TOP also the largest value of
// every pattern into top.
template <int NS, bool ALEAF, bool BLEAF, bool TOP>
VECTORINLINE void pairproductfor(const lkwork *w, int npat, dcube va, const double *ta,
                                 const char *la, dcube vb, const double *tb, const char *lb,
                                 dcube pout, double *top) {
    const int n = NS > 0 ? NS : w->tpmradix;
    for (int r = 0; r < w->numcats; r++) {
        const double *ra = ALEAF ? categoryblock<NS>(ta, n, r) : catplane(va, r);
        const double *rb = BLEAF ? categoryblock<NS>(tb, n, r) : catplane(vb, r);
        double *out = catplane(pout, r);
        for (int k = 0; k < npat; k++, out += n) {
            const double *x = ALEAF ? ra + (int)la[k] * n : ra + (size_t)k * n;
            const double *y = BLEAF ? rb + (int)lb[k] * n : rb + (size_t)k * n;
            int l = 0;
            if constexpr (NS >= 4) {
                for (; l + 4 <= NS; l += 4) {
                    vec4 u, v;
                    loadvec4(u, x + l);
                    loadvec4(v, y + l);
                    u *= v;
                    std::memcpy(out + l, &u, sizeof u);
                }
            }
            for (; l < n; l++) out[l] = x[l] * y[l];
            if constexpr (TOP) patterntop<NS>(out, n, top + k, r == 0);
        }
    }
}

template <int NS>
VECTORINLINE void pairproductdispatch(const lkwork *w, int npat, dcube va, const double *ta,
                                      const char *la, dcube vb, const double *tb, const char *lb,
                                      dcube pout, double *top) {
    const bool aleaf = la != nullptr, bleaf = lb != nullptr;
    if (top != nullptr) {
        if (aleaf && bleaf)
            pairproductfor<NS, true, true, true>(w, npat, va, ta, la, vb, tb, lb, pout, top);
        else if (aleaf)
            pairproductfor<NS, true, false, true>(w, npat, va, ta, la, vb, tb, lb, pout, top);
        else if (bleaf)
            pairproductfor<NS, false, true, true>(w, npat, va, ta, la, vb, tb, lb, pout, top);
        else
            pairproductfor<NS, false, false, true>(w, npat, va, ta, la, vb, tb, lb, pout, top);
    } else {
        if (aleaf && bleaf)
            pairproductfor<NS, true, true, false>(w, npat, va, ta, la, vb, tb, lb, pout, top);
        else if (aleaf)
            pairproductfor<NS, true, false, false>(w, npat, va, ta, la, vb, tb, lb, pout, top);
        else if (bleaf)
            pairproductfor<NS, false, true, false>(w, npat, va, ta, la, vb, tb, lb, pout, top);
        else
            pairproductfor<NS, false, false, false>(w, npat, va, ta, la, vb, tb, lb, pout, top);
    }
}

VECTORCLONES void pairproductclones(const lkwork *w, int npat, dcube va, const double *ta,
                                    const char *la, dcube vb, const double *tb, const char *lb,
                                    dcube pout, double *top) {
    DISPATCH_STATES(pairproductdispatch, (w, npat, va, ta, la, vb, tb, lb, pout, top));
}

// out[r][k][l] *= P_r[l][j] for the leaf state j of pattern k (times 1 if
// unknown): the product with a leaf's vector, from the rows of its
// transitions.
template <int NS, bool TOP>
VECTORINLINE void leafproductof(const lkwork *w, const double *trans, int npat, const char *leaf,
                                dcube pout, double *top) {
    const int n = NS > 0 ? NS : w->tpmradix;
    for (int r = 0; r < w->numcats; r++) {
        const double *tr = categoryblock<NS>(trans, n, r);
        double *out = catplane(pout, r);
        for (int k = 0; k < npat; k++, out += n) {
            multiplyrow<NS>(out, tr + (int)leaf[k] * n, n);
            if constexpr (TOP) patterntop<NS>(out, n, top + k, r == 0);
        }
    }
}

template <int NS>
VECTORINLINE void leafmultiplyfor(const lkwork *w, const double *trans, int npat, const char *leaf,
                                  dcube pout) {
    leafproductof<NS, false>(w, trans, npat, leaf, pout, nullptr);
}

VECTORCLONES void leafmultiplyclones(const lkwork *w, const double *trans, int npat,
                                     const char *leaf, dcube pout) {
    DISPATCH_STATES(leafmultiplyfor, (w, trans, npat, leaf, pout));
}

// The transitions of internalpartials, the products of multiplyinto over all
// categories and those of leafmultiply, each with the largest value of
// every pattern over its categories and states into top.
template <int NS>
VECTORINLINE void internalpartialstopfor(const lkwork *w, const double *trans, int npat, dcube ppr,
                                         dcube pout, double *top) {
    transitionsof<NS, true>(w, trans, npat, ppr, pout, top);
}

template <int NS>
VECTORINLINE void multiplytopfor(const lkwork *w, dcube pout, dcube pin, int npat, double *top) {
    const int n = NS > 0 ? NS : w->tpmradix;
    for (int r = 0; r < w->numcats; r++) {
        double *__restrict out = catplane(pout, r);
        const double *__restrict in = catplane(pin, r);
        for (int k = 0; k < npat; k++, out += n, in += n) {
            for (int l = 0; l < n; l++) out[l] *= in[l];
            patterntop<NS>(out, n, top + k, r == 0);
        }
    }
}

template <int NS>
VECTORINLINE void leafmultiplytopfor(const lkwork *w, const double *trans, int npat,
                                     const char *leaf, dcube pout, double *top) {
    leafproductof<NS, true>(w, trans, npat, leaf, pout, top);
}

VECTORCLONES void internalpartialstopclones(const lkwork *w, const double *trans, int npat,
                                            dcube ppr, dcube pout, double *top) {
    DISPATCH_STATES(internalpartialstopfor, (w, trans, npat, ppr, pout, top));
}

VECTORCLONES void multiplytopclones(const lkwork *w, dcube pout, dcube pin, int npat, double *top) {
    DISPATCH_STATES(multiplytopfor, (w, pout, pin, npat, top));
}

VECTORCLONES void leafmultiplytopclones(const lkwork *w, const double *trans, int npat,
                                        const char *leaf, dcube pout, double *top) {
    DISPATCH_STATES(leafmultiplytopfor, (w, trans, npat, leaf, pout, top));
}

// Whether any of the first count scale counts is not 0.
VECTORCLONES bool anyscaledclones(const int *__restrict scale, int count) {
    int any = 0;
    for (int i = 0; i < count; i++) any |= scale[i];
    return any != 0;
}

// Per pattern: factor x the plain sum over the categories of cdl, in the
// workspace. The categories are added in their order, up to four in one
// pass over the patterns.
VECTORCLONES double *categorysumsclones(lkwork *w, dmatrix cdl, double factor) {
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

// term[i] = weight[i] ln(x[i]) for every site value inside the range above;
// returns whether any value lies outside (its term is then meaningless).
// The logarithm is within a few units in the last place: ln m = 2 atanh(f)
// with f = (m - 1) / (m + 1), |f| < 0.172, by its series up to f^21, the
// polynomial evaluated by Estrin's scheme. The loop has neither branches
// nor library calls, so that it vectorises; its operations do not depend on
// the instruction set, so every build gives the same values.
VECTORCLONES bool weightedlogsclones(const double *__restrict x, const int *__restrict weight,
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
VECTORCLONES double sumtermsclones(const double *__restrict term, int count) {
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

VECTORCLONES void quartetcdlclones(lkwork *w, int nab, int ncd, dmatrix cdl) {
    DISPATCH_STATES(quartetcdlfor, (w, nab, ncd, cdl));
}

} // namespace

void tprobmtrx(const lkmodel *m, double arc, dmatrix tpr, dmatrix scratch) {
    tprobmtrxkernel(m, arc, tpr, scratch);
}

int differentweight(const char *a, const char *b, const int *weight, int n, int unknown) {
    return differentweightclones(a, b, weight, n, unknown);
}

void internalcdl(const lkwork *w, dcube pi, dcube pj, dmatrix cdl) {
    internalcdlclones(w, pi, pj, cdl);
}

void internalcoefs(lkwork *w, dcube pi, dcube pj) {
    internalcoefsclones(w, pi, pj);
}

void externalcoefs(lkwork *w, dcube po, const char *leaf) {
    externalcoefsclones(w, po, leaf);
}

void eigencdl(lkwork *w, double arc, dmatrix cdl) {
    eigencdlclones(w, arc, cdl);
}

void eigenderivs(lkwork *w, double arc, dmatrix cdl, double *d1, double *d2) {
    eigenderivsclones(w, arc, cdl, d1, d2);
}

void derivterms(const double *site, double *d1, double *d2, const int *weight, double factor,
                int count) {
    derivtermsclones(site, d1, d2, weight, factor, count);
}

void externalpartials(const lkwork *w, const double *trans, int npat, const char *leaf,
                      dcube pout) {
    externalpartialsclones(w, trans, npat, leaf, pout);
}

void rootcdl(const lkwork *w, int npat, dcube pa, dcube pb, dmatrix cdl) {
    rootcdlclones(w, npat, pa, pb, cdl);
}

void internalpartials(const lkwork *w, const double *trans, int npat, dcube ppr, dcube pout) {
    internalpartialsclones(w, trans, npat, ppr, pout);
}

void multiplyinto(double *__restrict out, const double *__restrict in, size_t count) {
    multiplyintoclones(out, in, count);
}

void leafmultiply(const lkwork *w, const double *trans, int npat, const char *leaf, dcube pout) {
    leafmultiplyclones(w, trans, npat, leaf, pout);
}

void internalpartialstop(const lkwork *w, const double *trans, int npat, dcube ppr, dcube pout,
                         double *top) {
    internalpartialstopclones(w, trans, npat, ppr, pout, top);
}

void multiplytop(const lkwork *w, dcube pout, dcube pin, int npat, double *top) {
    multiplytopclones(w, pout, pin, npat, top);
}

void leafmultiplytop(const lkwork *w, const double *trans, int npat, const char *leaf, dcube pout,
                     double *top) {
    leafmultiplytopclones(w, trans, npat, leaf, pout, top);
}

void pairproduct(const lkwork *w, int npat, dcube va, const double *ta, const char *la, dcube vb,
                 const double *tb, const char *lb, dcube pout, double *top) {
    pairproductclones(w, npat, va, ta, la, vb, tb, lb, pout, top);
}

bool anyscaled(const int *__restrict scale, int count) {
    return anyscaledclones(scale, count);
}

double *categorysums(lkwork *w, dmatrix cdl, double factor) {
    return categorysumsclones(w, cdl, factor);
}

bool weightedlogs(const double *__restrict x, const int *__restrict weight, double *__restrict term,
                  int count) {
    return weightedlogsclones(x, weight, term, count);
}

double sumterms(const double *__restrict term, int count) {
    return sumtermsclones(term, count);
}

void quartetcdl(lkwork *w, int nab, int ncd, dmatrix cdl) {
    quartetcdlclones(w, nab, ncd, cdl);
}

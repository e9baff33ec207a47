// Log-likelihood of the current tree by partial likelihoods, and the
// optimisation of all branch lengths one branch at a time.
//
// Every record's `partials` holds numcats x Numptrn x tpmradix values in one
// contiguous block; the loops below walk these blocks flat. Transition
// matrices are computed once per branch evaluation and category into
// `ltprobr`; the transposed forms used by the inner loops live in fixed
// scratch arrays, so nothing is allocated while a tree is evaluated.
#include "likelihood/treelkl.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "alignment/coding.h"
#include "alignment/patterns.h"
#include "likelihood/distances.h"
#include "likelihood/minimise.h"
#include "model/eigen.h"
#include "model/rates.h"
#include "tree/tree.h"
#include "util/containers.h"
#include "util/datatype.h"
#include "util/exit.h"

dcube partiali = nullptr, partialj = nullptr;

namespace {

const int MAXSTATES = 20;
const int MAXCATS = 16;

// Transposed transition matrices: trans[r][m][l] = P_r[l][m]. Row tpmradix is
// all ones (an unknown leaf state).
double trans[MAXCATS][MAXSTATES + 1][MAXSTATES];
// weighted[r][j][m] = P_r[m][j] * Freqtpm[m], row tpmradix = Freqtpm.
double weighted[MAXCATS][MAXSTATES + 1][MAXSTATES];

inline double *flat(dcube c) {
    return c[0][0];
}

inline size_t partialsize() {
    return (size_t)numcats * (size_t)Numptrn * (size_t)tpmradix;
}

// Fills ltprobr for a branch of length len and its transposed form `trans`;
// with withweights also `weighted`, which only the external-branch target uses.
void settransitions(double len, bool withweights = false) {
    const int n = tpmradix;
    for (int r = 0; r < numcats; r++) {
        tprobmtrx(len * Rates[r], ltprobr[r]);
        for (int l = 0; l < n; l++) {
            const double *row = ltprobr[r][l];
            for (int m = 0; m < n; m++) trans[r][m][l] = row[m];
            trans[r][n][l] = 1.0;
        }
        if (!withweights) continue;
        for (int l = 0; l < n; l++) {
            const double *row = ltprobr[r][l];
            for (int m = 0; m < n; m++) weighted[r][m][l] = row[m] * Freqtpm[l];
            weighted[r][n][l] = Freqtpm[l];
        }
    }
}

inline double branchlength(const Node *op, int clockmode) {
    return clockmode ? op->lengthc : op->length;
}

// The state loops below are instantiated for the common numbers of states so
// that the compiler can unroll and vectorise them; NS = 0 is the general case.
// Every instantiation adds the terms in the same order.
#define DISPATCH_STATES(fn, args)                                                                  \
    switch (tpmradix) {                                                                            \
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

// cdl[r][k] = sum_l pi[l] i[l] (sum_m P_r[l][m] j[m]) for the current ltprobr.
template <int NS> void internalcdlfor(dcube pi, dcube pj, dmatrix cdl) {
    const int n = NS > 0 ? NS : tpmradix;
    const double *iv = flat(pi), *jv = flat(pj);
    double tmp[MAXSTATES];
    for (int r = 0; r < numcats; r++) {
        double *c = cdl[r];
        for (int k = 0; k < Numptrn; k++, iv += n, jv += n) {
            for (int l = 0; l < n; l++) tmp[l] = 0.0;
            for (int m = 0; m < n; m++) {
                const double jm = jv[m];
                const double *t = trans[r][m];
                for (int l = 0; l < n; l++) tmp[l] += t[l] * jm;
            }
            double sum = 0.0;
            for (int l = 0; l < n; l++) sum += Freqtpm[l] * iv[l] * tmp[l];
            c[k] = sum;
        }
    }
}

void internalcdl(dcube pi, dcube pj, dmatrix cdl) {
    DISPATCH_STATES(internalcdlfor, (pi, pj, cdl));
}

// cdl[r][k] = sum_m P_r[m][j] o[m] pi[m] with j the leaf state (all of o times pi if unknown).
template <int NS> void externalcdlfor(dcube po, cvector leaf, dmatrix cdl) {
    const int n = NS > 0 ? NS : tpmradix;
    const double *o = flat(po);
    for (int r = 0; r < numcats; r++) {
        double *c = cdl[r];
        for (int k = 0; k < Numptrn; k++, o += n) {
            const double *w = weighted[r][(int)leaf[k]];
            double sum = 0.0;
            for (int m = 0; m < n; m++) sum += w[m] * o[m];
            c[k] = sum;
        }
    }
}

// out[r][k][l] = sum_m P_r[l][m] pr[r][k][m].
template <int NS> void internalpartialsfor(dcube ppr, dcube pout) {
    const int n = NS > 0 ? NS : tpmradix;
    const double *pr = flat(ppr);
    double *out = flat(pout);
    for (int r = 0; r < numcats; r++)
        for (int k = 0; k < Numptrn; k++, out += n, pr += n) {
            for (int l = 0; l < n; l++) out[l] = 0.0;
            for (int m = 0; m < n; m++) {
                const double x = pr[m];
                const double *t = trans[r][m];
                for (int l = 0; l < n; l++) out[l] += t[l] * x;
            }
        }
}

// The log-likelihood of Ctree from its condlkl, stored in lklhd and negated.
double negatedtotal() {
    double lkl = comptotloglkl(Ctree->condlkl);
    Ctree->lklhd = lkl;
    return -lkl;
}

// Scaling of the partial likelihoods (see LKLSCALEBITS): a pattern whose
// values are all below SMALLEST is multiplied by 2^LKLSCALEBITS.
const double SMALLEST = 0x1p-256;
const double SCALEUP = 0x1p+256;
const double LN2 = 0.69314718055994530942;

// Trees of few taxa cannot come near the smallest double (a site value is a
// product of at most 2 Numspc - 3 transition probabilities), so their scale
// counts stay 0 and the bookkeeping is skipped.
inline bool scaling() {
    return Numspc > 8;
}

// Rescales the patterns of `part` whose values have all become small.
void rescale(dcube part, ivector scale) {
    const int n = tpmradix;
    const size_t stride = (size_t)Numptrn * n;
    double *base = flat(part);
    for (int k = 0; k < Numptrn; k++) {
        double *first = base + (size_t)k * n;
        double largest = 0.0;
        for (int r = 0; r < numcats; r++) {
            const double *v = first + r * stride;
            for (int l = 0; l < n; l++)
                if (v[l] > largest) largest = v[l];
        }
        while (largest > 0.0 && largest < SMALLEST) {
            for (int r = 0; r < numcats; r++) {
                double *v = first + r * stride;
                for (int l = 0; l < n; l++) v[l] *= SCALEUP;
            }
            largest *= SCALEUP;
            scale[k]++;
        }
    }
}

// Scale counts of the two sides of the branch under optimisation.
ivector scalei = nullptr, scalej = nullptr;

void setcondscale(const ivector a, const ivector b) {
    if (!scaling()) return;
    ivector c = Ctree->condscale;
    for (int k = 0; k < Numptrn; k++) c[k] = a[k] + (b ? b[k] : 0);
}

// Scratch of one value per pattern, grown when the number of patterns grows.
double *patternscratch(int numptrn) {
    static double *buf = nullptr;
    static int size = 0;
    if (numptrn > size) {
        buf = static_cast<double *>(myrealloc(buf, sizeof(double) * numptrn));
        if (buf == nullptr) maerror("pattern scratch in comptotloglkl");
        size = numptrn;
    }
    return buf;
}

// Per pattern: the plain sum over the categories of cdl.
double *categorysums(dmatrix cdl) {
    double *sum = patternscratch(Numptrn);
    for (int i = 0; i < Numptrn; i++) sum[i] = cdl[0][i];
    for (int r = 1; r < numcats; r++) {
        const double *c = cdl[r];
        for (int i = 0; i < Numptrn; i++) sum[i] += c[i];
    }
    return sum;
}

// The scale counts belonging to cdl (those of the current tree), or null.
const int *scaleof(dmatrix cdl) {
    return scaling() && Ctree != nullptr && cdl == Ctree->condlkl ? Ctree->condscale : nullptr;
}

// ln of a site likelihood whose variable part was stored scaled.
double scaledlogsite(double variable, int scale, double invariable) {
    if (invariable > 0.0) return std::log(invariable + std::ldexp(variable, -LKLSCALEBITS * scale));
    return std::log(variable) - LKLSCALEBITS * scale * LN2;
}

} // namespace

double comptotloglkl(dmatrix cdl) {
    const double *sum = categorysums(cdl);
    const int *scale = scaleof(cdl);
    // The sum of Weight x ln(site) is accumulated partly as a product: the
    // site values of patterns seen a few times are multiplied together and
    // the logarithm is taken only when the product gets small, which saves
    // most of the logarithms of an evaluation.
    const double varpart = numcats == 1 ? 1.0 - fracinv : (1.0 - fracinv) / numcats;
    double lkl = 0.0, product = 1.0;
    for (int i = 0; i < Numptrn; i++) {
        double variable = varpart * sum[i];
        double invariable = constpat[i] ? Freqtpm[(int)Seqpat[0][i]] * fracinv : 0.0;
        int w = Weight[i];
        if (scale != nullptr && scale[i] != 0) {
            lkl += w * scaledlogsite(variable, scale[i], invariable);
            continue;
        }
        double site = variable + invariable;
        if (w <= 4 && site > 1e-50) {
            for (int k = 0; k < w; k++) {
                product *= site;
                if (product < 1e-200) {
                    lkl += std::log(product);
                    product = 1.0;
                }
            }
        } else {
            lkl += w * std::log(site);
        }
    }
    return lkl + std::log(product);
}

void allsitelkl(dmatrix cdl, double *aslkl) {
    const double *sum = categorysums(cdl);
    const int *scale = scaleof(cdl);
    const double varpart = numcats == 1 ? 1.0 - fracinv : (1.0 - fracinv) / numcats;
    for (int i = 0; i < Numptrn; i++) {
        double variable = varpart * sum[i];
        double invariable = constpat[i] ? Freqtpm[(int)Seqpat[0][i]] * fracinv : 0.0;
        if (scale != nullptr && scale[i] != 0)
            aslkl[i] = scaledlogsite(variable, scale[i], invariable);
        else
            aslkl[i] = std::log(variable + invariable);
    }
}

void productpartials(Node *op) {
    double *out = flat(op->partials);
    const size_t size = partialsize();
    for (Node *q = op->isop; q->isop != op; q = q->isop) {
        const double *in = flat(q->partials);
        for (size_t e = 0; e < size; e++) out[e] *= in[e];
        if (scaling()) {
            for (int k = 0; k < Numptrn; k++) op->scale[k] += q->scale[k];
            rescale(op->partials, op->scale);
        }
    }
}

void partialsexternal(Node *op, int clockmode) {
    const int n = tpmradix;
    settransitions(branchlength(op, clockmode));
    const cvector states = op->kinp->eprob;
    double *out = flat(op->partials);
    for (int r = 0; r < numcats; r++)
        for (int k = 0; k < Numptrn; k++, out += n)
            memcpy(out, trans[r][(int)states[k]], n * sizeof(double));
    if (scaling()) memset(op->scale, 0, Numptrn * sizeof(int));
}

void partialsinternal(Node *op, int clockmode) {
    settransitions(branchlength(op, clockmode));
    Node *pr = op->kinp->isop;
    DISPATCH_STATES(internalpartialsfor, (pr->partials, op->partials));
    if (scaling()) {
        memcpy(op->scale, pr->scale, Numptrn * sizeof(int));
        rescale(op->partials, op->scale);
    }
}

void initpartials(Tree *tr, int clockmode) {
    Node *cp = tr->rootp;
    do {
        cp = cp->isop->kinp;
        if (cp->isop == nullptr) {
            // A leaf: its internal end gets the leaf's transition probabilities.
            cp = cp->kinp;
            partialsexternal(cp, clockmode);
        } else if (!cp->descen) {
            // Back up through an internal branch: its subtree is complete.
            productpartials(cp->kinp->isop);
            partialsinternal(cp, clockmode);
        }
    } while (cp != tr->rootp);
}

double treelkl(Tree *tr, int clockmode) {
    const int n = tpmradix;
    initpartials(tr, clockmode);
    productpartials(tr->rootp->isop);
    const double *a = flat(tr->rootp->partials);
    const double *b = flat(tr->rootp->isop->partials);
    for (int r = 0; r < numcats; r++) {
        double *c = tr->condlkl[r];
        for (int k = 0; k < Numptrn; k++, a += n, b += n) {
            double sum = 0.0;
            for (int s = 0; s < n; s++) sum += Freqtpm[s] * a[s] * b[s];
            c[k] = sum;
        }
    }
    if (scaling())
        for (int k = 0; k < Numptrn; k++)
            tr->condscale[k] = tr->rootp->scale[k] + tr->rootp->isop->scale[k];
    return comptotloglkl(tr->condlkl);
}

double extlkl(double arc, void *) {
    settransitions(arc, true);
    DISPATCH_STATES(externalcdlfor, (partiali, seqchi, Ctree->condlkl));
    return negatedtotal();
}

double intlkl(double arc, void *) {
    settransitions(arc);
    internalcdl(partiali, partialj, Ctree->condlkl);
    return negatedtotal();
}

void finishlkl(Node *op) {
    settransitions(op->length);
    internalcdl(op->isop->partials, op->kinp->isop->partials, Ctree->condlkl);
    setcondscale(op->isop->scale, op->kinp->isop->scale);
}

namespace {

void optimisebranch(Node *op, targetfunc target) {
    double start = op->length;
    if (start <= 0.001) start = 1.001;
    if (start >= 900.0) start = 899.0;
    double fx, f2x;
    double x = onedimenmin(0.001, start, 900.0, target, nullptr, 0.0001, &fx, &f2x);
    op->length = op->kinp->length = x;
    double curv = std::fabs(f2x);
    op->varlen = curv > 1.0 / 810000.0 ? 1.0 / curv : 810000.0;
}

} // namespace

void optinternalbranch(Node *op) {
    partiali = op->isop->partials;
    partialj = op->kinp->isop->partials;
    scalei = op->isop->scale;
    scalej = op->kinp->isop->scale;
    setcondscale(scalei, scalej);
    optimisebranch(op, intlkl);
}

void optexternalbranch(Node *op) {
    partiali = op->isop->partials;
    seqchi = op->kinp->eprob;
    scalei = op->isop->scale;
    scalej = nullptr;
    setcondscale(scalei, nullptr);
    optimisebranch(op, extlkl);
}

double optlkl(Tree *tr) {
    tr->converg = 0;
    initpartials(tr, 0);
    tr->numit = 1;
    int nconv = 0;
    do {
        Node *cp = tr->rootp;
        do {
            cp = cp->isop->kinp;
            productpartials(cp->kinp->isop);
            if (cp->isop == nullptr) {
                cp = cp->kinp;
                double old = cp->length;
                optexternalbranch(cp);
                nconv = std::fabs(cp->length - old) < 1e-4 ? nconv + 1 : 0;
                partialsexternal(cp, 0);
            } else if (cp->descen) {
                partialsinternal(cp, 0);
            } else {
                double old = cp->length;
                optinternalbranch(cp);
                bool small = std::fabs(cp->length - old) < 1e-4;
                nconv = small ? nconv + 1 : 0;
                if ((small && cp->number == Numibrnch - 1) || tr->numit == 99) finishlkl(cp);
                partialsinternal(cp, 0);
            }
            if (nconv >= Numbrnch) {
                tr->converg = 1;
                break;
            }
        } while (cp != tr->rootp);
        tr->numit++;
    } while (!tr->converg && tr->numit <= 100);
    return comptotloglkl(tr->condlkl);
}

void writesitelklvectorphy(FILE *outf, const char *name, int numsite, double *aslkl) {
    fprintf(outf, "%s", name);
    for (int s = 0; s < numsite; s++) {
        if (fprintf(outf, " %.5f", aslkl[Alias[s]]) < 0) {
            fprintf(stderr, "ERROR writing log-likelihood of site %d for '%s' to file!!!\n",
                    Alias[s], name);
            vr_exit(1, nullptr, 0, __FILE__, __LINE__, exit_wait_optn);
        }
    }
    fprintf(outf, "\n");
}

void writesitelklmatrixphy(FILE *outf, int numut, int numsite, dmatrix allslkl, dmatrix allslklc,
                           int clock) {
    fprintf(outf, " %d %d \n", clock ? 2 * numut : numut, numsite);
    char name[32];
    for (int t = 0; t < numut; t++) {
        snprintf(name, sizeof name, "tr%-7d  ", t + 1);
        writesitelklvectorphy(outf, name, numsite, allslkl[t]);
    }
    if (clock)
        for (int t = 0; t < numut; t++) {
            snprintf(name, sizeof name, "ctr%-7d ", t + 1);
            writesitelklvectorphy(outf, name, numsite, allslklc[t]);
        }
}

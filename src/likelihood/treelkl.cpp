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

#include "likelihood/kernels.h"
#include "likelihood/lkwork.h"
#include "likelihood/minimise.h"
#include "model/eigen.h"
#include "model/lkmodel.h"
#include "tree/tree.h"
#include "util/containers.h"

namespace {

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

// Prepares the eigen-space target of the branch between pi and pj.
void internalcoef(lkwork *w, dcube pi, dcube pj) {
    eigentables(w);
    internalcoefs(w, pi, pj);
}

void externalcoef(lkwork *w, dcube po, const char *leaf) {
    eigentables(w);
    externalcoefs(w, po, leaf);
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
    double *base = catplane(part, 0);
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

void setcondscale(lkwork *w, const ivector a, const ivector b) {
    if (!scaling(w)) return;
    ivector c = w->tree->condscale;
    for (int k = 0; k < w->npat; k++) c[k] = a[k] + (b ? b[k] : 0);
}

// The scale counts belonging to cdl (those of the workspace's tree), or null.
const int *scaleof(const lkwork *w, dmatrix cdl) {
    return scaling(w) && w->tree != nullptr && cdl == w->tree->condlkl ? w->tree->condscale
                                                                       : nullptr;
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
                multiplyinto(catplane(op->partials, r), catplane(q->partials, r), size);
            continue;
        }
        bool small = false;
        for (int r = 0; r < ncat; r++)
            small |= multiplycheck(catplane(op->partials, r), catplane(q->partials, r), size);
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
    for (int r = 0; r < w->numcats; r++)
        memcpy(catplane(out, r), catplane(a, r), size * sizeof(double));
    if (scaling(w)) memcpy(outscale, ascale, w->npat * sizeof(int));
    multiplypartials(w, b, bscale, out, outscale);
}

void multiplypartials(lkwork *w, dcube in, const int *inscale, dcube out, int *outscale) {
    const int npat = w->npat, ncat = w->numcats;
    const size_t size = (size_t)npat * (size_t)w->tpmradix;
    if (!scaling(w)) {
        for (int r = 0; r < ncat; r++) multiplyinto(catplane(out, r), catplane(in, r), size);
        return;
    }
    bool small = false;
    for (int r = 0; r < ncat; r++) small |= multiplycheck(catplane(out, r), catplane(in, r), size);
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

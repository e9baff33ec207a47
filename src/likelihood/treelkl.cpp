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

inline double variablepart(const lkwork *w) {
    const double finv = w->model->fracinv;
    return w->numcats == 1 ? 1.0 - finv : (1.0 - finv) / w->numcats;
}

// The site values of w's patterns from the category likelihoods cdl into
// w->sitesum: the variable part of the category sums and the invariable
// part of the constant patterns.
double *sitevalues(lkwork *w, dmatrix cdl) {
    const int npat = w->npat;
    const double finv = w->model->fracinv, *freqs = w->model->freqs;
    double *site = categorysums(w, cdl, variablepart(w));
    const int *cons = w->constpat;
    const char *state = w->conststate;
    if (finv > 0.0)
        for (int i = 0; i < npat; i++)
            if (cons[i]) site[i] += freqs[(int)state[i]] * finv;
    return site;
}

} // namespace

double comptotloglkl(lkwork *w, dmatrix cdl) {
    const int npat = w->npat, ncat = w->numcats;
    const double finv = w->model->fracinv, *freqs = w->model->freqs;
    const double varpart = variablepart(w);
    double *site = sitevalues(w, cdl);
    double *term = w->sitelog;
    const int *scale = scaleof(w, cdl);
    const int *weight = w->weight, *cons = w->constpat;
    const char *state = w->conststate;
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

// The slope and curvature of the branch target from the derivative sums of
// eigenderivs and the site values in w->sitesum. For a pattern stored scaled
// the invariable part must be scaled alike (it may overflow to infinity,
// and the pattern's derivatives then vanish, as they do).
void slopes(lkwork *w, double *first, double *second) {
    Tree *tr = w->tree;
    const int npat = w->npat, ncat = w->numcats;
    const double finv = w->model->fracinv;
    const int *scale = scaleof(w, tr->condlkl);
    const double varpart = variablepart(w);
    if (scale != nullptr && finv > 0.0)
        for (int k = 0; k < npat; k++)
            if (scale[k] != 0 && w->constpat[k]) {
                double variable = tr->condlkl[0][k];
                for (int r = 1; r < ncat; r++) variable += tr->condlkl[r][k];
                const double invariable = w->model->freqs[(int)w->conststate[k]] * finv;
                w->sitesum[k] =
                    varpart * variable + std::ldexp(invariable, LKLSCALEBITS * scale[k]);
            }
    derivterms(w->sitesum, w->deriv1, w->deriv2, w->weight, varpart, npat);
    *first = sumterms(w->deriv1, npat);
    *second = sumterms(w->deriv2, npat);
}

// The slope and curvature of the branch target at length t, without its
// value (the tree's condlkl is that of length t).
void branchslopes(lkwork *w, double t, double *first, double *second) {
    eigenderivs(w, t, w->tree->condlkl, w->deriv1, w->deriv2);
    sitevalues(w, w->tree->condlkl);
    slopes(w, first, second);
}

} // namespace

double branchderivs(lkwork *w, double t, double *first, double *second) {
    Tree *tr = w->tree;
    eigenderivs(w, t, tr->condlkl, w->deriv1, w->deriv2);
    const double lkl = comptotloglkl(w, tr->condlkl);
    tr->lklhd = lkl;
    // comptotloglkl leaves the site values in sitesum.
    slopes(w, first, second);
    return lkl;
}

namespace {

// Bounds of every branch length.
const double MINLENGTH = 0.001, MAXLENGTH = 900.0;

// A Newton step shorter than this ends the search of one branch (the step
// is not taken: the target was last evaluated where the search ends).
inline double steptolerance(double t) {
    return 1e-5 + 1e-6 * t;
}

// The length of the branch prepared in w that maximises its target, from
// start: safeguarded Newton steps on the first and second derivatives. The
// maximum stays bracketed by the lengths where the slope was positive (lo)
// and negative (hi); a step that leaves the bracket, or one where the
// target is not concave, is replaced by halving the bracket on the
// logarithmic scale of the lengths. The steps need the slope and curvature
// alone; the target's value is computed only where such a replacement was
// taken, to keep the start if it is higher (a second maximum). Leaves the
// gain in log-likelihood over the start in *gain (for Newton steps alone
// that of the quadratic model at the start) and the curvature at the
// result in *second; the tree's condlkl is that of the result.
double newtonbranch(lkwork *w, double start, double *gain, double *second) {
    double lo = MINLENGTH, hi = MAXLENGTH;
    double t = start < MINLENGTH ? MINLENGTH : (start > MAXLENGTH ? MAXLENGTH : start);
    double g, h;
    branchslopes(w, t, &g, &h);
    const double t0 = t, g0 = g, h0 = h;
    bool newton = true; // Newton steps alone, where the target is concave
    for (int iter = 0; iter < 100; iter++) {
        if (!std::isfinite(g) || !std::isfinite(h)) {
            newton = false;
            break;
        }
        if (g > 0.0)
            lo = t;
        else if (g < 0.0)
            hi = t;
        else
            break;
        // The maximum lies on a bound.
        if ((t <= MINLENGTH && g < 0.0) || (t >= MAXLENGTH && g > 0.0)) break;
        double next = h < 0.0 ? t - g / h : -1.0;
        // A step to or beyond a bound that no slope has moved tries the
        // bound itself, where the maximum then lies if the slope points out.
        if (h < 0.0 && next <= MINLENGTH && lo == MINLENGTH) next = MINLENGTH;
        if (h < 0.0 && next >= MAXLENGTH && hi == MAXLENGTH) next = MAXLENGTH;
        if (!(next > lo && next < hi) && next != MINLENGTH && next != MAXLENGTH) {
            next = std::sqrt(lo * hi);
            newton = false;
        }
        if (std::fabs(next - t) <= steptolerance(t)) break;
        t = next;
        branchslopes(w, t, &g, &h);
    }
    // The gain of the move by the quadratic model at the start.
    const double move = t - t0;
    *gain = g0 * move + 0.5 * h0 * move * move;
    if (!newton && t != t0) {
        // The value where the search ended against that of the start.
        const double f = comptotloglkl(w, w->tree->condlkl);
        double gs, hs;
        const double fs = branchderivs(w, t0, &gs, &hs);
        if (fs >= f || !std::isfinite(f)) {
            t = t0;
            g = gs;
            h = hs;
            *gain = 0.0;
        } else {
            branchslopes(w, t, &g, &h);
            *gain = f - fs;
        }
    }
    *second = h;
    return t;
}

// Fits the branch of op prepared in w; returns the gain in log-likelihood.
double optimisebranch(lkwork *w, Node *op) {
    double gain, second;
    double x = newtonbranch(w, op->length, &gain, &second);
    op->length = op->kinp->length = x;
    double curv = std::fabs(second);
    op->varlen = curv > 1.0 / 810000.0 ? 1.0 / curv : 810000.0;
    return gain;
}

// Fits of one branch that change its length by less than this and the
// log-likelihood by less than SETTLEDGAIN over a whole cycle of branches
// (the precision of the printed lengths and log-likelihoods) end the passes.
const double SETTLEDLENGTH = 1e-3;
const double SETTLEDGAIN = 1e-6;
// Passes whose gains and moves shrink by at least this factor from one pass
// to the next are taken to converge geometrically.
const double FASTPASSES = 0.5;

// The passes are extrapolated when the moves of one pass are between these
// fractions of those of the pass before.
const double EXTRAPOLATEMIN = 0.1, EXTRAPOLATEMAX = 0.995;
// The largest extrapolation, in moves of the last pass.
const double EXTRAPOLATEMOST = 100.0;

} // namespace

double optinternalbranch(lkwork *w, Node *op) {
    w->partiali = op->isop->partials;
    w->partialj = op->kinp->isop->partials;
    w->scalei = op->isop->scale;
    w->scalej = op->kinp->isop->scale;
    setcondscale(w, w->scalei, w->scalej);
    internalcoef(w, w->partiali, w->partialj);
    return optimisebranch(w, op);
}

double optexternalbranch(lkwork *w, Node *op) {
    w->partiali = op->isop->partials;
    w->seqchi = op->kinp->eprob;
    w->scalei = op->isop->scale;
    w->scalej = nullptr;
    setcondscale(w, w->scalei, nullptr);
    externalcoef(w, w->partiali, w->seqchi);
    return optimisebranch(w, op);
}

namespace {

Node *branchnode(const lkwork *w, int b) {
    return b < w->numspc ? w->tree->ebrnchp[b] : w->tree->ibrnchp[b - w->numspc];
}

// Between passes: where the last two passes moved the lengths alike (the
// moves of the second a fraction rho of those of the first, 0 < rho < 1,
// as when all lengths creep towards a common scale), the lengths go on to
// where such steps would lead, t + d rho / (1 - rho), if that raises the
// log-likelihood lkl. Returns whether they did; the tree's partial
// likelihoods are left as a pass starts from either way.
bool extrapolatepasses(lkwork *w, double lkl, bool *havestep) {
    const int nb = w->numbrnch;
    double num = 0.0, den = 0.0;
    for (int b = 0; b < nb; b++) {
        const double d = branchnode(w, b)->length - w->passstart[b];
        num += d * w->passstep[b];
        den += w->passstep[b] * w->passstep[b];
        w->passstep[b] = d;
        w->passstart[b] = branchnode(w, b)->length;
    }
    const bool had = *havestep;
    *havestep = true;
    if (!had || !(den > 0.0)) return false;
    const double rho = num / den;
    if (!(rho > EXTRAPOLATEMIN && rho < EXTRAPOLATEMAX)) return false;
    double alpha = rho / (1.0 - rho);
    if (alpha > EXTRAPOLATEMOST) alpha = EXTRAPOLATEMOST;
    // The step, and shorter ones while it lowers the likelihood.
    for (; alpha >= 0.1; alpha *= 0.25) {
        for (int b = 0; b < nb; b++) {
            Node *n = branchnode(w, b);
            double t = w->passstart[b] + alpha * w->passstep[b];
            t = t < MINLENGTH ? MINLENGTH : (t > MAXLENGTH ? MAXLENGTH : t);
            n->length = n->kinp->length = t;
        }
        // treelkl leaves the vectors of initpartials but for the product at
        // the root vertex, which a pass writes before it reads it.
        const double trial = treelkl(w, 0);
        if (trial > lkl) {
            *havestep = false;
            for (int b = 0; b < nb; b++) w->passstart[b] = branchnode(w, b)->length;
            return true;
        }
    }
    for (int b = 0; b < nb; b++) {
        Node *n = branchnode(w, b);
        n->length = n->kinp->length = w->passstart[b];
    }
    initpartials(w, 0);
    return false;
}

} // namespace

double optlkl(lkwork *w) {
    Tree *tr = w->tree;
    tr->converg = 0;
    initpartials(w, 0);
    tr->numit = 1;
    // The fits in a row that settled, and what they gained together.
    int nconv = 0;
    double rungain = 0.0;
    bool havestep = false;
    // What the pass before gained and moved (the largest change of a
    // length), when it was a pass of fits alone.
    double lastgain = 0.0, lastmove = 0.0;
    bool havelast = false;
    for (int b = 0; b < w->numbrnch; b++) w->passstart[b] = branchnode(w, b)->length;
    do {
        Node *cp = tr->rootp;
        double passgain = 0.0, passmove = 0.0;
        do {
            cp = cp->isop->kinp;
            productpartials(w, cp->kinp->isop);
            bool fitted = false;
            double old = 0.0, gain = 0.0;
            if (cp->isop == nullptr) {
                cp = cp->kinp;
                old = cp->length;
                gain = optexternalbranch(w, cp);
                fitted = true;
                partialsexternal(w, cp, 0);
            } else if (cp->descen) {
                partialsinternal(w, cp, 0);
            } else {
                old = cp->length;
                gain = optinternalbranch(w, cp);
                fitted = true;
                partialsinternal(w, cp, 0);
            }
            if (fitted) {
                const double move = std::fabs(cp->length - old);
                passgain += gain;
                if (move > passmove) passmove = move;
                if (move < SETTLEDLENGTH && rungain + gain < SETTLEDGAIN) {
                    nconv++;
                    rungain += gain;
                } else {
                    nconv = 0;
                    rungain = 0.0;
                }
            }
            if (nconv >= w->numbrnch) {
                tr->converg = 1;
                break;
            }
        } while (cp != tr->rootp);
        tr->numit++;
        // Passes that shrink fast: what the passes still to come would gain
        // and move, taken as a geometric series of the last two passes, is
        // below the precision.
        if (!tr->converg && havelast && lastgain > 0.0 && lastmove > 0.0) {
            const double rg = passgain / lastgain, rt = passmove / lastmove;
            if (rg >= 0.0 && rg < FASTPASSES && rt < FASTPASSES &&
                passgain * rg / (1.0 - rg) < SETTLEDGAIN &&
                passmove * rt / (1.0 - rt) < SETTLEDLENGTH)
                tr->converg = 1;
        }
        lastgain = passgain;
        lastmove = passmove;
        havelast = true;
        if (!tr->converg && tr->numit <= 100 &&
            extrapolatepasses(w, comptotloglkl(w, tr->condlkl), &havestep)) {
            nconv = 0;
            rungain = 0.0;
            havelast = false;
        }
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

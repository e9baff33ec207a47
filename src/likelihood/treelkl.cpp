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

// Rescales the patterns of `part` whose values have all become small: those
// whose largest value (top, from the loop that wrote the vector) lies
// below SMALLEST.
void rescale(const lkwork *w, int npat, dcube part, ivector scale, const double *top) {
    const int ncat = w->numcats, n = w->tpmradix;
    const size_t stride = (size_t)w->numptrn * n;
    double *base = catplane(part, 0);
    for (int k = 0; k < npat; k++) {
        double largest = top[k];
        if (!(largest > 0.0 && largest < SMALLEST)) continue;
        double *first = base + (size_t)k * n;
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

namespace {

// A vector of partial likelihoods for w: numcats planes of numptrn x
// tpmradix values, one after the other in one aligned block, with only the
// start of each plane as its row (the engine reads a plane through
// catplane), and a scale count per pattern; not zeroed, as a walk writes
// every value before it reads it. free_dcube and free releases them.
dcube newvector(const lkwork *w, int **scale) {
    const int ncat = w->numcats;
    const size_t plane = (size_t)w->numptrn * (size_t)w->tpmradix;
    size_t bytes =
        ((size_t)ncat * plane * sizeof(double) + LKWORKALIGN - 1) / LKWORKALIGN * LKWORKALIGN;
    double *elems =
        static_cast<double *>(aligned_alloc(LKWORKALIGN, bytes > 0 ? bytes : LKWORKALIGN));
    double **rows = static_cast<double **>(malloc((size_t)ncat * sizeof(double *)));
    double ***planes = static_cast<double ***>(malloc((size_t)ncat * sizeof(double **)));
    *scale = static_cast<int *>(malloc((size_t)(w->numptrn > 0 ? w->numptrn : 1) * sizeof(int)));
    if (elems == nullptr || rows == nullptr || planes == nullptr || *scale == nullptr)
        maerror("partial likelihoods of a tree");
    for (int r = 0; r < ncat; r++) {
        rows[r] = elems + (size_t)r * plane;
        planes[r] = rows + r;
    }
    return planes;
}

// The vector of record u, made when first needed.
void ensurevector(const lkwork *w, Node *u) {
    if (u->partials == nullptr) u->partials = newvector(w, &u->scale);
}

// A vector of the workspace, taken in turn; given back in the opposite
// order.
int takevector(lkwork *w) {
    if (w->vectorstaken == w->vectorsmade) {
        if (w->vectorsmade == w->vectorroom) {
            const int room = w->vectorroom > 0 ? 2 * w->vectorroom : 8;
            dcube *v = static_cast<dcube *>(realloc(w->vectors, room * sizeof(dcube)));
            if (v == nullptr) maerror("vectors of a workspace");
            w->vectors = v;
            int **sc = static_cast<int **>(realloc(w->vectorscales, room * sizeof(int *)));
            if (sc == nullptr) maerror("vectors of a workspace");
            w->vectorscales = sc;
            w->vectorroom = room;
        }
        w->vectors[w->vectorsmade] = newvector(w, &w->vectorscales[w->vectorsmade]);
        w->vectorsmade++;
    }
    return w->vectorstaken++;
}

void givevector(lkwork *w) {
    w->vectorstaken--;
}

inline bool leafbranch(const Node *q) {
    return q->kinp->isop == nullptr;
}

// The transitions of the branch of the leaf with taxon number t.
double *leaftrans(lkwork *w, int t) {
    if (w->leaftrans == nullptr) {
        w->leaftaxa = w->ownstree ? 4 : w->pat->numspc;
        const size_t count = (size_t)w->leaftaxa * w->numcats * transplane(w->tpmradix);
        w->leaftrans = static_cast<double *>(aligned_alloc(
            LKWORKALIGN, (count * sizeof(double) + LKWORKALIGN - 1) / LKWORKALIGN * LKWORKALIGN));
        if (w->leaftrans == nullptr) maerror("leaf transitions of a workspace");
    }
    return w->leaftrans + (size_t)t * w->numcats * transplane(w->tpmradix);
}

// The vector of the leaf beyond ring record q: the transitions of q's
// branch, whose rows for the leaf's states are the vector.
void partialsexternal(lkwork *w, Node *q, int clockmode) {
    settransitions(w, branchlength(q, clockmode), leaftrans(w, q->kinp->number));
}

// One factor of a product at a vertex: the vector beyond a ring record with
// its scale counts, or the leaf beyond it (the rows of its transitions).
struct side {
    dcube part;
    const int *scale;
    const double *trans;
    const char *leaf;
};

// The factor of ring record q; record entry stands for the vector above.
side sideof(lkwork *w, Node *q, const Node *entry, const side *above) {
    if (q == entry) return *above;
    if (leafbranch(q)) return {nullptr, nullptr, leaftrans(w, q->kinp->number), q->kinp->eprob};
    return {q->partials, q->scale, nullptr, nullptr};
}

// out = the product of the factors of the ring records from `from` up to,
// not including, `to`, in ring order: the first factor copied, each further
// one multiplied in, with the scale counts added and the patterns that have
// become small rescaled after each factor.
void productpartials(lkwork *w, Node *from, const Node *to, const Node *entry, const side *above,
                     dcube out, int *outscale) {
    const int npat = w->npat, ncat = w->numcats;
    const size_t size = (size_t)npat * (size_t)w->tpmradix;
    const bool scaled = scaling(w);
    const side first = sideof(w, from, entry, above);
    Node *q = from->isop;
    if (q != to) {
        // The first two factors multiplied into out at once.
        const side second = sideof(w, q, entry, above);
        pairproduct(w, npat, first.part, first.trans, first.leaf, second.part, second.trans,
                    second.leaf, out, scaled ? w->patterntop : nullptr);
        if (scaled) {
            for (int k = 0; k < npat; k++)
                outscale[k] = (first.leaf != nullptr ? 0 : first.scale[k]) +
                              (second.leaf != nullptr ? 0 : second.scale[k]);
            rescale(w, npat, out, outscale, w->patterntop);
        }
        q = q->isop;
    } else if (first.leaf != nullptr) {
        externalpartials(w, first.trans, npat, first.leaf, out);
        if (scaled) memset(outscale, 0, npat * sizeof(int));
    } else {
        for (int r = 0; r < ncat; r++)
            memcpy(catplane(out, r), catplane(first.part, r), size * sizeof(double));
        if (scaled) memcpy(outscale, first.scale, npat * sizeof(int));
    }
    for (; q != to; q = q->isop) {
        const side f = sideof(w, q, entry, above);
        if (!scaled) {
            if (f.leaf != nullptr)
                leafmultiply(w, f.trans, npat, f.leaf, out);
            else
                for (int r = 0; r < ncat; r++)
                    multiplyinto(catplane(out, r), catplane(f.part, r), size);
            continue;
        }
        if (f.leaf != nullptr) {
            leafmultiplytop(w, f.trans, npat, f.leaf, out, w->patterntop);
        } else {
            multiplytop(w, out, f.part, npat, w->patterntop);
            for (int k = 0; k < npat; k++) outscale[k] += f.scale[k];
        }
        rescale(w, npat, out, outscale, w->patterntop);
    }
}

// The vector beyond u, an upper end whose branch leads to an inner vertex:
// the vectors below it first, then the product of the children of that
// vertex carried through u's branch.
void subtreepartials(lkwork *w, Node *u, int clockmode) {
    Node *d = u->kinp;
    for (Node *q = d->isop; q != d; q = q->isop) {
        if (leafbranch(q))
            partialsexternal(w, q, clockmode);
        else
            subtreepartials(w, q, clockmode);
    }
    const int s = takevector(w);
    productpartials(w, d->isop, d, nullptr, nullptr, w->vectors[s], w->vectorscales[s]);
    ensurevector(w, u);
    transportpartials(w, branchlength(u, clockmode), w->vectors[s], w->vectorscales[s], u->partials,
                      u->scale);
    givevector(w);
}

} // namespace

void initpartials(lkwork *w, int clockmode) {
    Node *rootp = w->tree->rootp;
    Node *q = rootp;
    do {
        if (leafbranch(q))
            partialsexternal(w, q, clockmode);
        else
            subtreepartials(w, q, clockmode);
        q = q->isop;
    } while (q != rootp);
}

double treelkl(lkwork *w, int clockmode) {
    Tree *tr = w->tree;
    Node *rootp = tr->rootp;
    const int npat = w->npat;
    initpartials(w, clockmode);
    // The basal vertex: the vector beyond rootp against the product of the
    // others.
    const int s = takevector(w);
    dcube others = w->vectors[s];
    int *otherscale = w->vectorscales[s];
    productpartials(w, rootp->isop, rootp, nullptr, nullptr, others, otherscale);
    side own = sideof(w, rootp, nullptr, nullptr);
    if (own.leaf != nullptr) {
        const int t = takevector(w);
        externalpartials(w, own.trans, npat, own.leaf, w->vectors[t]);
        if (scaling(w)) memset(w->vectorscales[t], 0, npat * sizeof(int));
        own.part = w->vectors[t];
        own.scale = w->vectorscales[t];
    }
    rootcdl(w, npat, own.part, others, tr->condlkl);
    if (scaling(w))
        for (int k = 0; k < npat; k++) tr->condscale[k] = own.scale[k] + otherscale[k];
    if (own.leaf != nullptr) givevector(w);
    givevector(w);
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

namespace {

// The fit of internal branch op between the vectors pi (at op's vertex) and
// pj (at the far vertex), and of external branch op between po and the
// leaf's states.
double fitinternal(lkwork *w, Node *op, dcube pi, int *si, dcube pj, int *sj) {
    w->partiali = pi;
    w->partialj = pj;
    w->scalei = si;
    w->scalej = sj;
    setcondscale(w, si, sj);
    internalcoef(w, pi, pj);
    return optimisebranch(w, op);
}

double fitexternal(lkwork *w, Node *op, dcube po, int *so, const char *leaf) {
    w->partiali = po;
    w->seqchi = leaf;
    w->scalei = so;
    w->scalej = nullptr;
    setcondscale(w, so, nullptr);
    externalcoef(w, po, leaf);
    return optimisebranch(w, op);
}

} // namespace

double optinternalbranch(lkwork *w, Node *op) {
    return fitinternal(w, op, op->isop->partials, op->isop->scale, op->kinp->isop->partials,
                       op->kinp->isop->scale);
}

double optexternalbranch(lkwork *w, Node *op) {
    return fitexternal(w, op, op->isop->partials, op->isop->scale, op->kinp->eprob);
}

double optrootbranch(lkwork *w, Node *op) {
    initpartials(w, 0);
    const int s = takevector(w);
    productpartials(w, op->isop, op, nullptr, nullptr, w->vectors[s], w->vectorscales[s]);
    double gain;
    if (leafbranch(op)) {
        gain = fitexternal(w, op, w->vectors[s], w->vectorscales[s], op->kinp->eprob);
    } else {
        Node *d = op->kinp;
        const int t = takevector(w);
        productpartials(w, d->isop, d, nullptr, nullptr, w->vectors[t], w->vectorscales[t]);
        gain = fitinternal(w, op, w->vectors[s], w->vectorscales[s], w->vectors[t],
                           w->vectorscales[t]);
        givevector(w);
    }
    givevector(w);
    return gain;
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
        // treelkl leaves the vectors of initpartials, from which a pass starts.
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

namespace {

// The bookkeeping of the fits of one pass: the fits in a row that settled
// and what they gained together, what the pass gained and its largest move.
struct passcount {
    int nconv;
    double rungain, passgain, passmove;
};

// Counts one fit; returns whether a whole cycle of fits has settled.
bool countfit(const lkwork *w, passcount *c, double move, double gain) {
    c->passgain += gain;
    if (move > c->passmove) c->passmove = move;
    if (move < SETTLEDLENGTH && c->rungain + gain < SETTLEDGAIN) {
        c->nconv++;
        c->rungain += gain;
    } else {
        c->nconv = 0;
        c->rungain = 0.0;
    }
    return c->nconv >= w->numbrnch;
}

// One pass over the branches below a vertex, entered through record entry
// (the basal vertex through rootp, where every record of the ring leads to
// a child; any other through the lower end of its branch, whose vector
// above is `above`): for each child in ring order, the product of the other
// branches of the vertex; a leaf's branch fitted against it; an inner
// branch carries it to the vertex below, whose branches are fitted first,
// and is then fitted between it and the product of that vertex's children,
// which its new length carries up as the vector beyond it. Returns whether
// the fits have settled (the pass ends there).
bool fitvertex(lkwork *w, Node *entry, const side *above, passcount *c) {
    const bool basal = above == nullptr;
    Node *q = entry;
    do {
        q = q->isop;
        if (!basal && q == entry) break;
        const int rest = takevector(w);
        dcube restv = w->vectors[rest];
        int *rests = w->vectorscales[rest];
        productpartials(w, q->isop, q, basal ? nullptr : entry, above, restv, rests);
        const double old = q->length;
        double gain;
        if (leafbranch(q)) {
            gain = fitexternal(w, q, restv, rests, q->kinp->eprob);
            partialsexternal(w, q, 0);
        } else {
            Node *d = q->kinp;
            const int ab = takevector(w);
            transportpartials(w, q->length, restv, rests, w->vectors[ab], w->vectorscales[ab]);
            const side down = {w->vectors[ab], w->vectorscales[ab], nullptr, nullptr};
            if (fitvertex(w, d, &down, c)) {
                givevector(w);
                givevector(w);
                return true;
            }
            const int sub = takevector(w);
            productpartials(w, d->isop, d, nullptr, nullptr, w->vectors[sub], w->vectorscales[sub]);
            gain = fitinternal(w, q, restv, rests, w->vectors[sub], w->vectorscales[sub]);
            ensurevector(w, q);
            transportpartials(w, q->length, w->vectors[sub], w->vectorscales[sub], q->partials,
                              q->scale);
            givevector(w);
            givevector(w);
        }
        givevector(w);
        if (countfit(w, c, std::fabs(q->length - old), gain)) return true;
    } while (q != entry);
    return false;
}

} // namespace

double optlkl(lkwork *w) {
    Tree *tr = w->tree;
    tr->converg = 0;
    initpartials(w, 0);
    tr->numit = 1;
    passcount c = {0, 0.0, 0.0, 0.0};
    bool havestep = false;
    // What the pass before gained and moved, when it was a pass of fits alone.
    double lastgain = 0.0, lastmove = 0.0;
    bool havelast = false;
    for (int b = 0; b < w->numbrnch; b++) w->passstart[b] = branchnode(w, b)->length;
    do {
        c.passgain = c.passmove = 0.0;
        if (fitvertex(w, tr->rootp, nullptr, &c)) tr->converg = 1;
        tr->numit++;
        // Passes that shrink fast: what the passes still to come would gain
        // and move, taken as a geometric series of the last two passes, is
        // below the precision.
        if (!tr->converg && havelast && lastgain > 0.0 && lastmove > 0.0) {
            const double rg = c.passgain / lastgain, rt = c.passmove / lastmove;
            if (rg >= 0.0 && rg < FASTPASSES && rt < FASTPASSES &&
                c.passgain * rg / (1.0 - rg) < SETTLEDGAIN &&
                c.passmove * rt / (1.0 - rt) < SETTLEDLENGTH)
                tr->converg = 1;
        }
        lastgain = c.passgain;
        lastmove = c.passmove;
        havelast = true;
        if (!tr->converg && tr->numit <= 100 &&
            extrapolatepasses(w, comptotloglkl(w, tr->condlkl), &havestep)) {
            c.nconv = 0;
            c.rungain = 0.0;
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
    internalpartialstop(w, w->trans, w->npat, in, out, w->patterntop);
    memcpy(outscale, inscale, w->npat * sizeof(int));
    rescale(w, w->npat, out, outscale, w->patterntop);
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
    multiplytop(w, out, in, npat, w->patterntop);
    for (int k = 0; k < npat; k++) outscale[k] += inscale[k];
    rescale(w, npat, out, outscale, w->patterntop);
}

double vertexlkl(lkwork *w, dcube a, const int *ascale, dcube b, const int *bscale) {
    Tree *tr = w->tree;
    rootcdl(w, w->npat, a, b, tr->condlkl);
    if (scaling(w))
        for (int k = 0; k < w->npat; k++) tr->condscale[k] = ascale[k] + bscale[k];
    w->lklhd = comptotloglkl(w, tr->condlkl);
    return w->lklhd;
}

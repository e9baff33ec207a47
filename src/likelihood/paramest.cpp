// Estimation of the substitution parameters (TSparam, YRparam, or the GTR
// rates) and the rate-heterogeneity parameters (fracinv, Geta), alternately,
// on a tree or on samples of quartets. The estimation works on copies: every trial value
// builds a scratch model of its own, and the run's model and settings take
// the estimates once, at the end.
#include "likelihood/paramest.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "alignment/coding.h"
#include "alignment/patterns.h"
#include "alignment/reader.h"
#include "likelihood/distances.h"
#include "likelihood/minimise.h"
#include "likelihood/mlsetup.h"
#include "model/eigen.h"
#include "model/models.h"
#include "model/rates.h"
#include "random/rng.h"
#include "tree/nj.h"
#include "tree/tree.h"
#include "util/containers.h"
#include "util/datatype.h"
#include "util/parallel.h"
#include "util/settingdefaults.h"

int qcalg_optn = DEFAULTS.qcalg_optn;
int approxp_optn = DEFAULTS.approxp_optn;
int utree_optn = DEFAULTS.utree_optn;

double tserr = 0.0, yrerr = 0.0, fierr = 0.0, geerr = 0.0;
double gtrerr[6] = {0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
double tsmean = 0.0, yrmean = 0.0;
int qca = 0, qcb = 0, qcc = 0, qcd = 0;

namespace {

double clampvalue(double x, double lo, double hi) {
    return x < lo ? lo : (x > hi ? hi : x);
}

bool substitutiongroup() {
    return data_optn == 0 && optim_optn;
}
bool ratesgroup() {
    return fracinv_optim || grate_optim;
}

// Which substitution parameters are estimated: TSparam under HKY, TN and SH,
// YRparam only under TN.
int tsactive() {
    if (!substitutiongroup()) return 0;
    if (nuc_optn) return (HKY_optn || TN_optn) && !GTR_optn;
    return SH_optn;
}
int yractive() {
    return substitutiongroup() && nuc_optn && TN_optn && !GTR_optn;
}
// The GTR rates, the substitution parameters of GTR. They are estimated on a
// tree always, on the neighbour-joining tree also when quartet sampling is
// chosen: four sequences determine five rates poorly, and a quartet without
// G-T substitutions would drive the others to their bound.
bool gtractive() {
    return substitutiongroup() && nuc_optn && !HKY_optn && !TN_optn && GTR_optn;
}

// The G-T rate is the reference of the estimated rates.
const int GTRREFERENCE = 5;
// A pass of the coordinate descent over the GTR rates that gains less than
// this in log-likelihood ends their fit.
const double GTRLNLTOLERANCE = 0.01;
const int GTRMAXPASSES = 50;

// The Gamma shape of eta = 1 / (alpha + 1), as the settings give it.
double alphaofeta(double eta) {
    return eta == 0.0 ? HUGE_VAL : (1.0 - eta) / eta;
}

estimation *estimationof(void *ctx) {
    return static_cast<estimation *>(ctx);
}

// The scratch model becomes the model of the estimates (at the start of a
// group, and before the distances of the estimates are computed in it).
void trialismodel(estimation *e) {
    copylkmodel(&e->trial, &e->model);
}

double negtreelkl(lkwork *w) {
    return -(approxp_optn ? usertree_alklhd(w, 0) : usertree_lklhd(w, 0));
}

// The objective of the tree estimation for the substitution parameters p:
// decomposition, distances, then the tree, all under the scratch model.
double negtreelklnewmodel(estimation *e, modelparams *p) {
    tranprobmat(&e->trial, p);
    computedistan(&e->pairs);
    return negtreelkl(e->tree);
}

// The objective of the tree estimation for the rate-heterogeneity
// parameters p. The Gamma category rates are scaled by 1/(1 - fracinv);
// they are rebuilt so that every trial value is evaluated under its own
// rates.
double negtreelklnewrates(estimation *e, const modelparams *p) {
    updaterates(&e->trial, p);
    computedistan(&e->pairs);
    return negtreelkl(e->tree);
}

// Builds the neighbour-joining tree of the current distances and installs it
// as the current tree through a temporary tree file; the tree targets fit it.
void installnjtree(estimation *e) {
    FILE *fp = tmpfile();
    if (fp == nullptr) maerror("temporary file in parameter estimation");
    njtree(fp, Distanmat);
    rewind(fp);
    readusertree(fp, 0);
    fclose(fp);
    settree(e->tree, Ctree, Numspc, Numibrnch, Distanvec, Brnlength);
}

// One cycle of the alternating estimation; returns whether a parameter moved
// by more than 0.033. With buildtree the substitution group is estimated on
// quartet samples when the menu asks for it (the GTR rates excepted),
// otherwise on a new NJ tree; without it both groups are estimated on the
// current tree. After each group the distances are those of the estimates.
bool estimationcycle(estimation *e, bool buildtree) {
    bool changed = false;
    if (substitutiongroup()) {
        double oldts = e->par.tsparam, oldyr = e->par.yrparam;
        double oldgtr[6];
        for (int k = 0; k < 6; k++) oldgtr[k] = e->par.gtrrates[k];
        fprintf(stdout, "Optimizing missing substitution process parameters\n");
        fflush(stdout);
        if (buildtree && qcalg_optn && !gtractive()) {
            optimseqevolparamsquart(e);
        } else {
            if (buildtree) installnjtree(e);
            optimseqevolparamstree(e);
        }
        trialismodel(e);
        computedistan(&e->pairs);
        if (std::fabs(e->par.tsparam - oldts) > 0.033 || std::fabs(e->par.yrparam - oldyr) > 0.033)
            changed = true;
        // A GTR rate above 1 counts as moved by a change of 3.3 %.
        if (gtractive())
            for (int k = 0; k < 6; k++)
                if (std::fabs(e->par.gtrrates[k] - oldgtr[k]) > 0.033 * std::fmax(1.0, oldgtr[k]))
                    changed = true;
    }
    if (ratesgroup()) {
        double oldfi = e->par.fracinv, oldge = e->eta;
        fprintf(stdout, "Optimizing missing rate heterogeneity parameters\n");
        fflush(stdout);
        if (buildtree) installnjtree(e);
        optimrateparams(e);
        trialismodel(e);
        computedistan(&e->pairs);
        if (std::fabs(e->par.fracinv - oldfi) > 0.033 || std::fabs(e->eta - oldge) > 0.033)
            changed = true;
    }
    return changed;
}

void estimate(lkmodel *run, const lkpatterns *pat, bool buildtree) {
    estimation e;
    beginestimation(&e, run, pat);
    int nump = (substitutiongroup() ? 1 : 0) + (ratesgroup() ? 1 : 0);
    for (int cycle = 0; cycle < 10; cycle++) {
        bool changed = estimationcycle(&e, buildtree);
        if (nump <= 1 || !changed) break;
    }
    endestimation(&e, run);
}

} // namespace

void beginestimation(estimation *e, const lkmodel *run, const lkpatterns *pat) {
    e->pat = pat;
    e->par = settingsparams();
    e->eta = Geta;
    e->tserr = tserr;
    e->yrerr = yrerr;
    e->fierr = fierr;
    e->geerr = geerr;
    e->tsmean = tsmean;
    e->yrmean = yrmean;
    for (int k = 0; k < 6; k++) e->gtrerr[k] = gtrerr[k];
    new_lkmodel(&e->model, run->tpmradix, run->numcats);
    copylkmodel(&e->model, run);
    new_lkmodel(&e->trial, run->tpmradix, run->numcats);
    copylkmodel(&e->trial, run);
    e->tree = new_treework(&e->trial, pat);
    if (Ctree != nullptr) settree(e->tree, Ctree, Numspc, Numibrnch, Distanvec, Brnlength);
    for (int t = 0; t < 3; t++) e->quartet[t] = new_lkwork(&e->trial, pat);
    e->pairs = new_lkworkers(&e->trial, pat, parctx.nworkers);
    for (int i = 0; i < 4; i++) e->taxa[i] = 0;
}

void endestimation(estimation *e, lkmodel *run) {
    copylkmodel(run, &e->model);
    TSparam = e->par.tsparam;
    YRparam = e->par.yrparam;
    setgtrrates(&e->par);
    fracinv = e->par.fracinv;
    Geta = e->eta;
    tserr = e->tserr;
    yrerr = e->yrerr;
    fierr = e->fierr;
    geerr = e->geerr;
    tsmean = e->tsmean;
    yrmean = e->yrmean;
    for (int k = 0; k < 6; k++) gtrerr[k] = e->gtrerr[k];
    free_lkwork(e->tree);
    for (int t = 0; t < 3; t++) free_lkwork(e->quartet[t]);
    free_lkworkers(&e->pairs);
    free_lkmodel(&e->model);
    free_lkmodel(&e->trial);
    e->tree = e->quartet[0] = e->quartet[1] = e->quartet[2] = nullptr;
}

double opttst(double x, void *ctx) {
    estimation *e = estimationof(ctx);
    modelparams p = e->par;
    p.tsparam = clampvalue(x, 0.2, 30.0);
    return negtreelklnewmodel(e, &p);
}

double optyrt(double x, void *ctx) {
    estimation *e = estimationof(ctx);
    modelparams p = e->par;
    p.yrparam = clampvalue(x, 0.1, 6.0);
    return negtreelklnewmodel(e, &p);
}

double optgtrt(double x, void *ctx) {
    const gtrcoordinate *c = static_cast<const gtrcoordinate *>(ctx);
    modelparams p = c->e->par;
    p.gtrrates[c->k] = clampvalue(x, GTRESTIMATEMIN, GTRESTIMATEMAX);
    return negtreelklnewmodel(c->e, &p);
}

double optfi(double x, void *ctx) {
    estimation *e = estimationof(ctx);
    modelparams p = e->par;
    p.fracinv = clampvalue(x, 0.0, 0.99);
    p.alpha = alphaofeta(e->eta);
    return negtreelklnewrates(e, &p);
}

double optge(double x, void *ctx) {
    estimation *e = estimationof(ctx);
    modelparams p = e->par;
    p.alpha = alphaofeta(clampvalue(x, 0.01, 0.99));
    return negtreelklnewrates(e, &p);
}

namespace {

// The three topologies of a quartet, ab|cd, ac|bd and ad|bc, each fitted in
// its own workspace.
struct quartettopologies {
    lkwork *const *w;
    int taxa[3][4];
    double lkl[3];
    std::atomic<int> next{0};
};

void topologyworker(void *arg, int) {
    quartettopologies *q = static_cast<quartettopologies *>(arg);
    double (*lkl)(lkwork *, int, int, int, int, double *) =
        approxp_optn ? quartet_alklhd : quartet_lklhd;
    for (int t; (t = q->next.fetch_add(1, std::memory_order_relaxed)) < 3;) {
        double iblen;
        const int *x = q->taxa[t];
        q->lkl[t] = lkl(q->w[t], x[0], x[1], x[2], x[3], &iblen);
    }
}

} // namespace

double quartetml(lkwork *const w[3], int a, int b, int c, int d) {
    quartettopologies q;
    q.w = w;
    const int taxa[3][4] = {{a, b, c, d}, {a, c, b, d}, {a, d, b, c}};
    memcpy(q.taxa, taxa, sizeof taxa);
    parrun(parctx.nworkers < 3 ? parctx.nworkers : 3, topologyworker, &q);
    double best = q.lkl[0];
    if (q.lkl[1] > best) best = q.lkl[1];
    if (q.lkl[2] > best) best = q.lkl[2];
    return best;
}

namespace {

// The objective of the quartet estimation for the substitution parameters p:
// the decomposition of the scratch model, the six distances of the sampled
// quartet, then minus its best log-likelihood.
double negquartetmlnewmodel(estimation *e, modelparams *p) {
    const int *q = e->taxa;
    tranprobmat(&e->trial, p);
    distupdate(&e->pairs, q[0], q[1], q[2], q[3]);
    return -quartetml(e->quartet, q[0], q[1], q[2], q[3]);
}

} // namespace

double opttsq(double x, void *ctx) {
    estimation *e = estimationof(ctx);
    modelparams p = e->par;
    p.tsparam = clampvalue(x, 0.2, 30.0);
    return negquartetmlnewmodel(e, &p);
}

double optyrq(double x, void *ctx) {
    estimation *e = estimationof(ctx);
    modelparams p = e->par;
    p.yrparam = clampvalue(x, 0.1, 6.0);
    return negquartetmlnewmodel(e, &p);
}

void computestat(double *data, int n, double *mean, double *err) {
    double sum = 0.0;
    for (int i = 0; i < n; i++) sum += data[i];
    *mean = sum / n;
    if (n == 1) {
        *err = 0.0;
        return;
    }
    double ss = 0.0;
    for (int i = 0; i < n; i++) ss += (data[i] - *mean) * (data[i] - *mean);
    *err = std::sqrt(ss) / std::sqrt((double)n * (n - 1));
}

namespace {

// The GTR rates relative to the G-T rate, within their bounds: the start of
// their estimation (all 1 when the G-T rate is not positive).
void normalisegtrrates(double *rates) {
    double ref = rates[GTRREFERENCE];
    for (int k = 0; k < 6; k++)
        rates[k] = clampvalue(ref > 0.0 ? rates[k] / ref : 1.0, GTRESTIMATEMIN, GTRESTIMATEMAX);
    rates[GTRREFERENCE] = 1.0;
}

// The five free GTR rates (the G-T rate is 1) by cyclic coordinate descent on
// the tree. Each pass also fits a common factor of the five, which is a fit
// of the G-T rate: a nucleotide that is rare in the data leaves its rates
// poorly determined, and then the likelihood changes least along that
// direction, in which one-at-a-time fits would only creep.
void optimgtrrates(estimation *e) {
    normalisegtrrates(e->par.gtrrates);
    const int n = GTRREFERENCE;
    gtrcoordinate coord[GTRREFERENCE];
    targetfunc f[GTRREFERENCE];
    void *ctx[GTRREFERENCE];
    double lo[GTRREFERENCE], hi[GTRREFERENCE];
    for (int k = 0; k < n; k++) {
        coord[k] = {e, k};
        f[k] = optgtrt;
        ctx[k] = &coord[k];
        lo[k] = GTRESTIMATEMIN;
        hi[k] = GTRESTIMATEMAX;
    }
    cyclicmin(n, 0.01, GTRLNLTOLERANCE, GTRMAXPASSES, lo, e->par.gtrrates, hi, f, ctx, e->gtrerr,
              true);
    e->gtrerr[GTRREFERENCE] = 0.0;
}

} // namespace

void optimseqevolparamstree(estimation *e) {
    trialismodel(e);
    if (gtractive())
        optimgtrrates(e);
    else
        twodimenmin(0.01, tsactive(), 0.2, &e->par.tsparam, 30.0, opttst, e, &e->tserr, yractive(),
                    0.1, &e->par.yrparam, 6.0, optyrt, e, &e->yrerr);
    // The scratch model reflects the last trial value; the model is that of
    // the estimate.
    tranprobmat(&e->model, &e->par);
}

void optimrateparams(estimation *e) {
    trialismodel(e);
    twodimenmin(0.01, fracinv_optim, 0.0, &e->par.fracinv, fracconst, optfi, e, &e->fierr,
                grate_optim, 0.01, &e->eta, 0.99, optge, e, &e->geerr);
    e->par.alpha = alphaofeta(e->eta);
    updaterates(&e->model, &e->par);
}

void optimseqevolparamsquart(estimation *e) {
    trialismodel(e);
    int n = e->pat->numspc;
    int minqts, maxqts;
    if (n == 4) {
        minqts = maxqts = 1;
    } else {
        minqts = n / 2 + 1;
        maxqts = (3 * n) / 2 + 1;
    }
    int tsa = tsactive(), yra = yractive();
    e->tsmean = e->par.tsparam;
    e->yrmean = e->par.yrparam;
    dvector tslist = new_dvector(maxqts);
    dvector yrlist = new_dvector(maxqts);
    ivector drawn = new_ivector(4);
    for (int k = 1;; k++) {
        chooser(n, 4, drawn);
        qca = drawn[0];
        qcb = drawn[1];
        qcc = drawn[2];
        qcd = drawn[3];
        for (int i = 0; i < 4; i++) e->taxa[i] = drawn[i];
        if (tsa) e->par.tsparam = e->tsmean;
        if (yra) e->par.yrparam = e->yrmean;
        twodimenmin(0.01, tsa, 0.2, &e->par.tsparam, 30.0, opttsq, e, &e->tserr, yra, 0.1,
                    &e->par.yrparam, 6.0, optyrq, e, &e->yrerr);
        tslist[k - 1] = e->par.tsparam;
        yrlist[k - 1] = e->par.yrparam;
        double oldts = e->tsmean, oldyr = e->yrmean;
        computestat(tslist, k, &e->tsmean, &e->tserr);
        computestat(yrlist, k, &e->yrmean, &e->yrerr);
        if (k >= maxqts) break;
        if (k >= minqts && std::fabs(e->tsmean - oldts) < 0.2 && std::fabs(e->yrmean - oldyr) < 0.1)
            break;
    }
    if (e->tserr != 0.0) e->tsmean = std::floor(100.0 * e->tsmean + 0.5) / 100.0;
    if (e->yrerr != 0.0) e->yrmean = std::floor(100.0 * e->yrmean + 0.5) / 100.0;
    e->par.tsparam = e->tsmean;
    e->par.yrparam = e->yrmean;
    tranprobmat(&e->model, &e->par);
    free_dvector(tslist);
    free_dvector(yrlist);
    free_ivector(drawn);
}

bool estimatesparameters() {
    return substitutiongroup() || ratesgroup();
}

void estimateparametersnotree(lkmodel *run, const lkpatterns *pat) {
    estimate(run, pat, true);
}

void estimateparameterstree(lkmodel *run, const lkpatterns *pat) {
    estimate(run, pat, false);
}

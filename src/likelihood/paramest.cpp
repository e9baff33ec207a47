// Estimation of the substitution parameters (TSparam, YRparam) and the
// rate-heterogeneity parameters (fracinv, Geta), alternately, on a tree or on
// samples of quartets.
#include "likelihood/paramest.h"

#include <cmath>
#include <cstdio>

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
#include "util/settingdefaults.h"

int qcalg_optn = DEFAULTS.qcalg_optn;
int approxp_optn = DEFAULTS.approxp_optn;
int utree_optn = DEFAULTS.utree_optn;

double tserr = 0.0, yrerr = 0.0, fierr = 0.0, geerr = 0.0;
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

double negtreelkl() {
    return -(approxp_optn ? usertree_alklhd(0) : usertree_lklhd(0));
}

// The objective of the tree estimation after a trial value of a substitution
// parameter: decomposition, distances, then the tree.
double negtreelklnewmodel() {
    tranprobmat();
    computedistan();
    return negtreelkl();
}

// The objective of the tree estimation after a trial value of a
// rate-heterogeneity parameter. The Gamma category rates are scaled by
// 1/(1 - fracinv); refresh them so that every trial value is evaluated under
// its own rates.
double negtreelklnewrates() {
    updaterates();
    computedistan();
    return negtreelkl();
}

// Builds the neighbour-joining tree of the current distances and installs it
// as the current tree through a temporary tree file.
void installnjtree() {
    FILE *fp = tmpfile();
    if (fp == nullptr) maerror("temporary file in parameter estimation");
    njtree(fp, Distanmat);
    rewind(fp);
    readusertree(fp, 0);
    fclose(fp);
}

// One cycle of the alternating estimation; returns whether a parameter moved
// by more than 0.033. With usequartets the substitution group is estimated on
// quartet samples when the menu asks for it, otherwise on the current tree
// (after building the NJ tree when buildtree is set).
bool estimationcycle(bool buildtree) {
    bool changed = false;
    if (substitutiongroup()) {
        double oldts = TSparam, oldyr = YRparam;
        fprintf(stdout, "Optimizing missing substitution process parameters\n");
        fflush(stdout);
        if (buildtree && qcalg_optn) {
            optimseqevolparamsquart();
        } else {
            if (buildtree) installnjtree();
            optimseqevolparamstree();
        }
        computedistan();
        if (std::fabs(TSparam - oldts) > 0.033 || std::fabs(YRparam - oldyr) > 0.033)
            changed = true;
    }
    if (ratesgroup()) {
        double oldfi = fracinv, oldge = Geta;
        fprintf(stdout, "Optimizing missing rate heterogeneity parameters\n");
        fflush(stdout);
        if (buildtree) installnjtree();
        optimrateparams();
        computedistan();
        if (std::fabs(fracinv - oldfi) > 0.033 || std::fabs(Geta - oldge) > 0.033) changed = true;
    }
    return changed;
}

void estimate(bool buildtree) {
    int nump = (substitutiongroup() ? 1 : 0) + (ratesgroup() ? 1 : 0);
    for (int cycle = 0; cycle < 10; cycle++) {
        bool changed = estimationcycle(buildtree);
        if (nump <= 1 || !changed) break;
    }
}

} // namespace

double opttst(double x, void *) {
    TSparam = clampvalue(x, 0.2, 30.0);
    return negtreelklnewmodel();
}

double optyrt(double x, void *) {
    YRparam = clampvalue(x, 0.1, 6.0);
    return negtreelklnewmodel();
}

double optfi(double x, void *) {
    fracinv = clampvalue(x, 0.0, 0.99);
    return negtreelklnewrates();
}

double optge(double x, void *) {
    Geta = clampvalue(x, 0.01, 0.99);
    return negtreelklnewrates();
}

double quartetml(int a, int b, int c, int d) {
    double iblen;
    double (*lkl)(int, int, int, int, double *) = approxp_optn ? quartet_alklhd : quartet_lklhd;
    double l1 = lkl(a, b, c, d, &iblen);
    double l2 = lkl(a, c, b, d, &iblen);
    double l3 = lkl(a, d, b, c, &iblen);
    double best = l1;
    if (l2 > best) best = l2;
    if (l3 > best) best = l3;
    return best;
}

namespace {

// The objective of the quartet estimation (ctx: the quartet's four sequences)
// after a trial value of a substitution parameter.
double negquartetmlnewmodel(void *ctx) {
    const int *q = static_cast<const int *>(ctx);
    tranprobmat();
    distupdate(q[0], q[1], q[2], q[3]);
    return -quartetml(q[0], q[1], q[2], q[3]);
}

} // namespace

double opttsq(double x, void *ctx) {
    TSparam = clampvalue(x, 0.2, 30.0);
    return negquartetmlnewmodel(ctx);
}

double optyrq(double x, void *ctx) {
    YRparam = clampvalue(x, 0.1, 6.0);
    return negquartetmlnewmodel(ctx);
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

void optimseqevolparamstree() {
    twodimenmin(0.01, tsactive(), 0.2, &TSparam, 30.0, opttst, nullptr, &tserr, yractive(), 0.1,
                &YRparam, 6.0, optyrt, nullptr, &yrerr);
    // The decomposition reflects the last trial value; rebuild it for the estimate.
    tranprobmat();
}

void optimrateparams() {
    twodimenmin(0.01, fracinv_optim, 0.0, &fracinv, fracconst, optfi, nullptr, &fierr, grate_optim,
                0.01, &Geta, 0.99, optge, nullptr, &geerr);
    updaterates();
}

void optimseqevolparamsquart() {
    int n = Maxspc;
    int minqts, maxqts;
    if (n == 4) {
        minqts = maxqts = 1;
    } else {
        minqts = n / 2 + 1;
        maxqts = (3 * n) / 2 + 1;
    }
    int tsa = tsactive(), yra = yractive();
    tsmean = TSparam;
    yrmean = YRparam;
    dvector tslist = new_dvector(maxqts);
    dvector yrlist = new_dvector(maxqts);
    ivector drawn = new_ivector(4);
    for (int k = 1;; k++) {
        chooser(n, 4, drawn);
        qca = drawn[0];
        qcb = drawn[1];
        qcc = drawn[2];
        qcd = drawn[3];
        if (tsa) TSparam = tsmean;
        if (yra) YRparam = yrmean;
        twodimenmin(0.01, tsa, 0.2, &TSparam, 30.0, opttsq, drawn, &tserr, yra, 0.1, &YRparam, 6.0,
                    optyrq, drawn, &yrerr);
        tslist[k - 1] = TSparam;
        yrlist[k - 1] = YRparam;
        double oldts = tsmean, oldyr = yrmean;
        computestat(tslist, k, &tsmean, &tserr);
        computestat(yrlist, k, &yrmean, &yrerr);
        if (k >= maxqts) break;
        if (k >= minqts && std::fabs(tsmean - oldts) < 0.2 && std::fabs(yrmean - oldyr) < 0.1)
            break;
    }
    if (tserr != 0.0) tsmean = std::floor(100.0 * tsmean + 0.5) / 100.0;
    if (yrerr != 0.0) yrmean = std::floor(100.0 * yrmean + 0.5) / 100.0;
    TSparam = tsmean;
    YRparam = yrmean;
    tranprobmat();
    free_dvector(tslist);
    free_dvector(yrlist);
    free_ivector(drawn);
}

bool estimatesparameters() {
    return substitutiongroup() || ratesgroup();
}

void estimateparametersnotree() {
    estimate(true);
}

void estimateparameterstree() {
    estimate(false);
}

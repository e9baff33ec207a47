// Nucleotide (HKY, TN, GTR), SH doublet and binary exchangeabilities, the
// amino-acid model dispatch, the F84 conversion, and the reset of the model
// layer's run-wide values.
#include "model/models.h"

#include <cstdio>

#include "model/aamodels.h"
#include "model/eigen.h"
#include "model/lkmodel.h"
#include "model/rates.h"
#include "util/containers.h"
#include "util/datatype.h"
#include "util/exit.h"
#include "util/settingdefaults.h"

int HKY_optn = DEFAULTS.HKY_optn, TN_optn = DEFAULTS.TN_optn, GTR_optn = DEFAULTS.GTR_optn;
int print_GTR_optn = DEFAULTS.print_GTR_optn;
double TSparam = DEFAULTS.TSparam, YRparam = DEFAULTS.YRparam;
double GTR_ACrate = DEFAULTS.gtrrate, GTR_AGrate = DEFAULTS.gtrrate, GTR_ATrate = DEFAULTS.gtrrate,
       GTR_CGrate = DEFAULTS.gtrrate, GTR_CTrate = DEFAULTS.gtrrate, GTR_GTrate = DEFAULTS.gtrrate;
double tstvf84 = DEFAULTS.tstvf84;
int optim_optn = DEFAULTS.optim_optn;
constinit int aamodel_optn = DEFAULTAAMODEL;

// Four-state nucleotides: GTR as given; HKY and TN through TSparam/YRparam,
// whose six exchangeabilities are also stored as the equivalent GTR rates.
static void nucleotidedata(modelparams *p, dmatrix q, double *f) {
    double *gtr = p->gtrrates;
    if (p->gtr) {
        q[0][1] = gtr[0];
        q[0][2] = gtr[1];
        q[0][3] = gtr[2];
        q[1][2] = gtr[3];
        q[1][3] = gtr[4];
        q[2][3] = gtr[5];
    } else {
        double alp = 2.0 * p->tsparam;
        double alpr = (alp * 2.0) / (p->yrparam + 1.0);
        double alpy = p->yrparam * alpr;
        q[0][1] = 1.0;
        q[0][2] = alpr;
        q[0][3] = 1.0;
        q[1][2] = 1.0;
        q[1][3] = alpy;
        q[2][3] = 1.0;
        gtr[0] = q[0][1];
        gtr[1] = q[0][2];
        gtr[2] = q[0][3];
        gtr[3] = q[1][2];
        gtr[4] = q[1][3];
        gtr[5] = q[2][3];
    }
    for (int i = 0; i < 4; i++) f[i] = 0.25;
}

// A-G and C-T are transitions (codes 0/2 and 1/3).
static int istransition(int a, int b) {
    // 0^2 and 1^3 give 2, while 0^1 gives 1, 0^3 gives 3 and equal codes give 0.
    return (a ^ b) == 2;
}

// SH doublets: neighbours differing at one position get 2*TSparam for a
// transition and 1 for a transversion; two differences give 0.
static void shdoubletdata(const modelparams *p, dmatrix q, double *f) {
    double ts = 2.0 * p->tsparam;
    for (int i = 0; i < 16; i++) {
        int i1 = i / 4, i2 = i % 4;
        for (int j = i + 1; j < 16; j++) {
            int j1 = j / 4, j2 = j % 4;
            double v = 0.0;
            if (i1 == j1)
                v = istransition(i2, j2) ? ts : 1.0;
            else if (i2 == j2)
                v = istransition(i1, j1) ? ts : 1.0;
            q[i][j] = v;
        }
    }
    for (int i = 0; i < 16; i++) f[i] = 0.0625;
}

// The chosen row of the amino-acid table; a row outside the table is an
// internal error, never a silent choice of another model.
static void aminoaciddata(int row, dmatrix q, double *f) {
    if (row < 0 || row >= NUMAAMODELS) {
        fprintf(stdout, "\n\n\nHALT: PLEASE REPORT ERROR AA1 TO DEVELOPERS\n\n\n");
        vr_exit(1, nullptr, 0, __FILE__, __LINE__, exit_wait_optn);
    }
    aamodels[row].data(q, f);
}

void rtfdata(modelparams *p, dmatrix q, double *f) {
    int n = p->states;
    for (int i = 0; i < n; i++)
        for (int k = i + 1; k < n; k++) q[i][k] = 0.0;

    if (p->datatype == 0 && p->nucleotides) {
        nucleotidedata(p, q, f);
    } else if (p->datatype == 0 && p->doublets) {
        shdoubletdata(p, q, f);
    } else if (p->datatype == 1) {
        aminoaciddata(p->aamodel, q, f);
    } else if (p->datatype != 0) {
        q[0][1] = 1.0;
        f[0] = 0.5;
        f[1] = 0.5;
    }

    for (int i = 0; i < n; i++) {
        q[i][i] = 0.0;
        for (int k = i + 1; k < n; k++) q[k][i] = q[i][k];
    }
}

// Converts the ratio in tstvf84 into TSparam and YRparam for the frequencies in Freqtpm, which
// must be set beforehand. With all four at 0.25 and a ratio of 2, d is 0.0625, rho is 1.5, ts is 2
// and yr is 1.
void makeF84model() {
    double pA = Freqtpm[0], pC = Freqtpm[1], pG = Freqtpm[2], pT = Freqtpm[3];
    double pR = pA + pG, pY = pC + pT;
    double r = tstvf84;
    const char *reason = nullptr;
    double ts = 0.0, yr = 0.0;

    double d = pR * pC * pT + pY * pA * pG;
    if (d == 0.0 || pR == 0.0 || pY == 0.0) {
        reason = "(bad combination of base frequencies)\n";
    } else {
        double rho = pR * pY * (r * pR * pY - (pC * pT + pA * pG)) / d;
        // rho is negative for small ratios and can cancel pR, which would make the divisor of yr
        // zero: equal frequencies with r = 0 give rho = -0.5.
        if (pR + rho == 0.0) {
            reason = "(bad combination of base frequencies)\n";
        } else {
            ts = 0.5 + 0.25 * rho * (1.0 / pR + 1.0 / pY);
            if (ts < 0.2 || ts > 30.0) {
                reason = "(bad Ts/Tv parameter)\n";
            } else {
                yr = pR * (pY + rho) / (pY * (pR + rho));
                if (yr < 0.1 || yr > 6.0) reason = "(bad Y/R transition parameter)\n";
            }
        }
    }

    // ts and yr stay in locals until here, so a rejected conversion leaves TSparam, YRparam and
    // optim_optn as they were and only drops the F84 constraint.
    if (reason != nullptr) {
        fprintf(stdout, "\n\n\nF84 model not possible %s", reason);
        tstvf84 = 0.0;
        return;
    }
    TSparam = ts;
    YRparam = yr;
    // The parameters now follow from the ratio; estimating them would break that link.
    optim_optn = 0;
}

namespace {

// Sum of squared differences between the empirical frequencies and a model's.
typedef void (*aamodeldata)(dmatrix q, double *f);
// Only the model's frequencies matter here; the rates written to scratch are not read.
double aadistance(aamodeldata model, dmatrix scratch, dvector modelfreqs) {
    model(scratch, modelfreqs);
    double d = 0.0;
    for (int i = 0; i < 20; i++) {
        double diff = Freqtpm[i] - modelfreqs[i];
        d += diff * diff;
    }
    return d;
}

} // namespace

// The guess message names the genome of the chosen model, which is the
// default when the table has no candidate.
static_assert(aamodels[DEFAULTAAMODEL].encodedon != nullptr, "the default model names its genome");

void guessmodel() {
    aamodel_optn = DEFAULTAAMODEL;
    TSparam = DEFAULTS.TSparam;
    YRparam = DEFAULTS.YRparam;
    optim_optn = DEFAULTS.optim_optn;
    HKY_optn = DEFAULTS.HKY_optn;
    print_GTR_optn = DEFAULTS.print_GTR_optn;
    GTR_optn = DEFAULTS.GTR_optn;
    TN_optn = DEFAULTS.TN_optn;

    if (data_optn == 0) {
        fprintf(stdout, "(consists very likely of nucleotides)\n");
        return;
    }
    if (data_optn == 2) {
        fprintf(stdout, "(consists very likely of binary state data)\n");
        return;
    }

    // The candidates in table order with their distances to the data.
    int candidate[NUMAAMODELS];
    double d[NUMAAMODELS];
    int n = 0;
    dmatrix scratch = new_dmatrix(20, 20);
    dvector modelfreqs = new_dvector(20);
    for (int m = 0; m < NUMAAMODELS; m++)
        if (aamodels[m].guessable) {
            candidate[n] = m;
            d[n++] = aadistance(aamodels[m].data, scratch, modelfreqs);
        }
    free_dvector(modelfreqs);
    free_dmatrix(scratch);

    // Each candidate is compared with the later ones but the last; the one
    // before the last with the last alone; the last wins when none other does.
    if (n > 0) aamodel_optn = candidate[n - 1];
    for (int k = 0; k + 1 < n; k++) {
        int upto = k + 2 < n ? n - 2 : n - 1;
        bool nearest = true;
        for (int j = k + 1; j <= upto; j++)
            if (!(d[k] < d[j])) nearest = false;
        if (nearest) {
            aamodel_optn = candidate[k];
            break;
        }
    }
    fprintf(stdout, "(consists very likely of amino acids encoded on %s)\n",
            aamodels[aamodel_optn].encodedon);
}

void resetmodelcontext() {
    HKY_optn = DEFAULTS.HKY_optn;
    TN_optn = DEFAULTS.TN_optn;
    GTR_optn = DEFAULTS.GTR_optn;
    print_GTR_optn = DEFAULTS.print_GTR_optn;
    TSparam = DEFAULTS.TSparam;
    YRparam = DEFAULTS.YRparam;
    GTR_ACrate = GTR_AGrate = GTR_ATrate = GTR_CGrate = GTR_CTrate = GTR_GTrate = DEFAULTS.gtrrate;
    tstvf84 = DEFAULTS.tstvf84;
    optim_optn = DEFAULTS.optim_optn;
    aamodel_optn = DEFAULTAAMODEL;

    free_lkmodel(&Runmodel);
    printrmatr_optn = DEFAULTS.printrmatr_optn;

    rhetmode = DEFAULTS.rhetmode;
    numcats = DEFAULTS.numcats;
    Geta = 1.0 / (DEFAULTS.gammashape + 1.0);
    fracinv = DEFAULTS.fracinv;
    grate_optim = DEFAULTS.grate_optim;
    fracinv_optim = DEFAULTS.fracinv_optim;
    chi2fail = 0;
}

// Nucleotide (HKY, TN, GTR), SH doublet and binary exchangeabilities, the
// amino-acid model dispatch, the F84 conversion, and the reset of the model
// layer's run-wide values.
#include "model/models.h"

#include <cstdio>

#include "model/aamodels.h"
#include "model/eigen.h"
#include "model/lkmodel.h"
#include "model/modelnames.h"
#include "model/rates.h"
#include "util/containers.h"
#include "util/datatype.h"

int HKY_optn = 1, TN_optn = 0, GTR_optn = 0, print_GTR_optn = 0;
double TSparam = 2.0, YRparam = 1.0;
double GTR_ACrate = 1.0, GTR_AGrate = 1.0, GTR_ATrate = 1.0, GTR_CGrate = 1.0, GTR_CTrate = 1.0,
       GTR_GTrate = 1.0;
double tstvf84 = 0.0;
int optim_optn = 0;
int Dayhf_optn = 0, Jtt_optn = 0, blosum62_optn = 0, mtrev_optn = 0, cprev_optn = 0, vtmv_optn = 0,
    wag_optn = 0, lg_optn = 0;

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

static void aminoaciddata(int aamodel, dmatrix q, double *f) {
    switch (aamodel) {
    case MN_DAYHOFF:
        dyhfdata(q, f);
        break;
    case MN_JTT:
        jttdata(q, f);
        break;
    case MN_BLOSUM62:
        blosum62data(q, f);
        break;
    case MN_MTREV24:
        mtrevdata(q, f);
        break;
    case MN_CPREV45:
        cprev45data(q, f);
        break;
    case MN_VT:
        vtmvdata(q, f);
        break;
    case MN_WAG:
        wagdata(q, f);
        break;
    default:
        lgdata(q, f);
        break;
    }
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

    if (reason != nullptr) {
        fprintf(stdout, "\n\n\nF84 model not possible %s", reason);
        tstvf84 = 0.0;
        return;
    }
    TSparam = ts;
    YRparam = yr;
    optim_optn = 0;
}

namespace {

// Sum of squared differences between the empirical frequencies and a model's.
typedef void (*aamodeldata)(dmatrix q, double *f);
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

void guessmodel() {
    clearaamodels();
    Jtt_optn = 1;
    TSparam = 2.0;
    YRparam = 1.0;
    optim_optn = 1;
    HKY_optn = 1;
    print_GTR_optn = 1;
    GTR_optn = 0;
    TN_optn = 0;

    if (data_optn == 0) {
        fprintf(stdout, "(consists very likely of nucleotides)\n");
        return;
    }
    if (data_optn == 2) {
        fprintf(stdout, "(consists very likely of binary state data)\n");
        return;
    }

    dmatrix scratch = new_dmatrix(20, 20);
    dvector modelfreqs = new_dvector(20);
    double dd = aadistance(dyhfdata, scratch, modelfreqs);
    double dj = aadistance(jttdata, scratch, modelfreqs);
    double dm = aadistance(mtrevdata, scratch, modelfreqs);
    double dv = aadistance(vtmvdata, scratch, modelfreqs);
    double dw = aadistance(wagdata, scratch, modelfreqs);
    double dl = aadistance(lgdata, scratch, modelfreqs);
    free_dvector(modelfreqs);
    free_dmatrix(scratch);

    clearaamodels();
    if (dd < dj && dd < dm && dd < dv && dd < dw)
        Dayhf_optn = 1;
    else if (dj < dm && dj < dv && dj < dw)
        Jtt_optn = 1;
    else if (dm < dv && dm < dw)
        mtrev_optn = 1;
    else if (dv < dw)
        vtmv_optn = 1;
    else if (dw < dl)
        wag_optn = 1;
    else
        lg_optn = 1;

    if (mtrev_optn)
        fprintf(stdout, "(consists very likely of amino acids encoded on mtDNA)\n");
    else
        fprintf(stdout, "(consists very likely of amino acids encoded on nuclear DNA)\n");
}

void resetmodelcontext() {
    HKY_optn = 1;
    TN_optn = GTR_optn = print_GTR_optn = 0;
    TSparam = 2.0;
    YRparam = 1.0;
    GTR_ACrate = GTR_AGrate = GTR_ATrate = GTR_CGrate = GTR_CTrate = GTR_GTrate = 1.0;
    tstvf84 = 0.0;
    optim_optn = 0;
    Dayhf_optn = Jtt_optn = blosum62_optn = mtrev_optn = cprev_optn = vtmv_optn = wag_optn =
        lg_optn = 0;

    free_lkmodel(&Runmodel);
    printrmatr_optn = 0;

    rhetmode = 0;
    numcats = 1;
    Geta = 0.05;
    fracinv = 0.0;
    grate_optim = fracinv_optim = 0;
    chi2fail = 0;
}

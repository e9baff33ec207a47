// Estimation of the model parameters: which groups run, how often, how many
// quartets are sampled, and that the estimates are maxima of the likelihood.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <sstream>
#include <string>

#include "support/capture.h"
#include "support/runcontext.h"
#include "support/simulate.h"
#include "support/text.h"

using namespace testsupport;

namespace {

const char *SUBST = "Optimizing missing substitution process parameters\n";
const char *RATES = "Optimizing missing rate heterogeneity parameters\n";

void readtree(const std::string &path) {
    FILE *fp = fopen(path.c_str(), "r");
    readusertree(fp, 0);
    fclose(fp);
}

// An alignment of n sequences derived from one random sequence by mutation.
std::string simulated(int n, int sites, unsigned seed) {
    const char *bases = "ACGT";
    std::string root(sites, 'A');
    for (int s = 0; s < sites; s++) root[s] = bases[(seed = seed * 1103515245u + 12345u) >> 30];
    std::ostringstream out;
    out << n << " " << sites << "\n";
    for (int i = 0; i < n; i++) {
        std::string seq = root;
        for (int s = 0; s < sites; s++) {
            seed = seed * 1103515245u + 12345u;
            if ((seed >> 24) % 100 < (unsigned)(5 + 3 * i)) seq[s] = bases[(seed >> 8) & 3];
        }
        char name[11];
        snprintf(name, sizeof name, "seq%-7d", i);
        out << name << seq << "\n";
    }
    return out.str();
}

// Number of quartets drawn by the last quartet sampling: each draw takes four
// values from the stream.
int quartetsdrawn(const rngen &before) {
    rngen copy = before;
    for (int k = 0; k <= 64; k++) {
        if (memcmp(copy.lags, randstream->lags, sizeof copy.lags) == 0 &&
            copy.hptr == randstream->hptr)
            return k;
        for (int d = 0; d < 4; d++) get_rn_dbl(&copy);
    }
    return -1;
}

// nt_brown5 under HKY and four Gamma categories (alpha 1), the Gamma shape
// to be estimated; optim: the substitution parameters too.
void brown5gamma(int optim) {
    loadalignment(datafile("fixtures/alignments/nt_brown5.phy"));
    optim_optn = optim;
    setrates(0.0, 1.0, 4);
    grate_optim = 1;
}

// Estimates the substitution parameters on quartet samples of a simulated
// alignment of n sequences (written to path); returns the number of quartets drawn.
int samplequartets(const std::string &path, int n, unsigned seed) {
    writefile(path, simulated(n, 300, seed));
    loadalignment(path);
    optim_optn = 1;
    qcalg_optn = 1;
    mlstart();
    fitdistances();
    initrandom(11);
    rngen before = *randstream;
    estimation e;
    beginestimation(&e, &Runmodel, &Runpatterns);
    optimseqevolparamsquart(&e);
    endestimation(&e, &Runmodel);
    return quartetsdrawn(before);
}

// GTR with its rates to be estimated (all 1 to start), as menu key 0 sets it.
void estimategtr() {
    HKY_optn = TN_optn = 0;
    GTR_optn = 1;
    optim_optn = 1;
    GTR_ACrate = GTR_AGrate = GTR_ATrate = GTR_CGrate = GTR_CTrate = GTR_GTrate = 1.0;
}

double *gtrsetting(int k) {
    double *rates[6] = {&GTR_ACrate, &GTR_AGrate, &GTR_ATrate,
                        &GTR_CGrate, &GTR_CTrate, &GTR_GTrate};
    return rates[k];
}

} // namespace

TEST(ParameterEstimation, OneGroupRunsOneCycle) {
    brown5gamma(0);
    mlstart();
    fitdistances();
    std::string out = capturestdout([] { estimateparametersnotree(&Runmodel, &Runpatterns); });
    EXPECT_EQ(countof(out, RATES), 1);
    EXPECT_EQ(countof(out, SUBST), 0);
}

TEST(ParameterEstimation, BothGroupsAlternateAtMostTenCycles) {
    brown5gamma(1);
    mlstart();
    fitdistances();
    std::string out = capturestdout([] { estimateparametersnotree(&Runmodel, &Runpatterns); });
    int cycles = countof(out, SUBST);
    EXPECT_EQ(countof(out, RATES), cycles);
    EXPECT_GE(cycles, 1);
    EXPECT_LE(cycles, 10);
}

TEST(ParameterEstimation, TreeEstimatesAreMaximaOfTheLikelihood) {
    // HKY + Gamma on the first user tree, exact estimation.
    brown5gamma(1);
    approxp_optn = 0;
    mlstart();
    fitdistances();
    readtree(datafile("fixtures/trees/nt_brown5.topo.nwk"));
    estimateparameterstree(&Runmodel, &Runpatterns);
    TreeWork w;
    double ts = TSparam, eta = Geta;
    EXPECT_GT(tserr, 0.0);
    EXPECT_GT(geerr, 0.0);
    double best = usertree_lklhd(w, 0);
    auto lnlat = [&](double t, double e) {
        TSparam = t;
        Geta = e;
        modelfromsettings(&Runmodel);
        computedistan(OneWorker(w));
        return usertree_lklhd(w, 0);
    };
    // Moving either parameter by a few standard errors lowers the likelihood.
    EXPECT_LT(lnlat(ts + 3 * tserr, eta), best + 1e-3);
    EXPECT_LT(lnlat(ts - 3 * tserr, eta), best + 1e-3);
    double alpha = (1.0 - eta) / eta;
    EXPECT_LT(lnlat(ts, 1.0 / (alpha * 1.3 + 1.0)), best + 1e-3);
    EXPECT_LT(lnlat(ts, 1.0 / (alpha * 0.7 + 1.0)), best + 1e-3);
    EXPECT_GT(ts, 0.2);
    EXPECT_LT(ts, 30.0);
}

TEST(ParameterEstimation, InvariableFractionStaysBelowConstantSites) {
    loadalignment(datafile("fixtures/alignments/nt_dna7.phy"));
    optim_optn = 0;
    setrates(0.0, 0.0, 1);
    rhetmode = 2;
    fracinv_optim = 1;
    approxp_optn = 0;
    mlstart();
    fitdistances();
    readtree(datafile("fixtures/trees/nt_dna7.topo.nwk"));
    estimateparameterstree(&Runmodel, &Runpatterns);
    TreeWork w;
    EXPECT_GE(fracinv, 0.0);
    EXPECT_LE(fracinv, fracconst);
    double best = usertree_lklhd(w, 0);
    double f = fracinv;
    fracinv = f * 0.5;
    modelfromsettings(&Runmodel);
    computedistan(OneWorker(w));
    EXPECT_LT(usertree_lklhd(w, 0), best + 1e-3);
}

TEST(ParameterEstimation, QuartetSamplingCounts) {
    TempDir dir;
    // Four sequences: exactly one quartet, no standard error, no rounding.
    EXPECT_EQ(samplequartets(dir.file("a4"), 4, 7), 1);
    EXPECT_EQ(tserr, 0.0);
    EXPECT_NE(std::floor(TSparam * 100 + 0.5) / 100, TSparam);

    // Ten sequences: between 6 and 16 quartets; the estimate has two decimals.
    int k = samplequartets(dir.file("a10"), 10, 3);
    EXPECT_GE(k, 6);
    EXPECT_LE(k, 16);
    EXPECT_NEAR(TSparam * 100, std::floor(TSparam * 100 + 0.5), 1e-9);
}

// Data evolved under HKY with kappa 4: the estimated GTR rates, relative to
// the G-T rate, are the transitions near 4 and the transversions near 1, and
// they are a maximum of the likelihood.
TEST(ParameterEstimation, GtrRatesRecoverTheSimulatedModel) {
    simrng rng(5);
    simtree t = randomtree(8, 0.05, 0.3, rng);
    const double pi[4] = {0.3, 0.2, 0.25, 0.25};
    loadalignmenttext(phylip(simulatehky(t, 3000, 4.0, pi, rng)));
    estimategtr();
    approxp_optn = 0;
    mlstart();
    fitdistances();
    readtreetext(simunrooted(t), 0);
    std::string out = capturestdout([] { estimateparameterstree(&Runmodel, &Runpatterns); });
    EXPECT_EQ(countof(out, SUBST), 1); // one group: no alternation
    const double truth[6] = {1.0, 4.0, 1.0, 1.0, 4.0, 1.0};
    EXPECT_EQ(GTR_GTrate, 1.0);
    EXPECT_EQ(gtrerr[5], 0.0);
    for (int k = 0; k < 5; k++) {
        SCOPED_TRACE(k);
        EXPECT_GT(gtrerr[k], 0.0);
        EXPECT_LT(gtrerr[k], 0.2 * truth[k]);
        EXPECT_NEAR(*gtrsetting(k), truth[k], 3.0 * gtrerr[k] + 0.05 * truth[k]);
    }
    TreeWork w;
    const double best = usertree_lklhd(w, 0);
    // The run's model is the model of the estimates in the settings.
    modelfromsettings(&Runmodel);
    computedistan(OneWorker(w));
    EXPECT_NEAR(usertree_lklhd(w, 0), best, 1e-9);
    for (int k = 0; k < 5; k++)
        for (double factor : {0.95, 1.05}) {
            SCOPED_TRACE(k);
            const double r = *gtrsetting(k);
            *gtrsetting(k) = r * factor;
            modelfromsettings(&Runmodel);
            computedistan(OneWorker(w));
            EXPECT_LT(usertree_lklhd(w, 0), best + 1e-3);
            *gtrsetting(k) = r;
        }
}

// With quartet sampling chosen the GTR rates are estimated on the
// neighbour-joining tree all the same: no quartet is drawn, and the
// estimates are those of the tree estimation.
TEST(ParameterEstimation, GtrRatesUseTheTreeWithQuartetSampling) {
    double rates[2][6];
    for (int q = 0; q < 2; q++) {
        loadalignment(datafile("fixtures/alignments/nt_dna7.phy"));
        estimategtr();
        qcalg_optn = q;
        mlstart();
        fitdistances();
        initrandom(11);
        rngen before = *randstream;
        capturestdout([] { estimateparametersnotree(&Runmodel, &Runpatterns); });
        EXPECT_EQ(quartetsdrawn(before), 0);
        for (int k = 0; k < 6; k++) rates[q][k] = *gtrsetting(k);
    }
    for (int k = 0; k < 6; k++) EXPECT_EQ(rates[0][k], rates[1][k]);
    EXPECT_EQ(rates[0][5], 1.0);
}

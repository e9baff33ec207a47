// Minimisers, least squares, distances and branch-length optimisation.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "support/capture.h"
#include "support/runcontext.h"

using namespace testsupport;

namespace {

// The targets count their evaluations in the context handed to the minimiser.
double parabola(double x, void *ctx) {
    ++*static_cast<int *>(ctx);
    return (x - 3.0) * (x - 3.0) * 2.0 + 1.0;
}
double falling(double x, void *) {
    return -x;
}
double flat(double, void *) {
    return 5.0;
}
struct Recorder {
    double firstpoints[3];
    int calls;
};
double recordingflat(double x, void *ctx) {
    Recorder *r = static_cast<Recorder *>(ctx);
    if (r->calls < 3) r->firstpoints[r->calls] = x;
    r->calls++;
    return 5.0;
}

const std::string BROWN = "fixtures/alignments/nt_brown5.phy";

// A target of several coordinates for cyclicmin: coordinate k of the point
// x at value v, with the evaluations counted.
struct Coordinate {
    double *x;
    int k;
    double (*value)(const double *x);
    int *calls;
};
double alongcoordinate(double v, void *ctx) {
    const Coordinate *c = static_cast<const Coordinate *>(ctx);
    double y[3] = {c->x[0], c->x[1], c->x[2]};
    y[c->k] = v;
    ++*c->calls;
    return c->value(y);
}
// A narrow valley along x0 = x1 (minimum 1 at (3, 3)), x2 on its own.
double valley(const double *x) {
    double a = x[0] - x[1], b = x[0] + x[1] - 6.0, c = x[2] - 2.0;
    return 100.0 * a * a + b * b + c * c + 1.0;
}
// Depends on the ratios x0/x1 = 2 and x2/x1 = 0.5 (sharply) and x0/1 = 50
// (weakly), as relative rates with a fixed reference do when the reference
// is poorly determined.
double ratios(const double *x) {
    double a = std::log(x[0] / x[1] / 2.0), b = std::log(x[0] / 50.0);
    double c = std::log(x[2] / x[1] / 0.5);
    return 100.0 * a * a + 0.01 * b * b + 100.0 * c * c;
}

// Runs cyclicmin over the three coordinates of value from x; returns the
// number of evaluations.
int descend(double (*value)(const double *), double *x, const double *lo, const double *hi,
            int maxpasses, bool withfactor, double *err, double *fx) {
    int calls = 0;
    Coordinate c[3];
    targetfunc f[3];
    void *ctx[3];
    for (int k = 0; k < 3; k++) {
        c[k] = {x, k, value, &calls};
        f[k] = alongcoordinate;
        ctx[k] = &c[k];
    }
    *fx = cyclicmin(3, 0.0001, 1e-9, maxpasses, lo, x, hi, f, ctx, err, withfactor);
    return calls;
}

} // namespace

TEST(Minimisers, BrentFindsTheMinimumAndItsCurvature) {
    double fx, f2x;
    int evaluations = 0;
    double x = onedimenmin(0.001, 3.0, 900.0, parabola, &evaluations, 0.0001, &fx, &f2x);
    EXPECT_NEAR(x, 3.0, 0.0001 * 3.0 + 1e-10);
    EXPECT_NEAR(f2x, 4.0, 1e-6);
    EXPECT_NEAR(fx, 1.0, 1e-9);
    EXPECT_GE(evaluations, 3); // the bracket alone takes three
    EXPECT_LT(evaluations, 12);
    // Starting far away widens the bracket to the whole interval.
    int far = 0;
    x = onedimenmin(0.001, 700.0, 900.0, parabola, &far, 0.0001, &fx, &f2x);
    EXPECT_NEAR(x, 3.0, 1e-3);
    EXPECT_GT(far, evaluations);
    // A target that falls towards the upper bound ends there.
    x = onedimenmin(0.0, 1.0, 10.0, falling, nullptr, 0.0001, &fx, &f2x);
    EXPECT_NEAR(x, 10.0, 0.01);
}

TEST(Minimisers, TwoDimensionalBoundsPassesAndErrors) {
    // A start on the lower bound moves 20 % inward; a flat target gives the
    // upper bound as standard error.
    double x1 = 0.0, x2 = 0.5, e1 = -1, e2 = -1;
    Recorder rec = {{0, 0, 0}, 0};
    twodimenmin(0.01, 1, 0.0, &x1, 10.0, recordingflat, &rec, &e1, 0, 0.0, &x2, 1.0, flat, nullptr,
                &e2);
    EXPECT_DOUBLE_EQ(rec.firstpoints[1], 2.0); // the bracket is built around the moved start
    EXPECT_EQ(e1, 10.0);
    EXPECT_GT(rec.calls, 3);
    EXPECT_EQ(x2, 0.5);
    EXPECT_EQ(e2, -1); // inactive: untouched
    x1 = 8.0;
    x2 = 8.0;
    // Each parameter's target gets its own context.
    int calls1 = 0, calls2 = 0;
    twodimenmin(0.01, 1, 0.0, &x1, 10.0, parabola, &calls1, &e1, 1, 0.0, &x2, 10.0, parabola,
                &calls2, &e2);
    EXPECT_NEAR(x1, 3.0, 0.05);
    EXPECT_NEAR(x2, 3.0, 0.05);
    EXPECT_GT(calls1, 0);
    EXPECT_GT(calls2, 0);
    EXPECT_NEAR(e1, std::sqrt(1.0 / 4.0), 1e-3);
}

TEST(Minimisers, CyclicDescentFollowsValleysAndStaysInBounds) {
    const double lo[3] = {0.001, 0.001, 0.001}, hi[3] = {1000.0, 1000.0, 1000.0};
    double err[3], fx;
    // A valley across the coordinates: one-at-a-time fits alone close a
    // tenth of the gap per ten passes; the line search along the passes
    // reaches the minimum.
    double x[3] = {8.0, 1.0, 5.0};
    descend(valley, x, lo, hi, 20, false, err, &fx);
    EXPECT_NEAR(x[0], 3.0, 1e-3);
    EXPECT_NEAR(x[1], 3.0, 1e-3);
    EXPECT_NEAR(x[2], 2.0, 1e-3);
    EXPECT_NEAR(fx, valley(x), 1e-12);
    // The errors are those of each coordinate's own curvature (202 and 2).
    EXPECT_NEAR(err[0], std::sqrt(1.0 / 202.0), 1e-3);
    EXPECT_NEAR(err[2], std::sqrt(1.0 / 2.0), 1e-3);

    // A poorly determined common scale: the common factor finds it.
    double y[3] = {1.0, 1.0, 1.0};
    descend(ratios, y, lo, hi, 4, true, err, &fx);
    EXPECT_NEAR(y[0], 50.0, 0.5);
    EXPECT_NEAR(y[1], 25.0, 0.25);
    EXPECT_NEAR(y[2], 12.5, 0.125);

    // A minimum beyond a bound: the result stays at the bound.
    const double low[3] = {0.001, 0.001, 0.001}, high[3] = {1000.0, 1000.0, 1.5};
    double z[3] = {1.0, 1.0, 1.0};
    descend(valley, z, low, high, 50, false, err, &fx);
    EXPECT_LE(z[2], 1.5);
    EXPECT_NEAR(z[2], 1.5, 1e-3);
    EXPECT_NEAR(z[0], 3.0, 1e-3);
}

TEST(LeastSquares, AdditiveDistancesAreFittedExactly) {
    loadalignment(datafile(BROWN));
    mlstart();
    // Quartet (0,1)|(2,3) with lengths 5, 7, 11, 13 and internal 3, on the
    // quartet tree of a workspace.
    QuartetWork w;
    Tree *tr = w->tree;
    dvector dist = w->distanvec, brnlength = w->brnlength;
    const double e[4] = {5, 7, 11, 13}, in = 3;
    dist[0] = e[0] + e[1];
    dist[1] = e[0] + in + e[2];
    dist[2] = e[1] + in + e[2];
    dist[3] = e[0] + in + e[3];
    dist[4] = e[1] + in + e[3];
    dist[5] = e[2] + e[3];
    lslength(w, 0);
    for (int i = 0; i < 4; i++) {
        EXPECT_NEAR(tr->ebrnchp[i]->length, e[i], 1e-9);
        EXPECT_NEAR(tr->ebrnchp[i]->kinp->length, e[i], 1e-9);
    }
    EXPECT_NEAR(tr->ibrnchp[0]->length, in, 1e-9);
    EXPECT_NEAR(tr->rssleast, 0.0, 1e-9);
    // A negative internal fit is stored as 0.001 and does not reduce residuals;
    // the clock variant writes lengthc.
    dist[1] -= 2 * in + 2;
    dist[2] -= 2 * in + 2;
    dist[3] -= 2 * in + 2;
    dist[4] -= 2 * in + 2;
    lslength(w, 1);
    EXPECT_EQ(tr->ibrnchp[0]->lengthc, 0.001);
    EXPECT_EQ(brnlength[4], 0.001);
    EXPECT_GT(tr->rssleast, 0.0);
    // Very long distances are bounded at 900.
    for (int k = 0; k < 6; k++) dist[k] = 5000;
    lslength(w, 0);
    EXPECT_EQ(tr->ebrnchp[0]->length, 900.0);
}

TEST(LeastSquares, MissingUserLengthDefaultsWithWarning) {
    loadalignment(datafile(BROWN));
    mlstart();
    readtreetext("(Human:0.1,Chimpanzee:0.2,(Gorilla,(Orangutan:0.4,Gibbon:12):0.5):0.6);", 1);
    EXPECT_EQ(capturestderr([] { setextlength(Ctree, Numspc, Numibrnch, Brnlength, 0); }),
              "WARNING: no branchlength set, defaults to 0.0!!!");
    EXPECT_EQ(Ctree->ebrnchp[2]->length, 0.001);
    EXPECT_DOUBLE_EQ(Ctree->ebrnchp[1]->length, 20.0);
    EXPECT_EQ(Ctree->ebrnchp[4]->length, 900.0);
}

TEST(Distances, SymmetricBoundedAndJukesCantorUnderEqualRates) {
    loadalignment(datafile("fixtures/alignments/nt_dna7.phy"));
    // Equal exchangeabilities (TSparam 0.5) and exactly equal frequencies.
    TSparam = 0.5;
    YRparam = 1.0;
    mlstart();
    for (int i = 0; i < 4; i++) Freqtpm[i] = 0.25;
    modelfromsettings(&Runmodel);
    initdistan(&Runpatterns, tpmradix, data_optn == 0 && SH_optn);
    dmatrix start = new_dmatrix(Maxspc, Maxspc);
    for (int i = 0; i < Maxspc; i++)
        for (int j = 0; j < Maxspc; j++) start[i][j] = Distanmat[i][j];
    fitdistances();
    for (int i = 0; i < Maxspc; i++) {
        EXPECT_EQ(Distanmat[i][i], 0.0);
        for (int j = i + 1; j < Maxspc; j++) {
            EXPECT_EQ(Distanmat[i][j], Distanmat[j][i]);
            EXPECT_GE(Distanmat[i][j], 0.001);
            EXPECT_LE(Distanmat[i][j], 900.0);
            // The alignment has no gaps, so the starting value is the JC distance,
            // which is also the ML distance.
            int diff = 0;
            for (int s = 0; s < Maxsite; s++) diff += Seqchar[i][s] != Seqchar[j][s];
            double p = (double)diff / Maxsite;
            double jc = -75.0 * std::log(1.0 - 4.0 / 3.0 * p);
            EXPECT_NEAR(start[i][j], jc, 1e-9);
            EXPECT_NEAR(Distanmat[i][j], jc, 2e-4 * jc);
        }
    }
    free_dmatrix(start);
}

TEST(Distances, IdenticalSequencesStayAtZero) {
    TempDir dir;
    writefile(dir.file("a"), "4 8\nseqA      ACGTACGT\nseqB      ACGTAC-T\nseqC      ACGTTCGA\n"
                             "seqD      TCGAACGT\n");
    loadalignment(dir.file("a"));
    mlstart();
    EXPECT_EQ(Distanmat[0][1], 0.0);
    fitdistances();
    EXPECT_EQ(Distanmat[0][1], 0.0);
    EXPECT_EQ(Distanmat[1][0], 0.0);
    EXPECT_GT(Distanmat[0][2], 0.0);
    // Saturated pairs start from the observed proportion 100 p.
    EXPECT_EQ(mldistance(TreeWork(), 0, 0, 5.0), 0.0);
}

TEST(BranchOptimisation, ConvergenceCountsAndFlatBranches) {
    TempDir dir;
    writefile(dir.file("a"),
              "5 12\nseqA      ACGTACGTACGT\nseqB      ACGTACGAACGT\n"
              "seqC      ACGTTCGAACTT\nseqD      TCGAACGTTCGT\nseqE      ????????????\n");
    loadalignment(dir.file("a"));
    mlstart();
    fitdistances();
    readtreetext("(seqA,seqB,(seqC,(seqD,seqE)));", 0);
    usertree_lklhd(TreeWork(), 0);
    // The last sequence is all unknown: its branch leaves the likelihood flat,
    // so it gets the largest standard error, 9 substitutions per site.
    EXPECT_NEAR(std::sqrt(Ctree->ebrnchp[4]->kinp->varlen) * 0.01, 9.0, 1e-12);

    loadalignment(datafile(BROWN));
    mlstart();
    fitdistances();
    readtreetext("(Human,Chimpanzee,(Gorilla,(Orangutan,Gibbon)));", 0);
    TreeWork w;
    double lnl = usertree_lklhd(w, 0);
    EXPECT_EQ(Ctree->converg, 1);
    EXPECT_GT(Ctree->numit, 2);
    EXPECT_NEAR(treelkl(w, 0), lnl, 1e-3);
    // Starting at the optimum, the first pass already settles every branch.
    double again = optlkl(w);
    EXPECT_EQ(Ctree->converg, 1);
    EXPECT_EQ(Ctree->numit, 2);
    EXPECT_NEAR(again, lnl, 1e-3);
}

TEST(SiteLikelihoods, InvariableTermOnlyForFullyConstantPatterns) {
    TempDir dir;
    writefile(dir.file("a"), "4 6\nseqA      AAACGT\nseqB      AAACGA\nseqC      AA?CTT\n"
                             "seqD      AA-AGT\n");
    loadalignment(dir.file("a"));
    setrates(0.3, 0.0, 1);
    mlstart();
    fitdistances();
    readtreetext("(seqA,seqB,(seqC,seqD));", 0);
    TreeWork w;
    usertree_lklhd(w, 0);
    double site[8];
    allsitelkl(w, Ctree->condlkl, site);
    double total = 0.0;
    for (int k = 0; k < Numptrn; k++) {
        double variable = 0.7 * Ctree->condlkl[0][k];
        double expect = variable + (constpat[k] ? Freqtpm[(int)Seqpat[0][k]] * 0.3 : 0.0);
        EXPECT_NEAR(site[k], std::log(expect), 1e-12);
        total += Weight[k] * site[k];
    }
    EXPECT_NEAR(comptotloglkl(w, Ctree->condlkl), total, 1e-9);
    // Exactly one pattern (AAAA) is constant; A-A-?-- is not.
    int nconstant = 0;
    for (int k = 0; k < Numptrn; k++) nconstant += constpat[k];
    EXPECT_EQ(nconstant, 1);
}

TEST(SiteLikelihoods, FileFormat) {
    loadalignment(datafile(BROWN));
    mlstart();
    dmatrix rows = new_dmatrix(2, Numptrn);
    for (int k = 0; k < Numptrn; k++) {
        rows[0][k] = -1.0 - k;
        rows[1][k] = -0.5;
    }
    TempDir dir;
    FILE *fp = fopen(dir.file("sl").c_str(), "w");
    writesitelklmatrixphy(fp, 1, Maxsite, rows, rows + 1, 1);
    fclose(fp);
    std::string text = readfile(dir.file("sl"));
    std::string head = " 2 895 \ntr1        ";
    EXPECT_EQ(text.substr(0, head.size()), head);
    EXPECT_NE(text.find("\nctr1       "), std::string::npos);
    char first[32];
    snprintf(first, sizeof first, " %.5f", rows[0][Alias[0]]);
    EXPECT_EQ(text.substr(head.size(), strlen(first)), first);
    int values = 0;
    for (char c : text) values += c == '.';
    EXPECT_EQ(values, 2 * Maxsite);
    free_dmatrix(rows);
}

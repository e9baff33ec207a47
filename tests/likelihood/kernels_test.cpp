// The faster forms of the likelihood computations give the values of the
// plain computations up to rounding: quartet fits over the distinct columns
// of the quartet's rows against fits over every site pattern, and the pair
// target on the table of state pairs against the sum over site patterns
// with one transition matrix per category, the branch targets in eigen
// space against the tree likelihood with the branch at the trial length,
// and the sum of the site logarithms against the library logarithm.
#include <gtest/gtest.h>

#include <array>
#include <cfloat>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "support/modelconfig.h"
#include "support/runcontext.h"
#include "support/runprog.h"

using namespace testsupport;

namespace {

// nt_brown5 with invariable sites: four of its five rows have columns that
// are constant there but not in the fifth row; aa_stew6 has gaps.
const ModelConfig CONFIGS[] = {
    {"nt_brown5_inv_gamma4", "nt_brown5", false, 0.2, 0.5, 4},
    {"nt_dna7_inv", "nt_dna7", false, 0.3, 0.0, 1},
    {"aa_stew6_jtt_inv_gamma4", "aa_stew6", true, 0.1, 1.0, 4},
};

// The quartet ab|cd on the quartet tree of w over every site pattern: the
// leaves get their full pattern rows, the lengths come from least squares.
double allpatterns(lkwork *w, int a, int b, int c, int d, bool optimise) {
    make_quartet(w, a, b, c, d);
    useallpatterns(w);
    lslength(w, 0);
    return optimise ? optlkl(w) : treelkl(w, 0);
}

// The negative log-likelihood of sequences i and j at distance arc, summed
// over the site patterns with the transition matrices of tprobmtrx.
double pairsum(int i, int j, double arc) {
    const int n = tpmradix;
    std::vector<dmatrix> p;
    dmatrix scratch = new_dmatrix(n, n);
    for (int r = 0; r < numcats; r++) {
        p.push_back(new_dmatrix(n, n));
        tprobmtrx(&Runmodel, arc * Runmodel.rates[r], p.back(), scratch);
    }
    free_dmatrix(scratch);
    double lkl = 0.0;
    for (int k = 0; k < Numptrn; k++) {
        int ci = Seqpat[i][k], cj = Seqpat[j][k];
        double site = 1.0 - fracinv;
        if (ci != n && cj != n) {
            double avg = 0.0;
            for (int r = 0; r < numcats; r++) avg += p[r][ci][cj];
            site *= avg / numcats;
            if (ci == cj) site += Freqtpm[ci] * fracinv;
        }
        lkl += Weight[k] * std::log(site);
    }
    for (dmatrix m : p) free_dmatrix(m);
    return -lkl;
}

// The fixture tree of the configuration's alignment, lengths from least
// squares.
void readfixturetree(const ModelConfig &c) {
    FILE *fp =
        fopen(datafile(std::string("fixtures/trees/") + c.alignment + ".topo.nwk").c_str(), "r");
    ASSERT_NE(fp, nullptr);
    readusertree(fp, 0);
    fclose(fp);
}

const double TRIALS[] = {0.001, 0.02, 1.3, 17.0, 240.0, 900.0};

class Kernels : public ::testing::TestWithParam<ModelConfig> {};

} // namespace

TEST_P(Kernels, QuartetColumnsAreTheDistinctColumnsWithSummedWeights) {
    setupmodel(GetParam());
    lkwork *w = new_lkwork(&Runmodel, &Runpatterns);
    int constbutnotall = 0;
    eachquartettopology([&](int a, int b, int c, int d) {
        // The columns counted independently: four states and the constant flag.
        std::map<std::array<int, 5>, int> expected;
        for (int k = 0; k < Numptrn; k++)
            expected[{Seqpat[a][k], Seqpat[b][k], Seqpat[c][k], Seqpat[d][k], constpat[k]}] +=
                Weight[k];
        char *rows[4];
        usequartetpatterns(w, a, b, c, d, rows);
        ASSERT_EQ(w->npat, (int)expected.size());
        int sites = 0;
        for (int k = 0; k < w->npat; k++) {
            std::array<int, 5> column = {rows[0][k], rows[1][k], rows[2][k], rows[3][k],
                                         w->constpat[k]};
            ASSERT_EQ(expected.count(column), 1u);
            EXPECT_EQ(w->weight[k], expected[column]);
            expected.erase(column);
            if (w->constpat[k]) {
                EXPECT_EQ(w->conststate[k], rows[0][k]);
            }
            bool same = rows[0][k] == rows[1][k] && rows[1][k] == rows[2][k] &&
                        rows[2][k] == rows[3][k] && rows[0][k] != tpmradix;
            if (same && !w->constpat[k]) constbutnotall++;
            sites += w->weight[k];
        }
        EXPECT_EQ(sites, Maxsite);
    });
    if (Maxspc > 4) {
        EXPECT_GT(constbutnotall, 0);
    }
    free_lkwork(w);
}

TEST_P(Kernels, QuartetFitsOverTheirColumnsEqualFitsOverAllPatterns) {
    setupmodel(GetParam());
    double iblen;
    QuartetWork columns, all;
    eachquartettopology([&](int a, int b, int c, int d) {
        double approx = quartet_alklhd(columns, a, b, c, d, &iblen);
        EXPECT_NEAR(approx, allpatterns(all, a, b, c, d, false), 1e-9 * std::fabs(approx));
        double exact = quartet_lklhd(columns, a, b, c, d, &iblen);
        double full = allpatterns(all, a, b, c, d, true);
        EXPECT_NEAR(exact, full, 1e-6);
        EXPECT_NEAR(iblen, all->tree->ibrnchp[0]->length, 1e-3 * (1.0 + iblen));
    });
}

// The approximate quartet likelihood, computed once per pair of leaf
// states, is the tree likelihood of the same quartet tree to the last bit.
TEST_P(Kernels, ApproximateQuartetEqualsTheTreeLikelihoodBitwise) {
    setupmodel(GetParam());
    lkwork *w = new_lkwork(&Runmodel, &Runpatterns);
    double iblen;
    eachquartettopology([&](int a, int b, int c, int d) {
        double pairs = quartet_alklhd(w, a, b, c, d, &iblen);
        EXPECT_EQ(pairs, treelkl(w, 0)) << a << b << c << d;
    });
    free_lkwork(w);
}

TEST_P(Kernels, PairTargetOnTheStatePairsEqualsTheSumOverPatterns) {
    setupmodel(GetParam());
    lkwork *w = new_lkwork(&Runmodel, &Runpatterns);
    int unknown = 0;
    for (int i = 0; i < Maxspc; i++)
        for (int j = i + 1; j < Maxspc; j++) {
            // mldistance leaves the table of the pair in w.
            mldistance(w, i, j, Distanmat[i][j]);
            unknown += w->pairunknown > 0;
            for (double arc : {0.001, 0.37, 6.0, 75.0, 900.0}) {
                double plain = pairsum(i, j, arc);
                EXPECT_NEAR(pairlkl(arc, w), plain, 1e-11 * std::fabs(plain)) << i << j << arc;
            }
        }
    if (std::string(GetParam().alignment) == "aa_stew6") {
        EXPECT_GT(unknown, 0);
    }
    free_lkwork(w);
}

// The target of a branch, prepared from the two sides of the branch, gives at
// every trial length the log-likelihood of the tree with that length.
TEST_P(Kernels, BranchTargetsEqualTheTreeLikelihoodAtTheTrialLength) {
    setupmodel(GetParam());
    readfixturetree(GetParam());
    if (HasFatalFailure()) return;
    TreeWork w;
    changedistan(Distanmat, w->distanvec, w->numspc);
    lslength(w, 0);
    // The branches of the basal vertex: the product of the other branches
    // of the vertex is one side, the subtree below the branch the other.
    Node *rootp = Ctree->rootp;
    int external = 0, internal = 0;
    for (Node *op = rootp;;) {
        bool leaf = op->kinp->isop == nullptr;
        optrootbranch(w, op);
        for (double t : TRIALS) {
            double target = leaf ? extlkl(t, w) : intlkl(t, w);
            op->length = op->kinp->length = t;
            double tree = treelkl(w, 0);
            EXPECT_NEAR(-target, tree, 1e-10 * std::fabs(tree))
                << (leaf ? "external " : "internal ") << t;
        }
        (leaf ? external : internal)++;
        op = op->isop;
        if (op == rootp) break;
    }
    EXPECT_GT(external, 0);
    EXPECT_GT(internal, 0);
}

// The slope and curvature of a branch target in one pass agree with
// central differences of its values, and the fit of the branch ends where
// the slope vanishes (or points out of the range at a bound), with the
// target no higher a little to either side.
TEST_P(Kernels, BranchDerivativesAndFitsAreThoseOfTheTarget) {
    setupmodel(GetParam());
    readfixturetree(GetParam());
    if (HasFatalFailure()) return;
    TreeWork w;
    changedistan(Distanmat, w->distanvec, w->numspc);
    lslength(w, 0);
    Node *rootp = Ctree->rootp;
    for (Node *op = rootp;;) {
        bool leaf = op->kinp->isop == nullptr;
        double start = op->length;
        optrootbranch(w, op);
        auto value = [&](double t) { return -(leaf ? extlkl(t, w) : intlkl(t, w)); };
        for (double t : {0.05, 1.3, 17.0, 240.0}) {
            double g, h;
            double f = branchderivs(w, t, &g, &h);
            EXPECT_DOUBLE_EQ(f, value(t)) << t;
            // Steps of 1e-4 t for the slope, 1e-2 t for the curvature.
            const double d = 1e-4 * t, e = 1e-2 * t;
            double slope = (value(t + d) - value(t - d)) / (2.0 * d);
            double curve = (value(t + e) - 2.0 * f + value(t - e)) / (e * e);
            EXPECT_NEAR(g, slope, 1e-5 * (std::fabs(g) + 1.0)) << t;
            EXPECT_NEAR(h, curve, 1e-3 * (std::fabs(h) + 1.0)) << t;
        }
        // The fit from its start reaches the maximum.
        const double x = op->length;
        double g, h;
        double f = branchderivs(w, x, &g, &h);
        if (x > 0.001 && x < 900.0) {
            EXPECT_LT(std::fabs(g), 1e-4 * std::fabs(h) + 1e-6) << x;
        } else if (x == 0.001) {
            EXPECT_LE(g, 0.0);
        }
        for (double t : {x * (1.0 - 1e-3), x * (1.0 + 1e-3)}) {
            if (t >= 0.001 && t <= 900.0) {
                EXPECT_LE(value(t), f + 1e-9) << start << " " << x;
            }
        }
        EXPECT_DOUBLE_EQ(op->varlen, std::fabs(h) > 1.0 / 810000.0 ? 1.0 / std::fabs(h) : 810000.0);
        op = op->isop;
        if (op == rootp) break;
    }
}

// The log-likelihood of arbitrary category values, from the smallest
// normal doubles to values above 1, against the sum of the library
// logarithms taken in long double: apart from a few units in the last place
// per logarithm, only the rounding of the summation may differ.
TEST_P(Kernels, LogLikelihoodSumMatchesTheLibraryLogarithm) {
    setupmodel(GetParam());
    TreeWork w;
    dmatrix cdl = new_dmatrix(numcats, Numptrn);
    const double varpart = numcats == 1 ? 1.0 - fracinv : (1.0 - fracinv) / numcats;
    uint64_t state = 12345;
    for (int round = 0; round < 20; round++) {
        long double plain = 0.0, magnitude = 0.0;
        for (int k = 0; k < Numptrn; k++) {
            double sum = 0.0;
            for (int r = 0; r < numcats; r++) {
                state = state * 6364136223846793005ULL + 1442695040888963407ULL;
                double u = (double)(state >> 11) * 0x1p-53;
                // Exponents from -1030 to +10, some values exact powers of
                // two; in the first round values near 1 and sqrt(1/2).
                double v = std::ldexp(k % 7 == 0 ? 1.0 : 0.5 + u, (int)(u * 1040.0) - 1030);
                if (round == 0)
                    v = (k % 3 == 0) ? 1.0 : std::sqrt(0.5) * (1.0 + (k % 5 - 2) * 1e-16);
                cdl[r][k] = v;
                sum += v;
            }
            double site = varpart * sum;
            if (constpat[k]) site += Freqtpm[(int)Seqpat[0][k]] * fracinv;
            long double term = Weight[k] * logl((long double)site);
            plain += term;
            magnitude += fabsl(term);
        }
        double fast = comptotloglkl(w, cdl);
        EXPECT_NEAR(fast, (double)plain, (Numptrn + 8) * DBL_EPSILON * (double)magnitude) << round;
    }
    free_dmatrix(cdl);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, Kernels, ::testing::ValuesIn(CONFIGS),
                         [](const auto &tp) { return std::string(tp.param.name); });

// Tests of the tree comparison tests: hand-made per-pattern log-likelihoods,
// the SH and ELW results checked against independent computations from the
// same random draws, the use of the random stream, and the report table.
#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "random/rng.h"
#include "support/capture.h"
#include "support/text.h"
#include "treetest/treestats.h"
#include "util/containers.h"

using testsupport::fmt;
using testsupport::splitlines;

namespace {

const int SEED = 4711;
const int REPLICATES = 1000;
const char *const DASHES =
    "-------------------------------------------------------------------------------";

// Seeds the run's stream without letting its announcement line through.
void quietseed(int seed) {
    testsupport::capturestdout([&] { initrandom(seed); });
}

// One row of the comparison table, cut at its fixed column positions.
struct Row {
    std::string number, lkl, difference, se, kh1, sh, elw, kh2;
};

Row cutrow(const std::string &line) {
    Row r;
    if (line.size() != 76) return r;
    r.number = line.substr(0, 2);
    r.lkl = line.substr(3, 10);
    r.difference = line.substr(14, 8);
    r.se = line.substr(23, 11);
    r.kh1 = line.substr(38, 8);
    r.sh = line.substr(49, 8);
    r.elw = line.substr(60, 8);
    r.kh2 = line.substr(68, 8);
    return r;
}

// A test column: the printed value and its confidence-set sign.
std::string col(double value, bool passed) {
    return fmt("%6.4f", value) + (passed ? " +" : " -");
}

// The tables sh_test and elw_test return: the confidence-set membership and
// the p-values (sh_test) or supports (elw_test) of the trees.
struct Outcome {
    int *passed = nullptr;
    double *value = nullptr;
    Outcome() = default;
    Outcome(const Outcome &) = delete;
    Outcome &operator=(const Outcome &) = delete;
    ~Outcome() {
        free_ivector(passed);
        free_dvector(value);
    }
};

// An alignment of Alias.size() sites with hand-set per-pattern
// log-likelihood rows, with and without clock.
class TreeStatsTest : public ::testing::Test {
  protected:
    int Maxsite = 0, Numptrn = 0;
    ivector Alias = nullptr, Weight = nullptr;
    int numtrees = 0;
    dmatrix allsites = nullptr, allsitesc = nullptr;
    dvector ulkl = nullptr, ulklc = nullptr;
    std::string out, err;

    void TearDown() override {
        if (Alias) free_ivector(Alias);
        if (Weight) free_ivector(Weight);
        if (allsites) free_dmatrix(allsites);
        if (allsitesc) free_dmatrix(allsitesc);
        if (ulkl) free_dvector(ulkl);
        if (ulklc) free_dvector(ulklc);
    }

    // The pattern of every site; the weights follow by counting.
    void setsites(const std::vector<int> &alias) {
        Maxsite = (int)alias.size();
        Numptrn = 0;
        for (int p : alias) Numptrn = std::max(Numptrn, p + 1);
        Alias = new_ivector(Maxsite);
        Weight = new_ivector(Numptrn);
        for (int s = 0; s < Maxsite; s++) {
            Alias[s] = alias[s];
            Weight[alias[s]]++;
        }
    }

    // Every pattern occurs `each` times, the sites in a scrambled order.
    void setpatterns(int numpatterns, int each) {
        std::vector<int> alias;
        for (int s = 0; s < numpatterns * each; s++)
            alias.push_back((s / numpatterns + (s % numpatterns) * (numpatterns - 1)) %
                            numpatterns);
        setsites(alias);
    }

    void fill(const std::vector<std::vector<double>> &rows, dmatrix *sites, dvector *lkl) {
        numtrees = (int)rows.size();
        *sites = new_dmatrix(numtrees, Numptrn);
        *lkl = new_dvector(numtrees);
        for (int t = 0; t < numtrees; t++)
            for (int p = 0; p < Numptrn; p++) {
                (*sites)[t][p] = rows[t][p];
                (*lkl)[t] += Weight[p] * rows[t][p];
            }
    }
    void settrees(const std::vector<std::vector<double>> &rows) { fill(rows, &allsites, &ulkl); }
    void setclocktrees(const std::vector<std::vector<double>> &rows) {
        fill(rows, &allsitesc, &ulklc);
    }

    // sh_test and elw_test over the trees set, from a freshly seeded stream
    // (sh_test's trace lines dropped).
    void shtest(Outcome *o) {
        quietseed(SEED);
        testsupport::capturestderr([&] {
            sh_test(Alias, allsites, numtrees, Maxsite, 0.05, REPLICATES, &o->passed, &o->value);
        });
    }
    void elwtest(Outcome *o) {
        quietseed(SEED);
        elw_test(Alias, allsites, numtrees, Maxsite, 0.05, REPLICATES, &o->passed, &o->value);
    }

    // Runs the tests from a freshly seeded stream and returns the report text;
    // console and error output go to `out` and `err`.
    std::string report(int compclock) {
        quietseed(SEED);
        std::string text;
        testsupport::Output console = testsupport::capturestdio([&] {
            text = testsupport::capturewriter([&](FILE *fp) {
                printtreestats(fp, ulkl, ulklc, numtrees, allsites, allsitesc, Alias, Maxsite,
                               Numptrn, Weight, compclock);
            });
        });
        out = console.out;
        err = console.err;
        return text;
    }

    // The rows of the table that follows `heading`.
    std::vector<Row> rows(const std::string &text, const std::string &heading) {
        std::vector<Row> result;
        std::vector<std::string> lines = splitlines(text);
        size_t i = 0;
        while (i < lines.size() && lines[i] != heading) i++;
        i += 4; // blank line, column header, dashes
        for (int t = 0; t < numtrees && i < lines.size(); t++, i++)
            result.push_back(cutrow(lines[i]));
        return result;
    }
    std::vector<Row> rows(const std::string &text) {
        return rows(text, "COMPARISON OF USER TREES (NO CLOCK)");
    }

    // Standard error of the difference between trees a and b, from the
    // differences site by site: their sum of squares around the mean
    // difference times Maxsite / (Maxsite - 1). A difference that counts as
    // a tie (below 0.005) is taken as 0, so the squares are then around 0.
    double independentse(dmatrix sites, int a, int b) const {
        std::vector<double> x;
        for (int s = 0; s < Maxsite; s++) x.push_back(sites[a][Alias[s]] - sites[b][Alias[s]]);
        double mean = 0.0;
        for (double v : x) mean += v;
        if (mean < 0.005) mean = 0.0;
        mean /= x.size();
        double ss = 0.0;
        for (double v : x) ss += (v - mean) * (v - mean);
        return sqrt(Maxsite * ss / (Maxsite - 1));
    }

    // The replicate differences D_j = R_a - R_b of one block of RELL
    // replicates, drawn from the stream as it stands.
    std::vector<double> replicatediffs(dmatrix sites, int a, int b) const {
        std::vector<double> d;
        for (int j = 0; j < REPLICATES; j++) {
            double sum = 0.0;
            for (int s = 0; s < Maxsite; s++) {
                int p = Alias[randominteger(Maxsite)];
                sum += sites[a][p] - sites[b][p];
            }
            d.push_back(sum);
        }
        return d;
    }

    double observeddiff(dmatrix sites, int a, int b) const {
        double d = 0.0;
        for (int s = 0; s < Maxsite; s++) d += sites[a][Alias[s]] - sites[b][Alias[s]];
        return d;
    }
};

// For two trees the SH p-value of the worse tree b is the share of centred
// replicate differences that reach the observed difference.
double twotreeshp(const std::vector<double> &d, double observed) {
    double mean = 0.0;
    for (double v : d) mean += v;
    mean /= d.size();
    int count = 0;
    for (double v : d) {
        // Keep the test data clear of ties that rounding could decide.
        EXPECT_GT(fabs(v - mean - observed), 1e-7);
        if (v - mean >= observed) count++;
    }
    return (double)count / d.size();
}

// For two trees the ELW weight of the worse tree b in one replicate is
// 1 / (1 + exp(R_a - R_b)).
double twotreeelwb(const std::vector<double> &d) {
    double sum = 0.0;
    for (double v : d) sum += 1.0 / (1.0 + exp(v));
    return sum / d.size();
}

// Two trees whose site differences vary: B is 1.5 worse with an S.E. of
// about 1.6, so neither test result is degenerate.
const std::vector<double> TREEA = {-2.1, -3.4, -1.7, -5.2, -2.9, -4.4, -1.1, -3.8};
const std::vector<double> TREEB = {-2.3, -3.1, -1.9, -5.0, -3.2, -4.1, -1.4, -3.9};

std::vector<double> shifted(const std::vector<double> &row, double by) {
    std::vector<double> r = row;
    for (double &v : r) v += by;
    return r;
}

} // namespace

// ---------------------------------------------------------------------------
// sh_test and elw_test on their own

TEST_F(TreeStatsTest, ShTestMatchesIndependentTwoTreeComputation) {
    setpatterns(8, 5);
    settrees({TREEA, TREEB});
    Outcome sh;
    shtest(&sh);

    quietseed(SEED);
    double expected = twotreeshp(replicatediffs(allsites, 0, 1), observeddiff(allsites, 0, 1));
    EXPECT_GT(expected, 0.05);
    EXPECT_LT(expected, 0.5);
    EXPECT_DOUBLE_EQ(sh.value[1], expected);
    EXPECT_EQ(sh.passed[1], 1);
    EXPECT_DOUBLE_EQ(sh.value[0], 1.0);
    EXPECT_EQ(sh.passed[0], 1);
}

TEST_F(TreeStatsTest, ShTestFindsBestTreeWhereverItStands) {
    // The best tree gets p = 1 in any position; a far worse tree gets p = 0.
    setpatterns(8, 5);
    settrees({shifted(TREEA, -0.5), TREEB, TREEA});
    Outcome sh;
    shtest(&sh);
    EXPECT_DOUBLE_EQ(sh.value[2], 1.0);
    EXPECT_EQ(sh.passed[2], 1);
    EXPECT_DOUBLE_EQ(sh.value[0], 0.0);
    EXPECT_EQ(sh.passed[0], 0);
    EXPECT_GT(sh.value[1], 0.05);
    EXPECT_EQ(sh.passed[1], 1);
}

TEST_F(TreeStatsTest, ShTestTracesEmptyResultPointersOnly) {
    setpatterns(4, 3);
    settrees({{-1.0, -2.0, -3.0, -4.0}, {-1.5, -2.0, -2.5, -4.0}});
    quietseed(SEED);
    int *passed = nullptr;
    double *pval = nullptr;
    std::string first = testsupport::capturestderr(
        [&] { sh_test(Alias, allsites, 2, Maxsite, 0.05, 10, &passed, &pval); });
    std::vector<std::string> lines = splitlines(first);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].rfind("TTT1: sh_Pval/kh1_pval_tmp not used (", 0), 0u);
    EXPECT_EQ(lines[1].rfind("TTT1: sh_test_passed/kh1_test_res_tmp not used (", 0), 0u);
    for (const std::string &l : lines) {
        EXPECT_NE(l.find("treestats.cpp:"), std::string::npos) << l;
        EXPECT_EQ(l.back(), ')');
    }

    // Pointers that still hold tables: no trace, and new tables in any case.
    int *oldpassed = passed;
    double *oldpval = pval;
    EXPECT_EQ(testsupport::capturestderr(
                  [&] { sh_test(Alias, allsites, 2, Maxsite, 0.05, 10, &passed, &pval); }),
              "");
    EXPECT_NE(passed, oldpassed);
    EXPECT_NE(pval, oldpval);
    free_ivector(oldpassed);
    free_dvector(oldpval);
    free_ivector(passed);
    free_dvector(pval);
}

TEST_F(TreeStatsTest, ElwTestMatchesIndependentTwoTreeComputation) {
    setpatterns(8, 5);
    settrees({TREEA, TREEB});
    Outcome elw;
    elwtest(&elw);

    quietseed(SEED);
    double expected = twotreeelwb(replicatediffs(allsites, 0, 1));
    EXPECT_NEAR(elw.value[1], expected, 1e-12);
    EXPECT_NEAR(elw.value[0], 1.0 - expected, 1e-12);
    EXPECT_EQ(elw.passed[0], 1);
    EXPECT_EQ(elw.passed[1], 1);
}

// Trees that differ from each other by the same amount at every site get the
// same weights in every replicate, so their supports are known exactly.
struct ElwCase {
    const char *name;
    std::vector<double> weights; // relative likelihoods, file order
    std::vector<int> passed;
};

void PrintTo(const ElwCase &c, std::ostream *os) {
    *os << c.name;
}

class ElwSetTest : public TreeStatsTest, public ::testing::WithParamInterface<ElwCase> {};

TEST_P(ElwSetTest, ConfidenceSetFollowsCumulativeSupport) {
    const ElwCase &c = GetParam();
    setpatterns(5, 2);
    const std::vector<double> base = {-1.2, -0.7, -2.5, -1.9, -0.4};
    std::vector<std::vector<double>> trees;
    for (double w : c.weights) trees.push_back(shifted(base, log(w) / Maxsite));
    settrees(trees);
    Outcome elw;
    elwtest(&elw);
    double total = 0.0;
    for (double w : c.weights) total += w;
    for (int t = 0; t < numtrees; t++) {
        EXPECT_NEAR(elw.value[t], c.weights[t] / total, 1e-12) << "tree " << t;
        EXPECT_EQ(elw.passed[t], c.passed[t]) << "tree " << t;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Supports, ElwSetTest,
    ::testing::Values(ElwCase{"BestNotFirst", {0.06, 0.90, 0.04}, {1, 1, 0}},
                      ElwCase{"TieAtTheLimitGoesToEarlierTree", {0.04, 0.04, 0.92}, {1, 0, 1}},
                      ElwCase{"TieAfterDominantTree", {0.94, 0.03, 0.03}, {1, 1, 0}},
                      ElwCase{"DominantTreeAlone", {0.01, 0.97, 0.02}, {0, 1, 0}},
                      ElwCase{"AllInSet", {0.5, 0.3, 0.2}, {1, 1, 1}},
                      ElwCase{"OverwhelmingFirstTree", {1.0, 1e-9}, {1, 0}}),
    [](const ::testing::TestParamInfo<ElwCase> &tp) { return std::string(tp.param.name); });

// ---------------------------------------------------------------------------
// The report table

TEST_F(TreeStatsTest, TwoIdenticalTreesPassEverything) {
    setpatterns(6, 4);
    const std::vector<double> row = {-1.25, -3.5, -2.0, -0.75, -4.25, -1.5};
    settrees({row, row});
    std::string text = report(0);
    std::string lkl = fmt("%10.2f", ulkl[0]);
    ASSERT_EQ(lkl, "    -53.00");
    std::vector<std::string> lines = splitlines(text);
    ASSERT_GE(lines.size(), 9u);
    EXPECT_EQ(lines[0], "");
    EXPECT_EQ(lines[1], "");
    EXPECT_EQ(lines[2], "COMPARISON OF USER TREES (NO CLOCK)");
    EXPECT_EQ(lines[3], "");
    EXPECT_EQ(lines[4],
              "Tree   log L   difference    S.E.      p-1sKH     p-SH       c-ELW      2sKH");
    EXPECT_EQ(lines[5], DASHES);
    EXPECT_EQ(lines[6],
              " 1     -53.00     0.00  <---- best    1.0000 +   1.0000 +   0.5000 +    best");
    EXPECT_EQ(lines[7],
              " 2     -53.00     0.00      0.0000    1.0000 +   1.0000 +   0.5000 +       +");
    EXPECT_EQ(lines[8], "");
    EXPECT_EQ(lines[9], "The columns show the results and p-values of the following tests:");
}

TEST_F(TreeStatsTest, TreeJustBelowBestCountsAsTied) {
    setpatterns(6, 4);
    std::vector<double> a = {-1.25, -3.5, -2.0, -0.75, -4.25, -1.5};
    std::vector<double> b = a;
    b[3] -= 0.004 / 4; // the pattern occurs at 4 sites
    settrees({a, b});
    ASSERT_NEAR(ulkl[0] - ulkl[1], 0.004, 1e-12);
    std::vector<Row> r = rows(report(0));
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].se, " <---- best");
    EXPECT_EQ(r[1].difference, "    0.00");
    EXPECT_EQ(r[1].kh1, "1.0000 +");
    EXPECT_EQ(r[1].se, fmt("%11.4f", independentse(allsites, 0, 1)));
    EXPECT_EQ(r[1].kh2, "       +");
    // The SH and ELW tests see the small difference itself; with so little
    // spread between the trees ELW still splits the weight about evenly.
    EXPECT_EQ(r[1].elw.substr(6), " +");
}

TEST_F(TreeStatsTest, ThreeIdenticalTreesShareTheWeight) {
    setpatterns(5, 3);
    const std::vector<double> row = {-2.0, -1.0, -3.5, -0.5, -2.25};
    settrees({row, row, row});
    std::vector<Row> r = rows(report(0));
    ASSERT_EQ(r.size(), 3u);
    EXPECT_EQ(r[0].se, " <---- best");
    EXPECT_EQ(r[0].kh2, "    best");
    for (int t = 0; t < 3; t++) {
        EXPECT_EQ(r[t].difference, "    0.00");
        EXPECT_EQ(r[t].kh1, "1.0000 +");
        EXPECT_EQ(r[t].sh, "1.0000 +");
        EXPECT_EQ(r[t].elw, "0.3333 +");
    }
    for (int t = 1; t < 3; t++) {
        EXPECT_EQ(r[t].se, "     0.0000");
        EXPECT_EQ(r[t].kh2, "       +");
    }
}

TEST_F(TreeStatsTest, ClearlyWorseTreeIsRejectedByAllTests) {
    setpatterns(8, 5);
    settrees({TREEB, shifted(TREEB, -0.5), TREEA});
    std::vector<Row> r = rows(report(0));
    ASSERT_EQ(r.size(), 3u);
    EXPECT_EQ(r[2].se, " <---- best");
    EXPECT_EQ(r[2].kh1, "1.0000 +");
    EXPECT_EQ(r[2].sh, "1.0000 +");
    EXPECT_EQ(r[1].difference, fmt("%8.2f", ulkl[2] - ulkl[1]));
    EXPECT_EQ(r[1].kh1.substr(6), " -");
    EXPECT_EQ(r[1].sh.substr(6), " -");
    EXPECT_EQ(r[1].elw.substr(6), " -");
    EXPECT_EQ(r[1].kh2, "       -");
    EXPECT_LT(std::stod(r[1].kh1), 0.05);
    EXPECT_LT(std::stod(r[1].sh), 0.05);
}

TEST_F(TreeStatsTest, TableTakesTestsFromConsecutiveBlocksOfDraws) {
    // Two trees: the one-sided KH test, the ELW test and the SH test use
    // the first, second and third block of 1000 replicates.
    setpatterns(8, 5);
    settrees({TREEA, TREEB});
    std::vector<Row> r = rows(report(0));
    ASSERT_EQ(r.size(), 2u);

    quietseed(SEED);
    double observed = observeddiff(allsites, 0, 1);
    double kh1 = twotreeshp(replicatediffs(allsites, 0, 1), observed);
    double elw = twotreeelwb(replicatediffs(allsites, 0, 1));
    double sh = twotreeshp(replicatediffs(allsites, 0, 1), observed);
    ASSERT_NE(kh1, sh); // otherwise the check could not tell the blocks apart

    EXPECT_EQ(r[1].kh1, col(kh1, kh1 >= 0.05));
    EXPECT_EQ(r[1].elw, col(elw, true));
    EXPECT_EQ(r[0].elw, col(1.0 - elw, true));
    EXPECT_EQ(r[1].sh, col(sh, sh >= 0.05));
    EXPECT_EQ(r[0].kh1, "1.0000 +");
    EXPECT_EQ(r[0].sh, "1.0000 +");
}

TEST_F(TreeStatsTest, StandardErrorAgreesWithSiteBySiteComputation) {
    setpatterns(8, 5);
    settrees({TREEA, TREEB, shifted(TREEB, -0.05)});
    std::vector<Row> r = rows(report(0));
    ASSERT_EQ(r.size(), 3u);
    for (int t = 1; t < 3; t++) {
        double se = independentse(allsites, 0, t);
        EXPECT_EQ(r[t].se, fmt("%11.4f", se)) << "tree " << t + 1;
        double diff = ulkl[0] - ulkl[t];
        EXPECT_EQ(r[t].kh2, diff > 1.96 * se ? "       -" : "       +");
    }
    // B is 1.5 worse with an S.E. of about 1.57; the shifted copy of B is
    // 3.5 worse with the same S.E.
    EXPECT_EQ(r[1].kh2, "       +");
    EXPECT_EQ(r[2].kh2, "       -");
}

TEST_F(TreeStatsTest, ClockTableUsesClockValues) {
    setpatterns(8, 5);
    settrees({TREEA, TREEB});
    // Under the clock the second tree is the better one.
    setclocktrees({shifted(TREEA, -0.1), TREEB});
    std::string text = report(1);
    EXPECT_EQ(out, "Performing single sided KH test.\n"
                   "Performing ELW test.\n"
                   "Performing SH test.\n"
                   "Performing single sided KH test (clock).\n"
                   "Performing ELW test (clock).\n"
                   "Performing SH test (clock).\n");

    std::vector<std::string> lines = splitlines(text);
    size_t at = 0;
    while (at < lines.size() && lines[at] != "COMPARISON OF USER TREES (WITH CLOCK)") at++;
    ASSERT_LT(at + 3, lines.size());
    EXPECT_EQ(lines[at - 1], "");
    EXPECT_EQ(lines[at - 2], "");
    EXPECT_EQ(lines[at + 1], "");
    EXPECT_EQ(lines[at + 2],
              "Tree   log L   difference    S.E.      p-1sKH     p-SH       c-ELW      2sKH");
    EXPECT_EQ(lines[at + 3], DASHES);

    std::vector<Row> plain = rows(text);
    std::vector<Row> clock = rows(text, "COMPARISON OF USER TREES (WITH CLOCK)");
    ASSERT_EQ(clock.size(), 2u);
    EXPECT_EQ(plain[0].se, " <---- best");
    EXPECT_EQ(plain[1].se, fmt("%11.4f", independentse(allsites, 0, 1)));
    EXPECT_EQ(clock[1].se, " <---- best");
    EXPECT_EQ(clock[0].lkl, fmt("%10.2f", ulklc[0]));
    EXPECT_EQ(clock[0].difference, fmt("%8.2f", ulklc[1] - ulklc[0]));
    EXPECT_EQ(clock[0].se, fmt("%11.2f", independentse(allsitesc, 1, 0)));
    EXPECT_EQ(clock[1].kh2, "    best");

    // Both tables carry the legend.
    int legends = 0;
    for (const std::string &l : lines)
        if (l == "The columns show the results and p-values of the following tests:") legends++;
    EXPECT_EQ(legends, 2);
}

TEST_F(TreeStatsTest, LegendFixedLines) {
    setpatterns(4, 2);
    settrees({{-1.0, -2.0, -1.5, -0.5}, {-1.25, -2.0, -1.5, -0.5}});
    std::string text = report(0);
    std::string legend = text.substr(text.find("\nThe columns show"));
    std::vector<std::string> lines = splitlines(legend);
    ASSERT_EQ(lines.size(), 12u);
    EXPECT_EQ(lines[1], "The columns show the results and p-values of the following tests:");
    EXPECT_EQ(lines[2].rfind("1sKH - one sided KH test based on pairwise SH tests", 0), 0u);
    EXPECT_EQ(lines[3].rfind("SH   - ", 0), 0u);
    EXPECT_EQ(lines[4].rfind("ELW  - Expected Likelihood Weight", 0), 0u);
    EXPECT_EQ(lines[5].rfind("2sKH - two sided ", 0), 0u);
    EXPECT_EQ(lines[6], "");
    EXPECT_EQ(lines[7], "Plus signs denote the confidence sets. Minus signs denote significant");
    EXPECT_EQ(lines[8], "exclusion. All tests used 5% significance level. 1sKH, SH, and ELW");
    EXPECT_EQ(lines[9], "performed 1000 resamplings using the RELL method.");
    EXPECT_EQ(lines[10], "1sKH and 2sKH are correct to the 2nd position after the the decimal");
    EXPECT_EQ(lines[11], "point of the log-likelihoods.");
    EXPECT_EQ(legend.back(), '\n');
}

// The tests consume exactly one block of 1000 x Maxsite draws per SH or ELW
// run: one SH run per tree not tied with the best, then ELW, then SH, and
// the same again for the clock values.
struct DrawCase {
    const char *name;
    std::vector<double> shifts;      // per-pattern offset of each tree from TREEA
    std::vector<double> clockshifts; // empty: no clock table
    int blocks;
};

void PrintTo(const DrawCase &c, std::ostream *os) {
    *os << c.name;
}

class DrawCountTest : public TreeStatsTest, public ::testing::WithParamInterface<DrawCase> {};

TEST_P(DrawCountTest, StreamAdvancesByWholeBlocks) {
    const DrawCase &c = GetParam();
    setpatterns(8, 5);
    std::vector<std::vector<double>> trees, clocktrees;
    for (double s : c.shifts) trees.push_back(shifted(TREEA, s));
    settrees(trees);
    int compclock = c.clockshifts.empty() ? 0 : 1;
    if (compclock) {
        for (double s : c.clockshifts) clocktrees.push_back(shifted(TREEA, s));
        setclocktrees(clocktrees);
    }
    report(compclock);
    double next = get_rn_dbl(randstream);

    quietseed(SEED);
    for (long k = 0; k < (long)c.blocks * REPLICATES * Maxsite; k++) randominteger(Maxsite);
    EXPECT_EQ(next, get_rn_dbl(randstream));
}

// Offsets apply to all 40 sites, so -0.0001 is 0.004 in log-likelihood and
// ties with the best tree.
INSTANTIATE_TEST_SUITE_P(
    Blocks, DrawCountTest,
    ::testing::Values(DrawCase{"IdenticalPair", {0.0, 0.0}, {}, 2},
                      DrawCase{"OneWorse", {0.0, -0.1}, {}, 3},
                      DrawCase{"TiedAndWorse", {0.0, -0.0001, -0.2}, {}, 3},
                      DrawCase{"BestLastTwoWorse", {-0.3, -0.1, 0.0}, {}, 4},
                      DrawCase{"WithClock", {0.0, -0.1, -0.2}, {-0.1, 0.0, -0.0001}, 4 + 3}),
    [](const ::testing::TestParamInfo<DrawCase> &tp) { return std::string(tp.param.name); });

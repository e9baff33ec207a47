// The report of a quartet-puzzling run of the real program on the fixture
// alignments (nucleotides, amino acids, binary data): every number of the
// quartet statistics, tree search, consensus and bipartition sections that is
// fixed by construction or follows from another one is checked, and the tree
// file against the report.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "e2e/qprun.h"
#include "support/simulate.h"

using namespace testsupport;

namespace {

// Each row holds both the input of a run (alignment, param, seed, sub50) and what the tests expect
// of it (steps, approximate, outgroup). The expectations are written by hand, not read from the
// program, so they must be changed together with the menu answers: "o\n3\nn\n400\ny\n" goes with
// steps 400 and outgroup 2.
struct ReportCase {
    const char *name;
    const char *alignment; // under tests/data/fixtures/alignments; null: simulated
    const char *param;     // menu answers
    unsigned long steps;   // puzzling steps the answers leave
    bool approximate;      // quartet likelihoods the answers leave
    // Passed whole as one command-line argument. A fixed seed per row keeps the counts the same
    // from one test of the row to the next.
    const char *seed;
    int outgroup; // 0-based, as the answers leave it
    bool sub50;   // -consmrel: congruent splits below 50 % join the tree
};

// The first field becomes part of the test's name, so it must be unique in the table and hold only
// letters, digits and underscores.
const ReportCase CASES[] = {
    {"dna7_default", "nt_dna7", "y\n", 1000, true, "-randseed=1", 0, false},
    {"dna7_exact_300", "nt_dna7", "v\nn\n300\ny\n", 300, false, "-randseed=2", 0, false},
    {"dna7_outgroup3_sub50", "nt_dna7", "o\n3\nn\n400\ny\n", 400, true, "-randseed=7", 2, true},
    {"stew6_default", "aa_stew6", "y\n", 1000, false, "-randseed=3", 0, false},
    {"stew6_sub50", "aa_stew6", "y\n", 1000, false, "-randseed=3", 0, true},
    {"stew6_approx_gamma", "aa_stew6", "v\nw\nn\n250\ny\n", 250, true, "-randseed=4", 0, false},
    {"bindna7_default", "bin_dna7", "y\n", 1000, true, "-randseed=5", 0, false},
    {"brown5_default", "nt_brown5", "n\n77\ny\n", 77, false, "-randseed=6", 0, false},
    // Fourteen sequences with little signal: many splits, patterns with
    // blanks every ten sequences, a long list of incongruent splits.
    {"noisy14", nullptr, "y\n", 1000, true, "-randseed=8", 0, false},
    // Few steps: every count ties with others.
    {"noisy14_one_step", nullptr, "n\n1\ny\n", 1, true, "-randseed=10", 0, false},
    {"noisy14_two_steps_sub50", nullptr, "n\n2\ny\n", 2, true, "-randseed=11", 0, true},
    {"noisy14_three_steps_sub50", nullptr, "n\n3\ny\n", 3, true, "-randseed=12", 0, true},
    {"noisy14_outgroup12", nullptr, "o\n12\nn\n500\ny\n", 500, true, "-randseed=9", 11, false},
};

// Fourteen taxa, branch lengths from 0.3 to 0.8 and only 300 sites: branches this long blur the
// signal, which is what makes the step trees disagree. The generator's seed is fixed, so all
// noisy14 rows share one alignment.
std::string noisy14() {
    simrng rng(5);
    simtree t = randomtree(14, 0.3, 0.8, rng);
    const double pi[4] = {0.3, 0.2, 0.25, 0.25};
    return phylip(simulatehky(t, 300, 4.0, pi, rng));
}

// The format must hold exactly one conversion, for a double. Results longer than 63 characters are
// cut off, so longer expected texts have to be put together from several calls.
std::string fmt(const char *f, double a) {
    char buf[64];
    snprintf(buf, sizeof buf, f, a);
    return buf;
}

// googletest finds this by argument-dependent lookup, so it must stay in the namespace of
// ReportCase; without it a failing parameter is shown as raw bytes.
void PrintTo(const ReportCase &c, std::ostream *os) {
    *os << c.name;
}

// googletest builds a new fixture object for each test and row, so every test below starts its own
// program run and none depends on what another one left behind.
class QpReport : public ::testing::TestWithParam<ReportCase> {
  protected:
    // A pointer, because SetUp picks one of two constructors and QpRun can be neither copied nor
    // moved. The scratch directory lives as long as this object.
    std::unique_ptr<QpRun> run;
    int n = 0;
    int og = 0;
    unsigned long steps = 0;
    quartetrow overall;
    bipartitions bip;

    void SetUp() override {
        const ReportCase &c = GetParam();
        std::vector<std::string> extra = {c.seed};
        if (c.sub50) extra.push_back("-consmrel");
        if (c.alignment != nullptr)
            run = std::make_unique<QpRun>(
                std::string("fixtures/alignments/") + c.alignment + ".phy", c.param, extra);
        else
            run = std::make_unique<QpRun>(noisy14(), c.param, extra, true);
        // A fatal failure in SetUp makes googletest skip the test body, so no test goes on to
        // compare the report of a failed run.
        ASSERT_EQ(run->r.exitcode, 0) << run->r.out;
        n = (int)run->names.size();
        og = c.outgroup;
        // From five sequences on, a fully resolved tree has at least two inner branches (n - 3),
        // so the split checks have something to compare.
        ASSERT_GE(n, 5);
        steps = c.steps;
        // Only the totals line is kept here, through the pointer; the test that needs the rows per
        // sequence parses the table again.
        quartettable(run->report, &overall);
        bip = readbipartitions(run->report);
    }
};

} // namespace

TEST_P(QpReport, RunsThePhasesAndListsItsFiles) {
    // The three phase lines are searched as one string, so they must follow each other in this
    // order with nothing printed in between.
    EXPECT_TRUE(has(run->r.out, "Computing quartet maximum likelihood trees\n"
                                "Computing quartet puzzling trees\n"
                                "Computing maximum likelihood branch lengths (without clock)\n"));
    EXPECT_TRUE(has(run->r.out, "       Phylip tree file:             data.phy.tree\n"));
    EXPECT_TRUE(has(run->r.out, "The ML step took              "));
    EXPECT_TRUE(has(run->r.out, "The puzzling step took        "));
    EXPECT_TRUE(has(run->report, "Type of analysis: tree reconstruction\n"));
}

TEST_P(QpReport, QuartetStatisticsCountEveryQuartetOnceAndFourTimesOverTheSequences) {
    std::vector<quartetrow> rows = quartettable(run->report, nullptr);
    ASSERT_EQ((int)rows.size(), n);
    // A sequence shares a quartet with every choice of three others. With n = 7 that is 20
    // quartets per sequence and 35 in all, and 7 * 20 = 140 = 4 * 35, the relation checked after
    // the loop.
    const long persequence = (long)choose(n - 1, 3), all = (long)choose(n, 4);
    long res = 0, part = 0, unres = 0;
    for (int i = 0; i < n; i++) {
        const quartetrow &r = rows[(size_t)i];
        EXPECT_EQ(r.number, i + 1);
        EXPECT_EQ(r.sum, persequence) << r.line;
        EXPECT_EQ(r.resolved + r.partly + r.unresolved, r.sum) << r.line; // nothing missing
        // The row is built again from its own parsed counts and compared as text, which also
        // checks column widths, the padding of names to ten characters and the rounding of the
        // percentages.
        char want[200], name[16];
        snprintf(name, sizeof name, "%-10s", r.name.c_str());
        snprintf(want, sizeof want, " %-3d %s  %7ld [%6.2f%%] %7ld [%6.2f%%] %7ld [%6.2f%%] %7ld",
                 r.number, name, r.resolved, 100.0 * r.resolved / r.sum, r.partly,
                 100.0 * r.partly / r.sum, r.unresolved, 100.0 * r.unresolved / r.sum, r.sum);
        EXPECT_EQ(r.line, want);
        res += r.resolved;
        part += r.partly;
        unres += r.unresolved;
    }
    // Each quartet has four sequences.
    EXPECT_EQ(overall.sum, all);
    EXPECT_EQ(res, 4 * overall.resolved);
    EXPECT_EQ(part, 4 * overall.partly);
    EXPECT_EQ(unres, 4 * overall.unresolved);
    EXPECT_EQ(overall.resolved + overall.partly + overall.unresolved, all);
    char want[200];
    snprintf(want, sizeof want,
             "     #quartets : %7ld [%6.2f%%] %7ld [%6.2f%%] %7ld [%6.2f%%] %7ld", overall.resolved,
             100.0 * overall.resolved / all, overall.partly, 100.0 * overall.partly / all,
             overall.unresolved, 100.0 * overall.unresolved / all, all);
    EXPECT_EQ(overall.line, want);
    snprintf(want, sizeof want, "quartets (i.e. %ld quartets out of %ld in total).\n", persequence,
             all);
    EXPECT_TRUE(has(run->report, want));
}

TEST_P(QpReport, TreeSearchRepeatsTheQuartetCounts) {
    // Cutting out the section first keeps the match from being satisfied by the same words
    // elsewhere in the report. The counts come from the statistics table, but here the percentages
    // have one decimal instead of two.
    std::string sec = section(run->report, "\n\nTREE SEARCH\n\n", "\n\nQUARTET PUZZLING TREE");
    ASSERT_FALSE(sec.empty());
    const double all = (double)choose(n, 4);
    std::string want = "Number of puzzling steps: " + std::to_string(steps) + "\n" +
                       "Analysed quartets: " + std::to_string(choose(n, 4)) + "\n" +
                       "Fully resolved quartets:  " + std::to_string(overall.resolved) +
                       fmt(" (= %.1f%%)\n", 100.0 * overall.resolved / all) +
                       "Partly resolved quartets: " + std::to_string(overall.partly) +
                       fmt(" (= %.1f%%)\n", 100.0 * overall.partly / all) +
                       "Unresolved quartets:      " + std::to_string(overall.unresolved) +
                       fmt(" (= %.1f%%)\n", 100.0 * overall.unresolved / all);
    EXPECT_TRUE(has(sec, want)) << sec;
    EXPECT_TRUE(has(sec, std::string("\nQuartet trees are based on ") +
                             (GetParam().approximate ? "approximate" : "exact") +
                             " maximum likelihood values\n"));
}

TEST_P(QpReport, BipartitionListsAccountForEverySplitOfEveryStep) {
    ASSERT_FALSE(bip.majority.empty());
    // The lists are joined in the order majority, congruent, incongruent, so the frequency check
    // in the loop also covers the borders between them.
    std::vector<splitline> all = bip.majority;
    all.insert(all.end(), bip.congruent.begin(), bip.congruent.end());
    all.insert(all.end(), bip.incongruent.begin(), bip.incongruent.end());
    unsigned long listed = 0;
    for (size_t i = 0; i < all.size(); i++) {
        const splitline &s = all[i];
        EXPECT_EQ((int)s.pattern.size(), n);
        // A split and its complement are the same split. With the outgroup always marked '*' each
        // split has a single spelling, which is why comparing the strings is enough to find
        // duplicates below.
        EXPECT_EQ(s.pattern[(size_t)og], '*') << "the outgroup is on the * side";
        EXPECT_EQ(s.ratio, fmt("%.3f", (double)s.count / (double)steps));
        if (i > 0) {
            EXPECT_LE(s.count, all[i - 1].count) << "frequency order";
        }
        for (size_t j = 0; j < i; j++) EXPECT_NE(s.pattern, all[j].pattern);
        listed += s.count;
    }
    // Doubling the count avoids fractions. With 3 steps a count of 2 is a majority (4 > 3); with 2
    // steps a count of 1 is exactly half and belongs to the congruent list or beyond.
    for (const splitline &s : bip.majority) EXPECT_GT(2 * s.count, steps);
    for (const splitline &s : bip.congruent) EXPECT_LE(2 * s.count, steps);
    EXPECT_LE(bip.incongruent.size(), 20u);
    // Majority splits and the congruent ones below 50 % fit into one tree.
    std::vector<splitline> congruent = bip.majority;
    congruent.insert(congruent.end(), bip.congruent.begin(), bip.congruent.end());
    // Checking pairs is sufficient: splits that are compatible two by two always fit into one tree
    // together.
    for (size_t i = 0; i < congruent.size(); i++)
        for (size_t j = 0; j < i; j++)
            EXPECT_TRUE(compatible(congruent[i].pattern, congruent[j].pattern))
                << congruent[i].printed << " / " << congruent[j].printed;
    // Every step tree has n - 3 splits.
    const unsigned long total = steps * (unsigned long)(n - 3);
    // Without this heading, no split may have been left out of the tree, so the congruent list
    // must be empty and a single "None" line takes its place. With the heading but no congruent
    // splits, the first "None" line has a different wording.
    const bool thirdlist = has(run->report, "\nIncongruent bipartitions not included");
    if (!thirdlist) {
        EXPECT_TRUE(bip.congruent.empty());
        ASSERT_EQ(bip.nonelines.size(), 1u);
        EXPECT_EQ(bip.nonelines[0], " None (all bipartitions are included)");
    } else if (bip.congruent.empty()) {
        ASSERT_FALSE(bip.nonelines.empty());
        EXPECT_EQ(bip.nonelines[0], " None (No congruent split not included)");
    }
    // When nothing is cut off, the counts add up to steps * (n - 3), for example 1000 * 11 = 11000
    // for fourteen sequences. Otherwise the incongruent list is full at 20 and the splits left out
    // make the sum strictly smaller.
    if (bip.notshown == 0) {
        EXPECT_EQ(listed, total);
    } else {
        EXPECT_EQ(bip.incongruent.size(), 20u);
        EXPECT_LT(listed, total);
    }
}

TEST_P(QpReport, ConsensusTreeCarriesTheMajoritySplitsWithTheirSupport) {
    std::string consensus =
        paragraphafter(run->report, "Quartet puzzling tree (in CLUSTAL W notation):\n\n");
    parsedtree t = parsetree(consensus, run->names);
    ASSERT_TRUE(t.ok) << consensus;
    EXPECT_EQ(t.leaves[0], run->names[(size_t)og]) << "the outgroup opens the tree";
    // The tree holds the majority splits, with -consmrel also the congruent
    // ones below 50 %.
    std::vector<splitline> included = bip.majority;
    if (GetParam().sub50)
        included.insert(included.end(), bip.congruent.begin(), bip.congruent.end());
    // Equal sizes together with the lookup of each clade below catch both a split missing from the
    // tree and a clade the lists do not have.
    ASSERT_EQ(t.clades.size(), included.size());
    for (const clade &c : t.clades) {
        std::string p = clusterpattern(c.members, n);
        auto it = std::find_if(included.begin(), included.end(),
                               [&](const splitline &s) { return s.pattern == p; });
        ASSERT_NE(it, included.end()) << p;
        EXPECT_EQ(c.label, std::to_string(percentof(it->count, steps))) << p;
    }
    // An unrooted tree whose inner nodes all join three branches has n - 3 inner branches; any
    // fewer leaves a node with more than three.
    const bool resolved = (int)included.size() == n - 3;
    EXPECT_TRUE(has(run->report, resolved ? "\nThis quartet puzzling tree is completely resolved.\n"
                                          : "\nThis quartet puzzling tree is not completely "
                                            "resolved!\n"));
    EXPECT_TRUE(has(run->report, std::string("\nCongruent bipartitions occurred in 50% or less, ") +
                                     (GetParam().sub50 ? "included" : "not included") +
                                     " in \nthe consensus tree:\n"));
}

TEST_P(QpReport, DrawingShowsTheTreeTopDownWithItsSupportLabels) {
    std::string drawing = section(run->report, "tree topology is shown in percent.\n",
                                  "\n\n\nQuartet puzzling tree (in CLUSTAL W notation)");
    std::vector<std::string> lines = splitlines(drawing);
    ASSERT_GE(lines.size(), 5u);
    // The size check above must come first, because erasing five lines from a shorter list would
    // run past its end.
    lines.erase(lines.begin(), lines.begin() + 5); // heading rest, the resolved line, blanks
    // One line per sequence and one between neighbours: 13 lines for seven sequences.
    ASSERT_EQ((int)lines.size(), 2 * n - 1) << drawing;
    parsedtree t =
        parsetree(paragraphafter(run->report, "Quartet puzzling tree (in CLUSTAL W notation):\n\n"),
                  run->names);
    ASSERT_TRUE(t.ok);
    // Names stand at the right edge, every second line from the top, the
    // outgroup on the bottom line.
    std::vector<std::string> drawn;
    std::multiset<std::string> labels;
    for (size_t row = 0; row < lines.size(); row++) {
        const std::string &line = lines[row];
        // Names take the last ten columns. A shorter line yields an empty name, which fails the
        // check on even rows instead of making substr throw.
        std::string last = line.size() >= 10 ? withoutblanks(line.substr(line.size() - 10)) : "";
        if (row % 2 == 0) {
            EXPECT_FALSE(last.empty()) << line;
            drawn.push_back(last);
        }
        // A label is the three characters before a colon, either "100" or a dash and two digits,
        // so "-85:" yields "-85". Starting at 3 keeps k - 3 inside the line.
        for (size_t k = 3; k < line.size(); k++)
            if (line[k] == ':' && (line.substr(k - 3, 3) == "100" ||
                                   (line[k - 3] == '-' && isdigit((unsigned char)line[k - 1]))))
                labels.insert(line.substr(k - 3, 3));
    }
    // The tree string names the outgroup first but the drawing puts it last, so it moves to the
    // end before the comparison.
    std::vector<std::string> order(t.leaves.begin() + 1, t.leaves.end());
    order.push_back(t.leaves[0]);
    EXPECT_EQ(drawn, order);
    // A multiset, because several branches can have the same support and each must be drawn.
    std::multiset<std::string> want;
    for (const clade &c : t.clades) want.insert(c.label == "100" ? c.label : "-" + c.label);
    EXPECT_EQ(labels, want);
}

TEST_P(QpReport, TreeFileHoldsTheReportTreeWithItsMaximumLikelihoodLengths) {
    std::vector<std::string> lines = splitlines(run->tree);
    ASSERT_EQ(lines.size(), 1u) << run->tree;
    std::vector<double> lh = lhcomments(run->tree);
    ASSERT_EQ(lh.size(), 1u);
    std::string consensus =
        paragraphafter(run->report, "Quartet puzzling tree (in CLUSTAL W notation):\n\n");
    std::string withlengths = afterlh(lines[0]);
    // Removing the lengths must give back the consensus string of the report exactly, support
    // labels included.
    EXPECT_EQ(striplengths(withlengths), consensus);
    EXPECT_EQ(paragraphafter(run->report, "Consensus tree with maximum likelihood branch lengths\n"
                                          "(in CLUSTAL W notation):\n\n"),
              withlengths);
    EXPECT_TRUE(has(run->report, fmt("     log L: %.2f\n", lh[0])));
    parsedtree t = parsetree(withlengths, run->names);
    ASSERT_TRUE(t.ok);
    // atof gives 0 for text that is not a number, so a missing length fails here just as a zero
    // one does.
    for (const clade &c : t.clades) EXPECT_GT(atof(c.length.c_str()), 0.0);
    for (const auto &leaf : t.leaflength) EXPECT_GT(atof(leaf.second.c_str()), 0.0);
    EXPECT_TRUE(has(run->report, "\n\nMAXIMUM LIKELIHOOD BRANCH LENGTHS ON CONSENSUS TREE (NO "
                                 "CLOCK)\n\n"));
}

INSTANTIATE_TEST_SUITE_P(Fixtures, QpReport, ::testing::ValuesIn(CASES),
                         [](const auto &tp) { return std::string(tp.param.name); });

namespace {

// Upper regularised incomplete gamma Q(a, x) for a a multiple of 1/2.
double upperq(double a, double x) {
    double q, k;
    // For whole a, Q is exp(-x) times the sum of x^k / k! for k from 0 to a - 1; term carries each
    // summand over to the next. With a = 2 and x = 1 this gives 2 / e, about 0.736. a must be
    // positive.
    if (std::fabs(a - std::floor(a)) < 1e-9) {
        q = std::exp(-x), k = 1.0;
        for (double term = std::exp(-x); k < a; k += 1.0) q += (term *= x / k);
        return q;
    }
    // Q(1/2, x) is erfc(sqrt(x)), and going from k to k + 1 adds x^k exp(-x) / Gamma(k + 1). For a
    // = 2.5 the loop adds the terms for k = 0.5 and 1.5; the small tolerance keeps rounding from
    // adding one more.
    q = std::erfc(std::sqrt(x));
    for (k = 0.5; k < a - 1e-9; k += 1.0) q += std::pow(x, k) * std::exp(-x) / std::tgamma(k + 1);
    return q;
}

} // namespace

// With the clock the tree file has a second, rooted tree of the same
// topology whose leaves are all equally far from the root, and the report
// tests the clock from the two log-likelihoods.
TEST(QpClock, RootedClockTreeAndItsLikelihoodRatioTest) {
    QpRun run("fixtures/alignments/nt_dna7.phy", "z\nn\n300\ny\n", {"-randseed=51"});
    ASSERT_EQ(run.r.exitcode, 0) << run.r.out;
    const int n = (int)run.names.size();
    std::vector<std::string> lines = splitlines(run.tree);
    // The tree without clock comes first and the clock tree second; the log-likelihoods and all
    // comparisons below rely on this order.
    ASSERT_EQ(lines.size(), 2u);
    std::vector<double> lh = lhcomments(run.tree);
    ASSERT_EQ(lh.size(), 2u);
    EXPECT_LE(lh[1], lh[0] + 1e-6) << "the clock cannot fit better";

    // The same splits; the rooted tree has one group more, at the root.
    parsedtree free = parsetree(afterlh(lines[0]), run.names),
               clock = parsetree(afterlh(lines[1]), run.names);
    ASSERT_TRUE(free.ok && clock.ok);
    // Makes rooted and unrooted trees comparable. Each split is turned so that the first sequence
    // is '*', so two complementary groups at the root become one set entry. Groups that cut off a
    // single sequence or none are dropped, as every tree has them; with n = 7, sizes 2 to 5
    // remain.
    auto splitset = [&](const parsedtree &t) {
        std::set<std::string> out;
        for (const clade &c : t.clades) {
            std::string p = clusterpattern(c.members, n);
            if (p[0] == '.')
                for (char &ch : p) ch = ch == '.' ? '*' : '.';
            int size = (int)std::count(p.begin(), p.end(), '.');
            if (size >= 2 && size <= n - 2) out.insert(p);
        }
        return out;
    };
    EXPECT_EQ(splitset(free), splitset(clock));
    EXPECT_EQ(clock.clades.size(), free.clades.size() + 1);
    // Every leaf at the same distance from the root (lengths printed to 1e-5).
    std::vector<double> depth;
    // The distance of a leaf from the root is its own branch plus the branch above every group
    // that contains it.
    for (int i = 0; i < n; i++) {
        double d = atof(clock.leaflength[run.names[(size_t)i]].c_str());
        for (const clade &c : clock.clades)
            if (c.members.count(i)) d += atof(c.length.c_str());
        depth.push_back(d);
    }
    // The tolerance grows with n because each printed length on the path adds its own rounding
    // error.
    for (double d : depth) EXPECT_NEAR(d, depth[0], 1e-5 * n);

    EXPECT_EQ(paragraphafter(run.report, "\n\nRooted consensus tree with clocklike maximum "
                                         "likelihood branch lengths\n(in CLUSTAL W notation):\n\n"),
              afterlh(lines[1]));
    EXPECT_TRUE(has(run.report, "\n\nMAXIMUM LIKELIHOOD BRANCH LENGTHS OF CONSENSUS TREE (WITH "
                                "CLOCK)\n\n"));
    EXPECT_TRUE(has(run.report, "(automatic search)\n\nIf the automatic search misplaces the root "
                                "please rerun the analysis\n(rename \"outtree\" to \"intree\") "
                                "and select location of root manually!\n\n\n"));
    // Without clock there is one free length per branch, n of them leading to leaves. With the
    // clock there is one node height per group, plus one for the root. Fully resolved with n = 7:
    // 4 + 7 = 11 against 5 + 1 = 6, so df is 5.
    const int branches = (int)free.clades.size() + n, heights = (int)clock.clades.size();
    const double delta = std::fabs(2.0 * (lh[0] - lh[1]));
    const int df = branches - heights - 1;
    // The upper tail of a chi-square distribution with df degrees of freedom at delta is Q(df / 2,
    // delta / 2).
    const double p = upperq(df / 2.0, delta / 2.0);
    std::string want = "\n\nMOLECULAR CLOCK LIKELIHOOD RATIO TEST\n\n" +
                       fmt("log L without clock: %.2f", lh[0]) +
                       " (independent branch parameters: " + std::to_string(branches) + ")\n" +
                       fmt("log L with clock:    %.2f", lh[1]) +
                       " (independent branch parameters: " + std::to_string(heights + 1) + ")\n\n" +
                       fmt("Likelihood ratio test statistic delta: %.2f\n", delta) +
                       "Degress of freedom of chi-square distribution: " + std::to_string(df) +
                       "\n" + fmt("Critical significance level: %.2f%%\n\n", p * 100.0) +
                       (p >= 0.05 ? "The simpler (clocklike) tree can not be rejected"
                                  : "The simpler (clocklike) tree is rejected");
    EXPECT_TRUE(has(run.report, want)) << want;
    // This holds for unresolved trees too: with k groups in the free tree and k + 1 in the clock
    // tree, k + n - (k + 1) - 1 is n - 2 for any k.
    EXPECT_EQ(df, n - 2);
}

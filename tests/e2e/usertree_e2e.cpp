// Complete runs of the program on the public fixture alignments: user-tree
// evaluation with fixed and optimised branch lengths, with and without the
// clock, several trees with the comparison tests, pairwise distances only,
// and the optional output files. Log-likelihoods are checked against the
// values established ML programs computed under the same models, read from
// the fixture files (tests/data/fixtures/README.md).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/json.h"
#include "support/runprog.h"

using namespace testsupport;

namespace {

std::string fixture(const std::string &rel) {
    return "fixtures/" + rel;
}

// The value of every "[ lh=... ]" comment of a tree file, in order.
std::vector<double> treefilelh(const std::string &text) {
    std::vector<double> out;
    for (size_t p = text.find("[ lh="); p != std::string::npos; p = text.find("[ lh=", p + 1))
        out.push_back(atof(text.c_str() + p + 5));
    return out;
}

bool contains(const std::string &text, const std::string &part) {
    return text.find(part) != std::string::npos;
}

struct VorranRun {
    TempDir dir;
    RunResult r;
    std::string report, tree;
    // Runs vorran on alignment `aln` (copied as "data.phy") and tree file `trees`
    // (copied as "trees.tre"; empty: none) with the menu answers `param`.
    VorranRun(const std::string &aln, const std::string &trees, const std::string &param,
              std::vector<std::string> extra = {}) {
        dir.copydata(aln, "data.phy");
        std::vector<std::string> args = {"data.phy"};
        if (!trees.empty()) {
            dir.copydata(trees, "trees.tre");
            args.push_back("trees.tre");
        }
        writefile(dir.file("param"), param);
        args.push_back("-param=param");
        for (auto &e : extra) args.push_back(e);
        r = runvorran(dir, args, nullptr);
        std::string prefix = trees.empty() ? "data.phy" : "trees.tre";
        report = readfile(dir.file(prefix + ".vorran"));
        tree = readfile(dir.file(prefix + ".tree"));
    }
};

// Prints a value for a menu prompt.
std::string menunumber(double x) {
    char buf[32];
    snprintf(buf, sizeof buf, "%.10g\n", x);
    return buf;
}

// The menu answers that set a fixture scenario's model exactly: `modelkeys`
// selects the model (the menu's cycle, which the scenario file does not
// know), the parameter values come from the scenario file.
std::string menuanswers(const Json &s, const std::string &modelkeys) {
    std::string a = modelkeys;
    const std::string model = s["model"].text;
    if (model == "HKY" || model == "TN") a += "t\n" + menunumber(s["TS"].number());
    if (model == "TN") a += "p\n" + menunumber(s["YR"].number());
    if (model == "GTR") {
        const char *rates[6] = {"AC", "AG", "AT", "CG", "CT", "GT"};
        for (int k = 0; k < 6; k++)
            a += std::to_string(k + 1) + "\n" + menunumber(s["gtr_rates"][rates[k]].number());
    }
    if (s["freq_mode"].text == "user") {
        // Percentages of all states but the last, which is the remainder.
        a += "f\n";
        const std::string order = s["frequency_order"].text;
        for (size_t i = 0; i + 1 < order.size(); i++)
            a += menunumber(100.0 * s["frequencies"][std::string(1, order[i])].number());
    }
    const std::string rates = s["rate_heterogeneity"].text;
    if (rates == "G") a += "w\n";
    if (rates == "I") a += "w\nw\n";
    if (rates == "I+G") a += "w\nw\nw\n";
    if (rates == "I" || rates == "I+G") a += "i\n" + menunumber(s["pinv"].number());
    if (rates == "G" || rates == "I+G") {
        a += "a\n" + menunumber(s["alpha"].number());
        if (s["ncat"].number() != 4) a += "c\n" + menunumber(s["ncat"].number());
    }
    return a + "y\n";
}

struct FixtureCase {
    const char *scenario;
    const char *modelkeys; // from the guessed model to the scenario's
};

// The scenarios of the fixture files that the menu can set exactly (the
// tree of nt_dna7 has a branch longer than the program's bound).
const FixtureCase FIXED[] = {
    {"s1_nt_brown5_hky_g4_user", ""},
    {"s1_nt_brown5_gtr_i_emp", "m\nm\n"},
    {"s1_aa_stew6_jtt_none_user", "m\nm\n"},
    {"s1_bin_dna7_gtr2_g4_user", ""},
};
const FixtureCase OPTIMISED[] = {
    {"s2_nt_brown5_hky_g4_user", ""},
    {"s2_aa_stew6_jtt_none_user", "m\nm\n"},
    {"s2_bin_dna7_gtr2_g4_user", ""},
};

Json scenario(const FixtureCase &c) {
    return readjson(datafile(fixture(std::string("scenarios/") + c.scenario + ".json")));
}

class FixedLengthsE2E : public ::testing::TestWithParam<FixtureCase> {};
class OptimisedLengthsE2E : public ::testing::TestWithParam<FixtureCase> {};

} // namespace

TEST_P(FixedLengthsE2E, TreeFileAndReportCarryTheReferenceLikelihood) {
    const Json s = scenario(GetParam());
    const double reference = s["results"]["reference_lnl"].number();
    VorranRun run(fixture(s["data_file"].text), fixture(s["tree_file"].text),
                  menuanswers(s, GetParam().modelkeys), {"-usebranch"});
    ASSERT_EQ(run.r.exitcode, 0) << run.r.out;
    std::vector<double> lh = treefilelh(run.tree);
    ASSERT_EQ(lh.size(), 1u);
    EXPECT_NEAR(lh[0], reference, 1e-4);
    char logline[64];
    snprintf(logline, sizeof logline, "     log L: %.2f\n", reference);
    EXPECT_TRUE(contains(run.report, logline)) << run.report;
    EXPECT_TRUE(contains(run.report, "     Branch lengths set by user (S.E.=0.0)!\n"));
    EXPECT_TRUE(contains(run.report, "Type of analysis: user tree evaluation\n"));
    EXPECT_TRUE(contains(
        run.r.out, "Computing maximum likelihood branch lengths (without clock) for tree # 1\n"));
}

TEST_P(OptimisedLengthsE2E, OptimisedLengthsReachTheReference) {
    const Json s = scenario(GetParam());
    const double reference = s["results"]["reference_lnl"].number();
    VorranRun run(fixture(s["data_file"].text), fixture(s["tree_file"].text),
                  menuanswers(s, GetParam().modelkeys));
    ASSERT_EQ(run.r.exitcode, 0) << run.r.out;
    std::vector<double> lh = treefilelh(run.tree);
    ASSERT_EQ(lh.size(), 1u);
    EXPECT_GT(lh[0], reference - 0.05);
    EXPECT_LT(lh[0], reference + 0.05);
    EXPECT_TRUE(contains(run.report, " iterations until convergence\n"));
}

INSTANTIATE_TEST_SUITE_P(Fixtures, FixedLengthsE2E, ::testing::ValuesIn(FIXED),
                         [](const auto &tp) { return std::string(tp.param.scenario); });
INSTANTIATE_TEST_SUITE_P(Fixtures, OptimisedLengthsE2E, ::testing::ValuesIn(OPTIMISED),
                         [](const auto &tp) { return std::string(tp.param.scenario); });

TEST(UserTreeE2E, SeveralTreesWithClockAndComparisonTests) {
    VorranRun run("fixtures/alignments/nt_dna7.phy", "../../examples/dna7.tree", "w\nz\ny\n",
                  {"-randseed=5"});
    ASSERT_EQ(run.r.exitcode, 0) << run.r.out;
    // Two lines per tree: the unrooted and the rooted clock tree.
    std::vector<double> lh = treefilelh(run.tree);
    ASSERT_EQ(lh.size(), 6u);
    for (int t = 0; t < 3; t++) {
        EXPECT_LE(lh[2 * t + 1], lh[2 * t] + 1e-6); // the clock cannot fit better
        char head[96];
        snprintf(head, sizeof head,
                 "MAXIMUM LIKELIHOOD BRANCH LENGTHS OF USER DEFINED TREE # %d (WITH CLOCK)", t + 1);
        EXPECT_TRUE(contains(run.report, head));
        snprintf(head, sizeof head, "MOLECULAR CLOCK LIKELIHOOD RATIO TEST FOR USER TREE # %d\n",
                 t + 1);
        EXPECT_TRUE(contains(run.report, head));
    }
    EXPECT_TRUE(contains(run.report, "3 tree topologies were specified by the user.\n"));
    EXPECT_TRUE(contains(run.report, "(automatic search)"));
    EXPECT_TRUE(contains(run.report, "Degrees of freedom of chi-square distribution: 5\n"));
    EXPECT_TRUE(contains(run.report, "\n\nCOMPARISON OF USER TREES (NO CLOCK)\n\n"));
    EXPECT_TRUE(contains(run.report, "\n\nCOMPARISON OF USER TREES (WITH CLOCK)\n\n"));
    EXPECT_TRUE(
        contains(run.report, "Gamma distribution parameter alpha (estimated from data set): "));
    EXPECT_TRUE(contains(
        run.report, "Combination of categories that contributes the most to the likelihood\n"));
    // The same seed gives the same report apart from the time stamp.
    VorranRun again("fixtures/alignments/nt_dna7.phy", "../../examples/dna7.tree", "w\nz\ny\n",
                    {"-randseed=5"});
    auto untimed = [](const std::string &s) { return s.substr(0, s.find("TIME STAMP")); };
    EXPECT_EQ(untimed(run.report), untimed(again.report));
}

TEST(UserTreeE2E, RootPlacement) {
    const char *aln = "fixtures/alignments/nt_brown5.phy";
    // A root given by the user.
    VorranRun given(aln, "fixtures/trees/nt_brown5.topo.nwk", "z\nl\n3\ny\n");
    ASSERT_EQ(given.r.exitcode, 0);
    EXPECT_TRUE(
        contains(given.report, "\nRoot located at branch: 3 \"Gorilla\"  (user specified)\n\n\n"));
    EXPECT_TRUE(contains(given.report, "of root at branch 3\n"));
    // Branch 7 exists in the menu's range but not in a tree with one internal
    // branch: the displayed outgroup is used.
    TempDir dir;
    writefile(dir.file("multi.tre"), "(Human,Chimpanzee,Gorilla,(Orangutan,Gibbon));\n");
    dir.copydata(aln, "data.phy");
    writefile(dir.file("param"), "z\nl\n7\ny\n");
    RunResult r = runvorran(dir, {"data.phy", "multi.tre", "-param=param"}, nullptr);
    ASSERT_EQ(r.exitcode, 0) << r.out;
    std::string report = readfile(dir.file("multi.tre.vorran"));
    EXPECT_TRUE(
        contains(report, "\nRoot located at branch: 1 \"Human\"  (displayed outgroup)\n\n\n"));
    EXPECT_TRUE(contains(report, "Degrees of freedom of chi-square distribution: 3\n"));
}

// The number printed after `label` in the report, NaN if the label is missing.
double reportvalue(const std::string &report, const std::string &label) {
    size_t p = report.find(label);
    return p == std::string::npos ? std::nan("") : atof(report.c_str() + p + label.size());
}

TEST(UserTreeE2E, ClockTestUsesTheMaximumOfTheGivenRoot) {
    // Roots given with menu key "l" under HKY with a fixed TS: the clock
    // log-likelihood of the tree file and of the report, and the test statistic,
    // are those of the maximum a peer program found for the same rooted tree
    // (tests/data/clock; on these roots the minimum branch length costs less
    // than 0.002).
    struct Case {
        const char *set;
        int branch;
    } cases[] = {{"nt_dna7", 4}, {"nt_brown5", 4}};
    for (const Case &c : cases) {
        const Json d = readjson(datafile(std::string("clock/") + c.set + ".json"));
        double peer = d["roots"][(size_t)c.branch - 1]["lnl"].number();
        char param[64];
        snprintf(param, sizeof param, "t\n%g\nz\nl\n%d\ny\n", d["TS"].number(), c.branch);
        VorranRun run(d["alignment"].text, d["tree"].text, param);
        ASSERT_EQ(run.r.exitcode, 0) << c.set << run.r.out;
        std::vector<double> lh = treefilelh(run.tree);
        ASSERT_EQ(lh.size(), 2u) << c.set;
        EXPECT_NEAR(lh[1], peer, 0.01) << c.set;
        char root[64];
        snprintf(root, sizeof root, "\nRoot located at branch: %d ", c.branch);
        EXPECT_TRUE(contains(run.report, root)) << c.set;
        EXPECT_TRUE(contains(run.report, "(user specified)\n")) << c.set;
        EXPECT_FALSE(contains(run.report, "No convergence after")) << c.set;
        // Printed with two decimals.
        EXPECT_NEAR(reportvalue(run.report, "log L without clock: "), lh[0], 0.005) << c.set;
        EXPECT_NEAR(reportvalue(run.report, "log L with clock:    "), peer, 0.01) << c.set;
        double delta = reportvalue(run.report, "Likelihood ratio test statistic delta: ");
        EXPECT_NEAR(delta, 2.0 * (lh[0] - lh[1]), 0.006) << c.set;
        EXPECT_NEAR(delta, 2.0 * (lh[0] - peer), 0.03) << c.set;
    }
}

TEST(UserTreeE2E, PairwiseDistancesOnly) {
    // Without a tree file the default is quartet puzzling; three times "k" gives
    // distances only. Every data type, every rate model.
    struct Case {
        const char *alignment, *param, *ratemodel;
    } cases[] = {
        {"nt_brown5", "k\nk\nk\ny\n", "uniform rate\n"},
        {"aa_stew6", "k\nk\nk\nw\ny\n", "Gamma distributed rates\n"},
        {"bin_dna7", "k\nk\nk\nw\nw\ny\n", "two rates (1 invariable + 1 variable)\n"},
        {"nt_dna7", "k\nk\nk\nw\nw\nw\ny\n", "mixed (1 invariable + 4 Gamma rates)\n"},
    };
    for (const Case &c : cases) {
        VorranRun run(fixture(std::string("alignments/") + c.alignment + ".phy"), "", c.param);
        ASSERT_EQ(run.r.exitcode, 0) << c.alignment << run.r.out;
        EXPECT_TRUE(contains(run.report,
                             "No tree search performed (maximum likelihood distances only).\n"));
        EXPECT_TRUE(
            contains(run.report, std::string("Model of rate heterogeneity: ") + c.ratemodel))
            << c.alignment;
        EXPECT_FALSE(contains(run.r.out, "Phylip tree file:"));
        EXPECT_FALSE(fileexists(run.dir.file("data.phy.tree")));
        std::string dist = readfile(run.dir.file("data.phy.dist"));
        EXPECT_EQ(dist.substr(0, 4), "  " + std::to_string(dist[2] - '0') + "\n");
        EXPECT_TRUE(contains(run.report, "\n\nMAXIMUM LIKELIHOOD DISTANCES\n\n"));
    }
}

TEST(UserTreeE2E, BadTreeFiles) {
    TempDir dir;
    dir.copydata("fixtures/alignments/nt_brown5.phy", "data.phy");
    writefile(dir.file("param"), "y\n");
    writefile(dir.file("bad.tre"), "(Human,Chimpanzee,Gorilla,(Orangutan,Gibbon);\n");
    RunResult r = runvorran(dir, {"data.phy", "bad.tre", "-param=param"}, nullptr);
    EXPECT_EQ(r.exitcode, 1);
    EXPECT_TRUE(contains(r.out, "\n\n\nUnable to proceed (brackets don't match in tree)\n\n\n"))
        << r.out;
    writefile(dir.file("none.tre"), "no tree here\n");
    r = runvorran(dir, {"data.phy", "none.tre", "-param=param"}, nullptr);
    EXPECT_EQ(r.exitcode, 1);
    size_t p = r.out.rfind("Unable to proceed (no tree in input tree file)\n\n\n");
    ASSERT_NE(p, std::string::npos);
    EXPECT_EQ(p + strlen("Unable to proceed (no tree in input tree file)\n\n\n"), r.out.size());
}

TEST(UserTreeE2E, OptionalOutputFiles) {
    VorranRun run("fixtures/alignments/nt_brown5.phy", "fixtures/trees/nt_brown5.topo.nwk",
                  "w\ny\n",
                  {"-wsl", "-wsr", "-wtstv", "-weditdist", "-wsitefreqs", "-aliinfo", "-aliinfonum",
                   "-wtvsf"});
    ASSERT_EQ(run.r.exitcode, 0) << run.r.out;
    auto file = [&](const char *ext) {
        return readfile(run.dir.file(std::string("trees.tre.") + ext));
    };
    EXPECT_EQ(file("sitelh").substr(0, 11), " 1 895 \ntr1");
    EXPECT_EQ(file("siterate").substr(0, 10), " 1 895 4 \n");
    EXPECT_EQ(file("tstv").substr(0, 22), "pair\tdistance\tts\ttv\tAC");
    EXPECT_TRUE(contains(file("editdist"),
                         "Observed pairwise edit distance (excl. columns with gaps+wildcards):\n"));
    EXPECT_EQ(file("sitefreqs").substr(0, 21), "site\tA\tC\tG\tT\tother\n1\t");
    EXPECT_EQ(file("aliinfo").substr(0, 16), "BEGIN INFSITES;\n");
    EXPECT_EQ(file("aliinfonum").substr(0, 13), "center\tstart\t");
    EXPECT_EQ(file("tvstats").substr(0, 17), "ALI sequences: 5\n");
    for (const char *line :
         {"       Site likelihoods (PHYLIP):    ", "       Site rates (PHYLIP):          ",
          "       Pair substitution counts:     ", "       Pairwise edit distances:      ",
          "       Tarnvik Statistics:          ", "       Informative sites statistics: ",
          "       Inform. sites stat. (counts): ", "       Site character frequensies:   "})
        EXPECT_TRUE(contains(run.r.out, line)) << line;
}

TEST(UserTreeE2E, StatsOnlyEndsAfterTheAlignmentStatistics) {
    VorranRun run("fixtures/alignments/nt_brown5.phy", "fixtures/trees/nt_brown5.topo.nwk", "y\n",
                  {"-statsonly"});
    EXPECT_EQ(run.r.exitcode, 0);
    std::string note =
        "\nNote: partially informative sites are informative only for some sequences. "
        "Hence, the number of informative sites for each sequence can differ.\n\n\n";
    ASSERT_GE(run.report.size(), note.size());
    EXPECT_EQ(run.report.substr(run.report.size() - note.size()), note);
    EXPECT_FALSE(fileexists(run.dir.file("trees.tre.tree")));
}

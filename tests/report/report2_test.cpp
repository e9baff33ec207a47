// Second phase of the report (rate categories, tree search) and the section
// of one user tree with the root lines and the molecular clock test. The tree
// writers are fakes that leave a bracketed marker (see fallbacks.cpp).
#include "reportfixture.h"

using namespace reporttest;

namespace {

class SecondPhaseTest : public ReportTest {
  protected:
    void SetUp() override {
        ReportTest::SetUp();
        rhetmode = 0;
        dotreelh_optn = 1;
    }
    std::string secondphase() {
        return capturewriter([](FILE *fp) { writeoutputfile(fp, 2); });
    }
};

const std::string combinationhead = "\nCombination of categories that contributes the most to the "
                                    "likelihood\n(computation done without clock assumption "
                                    "assuming ";

TEST_F(SecondPhaseTest, RateCombinationOnlyForTreeAnalysesWithBranchLengths) {
    struct Case {
        int typ, mode, dotreelh, rhet, utree;
        const char *tree; // null: no rate-combination text
    } cases[] = {
        {0, 0, 1, 1, 1, "quartet-puzzling tree"},
        {0, 1, 1, 3, 1, "1st user tree"},
        {0, 1, 1, 2, 0, "NJ tree"},
        {0, 2, 1, 1, 0, "NJ tree"},
        {0, 2, 1, 1, 1, "1st user tree"},
        {0, 0, 1, 0, 1, nullptr},
        {0, 0, 0, 1, 1, nullptr},
        {0, 3, 1, 1, 1, nullptr},
        {1, 0, 1, 1, 1, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.typ) + std::to_string(c.mode) + std::to_string(c.dotreelh) +
                     std::to_string(c.rhet) + std::to_string(c.utree));
        typ_optn = c.typ;
        vorranmode = c.mode;
        dotreelh_optn = c.dotreelh;
        rhetmode = c.rhet;
        utree_optn = c.utree;
        std::string out = secondphase();
        if (c.tree) {
            EXPECT_EQ(out.rfind(combinationhead + c.tree + "):\n\n[bestrates]\n\nTREE SEARCH", 0),
                      0u)
                << out;
        } else {
            EXPECT_EQ(out.find("Combination"), std::string::npos);
            EXPECT_EQ(out.find("[bestrates]"), std::string::npos);
        }
    }
}

TEST_F(SecondPhaseTest, MissingRateCombinationIsComputedWithMessage) {
    rhetmode = 1;
    bestratefound = 0;
    std::string out;
    std::string console = testsupport::capturestdout([&] { out = secondphase(); });
    EXPECT_EQ(console, "ERROR: no rate combination computed before output!!!\n");
    EXPECT_EQ(reportfakes::findbestcalls, 1);
    EXPECT_NE(out.find("):\n\n[bestrates]"), std::string::npos);

    // once computed, no message and no second computation
    EXPECT_EQ(testsupport::capturestdout([&] { secondphase(); }), "");
    EXPECT_EQ(reportfakes::findbestcalls, 1);
}

TEST_F(SecondPhaseTest, SiteRateFileAlsoWithUniformRates) {
    savesiterate_optn = 1;
    for (int mode : {0, 2, 3}) {
        rhetmode = mode;
        unlink(outsiteratename);
        secondphase();
        EXPECT_EQ(testsupport::readfile(outsiteratename),
                  "[siterates " + std::to_string(mode) + "]");
    }
    savesiterate_optn = 0;
    unlink(outsiteratename);
    secondphase();
    EXPECT_FALSE(testsupport::fileexists(outsiteratename));
}

class TreeSearchTest : public SecondPhaseTest {
  protected:
    void SetUp() override {
        SecondPhaseTest::SetUp();
        Numtrial = 1000;
        Numquartets = 70;
        fullresqs = 50;
        partresqs = 15;
        unresqs = 5;
    }
};

TEST_F(TreeSearchTest, QuartetPuzzling) {
    const std::string head =
        "\n\nTREE SEARCH\n\n"
        "Quartet puzzling is used to choose from the possible tree topologies\n"
        "and to simultaneously infer support values for internal branches.\n\n"
        "Number of puzzling steps: 1000\n"
        "Analysed quartets: 70\n"
        "Fully resolved quartets:  50 (= 71.4%)\n"
        "Partly resolved quartets: 15 (= 21.4%)\n"
        "Unresolved quartets:      5 (= 7.1%)\n";
    const std::string tail = "using the selected model of substitution and rate heterogeneity.\n";
    approxqp_optn = 1;
    EXPECT_EQ(secondphase(),
              head + "\nQuartet trees are based on approximate maximum likelihood values\n" + tail);
    approxqp_optn = 0;
    EXPECT_EQ(secondphase(),
              head + "\nQuartet trees are based on exact maximum likelihood values\n" + tail);
}

TEST_F(TreeSearchTest, TarnvikQuartetSummaryIsAppended) {
    testsupport::writefile(tvstatsfilename, "ALI sequences: 8\n");
    savetvstatsfile_optn = 1;
    secondphase();
    EXPECT_EQ(testsupport::readfile(tvstatsfilename), "ALI sequences: 8\n"
                                                      "\n"
                                                      "QUART Analysed quartets: 70\n"
                                                      "QUART Fully resolved quartets: 50 (71.4%)\n"
                                                      "QUART Partly resolved quartets: 15 (21.4%)\n"
                                                      "QUART Unresolved quartets: 5 (7.1%)\n");
}

TEST_F(TreeSearchTest, UserTreesAndDistancesOnly) {
    numutrees = 3;
    struct Case {
        int typ, mode;
        std::string expected;
    } cases[] = {
        {0, 1, "\n\nTREE SEARCH\n\n3 tree topologies were specified by the user.\n"},
        {0, 2, "\n\nTREE SEARCH\n\n3 tree topologies were specified by the user.\n"},
        {0, 3,
         "\n\nTREE SEARCH\n\nNo tree search performed (maximum likelihood distances only).\n"},
        {1, 0, ""},
    };
    savetvstatsfile_optn = 1;
    for (const Case &c : cases) {
        typ_optn = c.typ;
        vorranmode = c.mode;
        EXPECT_EQ(secondphase(), c.expected);
    }
    // the quartet summary belongs to quartet puzzling only
    EXPECT_FALSE(testsupport::fileexists(tvstatsfilename));
}

// ---- one user tree --------------------------------------------------------

class UserTreeSectionTest : public ReportTest {
  protected:
    void SetUp() override {
        ReportTest::SetUp();
        typ_optn = 0;
        vorranmode = 1;
        Numspc = 4;
        Numibrnch = 1;
        Numhts = 2;
        tree.lklhd = -100.0;
        tree.lklhdc = -103.0;
        locroot = 2;
        rootsearch = 0;
    }
    std::string usertree(int num) {
        return capturewriter([num](FILE *fp) { writecutree(fp, num); });
    }
};

const std::string noclockpart(int num, int usebranch) {
    return "\n\nMAXIMUM LIKELIHOOD BRANCH LENGTHS OF USER DEFINED TREE # " + std::to_string(num) +
           " (NO CLOCK)\n\nBranch lengths are computed using the selected model of\n"
           "substitution and rate heterogeneity.\n\n\n"
           "[prtopology 0]\n[resulttree " +
           std::to_string(usebranch) +
           " 0]\n\nUnrooted user defined tree with maximum likelihood branch lengths\n"
           "(in CLUSTAL W notation):\n\n[fputphylogeny 0 1]";
}

TEST_F(UserTreeSectionTest, WithoutClock) {
    EXPECT_EQ(usertree(2), noclockpart(2, 0));
    usebranch_optn = 1;
    EXPECT_EQ(usertree(3), noclockpart(3, 1));
}

TEST_F(UserTreeSectionTest, WithClockAndLikelihoodRatioTest) {
    compclock = 1;
    reportfakes::gammaq_result = 0.0498;
    EXPECT_EQ(usertree(1),
              noclockpart(1, 0) +
                  "\n\nMAXIMUM LIKELIHOOD BRANCH LENGTHS OF USER DEFINED TREE # 1 (WITH CLOCK)\n\n"
                  "Branch lengths are computed using the selected model of\n"
                  "substitution and rate heterogeneity.\n"
                  "\nRoot located at branch: 3 \"seqC\"  (user specified)\n\n\n"
                  "[prtopology 1]\n[resulttree 0 1]\n[resultheights]"
                  "\n\nRooted user defined tree with clocklike maximum likelihood branch lengths\n"
                  "(in CLUSTAL W notation):\n\n[fputrooted 2 1]"
                  "\n\nMOLECULAR CLOCK LIKELIHOOD RATIO TEST FOR USER TREE # 1\n\n"
                  "log L without clock: -100.00 (independent branch parameters: 5)\n"
                  "log L with clock:    -103.00 (independent branch parameters: 3)\n\n"
                  "Likelihood ratio test statistic delta: 6.00\n"
                  "Degrees of freedom of chi-square distribution: 2\n"
                  "Critical significance level: 4.98%\n\n"
                  "The simpler (clocklike) tree is rejected on a significance level\n"
                  "of 5%. The log-likelihood of the more complex (no clock) tree is\n"
                  "significantly increased.\n"
                  "\nPlease take care that the correct root is used!\n");
    // chi-square with 2 degrees of freedom: Q(df/2, delta/2)
    EXPECT_DOUBLE_EQ(reportfakes::lastgammaq_a, 1.0);
    EXPECT_DOUBLE_EQ(reportfakes::lastgammaq_x, 3.0);
}

TEST_F(UserTreeSectionTest, NothingOutsideUserTreeEvaluation) {
    compclock = 1;
    struct Case {
        int typ, mode;
    } cases[] = {{0, 0}, {0, 2}, {0, 3}, {1, 1}};
    for (const Case &c : cases) {
        typ_optn = c.typ;
        vorranmode = c.mode;
        EXPECT_EQ(usertree(1), "");
    }
}

TEST_F(UserTreeSectionTest, RootLines) {
    const std::string manual = "If the automatic search misplaces the root please rerun the "
                               "analysis\n";
    struct Case {
        int locroot, rootsearch, numbest, forusertree;
        std::string expected;
    } cases[] = {
        {2, 0, 1, 1, "\nRoot located at branch: 3 \"seqC\"  (user specified)\n\n\n"},
        {0, 2, 1, 1, "\nRoot located at branch: 1 \"seqA\"  (displayed outgroup)\n\n\n"},
        {6, 0, 1, 1, "\nRoot located at branch: 7 \"internal branch\"  (user specified)\n\n\n"},
        {3, 1, 1, 1,
         "\nRoot located at branch: 4 \"seqD\"  (automatic search)\n\n" + manual +
             "and select location of root manually!\n\n\n"},
        {4, 1, 3, 0,
         "\nRoot located at branch: 5 \"internal branch\"  (automatic search)"
         "- WARNING: 3 best locations found! -\n\n" +
             manual +
             "(rename \"outtree\" to \"intree\") and select location of root manually!\n\n\n"},
    };
    for (const Case &c : cases) {
        locroot = c.locroot;
        rootsearch = c.rootsearch;
        numbestroot = c.numbest;
        int u = c.forusertree;
        EXPECT_EQ(capturewriter([u](FILE *fp) { writerootlines(fp, u); }), c.expected);
    }
}

TEST_F(UserTreeSectionTest, ClockTestVerdictAndWording) {
    struct Case {
        double lkl, lklc, q;
        int num;
        std::string expected;
    } cases[] = {
        {-103.0, -100.0, 0.05, 0,
         "\n\nMOLECULAR CLOCK LIKELIHOOD RATIO TEST\n\n"
         "log L without clock: -103.00 (independent branch parameters: 5)\n"
         "log L with clock:    -100.00 (independent branch parameters: 3)\n\n"
         "Likelihood ratio test statistic delta: 6.00\n"
         "Degress of freedom of chi-square distribution: 2\n"
         "Critical significance level: 5.00%\n\n"
         "The simpler (clocklike) tree can not be rejected on a significance\n"
         "level of 5%. The log-likelihood of the more complex (no clock) tree\n"
         "is not significantly increased.\n"
         "\nPlease take care that the correct root is used!\n"},
        {-100.0, -100.5, 0.0499, 4,
         "\n\nMOLECULAR CLOCK LIKELIHOOD RATIO TEST FOR USER TREE # 4\n\n"
         "log L without clock: -100.00 (independent branch parameters: 5)\n"
         "log L with clock:    -100.50 (independent branch parameters: 3)\n\n"
         "Likelihood ratio test statistic delta: 1.00\n"
         "Degrees of freedom of chi-square distribution: 2\n"
         "Critical significance level: 4.99%\n\n"
         "The simpler (clocklike) tree is rejected on a significance level\n"
         "of 5%. The log-likelihood of the more complex (no clock) tree is\n"
         "significantly increased.\n"
         "\nPlease take care that the correct root is used!\n"},
    };
    for (const Case &c : cases) {
        tree.lklhd = c.lkl;
        tree.lklhdc = c.lklc;
        reportfakes::gammaq_result = c.q;
        int num = c.num;
        EXPECT_EQ(capturewriter([num](FILE *fp) { writeclocktest(fp, num); }), c.expected);
    }
}

} // namespace

// Second phase of the report (rate categories, tree search) and the section
// of one user tree with the root lines and the molecular clock test. The tree
// writers are fakes that leave a bracketed marker (see fallbacks.cpp).
#include "reportfixture.h"

using namespace reporttest;

namespace {

// Checks the text of the report's second phase and of the section for one user tree, with the
// analysis chosen through typ_optn and vorranmode. The first fixture supplies quartet counts and a
// consensus built from a list of splits, and captures the whole phase so that tests can cut
// sections out of it; a derived fixture adds overall quartet totals. The user tree fixture instead
// sets likelihoods and root data in its tree and evaluation record and calls the section writers
// directly. Probabilities and rate combinations come from the fakes, so a verdict follows the
// value a test sets and not the likelihoods.
class SecondPhaseTest : public ReportTest {
  protected:
    // The base SetUp has to come first: setquartetcounts sizes its matrix by Maxspc, and the
    // expected tables need the names seqA to seqD in place.
    void SetUp() override {
        ReportTest::SetUp();
        rhetmode = 0;
        dotreelh_optn = 1;
        setquartetcounts();
        // The consensus of 1000 trees over seqA .. seqD: the split seqC seqD
        // in every tree.
        setconsensus({{0xC, 1000}}, 1000);
    }
    // resetfallbacks only sets qinfomatr to null and does not free it, so the matrix is released
    // here. Clearing the pointer also keeps the free_ulimatrix call in the next setquartetcounts
    // from freeing the same block twice.
    void TearDown() override {
        free_ulimatrix(qinfomatr);
        qinfomatr = nullptr;
        freeconsensus();
        ReportTest::TearDown();
    }
    // Quartets by code per sequence (rows 0..7) and in all (row 8).
    static void setquartetcounts() {
        // Frees the previous matrix first, so a test can call this again after changing the number
        // of sequences.
        free_ulimatrix(qinfomatr);
        qinfomatr = new_ulimatrix(9, Maxspc);
        for (int i = 0; i < Maxspc; i++) {
            // The report adds codes 1, 2 and 4 as resolved, 3, 5 and 6 as partly resolved, and 7
            // as unresolved. For seqA (i = 0) that is 10 + 5 + 3 = 18, 2 + 1 + 0 = 3 and 0, in all
            // 21. Since codes 1 and 7 grow with i, the rows of the table differ.
            const uli bycode[8] = {0, (uli)(10 + i), 5, 2, 3, 1, 0, (uli)i};
            for (int k = 0; k < 8; k++) {
                qinfomatr[k][i] = bycode[k];
                // Row 8 is built up by addition, so it relies on the new matrix starting at zero.
                qinfomatr[8][i] += bycode[k];
            }
        }
    }
    // Distinct splits (cluster bit patterns, outgroup seqA outside) with their
    // counts, in order of first appearance; builds the consensus of numtrees.
    static void setconsensus(const std::vector<std::pair<uli, uli>> &splits, uli numtrees) {
        // Drops the consensus left by SetUp or by an earlier call, since the arrays are allocated
        // anew below.
        freeconsensus();
        // One word per split is enough, as the tests use at most seven sequences.
        splitlength = 1;
        numbiparts = maxbiparts = (uli)splits.size();
        // An empty split list still allocates one element, so the arrays are real blocks for a
        // star tree while numbiparts stays 0.
        const size_t n = splits.empty() ? 1 : splits.size();
        splitpatterns = static_cast<ulivector>(calloc(n, sizeof(uli)));
        splitsizes = static_cast<ivector>(calloc(n, sizeof(int)));
        splitfreqs = static_cast<ulivector>(calloc(2 * n, sizeof(uli)));
        for (size_t k = 0; k < splits.size(); k++) {
            // Bit k stands for sequence k. 0xC is binary 1100, the cluster of seqC and seqD. The
            // report prints a star where the bit is clear, so this split appears as **.. in the
            // lists.
            splitpatterns[k] = splits[k].first;
            splitsizes[k] = __builtin_popcount(splits[k].first);
            // splitfreqs holds two entries per split: the count, then the index of its pattern in
            // splitpatterns.
            splitfreqs[2 * k] = splits[k].second;
            splitfreqs[2 * k + 1] = (uli)k;
        }
        // Has to be the last step, once the patterns, sizes and counts are filled in. numtrees is
        // the total against which a count becomes a ratio, so 600 of 1000 gives 0.600.
        makeconsensus(numtrees, 0);
    }
    std::string secondphase() {
        return capturewriter([this](FILE *fp) { writeoutputfile(fp, 2, &eval); });
    }
};

// The legend of every bipartition list, and the lists below the majority
// splits when no congruent split is left out.
const std::string legend =
    "(bipartition with sequences in input order : number of times seen (and ratio))\n\n";
// Uses legend while it is being initialised, so it must stay below it: within one source file such
// strings are initialised in the order of their definitions.
const std::string noncongruent =
    "\nCongruent bipartitions occurred in 50% or less, not included in \nthe consensus tree:\n" +
    legend + " None (No congruent split not included)\n" +
    "\nIncongruent bipartitions not included in the consensus tree:\n" + legend;

// Stops right before the name of the tree, which the tests append together with the closing
// bracket.
const std::string combinationhead = "\nCombination of categories that contributes the most to the "
                                    "likelihood\n(computation done without clock assumption "
                                    "assuming ";

// The text needs a tree analysis (typ 0, mode 0 to 2), rate heterogeneity and dotreelh_optn. For
// quartet puzzling the tree has a fixed name; in modes 1 and 2 utree_optn chooses between the
// first user tree and the NJ tree. The rows expecting null each break one condition.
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
        // Five digits name the failing row: 01131 is typ 0, mode 1, dotreelh 1, rhet 3, utree 1.
        SCOPED_TRACE(std::to_string(c.typ) + std::to_string(c.mode) + std::to_string(c.dotreelh) +
                     std::to_string(c.rhet) + std::to_string(c.utree));
        typ_optn = c.typ;
        vorranmode = c.mode;
        dotreelh_optn = c.dotreelh;
        rhetmode = c.rhet;
        utree_optn = c.utree;
        std::string out = secondphase();
        if (c.tree) {
            // Only quartet puzzling has a statistics section between the rate combination and the
            // tree search.
            const char *next = c.mode == 0 ? "QUARTET STATISTICS" : "TREE SEARCH";
            // rfind with position 0 can match only at the start, so this also requires the
            // combination text to open the phase. The same idiom serves as a prefix test further
            // down.
            EXPECT_EQ(out.rfind(combinationhead + c.tree + "):\n\n[bestrates]\n\n" + next, 0), 0u)
                << out;
        } else {
            EXPECT_EQ(out.find("Combination"), std::string::npos);
            EXPECT_EQ(out.find("[bestrates]"), std::string::npos);
        }
    }
}

// The message goes to standard output and not into the report, so both are captured, one inside
// the other. The fake findbestratecombination sets bestratefound, which is why the second run
// stays quiet and the call count remains 1.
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
        // Removes the file of the previous round, so that the content read below must come from
        // this run and carry its own rhetmode.
        unlink(outsiteratename);
        secondphase();
        EXPECT_EQ(readresult(outsiteratename), "[siterates " + std::to_string(mode) + "]");
    }
    savesiterate_optn = 0;
    // Without this the file from the loop would still exist and the check below would fail.
    unlink(outsiteratename);
    secondphase();
    EXPECT_FALSE(testsupport::fileexists(outsiteratename));
}

TEST_F(SecondPhaseTest, QuartetStatisticsPerSequenceOfQuartetPuzzling) {
    // The last row adds the four class totals, 1 + 0 + 0 + 1 = 2, so one resolved quartet is
    // 50.00%. The rows above it are percentages of each sequence's own sum, such as 18 / 21 =
    // 85.71% for seqA.
    Numquartets = 1;
    fullresqs = 1;
    partresqs = unresqs = 0;
    missingqs = 1; // counts in the overall sum
    const std::string out = secondphase();
    EXPECT_EQ(between(out, "\n\nQUARTET STATISTICS", "The table shows"),
              "\n\nQUARTET STATISTICS (SEQUENCES IN INPUT ORDER)\n\n\n"
              "     name       | resolved        | partly resolved | unresolved      | sum\n"
              " ------------------------------------------------------------------------------\n"
              " 1   seqA             18 [ 85.71%]       3 [ 14.29%]       0 [  0.00%]      21\n"
              " 2   seqB             19 [ 82.61%]       3 [ 13.04%]       1 [  4.35%]      23\n"
              " 3   seqC             20 [ 80.00%]       3 [ 12.00%]       2 [  8.00%]      25\n"
              " 4   seqD             21 [ 77.78%]       3 [ 11.11%]       3 [ 11.11%]      27\n"
              " --------------------------------------------------------------------------\n"
              "     #quartets :       1 [ 50.00%]       0 [  0.00%]       0 [  0.00%]       2\n\n");
    EXPECT_NE(out.find("quartets (i.e. 1 quartets out of 1 in total).\n"), std::string::npos);
    EXPECT_NE(out.find("by likelihood mapping analysis.\n\n\n\nTREE SEARCH"), std::string::npos);
    // Only quartet puzzling has the section.
    vorranmode = 1;
    EXPECT_EQ(secondphase().find("QUARTET STATISTICS"), std::string::npos);
}

TEST_F(SecondPhaseTest, QuartetPuzzlingWritesTheTableFileInItsForm) {
    fullresqs = 7;
    partresqs = 3;
    unresqs = 2;
    missingqs = 1;
    // save is both the option and the expected number of calls: none when off, one when on. The
    // second counter checks that the likelihood mapping form of the table is not used here.
    for (int save = 0; save <= 1; save++) {
        savelmaptab_optn = save;
        reportfakes::lmaptabqpcalls = reportfakes::lmaptabcalls = 0;
        secondphase();
        EXPECT_EQ(reportfakes::lmaptabqpcalls, save);
        EXPECT_EQ(reportfakes::lmaptabcalls, 0);
    }
    // Compares pointers: the writer must receive the matrix itself and not a copy.
    EXPECT_EQ(reportfakes::lmaptabcounts, qinfomatr);
    // Four different values in the order full, partly, unresolved, missing, so two swapped
    // arguments would show.
    const uli classes[4] = {7, 3, 2, 1};
    for (int k = 0; k < 4; k++) EXPECT_EQ(reportfakes::lmaptabqpclasses[k], classes[k]);
    // not for the other analyses
    vorranmode = 1;
    // The option is still 1 from the last round of the loop, so a count of zero can come only from
    // the changed mode.
    reportfakes::lmaptabqpcalls = 0;
    secondphase();
    EXPECT_EQ(reportfakes::lmaptabqpcalls, 0);
}

// 0xA is seqB with seqD and 0x6 is seqB with seqC. Both share one member with the cluster seqC
// seqD without containing it, so neither fits on the same tree. The majority split appears with
// support 60 in the tree and as 0.600 in the list, the other two below the incongruent heading.
TEST_F(SecondPhaseTest, QuartetPuzzlingTreeWithItsBipartitionsAndBranchLengths) {
    // With four sequences every other split contradicts the majority one:
    // both minority splits are incongruent.
    setconsensus({{0xC, 600}, {0xA, 300}, {0x6, 100}}, 1000);
    const std::string out = between(secondphase(), "\n\nQUARTET PUZZLING TREE", "");
    // With four sequences an unrooted tree has one internal branch at most, so a single majority
    // split already resolves it completely.
    EXPECT_EQ(out.rfind("\n\nQUARTET PUZZLING TREE\n\n"
                        "Support for the internal branches of the unrooted quartet puzzling\n"
                        "tree topology is shown in percent.\n"
                        "\nThis quartet puzzling tree is completely resolved.\n\n\n",
                        0),
              0u)
        << out;
    EXPECT_NE(out.find("\n\nQuartet puzzling tree (in CLUSTAL W notation):\n\n"
                       "(seqA,(seqC,seqD)60,seqB);\n"),
              std::string::npos)
        << out;
    EXPECT_EQ(between(out, "\n\nBIPARTITIONS", "\n\nMAXIMUM"),
              "\n\nBIPARTITIONS\n\n"
              "The following bipartitions occured at least once in all intermediate\n"
              "trees that have been generated in the 1000 puzzling steps.\n"
              "Bipartitions included in the quartet puzzling tree:\n" +
                  legend + " **.. :   600 (0.600)\n" + noncongruent +
                  " *.*. :   300 (0.300)\n"
                  " *..* :   100 (0.100)\n");
    // compclock is 0, so the section ends with the tree without clock, and the markers carry clock
    // value 0.
    EXPECT_EQ(between(out, "\n\nMAXIMUM", ""),
              "\n\nMAXIMUM LIKELIHOOD BRANCH LENGTHS ON CONSENSUS TREE (NO CLOCK)\n\n"
              "Branch lengths are computed using the selected model of\n"
              "substitution and rate heterogeneity.\n\n\n"
              "[prtopology 0]\n[resulttree 0 0]"
              "\n\nConsensus tree with maximum likelihood branch lengths\n"
              "(in CLUSTAL W notation):\n\n[fputphylogeny 0 1]");

    // Every split a majority split; without branch lengths the section ends
    // with the lists.
    setconsensus({{0xC, 1000}}, 1000);
    // Only the branch length section depends on this option; the tree and its bipartition lists
    // are still written.
    dotreelh_optn = 0;
    const std::string all = secondphase();
    EXPECT_NE(all.find(" None (all bipartitions are included)\n"), std::string::npos);
    EXPECT_EQ(all.find("Incongruent"), std::string::npos);
    EXPECT_EQ(all.find("MAXIMUM LIKELIHOOD"), std::string::npos);
}

// Ratios refer to the three user trees and not to the puzzling steps: 2 / 3 is printed as 0.667 in
// the list and as support 67 in the tree. With Numtrial the same count would give 0.002.
TEST_F(SecondPhaseTest, ConsensusOfUserTreesNamesTheTreesAndCountsAmongThem) {
    // Three user trees: seqC seqD in two of them, seqB seqD in the third.
    typ_optn = 0;
    vorranmode = 2;
    numutrees = 3;
    Numtrial = 1000; // not the number of trees here
    rhetmode = 1;
    // Marks the rate combination as computed, so the report has no reason to search for it.
    bestratefound = 1;
    utree_optn = 0;
    setconsensus({{0xC, 2}, {0xA, 1}}, 3);
    const std::string all = secondphase();
    EXPECT_NE(all.find("(computation done without clock assumption assuming NJ tree):\n\n"),
              std::string::npos)
        << all;
    // The consensus of user trees shares its writers with quartet puzzling, so the wording of that
    // analysis must not slip into the text.
    EXPECT_EQ(all.find("QUARTET"), std::string::npos) << all;
    EXPECT_EQ(all.find("puzzling"), std::string::npos) << all;
    const std::string out = between(all, "\n\nCONSENSUS TREE", "");
    EXPECT_EQ(out.rfind("\n\nCONSENSUS TREE\n\n"
                        "Support for the internal branches of the unrooted consensus tree\n"
                        "topology is shown in percent.\n"
                        "\nThis consensus tree is completely resolved.\n\n\n",
                        0),
              0u)
        << out;
    EXPECT_NE(out.find("\n\nConsensus tree (in CLUSTAL W notation):\n\n"
                       "(seqA,(seqC,seqD)67,seqB);\n"),
              std::string::npos)
        << out;
    EXPECT_EQ(between(out, "\n\nBIPARTITIONS", "\n\nMAXIMUM"),
              "\n\nBIPARTITIONS\n\n"
              "The following bipartitions occured at least once in the specified set\n"
              " of 3 usertrees tree topologies.\n"
              "Bipartitions included in the consensus tree:\n" +
                  legend + " **.. :     2 (0.667)\n" + noncongruent + " *.*. :     1 (0.333)\n");
    // The text before the first MAXIMUM heading is as long as the position of the full heading, so
    // the first such heading is the one for the consensus tree.
    EXPECT_EQ(out.find("\n\nMAXIMUM LIKELIHOOD BRANCH LENGTHS ON CONSENSUS TREE (NO CLOCK)\n\n"),
              between(out, "", "\n\nMAXIMUM").size());

    // A star tree: no split in any tree.
    setconsensus({}, 3);
    // Switches the name of the tree in the rate combination text from the NJ tree to the first
    // user tree.
    utree_optn = 1;
    const std::string star = secondphase();
    EXPECT_NE(star.find("assuming 1st user tree):\n\n"), std::string::npos) << star;
    EXPECT_NE(star.find("\nThis consensus tree is not completely resolved!\n"), std::string::npos);
    EXPECT_NE(star.find("(seqA,seqB,seqC,seqD);\n"), std::string::npos) << star;
    EXPECT_NE(star.find(" None (no bipartition included)\n"), std::string::npos) << star;
}

TEST_F(SecondPhaseTest, ConsensusWithClockAndTwentyIncongruentSplitsShown) {
    // Seven sequences, 25 incongruent splits below the one majority split.
    setalignment({"s1", "s2", "s3", "s4", "s5", "s6", "s7"}, {"A", "A", "A", "A", "A", "A", "A"});
    // Rebuilds the counts for seven columns; the matrix from SetUp has only four, and the
    // statistics table reads one column per sequence. It must follow setalignment.
    setquartetcounts();
    // 0x60 holds bits 5 and 6, the cluster of s6 and s7. One internal branch out of the four
    // possible with seven sequences leaves the tree unresolved.
    std::vector<std::pair<uli, uli>> splits = {{0x60, 900}};
    // Collects patterns with exactly one of s6 and s7, at least one other sequence and never s1,
    // so each contradicts the majority cluster. There are 28 of them with two to four members,
    // enough for the 25 needed before p passes seven bits. Their counts fall from 25 to 1, and
    // since the report lists twenty, five are left over.
    for (uli p = 3; splits.size() < 26; p++)
        if (__builtin_popcount(p) >= 2 && __builtin_popcount(p) <= 4 && !(p & 1) && p != 0x60 &&
            (p & 0x60) != 0 && (p & 0x60) != 0x60 && (p & ~0x60u) != 0)
            splits.push_back({p, 26 - (uli)splits.size()});
    setconsensus(splits, 1000);
    compclock = 1;
    // Selects the automatic root search with a single best location, so the advice to set the root
    // by hand appears, but no warning about several locations.
    eval.rootsearch = 1;
    eval.clock.numbestroot = 1;
    const std::string out = secondphase();
    EXPECT_NE(out.find("\n(5 other less frequent bipartitions not shown)\n"), std::string::npos)
        << out;
    EXPECT_NE(out.find("This quartet puzzling tree is not completely resolved!"),
              std::string::npos);
    EXPECT_NE(out.find("(rename \"outtree\" to \"intree\") and select location of root manually!"),
              std::string::npos);
    EXPECT_NE(out.find("\nTree drawn as unrooted tree for better comparison with non-clock tree!\n"
                       "[resulttree 0 1]\n[resultheights]\n\nRooted consensus tree with "
                       "clocklike maximum likelihood branch lengths\n(in CLUSTAL W notation):\n\n"
                       "[fputrooted 0 1]\n\nMOLECULAR CLOCK LIKELIHOOD RATIO TEST\n\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("Degress of freedom of chi-square distribution: "), std::string::npos);
}

// Adds run totals to the per-sequence counts. The classes sum to Numquartets, 50 + 15 + 5 = 70
// with none missing, which gives 71.4%, 21.4% and 7.1%.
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

// approxqp_optn changes one word of the section, approximate or exact, so the text before and
// after it is shared by both checks.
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
    EXPECT_EQ(between(secondphase(), "\n\nTREE SEARCH", "\n\nQUARTET PUZZLING TREE"),
              head + "\nQuartet trees are based on approximate maximum likelihood values\n" + tail);
    approxqp_optn = 0;
    EXPECT_EQ(between(secondphase(), "\n\nTREE SEARCH", "\n\nQUARTET PUZZLING TREE"),
              head + "\nQuartet trees are based on exact maximum likelihood values\n" + tail);
}

TEST_F(TreeSearchTest, TarnvikQuartetSummaryIsAppended) {
    // Puts a line into the file beforehand; it must survive at the top, which shows that the
    // report appends instead of starting the file anew.
    testsupport::writefile(tvstatsfilename, "ALI sequences: 8\n");
    savetvstatsfile_optn = 1;
    secondphase();
    // The sequence rows come from qinfomatr and the #quartets row from the run totals. The table
    // prints two decimals and the summary below it one, so 50 of 70 reads 71.43% and then 71.4%.
    EXPECT_EQ(
        readresult(tvstatsfilename),
        "ALI sequences: 8\n"
        "\n"
        "QUART TAX      name       | resolved        | partly resolved | unresolved      | sum\n"
        "QUART TAX  1   seqA             18 [ 85.71%]       3 [ 14.29%]       0 [  0.00%]      21\n"
        "QUART TAX  2   seqB             19 [ 82.61%]       3 [ 13.04%]       1 [  4.35%]      23\n"
        "QUART TAX  3   seqC             20 [ 80.00%]       3 [ 12.00%]       2 [  8.00%]      25\n"
        "QUART TAX  4   seqD             21 [ 77.78%]       3 [ 11.11%]       3 [ 11.11%]      27\n"
        "QUART TAX      #quartets :      50 [ 71.43%]      15 [ 21.43%]       5 [  7.14%]      70\n"
        "\n"
        "QUART Analysed quartets: 70\n"
        "QUART Fully resolved quartets: 50 (71.4%)\n"
        "QUART Partly resolved quartets: 15 (21.4%)\n"
        "QUART Unresolved quartets: 5 (7.1%)\n");
}

TEST_F(TreeSearchTest, UserTreesAndDistancesOnly) {
    numutrees = 3;
    // The tree search section and what follows it: nothing after user-tree
    // evaluation and distances only, the consensus tree after the consensus
    // of user trees.
    struct Case {
        // An empty next means that the report must end right after expected; otherwise next is the
        // heading that must follow directly.
        int typ, mode;
        std::string expected, next;
    } cases[] = {
        {0, 1, "\n\nTREE SEARCH\n\n3 tree topologies were specified by the user.\n", ""},
        {0, 2, "\n\nTREE SEARCH\n\n3 tree topologies were specified by the user.\n",
         "\n\nCONSENSUS TREE\n\n"},
        {0, 3, "\n\nTREE SEARCH\n\nNo tree search performed (maximum likelihood distances only).\n",
         ""},
    };
    // Switched on so that the last check means something: the file must be missing although it was
    // asked for.
    savetvstatsfile_optn = 1;
    for (const Case &c : cases) {
        typ_optn = c.typ;
        vorranmode = c.mode;
        const std::string out = secondphase();
        // rhetmode is 0, so no rate combination text comes first and the output starts with the
        // tree search.
        EXPECT_EQ(out.substr(0, c.expected.size()), c.expected);
        if (c.next.empty())
            EXPECT_EQ(out.size(), c.expected.size()) << out;
        else
            EXPECT_EQ(out.substr(c.expected.size(), c.next.size()), c.next) << out;
    }
    // likelihood mapping reports its own section instead of the tree search
    typ_optn = 1;
    vorranmode = 0;
    std::string lm = secondphase();
    EXPECT_EQ(lm.rfind("\n\nLIKELIHOOD MAPPING ANALYSIS\n\n", 0), 0u);
    EXPECT_EQ(lm.find("TREE SEARCH"), std::string::npos);
    // the quartet summary belongs to quartet puzzling only
    EXPECT_FALSE(testsupport::fileexists(tvstatsfilename));
}

// ---- one user tree --------------------------------------------------------

class UserTreeSectionTest : public ReportTest {
  protected:
    // Four sequences and one internal branch give 4 + 1 = 5 branch parameters without clock; two
    // heights give 3 with clock. The test has 5 - 3 = 2 degrees of freedom, and the likelihoods
    // give 2 * (-100 + 103) = 6. locroot counts from 0, so 2 is printed as branch 3, seqC.
    void SetUp() override {
        ReportTest::SetUp();
        typ_optn = 0;
        vorranmode = 1;
        tree.numspc = 4;
        tree.numibrnch = 1;
        eval.clock.numhts = 2;
        tree.lklhd = -100.0;
        tree.lklhdc = -103.0;
        eval.locroot = 2;
        eval.rootsearch = 0;
    }
    // num is the number of the tree as printed in the headings.
    std::string usertree(int num) {
        return capturewriter([this, num](FILE *fp) { writecutree(fp, &eval, num); });
    }
};

// Expected text of the part without clock, which the section with clock also starts with.
// usebranch is the first value in the resulttree marker; the 0 after it is the clock flag.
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

// The clock part follows the part without clock and does not replace it. The probability set here,
// 0.0498, is printed as 4.98% and lies below 5%, so the clocklike tree is rejected.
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
    // Half of the statistic, 6 / 2. For two degrees of freedom the real probability is exp(-3),
    // about 0.0498, the same value the fake returns above.
    EXPECT_DOUBLE_EQ(reportfakes::lastgammaq_x, 3.0);
}

// The section is written only for typ 0 together with mode 1. The last case has the right mode
// with the wrong typ, so checking the mode alone would not be enough. With compclock on, the clock
// part must stay away as well.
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
    // Indices below 4 are the branches of the sequences and carry their names, higher ones are
    // called internal branch; the printed number is one more than the index. rootsearch 0, 1 and 2
    // give user specified, automatic search and displayed outgroup. Only the automatic search adds
    // advice, with a warning if several locations are equally good and the hint to rename the tree
    // file if the tree is not a user tree.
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
        eval.locroot = c.locroot;
        eval.rootsearch = c.rootsearch;
        eval.clock.numbestroot = c.numbest;
        int u = c.forusertree;
        EXPECT_EQ(capturewriter([this, u](FILE *fp) { writerootlines(fp, &eval, u); }), c.expected);
    }
}

TEST_F(UserTreeSectionTest, ClockTestVerdictAndWording) {
    // num 0 leaves the user tree out of the heading. The first case has the higher likelihood with
    // clock, and the statistic is still printed as a positive 6.00. The limit is strict: exactly
    // 0.05 does not reject, 0.0499 does.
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
        // The verdict follows this probability alone, so a statistic of 6.00 can be kept while one
        // of 1.00 is rejected.
        reportfakes::gammaq_result = c.q;
        int num = c.num;
        EXPECT_EQ(capturewriter([this, num](FILE *fp) { writeclocktest(fp, &eval, num); }),
                  c.expected);
    }
}

} // namespace

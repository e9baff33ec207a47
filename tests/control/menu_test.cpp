// The settings menu driven from in-memory answers: the display, the general
// options, keys that do not apply, and the ends of the run (quit, end of
// input, sequences without known characters).
#include "control/menufixture.h"

namespace {

using namespace menutest;

// ---------------------------------------------------------------------------
// Display and defaults

TEST_F(MenuTest, ConfirmingAtOnceShowsAndKeepsTheDefaults) {
    // The output is compared as a whole, so a new line, a changed order or a shifted blank in the
    // starting menu makes this test fail. The values behind the lines are checked as well, because
    // the text alone does not prove what the run will use.
    std::string out = run("y\n");
    const std::string expected =
        "\n\n\nGENERAL OPTIONS\n"
        " b                     Type of analysis?  Tree reconstruction\n"
        " k                Tree search procedure?  Quartet puzzling\n"
        " v         Quartet evaluation criterion?  Approximate maximum likelihood (ML)\n"
        " n             Number of puzzling steps?  1000\n"
        " 8   ML refinement of the puzzling tree?  No\n"
        " o                  Display as outgroup?  Alpha (1)\n"
        " z     Compute clocklike branch lengths?  No\n"
        " e                  Parameter estimates?  Approximate (faster)\n"
        " x            Parameter estimation uses?  Neighbor-joining tree\n"
        "OUTPUT OPTIONS\n"
        " 9   List puzzling trees/splits (NEXUS)?  No\n"
        " u             List unresolved quartets?  No\n"
        " j             List puzzling step trees?  No\n"
        "SUBSTITUTION PROCESS\n"
        " d          Type of sequence input data?  Auto: Nucleotides\n"
        " h             Codon positions selected?  Use all positions\n"
        " m                Model of substitution?  HKY (Hasegawa et al. (1985))\n"
        " t    Transition/transversion parameter?  Estimate from data set\n"
        " f               Nucleotide frequencies?  Estimate from data set\n"
        "RATE HETEROGENEITY\n"
        " w          Model of rate heterogeneity?  Uniform rate\n"
        "\nQuit [q], confirm [y], or change [menu] settings: \n";
    EXPECT_EQ(out, expected);
    EXPECT_EQ(typ_optn, 0);
    EXPECT_EQ(vorranmode, 0);
    EXPECT_EQ(rhetmode, 0);
    EXPECT_EQ(numcats, 1);
    EXPECT_EQ(approxp_optn, 1);
    EXPECT_EQ(quartcrit_optn, 0);
    EXPECT_EQ(Numtrial, 1000u);
    // The value -1 stands for an automatic search of the root; branches are stored from 0 on.
    EXPECT_EQ(locroot, -1);
    EXPECT_EQ(HKY_optn, 1);
    EXPECT_EQ(optim_optn, 1);
    EXPECT_EQ(Frequ_optn, 1);
}

// An empty line is neither a key nor a refused one: the menu comes once at the start and once
// after each of the two empty lines, without a note.
TEST_F(MenuTest, EmptyAnswerShowsTheMenuAgain) {
    std::string out = run("\n\ny\n");
    EXPECT_EQ(count(out, "GENERAL OPTIONS"), 3);
    EXPECT_EQ(count(out, "This is not a possible option!"), 0);
}

// "Zebra" acts as the key z and the rest of the line is dropped; if the other letters counted as
// keys, the e would also change the parameter estimates. The capital Y confirms like y.
TEST_F(MenuTest, KeysAreCaseInsensitiveAndOnlyTheFirstCharacterCounts) {
    run("Zebra\nY\n");
    EXPECT_EQ(compclock, 1);
}

TEST_F(MenuTest, LikelihoodMappingDisplay) {
    std::string out = run("b\ny\n");
    // The first menu of the output still shows tree reconstruction with its lines, so both the new
    // and the missing lines are looked up in the last menu.
    size_t second = out.rfind("GENERAL OPTIONS");
    std::string shown = out.substr(second);
    EXPECT_TRUE(contains(shown, " b                     Type of analysis?  Likelihood mapping\n"));
    EXPECT_TRUE(contains(shown, " g          Group sequences in clusters?  No\n"));
    // Seven sequences give 7 * 6 * 5 * 4 / 24 = 35 quartets.
    EXPECT_TRUE(contains(shown, " n                   Number of quartets?  35 (all possible)\n"));
    EXPECT_TRUE(contains(shown, " v         Quartet evaluation criterion?  "));
    EXPECT_FALSE(contains(shown, "OUTPUT OPTIONS"));
    EXPECT_FALSE(contains(shown, "Tree search procedure"));
    EXPECT_FALSE(contains(shown, "Display as outgroup"));
    EXPECT_EQ(typ_optn, 1);
    EXPECT_EQ(Numquartets, 35u);
}

// A quartet needs four sequences, so with three the key b cannot reach likelihood mapping, and the
// search procedure starts with user-defined trees, mode 1, instead of quartet puzzling.
TEST_F(MenuTest, ThreeSequencesAllowOnlyUserTreesAndNoQuartetMethods) {
    load({"One", "Two", "Three"}, nucleotidealignment(3, 12));
    std::string out = run("b\ny\n");
    EXPECT_TRUE(
        contains(out, "GENERAL OPTIONS (no quartet methods available - too few sequences)\n"));
    EXPECT_TRUE(contains(out, "Type of analysis?  Tree reconstruction (only possible)\n"));
    EXPECT_TRUE(contains(out, "Tree search procedure?  Evaluate user defined trees\n"));
    EXPECT_EQ(typ_optn, 0);
    EXPECT_EQ(vorranmode, 1);
    EXPECT_EQ(quartcrit_optn, 1); // exact ML for at most 6 sequences
}

// ---------------------------------------------------------------------------
// General options

struct cyclecase {
    const char *answers;
    int expected;
};

class TreeSearchCycle : public MenuTest, public ::testing::WithParamInterface<cyclecase> {};

// The modes are numbered in the order of the presses, from 0 for quartet puzzling to 3 for
// pairwise distances, and the fourth press returns to 0.
TEST_P(TreeSearchCycle, CyclesThroughTheFourProcedures) {
    run(GetParam().answers);
    EXPECT_EQ(vorranmode, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Menu, TreeSearchCycle,
                         ::testing::Values(cyclecase{"k\ny\n", 1}, cyclecase{"k\nk\ny\n", 2},
                                           cyclecase{"k\nk\nk\ny\n", 3},
                                           cyclecase{"k\nk\nk\nk\ny\n", 0}));

// Mode 0 must be left out of the cycle here. If it were still in it, three presses from 1 would
// end at 0.
TEST_F(MenuTest, TreeSearchCycleSkipsQuartetPuzzlingForThreeSequences) {
    load({"One", "Two", "Three"}, nucleotidealignment(3, 12));
    run("k\nk\nk\ny\n"); // 1 -> 2 -> 3 -> 1
    EXPECT_EQ(vorranmode, 1);
}

TEST_F(MenuTest, ProcedureLabelsFollowTheCycle) {
    std::string out = run("k\nk\nk\ny\n");
    EXPECT_TRUE(contains(out, "Tree search procedure?  Evaluate user defined trees\n"));
    EXPECT_TRUE(contains(out, "Tree search procedure?  Consensus of user defined trees\n"));
    EXPECT_TRUE(contains(out, "Tree search procedure?  Pairwise distances only (no tree)\n"));
    // Pairwise distances only: no output options, no clock.
    std::string last = out.substr(out.rfind("GENERAL OPTIONS"));
    // Both would be found in the earlier menus of the same output, so their absence is tested in
    // the last one.
    EXPECT_FALSE(contains(last, "OUTPUT OPTIONS"));
    EXPECT_FALSE(contains(last, "clocklike"));
}

// The two flags always have to be opposite: quartcrit_optn 1 goes with approxqp_optn 0.
TEST_F(MenuTest, QuartetCriterionAlternatesBetweenApproximateAndExact) {
    std::string out = run("v\ny\n");
    EXPECT_EQ(quartcrit_optn, 1);
    EXPECT_EQ(approxqp_optn, 0);
    EXPECT_TRUE(contains(out, "Quartet evaluation criterion?  Exact maximum likelihood (ML)\n"));
    // The run before ended with the exact criterion, and two more presses from there would end at
    // exact again. The expected 0 shows that a new run starts with the approximate criterion.
    run("v\nv\ny\n");
    EXPECT_EQ(quartcrit_optn, 0);
    EXPECT_EQ(approxqp_optn, 1);
}

// Shared by the outgroup and the root tests. The expected number is the stored index, one less
// than the number entered, and message tells whether the range note must appear; the root test
// does not read it.
struct numbercase {
    const char *answers;
    double expected;
    bool message;
};

// A number of puzzling steps is a count from 1 to 4294967295 (the range of
// the step counter); every other answer gives the message and 1000 steps.
struct stepscase {
    const char *answer;
    double expected;
    // Has to be one of the two constants below or null, because the test compares pointers and not
    // texts.
    const char *message; // null: none
};

const char *const SMALLER = "\n\n\nThe number of puzzling steps can't be smaller than one\n";
const char *const LARGER = "\n\n\nThe number of puzzling steps can't be larger than 4294967295\n";

class PuzzlingSteps : public MenuTest, public ::testing::WithParamInterface<stepscase> {};

// A refused answer does not keep an earlier number but sets 1000. The conversion to double loses
// nothing, since a double holds whole numbers far beyond 4294967295 exactly.
TEST_P(PuzzlingSteps, ACountWithinTheCounterOrTheMessageAndThousand) {
    std::string out = run(std::string("n\n") + GetParam().answer + "\ny\n");
    EXPECT_EQ((double)Numtrial, GetParam().expected);
    EXPECT_TRUE(contains(out, "\n\n\nNumber of puzzling steps: "));
    // Comparing the pointers asks for exactly the expected note: the named one must appear and the
    // other must not. A null message equals neither constant, so both must be missing.
    for (const char *message : {SMALLER, LARGER})
        EXPECT_EQ(contains(out, message), GetParam().message == message) << message;
}

// Blanks before the number and words behind it are ignored. The limits are tested on both sides: 1
// and 4294967295 are kept, 0 and 4294967296 are refused. Input that is no number, nan included,
// counts as too small, and inf as too large.
INSTANTIATE_TEST_SUITE_P(
    Menu, PuzzlingSteps,
    ::testing::Values(stepscase{"5000", 5000, nullptr}, stepscase{"1", 1, nullptr},
                      stepscase{"   250   trailing words", 250, nullptr},
                      stepscase{"4294967295", 4294967295.0, nullptr}, stepscase{"0", 1000, SMALLER},
                      stepscase{"-1", 1000, SMALLER}, stepscase{"nan", 1000, SMALLER},
                      stepscase{"abc", 1000, SMALLER}, stepscase{"inf", 1000, LARGER},
                      stepscase{"1e10", 1000, LARGER}, stepscase{"4294967296", 1000, LARGER},
                      stepscase{"99999999999", 1000, LARGER}));

class Outgroup : public MenuTest, public ::testing::WithParamInterface<numbercase> {};

// The user counts from 1 and outgroup from 0, so 3 is stored as 2. The answer 0 means the last of
// the seven sequences, index 6, the same as the answer 7.
TEST_P(Outgroup, NumberedFromOneWithZeroForTheLast) {
    std::string out = run(GetParam().answers);
    EXPECT_EQ(outgroup, (int)GetParam().expected);
    EXPECT_TRUE(contains(out, "\n\n\nSequence to be displayed as outgroup (1-7, or 0 for last): "));
    EXPECT_EQ(contains(out, "\n\n\nSequences are numbered from 1 to 7\n"), GetParam().message);
}

// Both refused answers, 8 and -1, leave the first sequence, index 0, as the outgroup.
INSTANTIATE_TEST_SUITE_P(Menu, Outgroup,
                         ::testing::Values(numbercase{"o\n3\ny\n", 2, false},
                                           numbercase{"o\n7\ny\n", 6, false},
                                           numbercase{"o\n0\ny\n", 6, false},
                                           numbercase{"o\n8\ny\n", 0, true},
                                           numbercase{"o\n-1\ny\n", 0, true}));

// The display turns the stored index 2 back into the number 3 and adds the sequence's name.
TEST_F(MenuTest, OutgroupIsShownByName) {
    std::string out = run("o\n3\ny\n");
    EXPECT_TRUE(contains(out, " o                  Display as outgroup?  Gamma (3)\n"));
}

class RootLocation : public MenuTest, public ::testing::WithParamInterface<numbercase> {};

// The key l applies only after z has switched the clock on. An unrooted tree of seven sequences
// has 2 * 7 - 3 = 11 branches, which gives the range in the prompt.
TEST_P(RootLocation, InvalidBranchMeansAutomaticSearch) {
    std::string out = run(GetParam().answers);
    EXPECT_EQ(compclock, 1);
    EXPECT_EQ(locroot, (int)GetParam().expected);
    EXPECT_TRUE(contains(out, "\nPlace root at branch (1-11, 0=automatic): "));
}

// Branch numbers are stored one lower, 4 as 3 and 11 as 10. The 0 for automatic and the 12 beyond
// the last branch both end as -1.
INSTANTIATE_TEST_SUITE_P(Menu, RootLocation,
                         ::testing::Values(numbercase{"z\nl\n4\ny\n", 3, false},
                                           numbercase{"z\nl\n11\ny\n", 10, false},
                                           numbercase{"z\nl\n0\ny\n", -1, false},
                                           numbercase{"z\nl\n12\ny\n", -1, false}));

TEST_F(MenuTest, RootLocationDisplay) {
    std::string out = run("z\ny\n");
    EXPECT_TRUE(contains(out, " z     Compute clocklike branch lengths?  Yes\n"
                              " l                     Location of root?  Best place (automatic "
                              "search)\n"));
    // The first seven branches lead to the sequences and are shown with their names, so branch 4
    // is Delta. Branch 9 lies beyond them and is internal.
    out = run("z\nl\n4\ny\n");
    EXPECT_TRUE(contains(out, " l                     Location of root?  Branch 4 (Delta)\n"));
    out = run("z\nl\n9\ny\n");
    EXPECT_TRUE(contains(out, " l                     Location of root?  Branch 9 (internal "
                              "branch)\n"));
}

TEST_F(MenuTest, NumberOfRandomQuartetsForLikelihoodMapping) {
    std::string out = run("b\nn\n100\ny\n");
    // Two variables take part: lmqts keeps the sample size that was asked for and Numquartets the
    // number that will be used. A sample size of 0 means no sampling, which makes the second 35
    // again.
    EXPECT_EQ(lmqts, 100u);
    EXPECT_EQ(Numquartets, 100u);
    EXPECT_TRUE(contains(out, "\n\nEnter zero to use all possible quartets in the analysis!\n"
                              "\nNumber of random quartets: "));
    EXPECT_TRUE(contains(out, " n                   Number of quartets?  100 (random choice)\n"));
    run("b\nn\n100\nn\n0\ny\n");
    EXPECT_EQ(lmqts, 0u);
    EXPECT_EQ(Numquartets, 35u);
}

// A sample size that is not a count of the quartet counter's range means all
// quartets, with a message, like a negative one.
TEST_F(MenuTest, ASampleSizeBeyondTheCounterMeansAllQuartets) {
    // The 100 is entered first on purpose of the check: a bad answer must reset the sample size to
    // 0, and without an earlier value this could not be told from leaving it as it was.
    for (const char *answer : {"4294967296", "1e10", "inf", "-1", "nan"}) {
        SCOPED_TRACE(answer);
        std::string out = run(std::string("b\nn\n100\nn\n") + answer + "\ny\n");
        EXPECT_EQ(lmqts, 0u);
        EXPECT_EQ(Numquartets, 35u);
        EXPECT_TRUE(contains(out, "\n\n\nThis is not a possible number of quartets (0 to "
                                  "4294967295): all quartets are used\n"));
    }
    // The largest value of the counter is still a valid sample size; it is stored as given
    // although there are only 35 quartets.
    run("b\nn\n4294967295\ny\n");
    EXPECT_EQ(lmqts, 4294967295u);
}

TEST_F(MenuTest, NexusKeySetsAllNexusOutputsAndClearsOnlyTheMainSwitch) {
    // Cleared beforehand, so that the 1 expected after the key is known to come from the key.
    savenexusjoin_optn = 0;
    run("9\ny\n");
    EXPECT_EQ(savenexus_optn, 1);
    EXPECT_EQ(savenexusptorder_optn, 1);
    EXPECT_EQ(savenexusptsplits_optn, 1);
    EXPECT_EQ(savenexusjoin_optn, 1);
    // This run continues with the output switched on by the run before, so the same key now
    // switches it off. The three detailed switches are not cleared with it, as the check of
    // savenexusptorder_optn shows; code that writes these outputs must ask the main switch as
    // well.
    std::string out = run("9\ny\n");
    EXPECT_EQ(savenexus_optn, 0);
    EXPECT_EQ(savenexusptorder_optn, 1);
    EXPECT_TRUE(contains(out, " 9   List puzzling trees/splits (NEXUS)?  No\n"));
}

TEST_F(MenuTest, OutputListsOfQuartetPuzzling) {
    std::string out = run("u\nj\nj\ny\n");
    // u is a plain switch, while j steps through several kinds of lists and its variable counts
    // the steps, here 2. The two labels come from different menus of the output.
    EXPECT_EQ(show_optn, 1);
    EXPECT_EQ(listqptrees_optn, 2);
    EXPECT_TRUE(contains(out, " u             List unresolved quartets?  Yes\n"));
    EXPECT_TRUE(contains(out, " j             List puzzling step trees?  Unique topologies\n"));
    EXPECT_TRUE(
        contains(out, "List puzzling step trees?  Unique topologies & Chronological list\n"));
    run("j\nj\nj\nj\ny\n");
    EXPECT_EQ(listqptrees_optn, 0);
}

TEST_F(MenuTest, RefinementKeyTogglesForQuartetPuzzlingOnly) {
    std::string out = run("8\ny\n");
    EXPECT_EQ(mlrefine_optn, 1);
    EXPECT_TRUE(contains(out, " 8   ML refinement of the puzzling tree?  Yes\n"));
    // The refinement setting survives the end of a run, so without a reload this single key
    // switches it off again.
    run("8\ny\n");
    EXPECT_EQ(mlrefine_optn, 0);
    // User-tree evaluation: not shown, and the key does not apply.
    reload();
    // The count of 1 is the menu before k; after the change to user trees the line is gone, and 8
    // is answered like an unknown key.
    out = run("k\n8\ny\n");
    EXPECT_EQ(mlrefine_optn, 0);
    EXPECT_EQ(count(out, "ML refinement of the puzzling tree?"), 1);
    EXPECT_TRUE(contains(out, "This is not a possible option!"));
}

TEST_F(MenuTest, EstimationSourceForQuartetPuzzlingToggles) {
    std::string out = run("x\ny\n");
    EXPECT_EQ(qcalg_optn, 1);
    EXPECT_TRUE(
        contains(out, " x            Parameter estimation uses?  Quartet sampling + NJ tree\n"));
    // Two presses from the 1 left by the run before would end at 1. The expected 0 shows that a
    // run begins with the neighbor-joining tree again.
    run("x\nx\ny\n");
    EXPECT_EQ(qcalg_optn, 0);
}

TEST_F(MenuTest, EstimationSourceForUserTreesCyclesThroughThree) {
    // k: user-tree evaluation; then x three times.
    std::string out = run("k\ny\n");
    // User-tree evaluation starts with the input tree as the source, so the first x leaves it for
    // the neighbor-joining tree, the second goes to quartet sampling and the third comes back.
    EXPECT_TRUE(contains(out, "Parameter estimation uses?  1st input tree\n"));
    reload();
    run("k\nx\ny\n");
    EXPECT_EQ(utree_optn, 0);
    EXPECT_EQ(qcalg_optn, 0);
    reload();
    run("k\nx\nx\ny\n");
    EXPECT_EQ(utree_optn, 0);
    EXPECT_EQ(qcalg_optn, 1);
    reload();
    run("k\nx\nx\nx\ny\n");
    EXPECT_EQ(utree_optn, 1);
}

// Quartet sampling needs four sequences. With three, the cycle has only the neighbor-joining tree
// and the input tree, so the second x is already back at the tree and qcalg_optn stays 0.
TEST_F(MenuTest, EstimationSourceSkipsQuartetSamplingForThreeSequences) {
    load({"One", "Two", "Three"}, nucleotidealignment(3, 12));
    run("x\ny\n");
    EXPECT_EQ(utree_optn, 0);
    EXPECT_EQ(qcalg_optn, 0);
    run("x\nx\ny\n");
    EXPECT_EQ(utree_optn, 1);
    EXPECT_EQ(qcalg_optn, 0);
}

// ---------------------------------------------------------------------------
// Keys that do not apply

struct refusedcase {
    const char *prefix; // brings the menu into the state under test
    const char *key;
};

class RefusedKey : public MenuTest, public ::testing::WithParamInterface<refusedcase> {};

// The prefix is run alone first and its settings are kept as the reference. After the reload the
// same prefix is run with the key added, so a difference can only come from the key. A count of
// exactly one note also proves that the keys of the prefix were accepted.
TEST_P(RefusedKey, PrintsTheMessageAndChangesNothing) {
    std::string prefix = GetParam().prefix;
    run(prefix + "y\n");
    settings before = snapshot();
    reload();
    std::string out = run(prefix + GetParam().key + "\ny\n");
    EXPECT_EQ(count(out, "\n\n\nThis is not a possible option!\n"), 1);
    EXPECT_TRUE(snapshot() == before);
}

// A key is refused by the present state and not just by its letter: l needs the clock, r and p
// need TN, s needs doublets, g needs likelihood mapping, and i, a and c need a model of rate
// heterogeneity. A row for a new key should name the state in which it does not apply.
INSTANTIATE_TEST_SUITE_P(
    Menu, RefusedKey,
    ::testing::Values(
        // Quartet puzzling with HKY and uniform rates.
        refusedcase{"", "%"}, refusedcase{"", "?"}, refusedcase{"", "r"}, refusedcase{"", "p"},
        refusedcase{"", "s"}, refusedcase{"", "i"}, refusedcase{"", "a"}, refusedcase{"", "c"},
        refusedcase{"", "g"}, refusedcase{"", "l"}, refusedcase{"", "1"}, refusedcase{"", "6"},
        // Likelihood mapping.
        refusedcase{"b\n", "k"}, refusedcase{"b\n", "o"}, refusedcase{"b\n", "z"},
        refusedcase{"b\n", "u"}, refusedcase{"b\n", "j"},
        // User-tree evaluation: no puzzling steps, outgroup or quartet criterion.
        refusedcase{"k\n", "n"}, refusedcase{"k\n", "o"}, refusedcase{"k\n", "v"},
        refusedcase{"k\n", "u"},
        // Pairwise distances only: no clock.
        refusedcase{"k\nk\nk\n", "z"},
        // GTR has no transition/transversion parameter of its own.
        refusedcase{"m\nm\n", "t"}, refusedcase{"m\nm\n", "p"},
        // Key 0 belongs to GTR; with its rates estimated, keys 1 to 6 do not apply.
        refusedcase{"", "0"}, refusedcase{"m\n", "0"}, refusedcase{"m\nm\n0\n", "1"},
        refusedcase{"m\nm\n0\n", "6"}));

// ---------------------------------------------------------------------------
// Ends of the run

TEST_F(MenuTest, QuitEndsTheRunWithCodeZero) {
    // Quitting ends the program from inside the menu, so the test needs runtoexit with the
    // expected exit code instead of run. The code 0 sets it apart from the failures below, which
    // end with 1.
    std::string out = runtoexit("q\n", 0);
    const std::string tail = "\nQuit [q], confirm [y], or change [menu] settings: \n\n\n";
    // Without this fatal check a shorter output would make the subtraction below wrap around, as
    // sizes are unsigned, and substr would throw.
    ASSERT_GE(out.size(), tail.size());
    EXPECT_EQ(out.substr(out.size() - tail.size()), tail);
    EXPECT_EQ(count(out, "GENERAL OPTIONS"), 1);
}

TEST_F(MenuTest, SequencesOfAmbiguousCharactersOnlyAreAllNamed) {
    std::vector<std::string> seqs = nucleotidealignment(7, 12);
    seqs[2] = "????????????";
    // R and Y stand for two nucleotides each and count as ambiguous just like N, X, the gap and
    // the question mark, so this sequence has no known character.
    seqs[4] = "?-N-?X-RY?-?";
    load(sevennames, seqs);
    // The test for unknown sequences comes after the confirmation, since the chosen data type and
    // sites decide what is known. The sequences are named together in one message, in their order
    // in the alignment.
    std::string out = runtoexit("y\n", 1);
    const std::string expected =
        "settings: \n\n\n\n\n\n\nUnable to proceed (only ambiguous characters ('-', '?', 'X', "
        "...) \nin sequence(s) 'Gamma', 'Epsilon')\n\n\n";
    ASSERT_GE(out.size(), expected.size());
    EXPECT_EQ(out.substr(out.size() - expected.size()), expected);
}

TEST_F(MenuTest, OneAmbiguousSequenceAmongDoublets) {
    std::vector<std::string> seqs = nucleotidealignment(7, 12);
    seqs[6] = "------------";
    load(sevennames, seqs);
    // The three m choose SH, so the sequence is judged by its doublets: a pair of two gaps is as
    // unknown as a single gap.
    std::string out = runtoexit("m\nm\nm\ny\n", 1);
    EXPECT_TRUE(contains(out, "\nin sequence(s) 'Eta')\n\n\n"));
}

class EndOfInput : public MenuTest, public ::testing::WithParamInterface<const char *> {};

// The inputs end at different prompts, and each must stop with code 1 and the same message. A
// prompt that simply asked again on end of input would loop forever.
TEST_P(EndOfInput, EndsTheRunInsteadOfWaiting) {
    std::string out = runtoexit(GetParam(), 1);
    EXPECT_TRUE(contains(out, "\n\n\nUnable to proceed (unexpected end of input in the settings "
                              "menu)\n\n\n"));
}

// A new prompt should get a row here that ends the input inside it. The last line "y" without a
// newline does not count as a confirmation. Blank lines in a numeric prompt are passed over while
// it looks for an answer, and at the menu they only show it again, so both rows reach the end of
// the input.
INSTANTIATE_TEST_SUITE_P(Menu, EndOfInput,
                         ::testing::Values("",           // closed input
                                           "b\n",        // after a key
                                           "\n\n",       // empty lines only
                                           "y",          // a last line without newline
                                           "t\n",        // in a numeric prompt
                                           "t\n   \n\n", // blank lines in a numeric prompt
                                           "n\n", "o\n", "w\na\n", "w\nc\n", "m\np\n",
                                           "f\n30\n",        // in the frequency dialogue
                                           "b\ng\n",         // asking for the clusters
                                           "b\ng\n2\na\n")); // assigning the sequences

} // namespace

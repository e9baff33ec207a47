// The settings menu of the real program: confirmed from a parameter file,
// quit from standard input, and input that ends before any decision.
#include <dirent.h>

#include <set>
#include <string>

#include <gtest/gtest.h>

#include "support/runprog.h"

namespace {

using testsupport::fileexists;
using testsupport::runvorran;
using testsupport::TempDir;

// Drives the program's settings menu through a parameter file or standard input and checks the
// exit code, the captured output and the files left behind. gtest builds a new fixture object for
// each test, so every test starts with its own TempDir, which SetUp seeds with one alignment. A
// test writes params, and intree where it wants user trees, before it calls runvorran, because the
// files present at the start decide the default analysis. The string helpers look for text
// anywhere in the output or pin its very end.
bool contains(const std::string &text, const std::string &part) {
    return text.find(part) != std::string::npos;
}

bool endswith(const std::string &text, const std::string &tail) {
    // The size test has to come first: with a longer tail the unsigned subtraction would wrap, and
    // compare throws when the start lies beyond the text.
    return text.size() >= tail.size() &&
           text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// The name given on the report line of the closing list, or "".
std::string reportname(const std::string &out) {
    // The blanks are part of the match, so a shifted column in the closing list gives "" here.
    const std::string label = "       Vorran report file:           ";
    size_t p = out.find(label);
    if (p == std::string::npos) return "";
    p += label.size();
    // Without a newline after the label, find returns npos and the length stays huge, so substr
    // takes the rest of the output.
    return out.substr(p, out.find('\n', p) - p);
}

class MenuE2E : public ::testing::Test {
  protected:
    TempDir dir;
    // The alignment is stored as infile because the runs below pass no alignment name.
    void SetUp() override { dir.copydata("fixtures/alignments/nt_dna7.phy", "infile"); }
};

TEST_F(MenuE2E, ParameterFileWithOnlyYRunsWithTheDefaults) {
    // With the default user-tree file present the default analysis is user-tree evaluation.
    testsupport::writefile(dir.file("intree"),
                           "(Bovine,Mouse,(Gibbon,(Orang,(Gorilla,(Chimp,Human)))));\n");
    testsupport::writefile(dir.file("params"), "y\n");
    testsupport::RunResult r = runvorran(dir, {"-param=params"}, nullptr);
    EXPECT_EQ(r.exitcode, 0) << r.out;
    EXPECT_TRUE(contains(r.out, "GENERAL OPTIONS"));
    EXPECT_TRUE(
        contains(r.out, " k                Tree search procedure?  Evaluate user defined trees\n"));
    EXPECT_TRUE(contains(r.out, "\nQuit [q], confirm [y], or change [menu] settings: \n"));
    EXPECT_TRUE(contains(r.out, "\nAll results written to disk:\n"));
    ASSERT_EQ(reportname(r.out), "outfile");
    EXPECT_TRUE(fileexists(dir.file("outfile")));
    EXPECT_TRUE(fileexists(dir.file("outtree")));
    EXPECT_TRUE(fileexists(dir.file("outdist")));
}

TEST_F(MenuE2E, DefaultIsQuartetPuzzlingAndTheConsensusSwitchSelectsTheUserTreeConsensus) {
    // Without a user-tree file the default analysis is quartet puzzling.
    testsupport::writefile(dir.file("params"), "y\n");
    // This run must come before intree is written, since that file would change the default;
    // params stays in place and serves the second run too.
    testsupport::RunResult r = runvorran(dir, {"-param=params"}, nullptr);
    EXPECT_EQ(r.exitcode, 0) << r.out;
    EXPECT_TRUE(contains(r.out, " k                Tree search procedure?  Quartet puzzling\n"));
    EXPECT_TRUE(contains(r.out, "Computing quartet puzzling trees\n"));
    EXPECT_TRUE(testsupport::fileexists(dir.file("outtree")));
    // With the user-tree file and -consensus the default is the consensus of
    // the user trees.
    testsupport::writefile(dir.file("intree"),
                           "((Bovine,Mouse),Gibbon,(Orang,(Gorilla,(Chimp,Human))));\n");
    r = runvorran(dir, {"-param=params", "-consensus"}, nullptr);
    EXPECT_EQ(r.exitcode, 0) << r.out;
    EXPECT_TRUE(contains(
        r.out, " k                Tree search procedure?  Consensus of user defined trees\n"));
    EXPECT_TRUE(contains(r.out, "Performing consensus construction\n"));
    // The same text was required from the first run, so its absence here shows that puzzling was
    // really skipped.
    EXPECT_FALSE(contains(r.out, "Computing quartet puzzling trees\n"));
    EXPECT_TRUE(contains(testsupport::readfile(dir.file("outfile")),
                         "Type of analysis: consensus construction\n"));
}

TEST_F(MenuE2E, SettingsFromTheParameterFileReachTheRun) {
    // k three times: pairwise distances only, which writes no tree file.
    testsupport::writefile(dir.file("params"), "k\nk\nk\ny\n");
    testsupport::RunResult r = runvorran(dir, {"-param=params"}, nullptr);
    EXPECT_EQ(r.exitcode, 0) << r.out;
    EXPECT_TRUE(contains(r.out, "Tree search procedure?  Pairwise distances only (no tree)\n"));
    EXPECT_TRUE(contains(r.out, "\nAll results written to disk:\n"));
    EXPECT_FALSE(contains(r.out, "Phylip tree file:"));
}

TEST_F(MenuE2E, QuitEndsWithCodeZeroBeforeAnyComputation) {
    testsupport::RunResult r = runvorran(dir, {}, "q\n");
    EXPECT_EQ(r.exitcode, 0) << r.out;
    EXPECT_TRUE(endswith(r.out, "\nQuit [q], confirm [y], or change [menu] settings: \n\n\n"))
        << r.out;
    // Comparing the whole directory listing rules out any output file, whatever its name.
    EXPECT_EQ(testsupport::filesin(dir.path), std::set<std::string>{"infile"});
}

TEST_F(MenuE2E, ClosedInputEndsWithCodeOne) {
    // With neither a parameter file nor input text the menu meets the end of input at once; the
    // code 1 separates this from a deliberate q, which gives 0.
    testsupport::RunResult r = runvorran(dir, {}, nullptr);
    EXPECT_EQ(r.exitcode, 1) << r.out;
    EXPECT_TRUE(endswith(
        r.out, "\n\n\nUnable to proceed (unexpected end of input in the settings menu)\n\n\n"))
        << r.out;
    EXPECT_EQ(testsupport::filesin(dir.path), std::set<std::string>{"infile"});
}

TEST_F(MenuE2E, ParameterFileEndingBeforeConfirmationEndsWithCodeOne) {
    // Three lines are taken as settings and no y or q follows. The 0.50 expected below shows that
    // they were applied before the input ran out.
    testsupport::writefile(dir.file("params"), "w\na\n0.5\n");
    testsupport::RunResult r = runvorran(dir, {"-param=params"}, nullptr);
    EXPECT_EQ(r.exitcode, 1) << r.out;
    EXPECT_TRUE(contains(r.out, "Gamma distribution parameter alpha?  0.50 (strong rate "
                                "heterogeneity)\n"));
    EXPECT_TRUE(endswith(
        r.out, "\n\n\nUnable to proceed (unexpected end of input in the settings menu)\n\n\n"));
}

} // namespace

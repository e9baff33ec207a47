// The named options of the real program against the menu: every option (or
// group of options) run without the menu gives the same result files as the
// menu keys that set the same things, typed into a parameter file; and the
// misuse of the command line ends with exit code 1 before any file is
// written.
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "control/vorran.h"
#include "support/outputfiles.h"
#include "support/runprog.h"
#include "support/simulate.h"

using namespace testsupport;

namespace {

// The alignment paths are relative to the test data directory, where TempDir::copydata looks them
// up. The run sees only its copy, named data.phy, so output names do not depend on which alignment
// a case uses.
const std::string DNA7 = "fixtures/alignments/nt_dna7.phy";
const std::string AA6 = "fixtures/alignments/aa_stew6.phy";
const std::string BIN7 = "fixtures/alignments/bin_dna7.phy";
// Two levels up from the test data. The tree files are copied from here into the run directory,
// but the cluster file of -lmclust= is named by this path directly, because the program reads it
// where it lies.
const std::string EXAMPLES = std::string(VORRAN_TESTDATA) + "/../../examples/";

// The menu keys typed for an amino-acid matrix's own frequencies: the
// percentages of the first 19 states.
std::string aafrequencykeys(void (*table)(dmatrix, double *)) {
    // The table function fills both a rate matrix and the frequencies. Only the frequencies are
    // wanted here, so the matrix is freed at once.
    dmatrix q = new_dmatrix(20, 20);
    double f[20], sum = 0.0;
    table(q, f);
    free_dmatrix(q);
    // Dividing by the sum makes the percentages add up to 100 even if the table's own frequencies
    // are rounded and do not add up to exactly 1.
    for (double v : f) sum += v;
    std::string keys = "f ";
    char buf[40];
    // The 20th percentage is not typed, since the other 19 settle it as the remainder to 100.
    for (int i = 0; i < 19; i++) {
        // 17 significant digits bring a double back unchanged when it is read, so the menu run
        // starts from the same numbers and its results can be compared exactly. The trailing blank
        // separates the keys, and a caller can append "y" directly.
        snprintf(buf, sizeof buf, "%.17g ", f[i] / sum * 100.0);
        keys += buf;
    }
    return keys;
}

// Puts nothing between the copies, so the keys must bring their own blank: repeat("m ", 6) is six
// separate keys, while repeat("m", 6) would be the single word "mmmmmm".
std::string repeat(const std::string &keys, int n) {
    std::string s;
    for (int i = 0; i < n; i++) s += keys;
    return s;
}

// The keys one per line, as a parameter file holds them.
std::string paramfile(const std::string &keys) {
    // Splits at blanks: "m t 1.5 y" becomes the four lines m, t, 1.5 and y. A key therefore cannot
    // itself contain a blank.
    std::string s;
    size_t start = 0;
    while (start < keys.size()) {
        size_t end = keys.find(' ', start);
        if (end == std::string::npos) end = keys.size();
        // Two blanks in a row, or one at the end, give an empty piece. It is dropped, because an
        // empty line in the parameter file would be one more answer to the menu.
        if (end > start) s += keys.substr(start, end - start) + "\n";
        start = end + 1;
    }
    return s;
}

// One comparison. The members with defaults come last, so that most rows can leave them out; a row
// that needs inlinedata must also fill in both, if only with {}.
struct optioncase {
    const char *label;
    std::string alignment; // under tests/data, or the alignment itself with inlinedata
    std::string trees;     // a file of trees copied as "trees", or ""
    std::vector<std::string> named;
    std::string keys;                   // the menu keys that set the same
    // Mostly switches that write additional files, so that more of the results is compared. They
    // do not count as a difference between the two runs.
    std::vector<std::string> both = {}; // switches of both runs
    bool inlinedata = false;
};

// Runs the named options without the menu in one directory and the menu
// keys in another; both write data.phy.* with the same seed and threads.
void expectsameasmenu(const optioncase &c) {
    SCOPED_TRACE(c.label);
    // Separate directories keep the runs from overwriting or reading each other's files, although
    // the file names inside them are the same.
    TempDir named, menu;
    for (const TempDir *d : {&named, &menu}) {
        if (c.inlinedata)
            writefile(d->file("data.phy"), c.alignment);
        else
            d->copydata(c.alignment, "data.phy");
        if (!c.trees.empty()) writefile(d->file("trees"), readfile(EXAMPLES + c.trees));
    }
    // Both runs name their outputs data.phy.*, also with a tree file.
    std::vector<std::string> files = {"data.phy"};
    if (!c.trees.empty()) files.push_back("trees");
    files.push_back("-prefix=data.phy");
    // The switches in both go in before the command lines part, so the two runs share everything
    // up to this point.
    files.insert(files.end(), c.both.begin(), c.both.end());

    std::vector<std::string> args = files;
    args.insert(args.end(), c.named.begin(), c.named.end());
    // A case that tests -seed or -T itself must not also be given the default for it. Only the
    // exact words "-seed" and "-T" are recognised here; a form such as -seed=3 would still get the
    // default added.
    bool seeded = false, threaded = false;
    for (const std::string &a : c.named) {
        seeded = seeded || a == "-seed";
        threaded = threaded || a == "-T";
    }
    if (!seeded) args.push_back("-randseed=1");
    if (!threaded) args.push_back("-threads=2");
    RunResult rn = runvorran(named, args, nullptr);
    EXPECT_NE(rn.out.find("\n\n\nGENERAL OPTIONS"), std::string::npos) << "the settings shown";
    // A failed ASSERT leaves only this helper, not the calling test, so the remaining cases of the
    // table still run.
    ASSERT_EQ(rn.exitcode, 0) << rn.out;
    EXPECT_EQ(rn.out.find("Quit [q], confirm [y]"), std::string::npos) << "no menu";

    writefile(menu.file("param"), paramfile(c.keys));
    std::vector<std::string> margs = files;
    margs.push_back("-param=param");
    // When a case names its own seed the menu run gets 3, which has to be the number in that
    // case's -seed. A new case with another seed needs a change here, and likewise a -T other than
    // 2 would not match the line below.
    margs.push_back(seeded ? "-randseed=3" : "-randseed=1");
    margs.push_back("-threads=2");
    RunResult rm = runvorran(menu, margs, nullptr);
    ASSERT_EQ(rm.exitcode, 0) << rm.out;

    // The settings are printed as the menu shows them when confirmed.
    const std::string shown = rm.out.substr(rm.out.rfind("\n\n\nGENERAL OPTIONS"));
    // The menu is printed again as keys are handled, so the last display, found with rfind, is the
    // one with every key applied. It is cut before the prompt, which the run without the menu does
    // not print.
    const std::string settings = shown.substr(0, shown.find("\nQuit [q], confirm [y]"));
    // The added newline makes the last setting match to the end of its line, so a value that
    // merely begins the same way does not pass.
    EXPECT_NE(rn.out.find(settings + "\n"), std::string::npos) << rn.out << "\n---\n" << settings;

    std::map<std::string, std::string> expected = outputfiles(menu, 2);
    // The parameter file exists in the menu's directory only and would otherwise count as a
    // missing result of the named run.
    expected.erase("param");
    expectsamefiles(expected, outputfiles(named, 2));
}

// Choice of the analysis. The row for -qp has the bare key "y", so it also shows that quartet
// puzzling is what the menu confirms when nothing is changed.
TEST(NamedOptionsVsMenu, Analyses) {
    // In "-lmap=20" the menu needs "n 20" after "b" for the number, while the plain option takes
    // the menu's default. The cluster row has no named options: -lmclust= stands in both runs, and
    // the menu run only confirms.
    const optioncase cases[] = {
        {"-qp", DNA7, "", {"-qp"}, "y"},
        {"-lmap", DNA7, "", {"-lmap"}, "b y", {"-wlmaptab"}},
        {"-lmap=20", DNA7, "", {"-lmap=20"}, "b n 20 y"},
        {"-distonly", DNA7, "", {"-distonly"}, "k k k y", {"-wtstv"}},
        {"user trees", DNA7, "dna7.tree", {"-m", "HKY+G"}, "w y", {"-wsl"}},
        {"-con", DNA7, "dna7cons.tree", {"-con"}, "k y"},
        // A cluster file: without the menu, or with the menu starting from it.
        {"-lmclust", DNA7, "", {}, "y", {"-lmclust=" + EXAMPLES + "dna7clusters.nex"}},
    };
    for (const optioncase &c : cases) expectsameasmenu(c);
}

// Values in braces are rates, but the menu asks for a ratio. HKY{4} is t = 4 / 2 = 2 and SH{3} is
// t = 1.5. TN{2,5} is t = (2 + 5) / 4 = 1.75 and r = 5 / 2 = 2.5; TN{3,3} gives t = 1.5 and r = 1,
// the same as HKY{3}. JC and F81 have equal rates, hence t = 0.5.
TEST(NamedOptionsVsMenu, NucleotideModels) {
    const optioncase cases[] = {
        {"HKY{4}+G4{0.5}", DNA7, "", {"-m", "HKY{4}+G4{0.5}"}, "t 2 w a 0.5 y"},
        {"TN+I+G", DNA7, "", {"-m=TN+I+G"}, "m w w w y"},
        {"TN{2,5}", DNA7, "", {"-m", "TN{2,5}"}, "m t 1.75 r 2.5 y"},
        {"TN{3,3} is HKY", DNA7, "", {"-m", "TN{3,3}"}, "m t 1.5 r 1 y"},
        // GTR without rates: the rates estimated, menu key 0.
        {"GTR", DNA7, "", {"-m", "GTR"}, "m m 0 y"},
        {"GTR+G", DNA7, "dna7.tree", {"-m", "GTR+G"}, "m m 0 w y"},
        {"GTR+I (quartet sampling chosen)",
         DNA7,
         "",
         {"-m", "GTR+I", "-estimatetree=quartets"},
         "m m 0 w w x y"},
        {"GTR{1,2,3,4,5}+FQ",
         DNA7,
         "",
         {"-m", "GTR{1,2,3,4,5}+FQ"},
         "m m 2 2 3 3 4 4 5 5 f 25 25 25 y"},
        {"K80+G8", DNA7, "", {"-m", "K80+G8"}, "f 25 25 25 w c 8 y"},
        {"JC", DNA7, "", {"-m", "JC"}, "t 0.5 f 25 25 25 y"},
        {"F81+I{0.2}", DNA7, "", {"-m", "F81+I{0.2}"}, "t 0.5 w w i 0.2 y"},
        {"HKY+F{...}", DNA7, "", {"-m", "HKY+F{0.1,0.2,0.3,0.4}"}, "f 10 20 30 y"},
        {"SH{3}", DNA7, "", {"-m", "SH{3}"}, "m m m t 1.5 y"},
        {"-st=AA -m JTT+F", DNA7, "", {"-st", "AA", "-m", "JTT+F"}, "d d m m y"},
    };
    for (const optioncase &c : cases) expectsameasmenu(c);
}

TEST(NamedOptionsVsMenu, AminoAcidAndBinaryModels) {
    // Without +F a named matrix brings its own frequencies, while the menu keeps those of the
    // data. The menu run of WAG+G therefore has to type them in, and the WAG+F row needs no f key
    // at all.
    const std::string wagfreqs = aafrequencykeys(wagdata);
    // For +FQ nineteen fives are typed, 19 * 5 = 95, which leaves 5 for the last state. With two
    // states one number is enough: "f 50" leaves 50 for the other. The repeat counts are positions
    // in the menu's cycle of matrices and change if a matrix is added before them.
    const optioncase cases[] = {
        {"WAG+G (the matrix's frequencies)",
         AA6,
         "",
         {"-m", "WAG+G"},
         repeat("m ", 6) + "w " + wagfreqs + "y"},
        {"WAG+F", AA6, "", {"-m", "WAG+F"}, repeat("m ", 6) + "y"},
        {"LG+FQ+I",
         AA6,
         "",
         {"-m", "LG+FQ+I"},
         repeat("m ", 7) + "f " + repeat("5 ", 19) + "w w y"},
        {"Dayhoff", AA6, "", {"-m", "Dayhoff+F"}, "m y"},
        {"JC2", BIN7, "", {"-m", "JC2"}, "f 50 y"},
        {"GTR2+G", BIN7, "", {"-m", "GTR2+G"}, "w y"},
    };
    for (const optioncase &c : cases) expectsameasmenu(c);
}

// Settings of trees and estimation. -root=4 alone matches "z l 4", so naming a root also turns the
// clock on. The sequence Gibbon is number 3 in the alignment, which is why -o by name matches "o
// 3".
TEST(NamedOptionsVsMenu, TreeAndEstimationSettings) {
    // The key j cycles through combinations and is not one switch per press: two presses match
    // -wptorder with -wpstep, three match -wpstep alone. The key x also depends on the analysis,
    // choosing quartets in puzzling but the neighbour-joining tree with user trees.
    const optioncase cases[] = {
        {"-exact -steps", DNA7, "", {"-exact", "-steps=300"}, "v n 300 y"},
        {"-o by name", DNA7, "", {"-o", "Gibbon"}, "o 3 y"},
        {"-o by number", DNA7, "", {"-o=4"}, "o 4 y", {"-wsf"}},
        {"-clock", DNA7, "", {"-clock"}, "z y"},
        {"-root", DNA7, "", {"-root=4"}, "z l 4 y"},
        {"-estimate -estimatetree",
         DNA7,
         "",
         {"-estimate=exact", "-estimatetree=quartets"},
         "e x y"},
        {"output lists", DNA7, "", {"-wqlist", "-wptorder", "-wpstep"}, "u j j y"},
        {"-wpstep", DNA7, "", {"-wpstep"}, "j j j y"},
        {"threads and seed", DNA7, "", {"-T", "2", "-seed", "3"}, "y"},
        {"user trees: clock, root, NJ tree",
         DNA7,
         "dna7.tree",
         {"-clock", "-root=2", "-estimatetree=nj"},
         "z l 2 x y"},
        {"consensus: outgroup and clock",
         DNA7,
         "dna7cons.tree",
         {"-con", "-o", "2", "-clock"},
         "k o 2 z y"},
    };
    for (const optioncase &c : cases) expectsameasmenu(c);
}

TEST(NamedOptionsVsMenu, CodonPositions) {
    // Both lengths are multiples of 3, as codon positions require. 234 sites are 78 codons and an
    // even number; 231 sites are 77 codons and odd, so doublets cannot use all sites, but
    // positions 1 and 2 give 154, which is even.
    const std::string even = simulatedphylip(6, 234, 5), odd = simulatedphylip(6, 231, 5);
    // For SH on the odd length no h is typed: the menu has already gone to positions 1 and 2 when
    // the model is chosen. On the even length one h is needed. The {} before true is the empty
    // list of common switches.
    const optioncase cases[] = {
        {"-codonpos=1", even, "", {"-codonpos=1"}, "h y", {}, true},
        {"-codonpos=12", even, "", {"-m", "HKY+G", "-codonpos=12"}, "h h h h w y", {}, true},
        {"SH from positions 12", even, "", {"-m", "SH", "-codonpos=12"}, "m m m h y", {}, true},
        {"SH of an odd length", odd, "", {"-m", "SH", "-codonpos=12"}, "m m m y", {}, true},
    };
    for (const optioncase &c : cases) expectsameasmenu(c);
}

// --prefix and -pre name the outputs as -prefix= does.
TEST(NamedOptionsVsMenu, PrefixForms) {
    // One form has the value as a separate word and one after an equals sign, so each form is a
    // list of one or two arguments.
    for (const std::vector<std::string> &form :
         {std::vector<std::string>{"--prefix", "run"}, {"--prefix=run"}, {"-pre", "run"}}) {
        SCOPED_TRACE(form[0]);
        TempDir dir;
        dir.copydata(DNA7, "data.phy");
        std::vector<std::string> args = {"data.phy", "-qp", "-randseed=1"};
        args.insert(args.end(), form.begin(), form.end());
        RunResult r = runvorran(dir, args, nullptr);
        ASSERT_EQ(r.exitcode, 0) << r.out;
        // The whole set of names is compared, so an output still called data.phy.* fails the test
        // as much as a missing run.* file.
        EXPECT_EQ(filesin(dir.path),
                  (std::set<std::string>{"data.phy", "run.dist", "run.tree", "run.vorran"}));
    }
}

// cpREV45 is not in the menu's cycle; by name it is the run's model.
TEST(NamedOptionsVsMenu, CpRevByName) {
    TempDir dir;
    dir.copydata(AA6, "data.phy");
    RunResult r = runvorran(dir, {"data.phy", "-m", "cpREV+G", "-randseed=1"}, nullptr);
    ASSERT_EQ(r.exitcode, 0) << r.out;
    EXPECT_NE(
        r.out.find(" m                Model of substitution?  cpREV45 (Adachi et al. (2000))\n"),
        std::string::npos)
        << r.out;
    // The report is read as well, so the name must reach the result file and not just the settings
    // on the screen.
    EXPECT_NE(readfile(dir.file("data.phy.vorran")).find("cpREV45"), std::string::npos);
}

// The message is searched for as a part of the output, so a row may stop before its end, as those
// for the unknown model and for -prefix do.
struct misusecase {
    std::vector<std::string> args;
    std::string message; // on standard output
};

// Misuse ends the run with exit code 1 and leaves no file: the command line
// before anything is read, the options that need the data after reading it.
TEST(OptionsE2E, MisuseEndsWithExitCodeOneAndNoFile) {
    // The limits come from the alignment used for every row: it has 7 sequences, so -o 8 is the
    // first number out of range, and an unrooted tree of 7 has 2 * 7 - 3 = 11 branches, so
    // -root=12 is too. The -codonpos row relies on the alignment's length not being a multiple of
    // 3.
    const std::vector<misusecase> cases = {
        {{"data.phy", "-m", "trees.tre"}, "Unable to proceed (option -m trees.tre: unknown model"},
        {{"data.phy", "-m"}, "Unable to proceed (option -m needs a value: -m MODEL or -m=MODEL)"},
        {{"data.phy", "-T", "x"},
         "Unable to proceed (option -T: 'x' is not a number of threads from 1 to 1024, or AUTO)"},
        {{"data.phy", "-prefix", "x"},
         "Unable to proceed (option -prefix needs its value after '=': -prefix=VALUE"},
        {{"data.phy", "-foo"},
         "Unable to proceed (command-line argument '-foo' not recognized, see vorran -h)"},
        {{"data.phy", "trees.tre", "extra.txt"},
         "Unable to proceed (command-line argument 'extra.txt' not recognized, see vorran -h)"},
        {{"data.phy", "-lmap", "100"},
         "Unable to proceed (option -lmap takes its value after '=': -lmap=100)"},
        {{"data.phy", "-m", "WAG"},
         "Unable to proceed (option -m WAG: a model for amino acids, but the data are read as "
         "nucleotides (-st=AA reads them as amino acids))"},
        {{"data.phy", "-m", "GTR2"},
         "Unable to proceed (option -m GTR2: a model for binary states, but the data are read as "
         "nucleotides (-st=BIN reads them as binary states))"},
        {{"data.phy", "-o", "Nobody"},
         "Unable to proceed (option -o: no sequence is named 'Nobody' (give a name, or a number "
         "from 1 to 7))"},
        {{"data.phy", "-o", "8"},
         "Unable to proceed (option -o: no sequence is named '8' (give a name, or a number from 1 "
         "to 7))"},
        {{"data.phy", "-root=12"},
         "Unable to proceed (option -root: 12 is not a branch from 1 to 11 (0 for the automatic "
         "search))"},
        {{"data.phy", "-lmap", "-steps=100"},
         "Unable to proceed (option -steps applies only to quartet puzzling)"},
        {{"data.phy", "-distonly", "-clock"},
         "Unable to proceed (option -clock applies only to quartet puzzling and the evaluation "
         "and consensus of user trees)"},
        {{"data.phy", "-lmap", "-o", "1"},
         "Unable to proceed (option -o applies only to quartet puzzling and the consensus of user "
         "trees)"},
        {{"data.phy", "-distonly", "-exact"},
         "Unable to proceed (option -exact applies only to quartet puzzling and likelihood "
         "mapping)"},
        {{"data.phy", "-lmap", "-wqlist"},
         "Unable to proceed (option -wqlist applies only to quartet puzzling)"},
        {{"data.phy", "-estimatetree=usertree"},
         "Unable to proceed (option -estimatetree=usertree applies only to the evaluation and the "
         "consensus of user trees)"},
        {{"data.phy", "-m", "HKY+I", "-estimate=approx"},
         "Unable to proceed (option -estimate=approx: the fraction of invariable sites is "
         "estimated exactly only (-estimate=exact, or give the fraction: +I{p}))"},
        {{"data.phy", "-lmclust=" + EXAMPLES + "dna7clusters.nex", "-qp"},
         "Unable to proceed (options -lmclust= and -qp exclude each other)"},
        {{"data.phy", "-codonpos=1"},
         "Unable to proceed (option -codonpos applies only to nucleotides whose length is a "
         "multiple of 3)"},
        {{"data.phy", "-m", "HKY+F{0.1,0.2,0.3,0.4}", "-st", "AA"},
         "Unable to proceed (option -m HKY: a model for nucleotides, but the data are read as "
         "amino acids (-st=DNA reads them as nucleotides))"},
    };
    for (const misusecase &c : cases) {
        std::string label;
        // The quotes show where each argument ends, which matters for cases that differ only in
        // how a value is attached.
        for (auto &a : c.args) label += "'" + a + "' ";
        SCOPED_TRACE(label);
        TempDir dir;
        dir.copydata(DNA7, "data.phy");
        RunResult r = runvorran(dir, c.args, nullptr);
        EXPECT_EQ(r.exitcode, 1);
        EXPECT_NE(r.out.find("\n\n\n" + c.message), std::string::npos) << r.out;
        // Comparing the complete listing catches any output, including one opened before the error
        // was found and left empty.
        EXPECT_EQ(filesin(dir.path), std::set<std::string>{"data.phy"});
    }
}

// SH doublets need pairs of sites: an odd length not divisible by 3 has none.
TEST(OptionsE2E, DoubletsOfAnOddLengthAreRefused) {
    TempDir dir;
    // 233 is odd and 233 = 3 * 77 + 2, so neither all sites nor the codon positions 1 and 2 can
    // form doublets. A length such as 231 would be accepted.
    writefile(dir.file("data.phy"), simulatedphylip(5, 233, 3));
    RunResult r = runvorran(dir, {"data.phy", "-m", "SH"}, nullptr);
    EXPECT_EQ(r.exitcode, 1);
    EXPECT_NE(r.out.find("Unable to proceed (option -m SH: doublets need an even number of sites "
                         "or a multiple of 3 (the alignment has 233))"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(filesin(dir.path), std::set<std::string>{"data.phy"});
}

// With a parameter file the menu runs, starting from the named settings.
TEST(OptionsE2E, ParameterFileStartsFromTheNamedSettings) {
    TempDir dir;
    dir.copydata(DNA7, "data.phy");
    // One change and then the confirmation: w moves on from whatever rate model the command line
    // set.
    writefile(dir.file("param"), "w\ny\n");
    RunResult r = runvorran(dir, {"data.phy", "-m", "TN+G", "-param=param"}, nullptr);
    ASSERT_EQ(r.exitcode, 0) << r.out;
    // The first display shows TN with Gamma rates, "w" then cycles on to
    // two rates.
    EXPECT_NE(r.out.find(" w          Model of rate heterogeneity?  Gamma distributed rates\n"),
              std::string::npos);
    EXPECT_NE(r.out.find(" w          Model of rate heterogeneity?  Two rates (1 invariable + 1 "
                         "variable)\n"),
              std::string::npos);
    EXPECT_NE(r.out.find("\nQuit [q], confirm [y], or change [menu] settings: "),
              std::string::npos);
    // The model from -m must survive the change of the rate model in the menu: the report still
    // names Tamura, the T of TN.
    EXPECT_NE(readfile(dir.file("data.phy.vorran")).find("Tamura"), std::string::npos);
}

} // namespace

// Several ranks change no result: runs of the real program under
// mpirun --oversubscribe -np 2 and -np 4 leave byte-identical files to a run
// of one process with the same seed (the report apart from its time stamp,
// the diagram apart from its creation date), for quartet puzzling with every
// per-quartet and per-step file and the refined tree, and for likelihood
// mapping of all quartets, of a sample and of clusters. A failure on any rank ends the run with the
// rank's message and exit code 1.
#include <fcntl.h>
#include <sys/file.h>

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "support/mpirun.h"
#include "support/outputfiles.h"
#include "support/runprog.h"
#include "support/simulate.h"

using namespace testsupport;

namespace {

const int RANKS[] = {2, 4};

// Runs the program on np ranks (0: as one process without mpirun).
RunResult runranks(const TempDir &dir, int np, const std::string &program,
                   std::vector<std::string> args, const char *stdin_text) {
    if (np == 0) return runvorran(dir, args, stdin_text, program);
    return runvorran(dir, mpirunargs(np, program, args), stdin_text, VORRAN_MPIRUN);
}

// Every file the run left, by name, without the time stamp of the report
// and the creation date of the diagram.
std::map<std::string, std::string> runfiles(const std::string &alignment, const std::string &param,
                                            const std::vector<std::string> &extra, int np,
                                            bool paramfromstdin, std::string *out) {
    TempDir dir;
    writefile(dir.file("data.phy"), alignment);
    std::vector<std::string> args = {"data.phy", "-threads=2"};
    if (!paramfromstdin) {
        writefile(dir.file("param"), param);
        args.push_back("-param=param");
    }
    args.insert(args.end(), extra.begin(), extra.end());
    RunResult r = runranks(dir, np, VORRAN_BIN, args, paramfromstdin ? param.c_str() : nullptr);
    EXPECT_EQ(r.exitcode, 0) << r.out << r.err;
    *out = r.out;
    return outputfiles(dir, 0);
}

struct rankcase {
    const char *name;
    std::string alignment, param;
    std::vector<std::string> extra;
    std::vector<std::string> expected; // extensions that must be among the files
};

void expectsameforallranks(const rankcase &c) {
    SCOPED_TRACE(c.name);
    std::string out;
    const std::map<std::string, std::string> one =
        runfiles(c.alignment, c.param, c.extra, 0, false, &out);
    for (const std::string &ext : c.expected)
        EXPECT_EQ(one.count("data.phy." + ext), 1u) << ext << " missing";
    for (int np : RANKS) {
        SCOPED_TRACE("ranks " + std::to_string(np));
        const std::map<std::string, std::string> many =
            runfiles(c.alignment, c.param, c.extra, np, false, &out);
        EXPECT_NE(out.find("Quartets shared among " + std::to_string(np) + " processes"),
                  std::string::npos)
            << out;
        expectsamefiles(one, many);
    }
}

const std::vector<std::string> QPFILES = {"-wqf", "-wqlta", "-wallptrees", "-wsf", "-splitoccur"};
const std::vector<std::string> QPEXT = {"vorran", "tree",       "allquart", "allquartlh",
                                        "qlist",  "ptorder",    "pstep",    "ptall",
                                        "splits", "splitoccur", "nex"};

TEST(RanksE2E, QuartetPuzzlingOnAFixture) {
    const std::string dna7 = readfile(datafile("fixtures/alignments/nt_dna7.phy"));
    std::vector<std::string> extra = QPFILES;
    extra.push_back("-randseed=23");
    expectsameforallranks({"approximate quartets", dna7, "u\nj\nj\n9\ny\n", extra, QPEXT});
    extra[1] = "-wqltb";
    expectsameforallranks(
        {"exact quartets, binary records", dna7, "v\nu\nj\nj\n9\ny\n", extra, QPEXT});
}

TEST(RanksE2E, QuartetPuzzlingOnASimulatedSet) {
    // 44 sequences, 135751 quartets: many blocks for every rank, and
    // insertions large enough to be shared among the ranks; the refinement
    // of the puzzling tree computed alike on every rank.
    const std::string sim = simulatedphylip(44, 150, 4242);
    expectsameforallranks(
        {"44 sequences, 40 steps",
         sim,
         "u\nj\nj\nn\n40\ny\n",
         {"-wqla", "-wsf", "-randseed=7", "-mlrefine"},
         {"vorran", "tree", "allquartlh", "qlist", "ptorder", "pstep", "splits", "mltree"}});
}

TEST(RanksE2E, WholeStepsInParallel) {
    // Steps on streams of their own, in rounds over the ranks (more steps
    // than one round, and a last round that is not full).
    const std::string sim = simulatedphylip(16, 150, 4244);
    expectsameforallranks(
        {"16 sequences, 75 whole steps",
         sim,
         "u\nj\nj\nn\n75\ny\n",
         {"-parallelsteps", "-wallptrees", "-wsf", "-splitoccur", "-randseed=5"},
         {"vorran", "tree", "ptall", "ptorder", "pstep", "splits", "splitoccur"}});
}

TEST(RanksE2E, LikelihoodMapping) {
    const std::string sim = simulatedphylip(16, 200, 77);
    const std::vector<std::string> extra = {"-wlmaptab", "-randseed=3"};
    const std::vector<std::string> ext = {"vorran", "eps", "svg", "lmaptab"};
    expectsameforallranks({"all quartets", sim, "b\ny\n", extra, ext});
    const std::string dna7 = readfile(datafile("fixtures/alignments/nt_dna7.phy"));
    expectsameforallranks({"exact, all quartets", dna7, "b\nv\ny\n", extra, ext});
    expectsameforallranks({"a sample", sim, "b\nn\n700\ny\n", extra, ext});
    std::string four = "b\ng\n4\n";
    for (int t = 0; t < 16; t++) four += std::string(1, "abcd"[t % 4]) + "\n";
    expectsameforallranks({"a sample of four clusters", sim, four + "n\n300\ny\n", extra, ext});
}

// The menu answers typed on standard input reach every rank: the files are
// those of the same answers from a parameter file on one process.
TEST(RanksE2E, MenuFromStandardInput) {
    const std::string sim = simulatedphylip(12, 200, 5);
    const std::string param = "u\nj\nn\n30\ny\n";
    std::string out;
    const auto one = runfiles(sim, param, {"-randseed=11"}, 0, false, &out);
    const auto two = runfiles(sim, param, {"-randseed=11"}, 2, true, &out);
    expectsamefiles(one, two);
}

// A seed from the clock is rank 0's on every rank: two ranks run like one
// process with the seed that rank 0 announces.
TEST(RanksE2E, ClockSeedIsRankZeros) {
    const std::string sim = simulatedphylip(12, 200, 6);
    std::string out;
    const auto two = runfiles(sim, "j\nn\n30\ny\n", {}, 2, false, &out);
    const std::string mark = "RANDOM SEED: ";
    size_t at = out.find(mark);
    ASSERT_NE(at, std::string::npos) << out;
    const std::string seed = out.substr(at + mark.size(), out.find('\n', at) - at - mark.size());
    const auto one = runfiles(sim, "j\nn\n30\ny\n", {"-randseed=" + seed}, 0, false, &out);
    EXPECT_TRUE(two.at("data.phy.ptorder") == one.at("data.phy.ptorder"));
    EXPECT_TRUE(two.at("data.phy.tree") == one.at("data.phy.tree"));
}

// Bad input ends every rank with the message of the failure and exit code 1.
TEST(RanksE2E, BadInputEndsTheRun) {
    struct badcase {
        const char *name, *alignment;
        const char *message;
    } cases[] = {
        {"no sequence count", "x\n", "Unable to proceed (missing number of sequences)"},
        {"characters missing", "4 10\nalpha     ACGT\n", "Unable to proceed"},
    };
    for (const badcase &c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        writefile(dir.file("data.phy"), c.alignment);
        writefile(dir.file("param"), "y\n");
        RunResult r = runranks(dir, 2, VORRAN_BIN, {"data.phy", "-param=param"}, nullptr);
        EXPECT_EQ(r.exitcode, 1) << r.out << r.err;
        EXPECT_NE(r.out.find(c.message), std::string::npos) << r.out << r.err;
        EXPECT_EQ(filesin(dir.path).count("data.phy.vorran"), 0u);
    }
}

// The distances and the pair checks are shared among the ranks by rows
// (every rank then holds the whole matrix), the trees of a user-tree file
// among the ranks tree by tree: the distances, the estimation on
// neighbour-joining trees, whose every trial refits the distances, and five
// user trees with the clock (and the tree tests over them) leave the files
// of one process.
TEST(RanksE2E, DistancesAndUserTrees) {
    const std::string sim = simulatedphylip(24, 300, 5);
    struct distcase {
        const char *name, *param;
        std::vector<std::string> extra;
        bool trees;
    } cases[] = {
        {"distances only", "k\nk\nk\ny\n", {"-wtstv", "-randseed=1"}, false},
        {"estimation on trees", "b\nn\n50\nw\ny\n", {"-randseed=1"}, false},
        {"user trees with the clock", "z\nw\ny\n", {"-wsl", "-wsr", "-randseed=1"}, true},
    };
    simrng rng(5);
    std::string trees = simunrooted(randomtree(24, 0.02, 0.3, rng)) + "\n";
    simrng other(6);
    for (int k = 1; k < 5; k++) trees += simunrooted(randomtree(24, 0.02, 0.3, other)) + "\n";
    for (const distcase &c : cases) {
        SCOPED_TRACE(c.name);
        std::map<std::string, std::string> one;
        for (int np : {0, 2, 4}) {
            SCOPED_TRACE("ranks " + std::to_string(np));
            TempDir dir;
            writefile(dir.file("data.phy"), sim);
            writefile(dir.file("param"), c.param);
            std::vector<std::string> args = {"data.phy", "-threads=2", "-param=param"};
            if (c.trees) {
                writefile(dir.file("data.trees"), trees);
                args.insert(args.begin() + 1, "data.trees");
                args.push_back("-prefix=data.phy");
            }
            args.insert(args.end(), c.extra.begin(), c.extra.end());
            RunResult r = runranks(dir, np, VORRAN_BIN, args, nullptr);
            EXPECT_EQ(r.exitcode, 0) << r.out << r.err;
            std::map<std::string, std::string> files = outputfiles(dir, 0);
            if (np == 0)
                one = files;
            else
                expectsamefiles(one, files);
        }
    }
}

// The lock of the prefix is rank 0's: a prefix another run holds ends every
// rank with the message, a missing alignment is named, and a run that ends
// leaves neither its lock file nor temporary files; a result read back
// comes from where rank 0 wrote it.
TEST(RanksE2E, OneRunPerPrefixAndTheFilesOfEveryRank) {
    TempDir dir;
    writefile(dir.file("data.phy"), readfile(datafile("fixtures/alignments/nt_dna7.phy")));
    writefile(dir.file("param"), "y\n");
    const int held = open(dir.file("data.phy.lock").c_str(), O_RDWR | O_CREAT, 0644);
    ASSERT_EQ(flock(held, LOCK_EX | LOCK_NB), 0);
    RunResult r = runranks(dir, 2, VORRAN_BIN, {"data.phy", "-param=param"}, nullptr);
    EXPECT_EQ(r.exitcode, 1) << r.out << r.err;
    EXPECT_NE(r.out.find("Unable to proceed (another run with the prefix 'data.phy' is running"),
              std::string::npos)
        << r.out;
    close(held);
    r = runranks(dir, 2, VORRAN_BIN, {"nosuch.phy", "-param=param"}, nullptr);
    EXPECT_EQ(r.exitcode, 1) << r.out << r.err;
    EXPECT_NE(r.out.find("Unable to proceed (cannot read the sequence data file 'nosuch.phy': No "
                         "such file or directory)"),
              std::string::npos)
        << r.out;
    // The quartet file written and read back (from its temporary name) on
    // every rank.
    r = runranks(dir, 2, VORRAN_BIN, {"data.phy", "-param=param", "-wqf", "-rqf", "-randseed=3"},
                 nullptr);
    EXPECT_EQ(r.exitcode, 0) << r.out << r.err;
    for (const std::string &f : filesin(dir.path)) {
        EXPECT_EQ(f.find(".tmp"), std::string::npos) << f;
        EXPECT_EQ(f.find(".lock"), std::string::npos) << f;
    }
    EXPECT_TRUE(fileexists(dir.file("data.phy.allquart")));
    EXPECT_NE(r.out.find("final check double: OK"), std::string::npos) << r.out;
}

// A rank other than 0 that fails while the others wait for it ends the whole
// run with its message and exit code 1.
TEST(RanksE2E, FailureOfAnotherRankEndsTheRun) {
    for (int np : RANKS) {
        SCOPED_TRACE("ranks " + std::to_string(np));
        TempDir dir;
        RunResult r = runranks(dir, np, VORRAN_FAILRANK, {}, nullptr);
        EXPECT_EQ(r.exitcode, 1) << r.out << r.err;
        EXPECT_NE(r.err.find("vorran rank 1 of " + std::to_string(np) + " failed:"),
                  std::string::npos)
            << r.err;
        EXPECT_NE(r.err.find("Unable to proceed (failure on rank 1 alone)"), std::string::npos)
            << r.err;
        EXPECT_EQ(r.out.find("the barrier was passed"), std::string::npos);
    }
}

} // namespace

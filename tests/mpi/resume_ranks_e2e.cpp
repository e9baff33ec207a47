// Resuming an interrupted quartet pass with several ranks: the program of the
// MPI build, started under mpirun --oversubscribe -np 2 with a checkpoint
// after every block (or as one process), is killed with SIGKILL together with
// every process of the run in the middle of the all-quartet pass of quartet
// puzzling or of the pass of likelihood mapping, and continued with -resume
// on two ranks or as one process; every file it leaves is the same as that
// of an uninterrupted run of one process with the same seed (the report
// apart from its time stamp, the diagram apart from its date). The
// checkpoint counts quartets, so the checkpoint of two ranks resumes as one
// process and that of one process on two ranks; without -randseed every rank
// takes the seed of the checkpoint. A checkpoint that does not
// fit ends every rank with the message of one process and exit code 1.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "support/mpirun.h"
#include "support/resume.h"
#include "support/runprog.h"

using namespace testsupport;

namespace {

const char *const CKP = "data.phy.ckp";
const int THREADS = 2;

std::vector<std::string> arguments(const std::vector<std::string> &extra) {
    std::vector<std::string> args = {"data.phy", "-param=param",
                                     "-threads=" + std::to_string(THREADS)};
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
}

// The program and its arguments for np ranks (0: one process without mpirun).
std::string programfor(int np) {
    return np == 0 ? VORRAN_BIN : VORRAN_MPIRUN;
}

std::vector<std::string> argumentsfor(int np, const std::vector<std::string> &args) {
    return np == 0 ? args : mpirunargs(np, VORRAN_BIN, args);
}

RunResult runranks(const TempDir &dir, int np, const std::vector<std::string> &args) {
    return runvorran(dir, argumentsfor(np, args), nullptr, programfor(np));
}

// A directory with the data set and the parameter file.
void prepare(const TempDir &dir, const std::string &param) {
    writefile(dir.file("data.phy"), resumedataset());
    writefile(dir.file("param"), param);
}

struct analysis {
    const char *name;
    std::string param;
    std::vector<std::string> extra; // the last is -randseed
    std::string watched;            // a file the pass writes: the kill waits for 40 % of it
};

struct rankcase {
    const char *name;
    int killed, resumed;     // ranks of the two runs (0: one process)
    bool seedfromcheckpoint; // the resumed run without -randseed
};

const rankcase RANKCASES[] = {
    {"killed on two ranks, resumed on two", 2, 2, false},
    {"killed on two ranks, resumed as one process", 2, 0, false},
    {"killed as one process, resumed on two ranks", 0, 2, false},
    {"resumed on two ranks with the seed of the checkpoint", 2, 2, true},
};

void expectresumedsame(const analysis &a) {
    SCOPED_TRACE(a.name);
    TempDir whole;
    prepare(whole, a.param);
    RunResult r = runranks(whole, 0, arguments(a.extra));
    ASSERT_EQ(r.exitcode, 0) << r.out;
    const std::map<std::string, std::string> expected = outputfiles(whole, THREADS);
    ASSERT_EQ(expected.count(a.watched), 1u);
    const long finalsize = (long)expected.at(a.watched).size();

    for (const rankcase &c : RANKCASES) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        prepare(dir, a.param);
        // Until the run has succeeded its files are under their temporary
        // names.
        const std::string partial = a.watched + ".tmp";
        ASSERT_TRUE(killinpass(dir, programfor(c.killed),
                               argumentsfor(c.killed, arguments(a.extra)), CKP, partial,
                               finalsize * 2 / 5))
            << "the run was not killed in its pass";
        EXPECT_LT(filesize(dir.file(partial)), finalsize);

        std::vector<std::string> args = arguments(a.extra);
        if (c.seedfromcheckpoint) args.pop_back(); // -randseed, the last switch
        args.push_back("-resume");
        r = runranks(dir, c.resumed, args);
        if (c.seedfromcheckpoint) {
            EXPECT_NE(r.out.find("(from checkpoint data.phy.ckp)"), std::string::npos) << r.out;
        }
        ASSERT_EQ(r.exitcode, 0) << r.out << r.err;
        // The resumed run starts in the middle of the pass.
        const std::string mark = "Resuming from checkpoint data.phy.ckp: ";
        const size_t at = r.out.find(mark);
        ASSERT_NE(at, std::string::npos) << r.out;
        unsigned long long done = 0, total = 0;
        ASSERT_EQ(sscanf(r.out.c_str() + at + mark.size(), "%llu of %llu", &done, &total), 2);
        EXPECT_GT(done, 0u);
        EXPECT_LT(done, total);
        if (c.resumed > 0) {
            EXPECT_NE(r.out.find("Quartets shared among 2 processes"), std::string::npos) << r.out;
        }
        const std::map<std::string, std::string> resumed = outputfiles(dir, THREADS);
        EXPECT_EQ(resumed.count(CKP), 0u) << "the checkpoint is removed after the pass";
        expectsamefiles(expected, resumed);
    }
}

// Quartet puzzling under Gamma rates with the files its pass writes (the
// unresolved list, the quartet likelihoods) and the quartet file, tree
// lists and splits after it; the puzzling steps draw after the pass.
const std::string QPPARAM = "w\nu\nj\nj\nn\n60\ny\n";
const std::vector<std::string> QPEXTRA = {"-wqla", "-wqf", "-wsf", "-randseed=11"};

TEST(ResumeRanksE2E, QuartetPuzzlingGivesTheFilesOfAnUninterruptedRun) {
    expectresumedsame({"quartet puzzling", QPPARAM, QPEXTRA, "data.phy.allquartlh"});
}

// All quartets: each quartet's trees are shuffled by the random stream of
// rank 0 in the order of the mapping. A sample: rank 0 draws the quartets
// of the blocks ahead of the mapping.
TEST(ResumeRanksE2E, LikelihoodMappingGivesTheFilesOfAnUninterruptedRun) {
    const std::vector<std::string> extra = {"-wlmaptab", "-randseed=5"};
    expectresumedsame({"likelihood mapping, all quartets", "b\ny\n", extra, "data.phy.svg"});
    expectresumedsame({"likelihood mapping, a sample", "b\nn\n20000\ny\n", extra, "data.phy.svg"});
}

// Puzzling steps killed at a moment of their middle (with a checkpoint after
// every step) and resumed: every rank runs every step, rank 0 writes the
// checkpoint, and a resume on any number of ranks, or as one process, gives
// the files of an uninterrupted run of one process; so does a run of whole
// steps on their own streams shared among the ranks.
TEST(ResumeRanksE2E, PuzzlingStepsGiveTheFilesOfAnUninterruptedRun) {
    const std::string param = "j\nj\nn\n1500\ny\n";
    const std::vector<std::vector<std::string>> modes = {
        {"-wsf", "-splitoccur", "-wallptrees", "-randseed=21"},
        {"-wsf", "-splitoccur", "-wallptrees", "-parallelsteps", "-randseed=21"},
    };
    for (const std::vector<std::string> &extra : modes) {
        SCOPED_TRACE(extra.size() == 4 ? "one stream" : "whole steps on their own streams");
        TempDir whole;
        writefile(whole.file("data.phy"), stepdataset());
        writefile(whole.file("param"), param);
        RunResult r = runranks(whole, 0, arguments(extra));
        ASSERT_EQ(r.exitcode, 0) << r.out;
        const std::map<std::string, std::string> expected = outputfiles(whole, THREADS);
        const long finalsize = (long)expected.at("data.phy.pstep").size();
        const struct {
            const char *name;
            int killed, resumed;
            double at; // share of the steps at the kill
        } cases[] = {
            {"killed on two ranks, resumed on two", 2, 2, 0.3},
            {"killed on two ranks, resumed as one process", 2, 0, 0.6},
            {"killed as one process, resumed on two ranks", 0, 2, 0.5},
        };
        for (const auto &c : cases) {
            SCOPED_TRACE(c.name);
            TempDir dir;
            writefile(dir.file("data.phy"), stepdataset());
            writefile(dir.file("param"), param);
            ASSERT_TRUE(killinpass(dir, programfor(c.killed),
                                   argumentsfor(c.killed, arguments(extra)), "data.phy.stepckp",
                                   "data.phy.pstep.tmp", (long)(c.at * (double)finalsize)))
                << "the run was not killed in its steps";
            std::vector<std::string> args = arguments(extra);
            args.push_back("-resume");
            r = runranks(dir, c.resumed, args);
            ASSERT_EQ(r.exitcode, 0) << r.out << r.err;
            EXPECT_NE(r.out.find("Resuming from checkpoint data.phy.stepckp: "), std::string::npos)
                << r.out;
            expectsamefiles(expected, outputfiles(dir, THREADS));
        }
    }
}

// The checkpoint of two killed ranks, then one change before -resume on two
// ranks: rank 0's refusal ends the run.
TEST(ResumeRanksE2E, CheckpointsThatDoNotFitAreRefusedOnEveryRank) {
    TempDir killed;
    prepare(killed, QPPARAM);
    ASSERT_TRUE(killinpass(killed, VORRAN_MPIRUN, mpirunargs(2, VORRAN_BIN, arguments(QPEXTRA)),
                           CKP, "data.phy.allquartlh.tmp", 0));
    struct refusecase {
        const char *name;
        void (*change)(const TempDir &dir, std::vector<std::string> *args);
        const char *message;
    };
    const refusecase cases[] = {
        {"another seed",
         [](const TempDir &, std::vector<std::string> *args) { args->back() = "-randseed=12"; },
         "Unable to proceed (checkpoint data.phy.ckp was written by a run with random seed 11: "
         "resume with -randseed=11)"},
        {"an unresolved list changed since",
         [](const TempDir &dir, std::vector<std::string> *) {
             std::string list = readfile(dir.file("data.phy.qlist.tmp"));
             writefile(dir.file("data.phy.qlist.tmp"), "x" + list.substr(1));
         },
         "Unable to proceed (file data.phy.qlist does not match the checkpoint)"},
        {"a changed checkpoint",
         [](const TempDir &dir, std::vector<std::string> *) {
             std::string ckp = readfile(dir.file(CKP));
             ckp[ckp.size() / 2] ^= 0x10;
             writefile(dir.file(CKP), ckp);
         },
         "Unable to proceed (checkpoint data.phy.ckp is damaged)"},
        {"no checkpoint",
         [](const TempDir &dir, std::vector<std::string> *) { unlink(dir.file(CKP).c_str()); },
         "Unable to proceed (no checkpoint data.phy.ckp to resume from)"},
    };
    for (const refusecase &c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        for (const std::string &name : filesin(killed.path))
            writefile(dir.file(name), readfile(killed.file(name)));
        std::vector<std::string> args = arguments(QPEXTRA);
        c.change(dir, &args);
        args.push_back("-resume");
        RunResult r = runranks(dir, 2, args);
        EXPECT_EQ(r.exitcode, 1) << r.out << r.err;
        EXPECT_NE(r.out.find(c.message), std::string::npos) << r.out << r.err;
        EXPECT_EQ(r.err.find("vorran rank 1 of 2 failed"), std::string::npos) << r.err;
        EXPECT_FALSE(fileexists(dir.file("data.phy.tree"))) << "no result after a refusal";
    }
}

} // namespace

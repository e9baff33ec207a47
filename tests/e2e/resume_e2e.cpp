// Resuming an interrupted quartet pass: the real program, started with a
// checkpoint after every block (VORRAN_CKP_SECONDS=0), is killed with SIGKILL
// in the middle of the all-quartet pass of quartet puzzling or of the pass of
// likelihood mapping, and continued with -resume; every file it leaves is
// the same as that of an uninterrupted run with the same seed (the report
// apart from its thread line and time stamp), for one thread and for
// several, also with another number of threads than the killed run had. A
// checkpoint that does not fit (another alignment, other settings, another
// seed, damaged, files changed since) and a missing one are refused with
// exit code 1; an analysis without a pass ignores -resume.
#include <unistd.h>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "support/resume.h"
#include "support/runprog.h"
#include "support/simulate.h"

using namespace testsupport;

namespace {

const char *const CKP = "data.phy.ckp";

std::vector<std::string> arguments(const std::vector<std::string> &extra, int threads) {
    std::vector<std::string> args = {"data.phy", "-param=param",
                                     "-threads=" + std::to_string(threads)};
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
}

// Two clusters of the resume data set, t1 to t16 and t17 to t32, as a
// cluster file.
std::string halvesclusterfile(const std::string &first, const std::string &second) {
    std::string text = "#NEXUS\nbegin sets;\n  charset " + first + " =";
    for (int i = 1; i <= 32; i++) {
        if (i == 17) text += ";\n  charset " + second + " =";
        text += " t" + std::to_string(i);
    }
    return text + ";\nend;\n";
}

struct resumecase {
    const char *name;
    std::string param;
    std::vector<std::string> extra;
    std::string watched; // a file the pass writes: the kill waits for 40 % of it
    int killedthreads, resumedthreads;
    std::vector<std::pair<std::string, std::string>> files = {}; // further input files
};

void expectresumedsame(const resumecase &c) {
    SCOPED_TRACE(c.name);
    TempDir whole;
    writefile(whole.file("data.phy"), resumedataset());
    writefile(whole.file("param"), c.param);
    for (const auto &[name, text] : c.files) writefile(whole.file(name), text);
    RunResult r = runvorran(whole, arguments(c.extra, c.resumedthreads), nullptr);
    ASSERT_EQ(r.exitcode, 0) << r.out;
    const std::map<std::string, std::string> expected = outputfiles(whole, c.resumedthreads);
    ASSERT_EQ(expected.count(c.watched), 1u);
    EXPECT_EQ(expected.count(CKP), 0u) << "the checkpoint is removed after the pass";
    const long finalsize = (long)expected.at(c.watched).size();

    TempDir dir;
    writefile(dir.file("data.phy"), resumedataset());
    writefile(dir.file("param"), c.param);
    for (const auto &[name, text] : c.files) writefile(dir.file(name), text);
    ASSERT_TRUE(killinpass(dir, VORRAN_BIN, arguments(c.extra, c.killedthreads), CKP, c.watched,
                           finalsize * 2 / 5))
        << "the run was not killed in its pass";
    EXPECT_LT(filesize(dir.file(c.watched)), finalsize);

    std::vector<std::string> args = arguments(c.extra, c.resumedthreads);
    args.push_back("-resume");
    r = runvorran(dir, args, nullptr);
    ASSERT_EQ(r.exitcode, 0) << r.out;
    EXPECT_NE(r.out.find("Resuming from checkpoint data.phy.ckp: "), std::string::npos) << r.out;
    const std::map<std::string, std::string> resumed = outputfiles(dir, c.resumedthreads);
    expectsamefiles(expected, resumed);
}

// Quartet puzzling under Gamma rates with the files its pass writes (the
// unresolved list, the quartet likelihoods) and the quartet file, tree
// lists and splits after it; the puzzling steps draw after the pass.
const std::string QPPARAM = "w\nu\nj\nj\nn\n60\ny\n";
const std::vector<std::string> QPEXTRA = {"-wqla", "-wqf", "-wsf", "-randseed=11"};

TEST(ResumeE2E, QuartetPuzzlingGivesTheFilesOfAnUninterruptedRun) {
    const resumecase cases[] = {
        {"one thread", QPPARAM, QPEXTRA, "data.phy.allquartlh", 1, 1},
        {"three threads", QPPARAM, QPEXTRA, "data.phy.allquartlh", 3, 3},
        {"killed with three, resumed with one", QPPARAM, QPEXTRA, "data.phy.allquartlh", 3, 1},
    };
    for (const resumecase &c : cases) expectresumedsame(c);
}

TEST(ResumeE2E, LikelihoodMappingGivesTheFilesOfAnUninterruptedRun) {
    const std::vector<std::string> extra = {"-wlmaptab", "-randseed=5"};
    const resumecase cases[] = {
        // All quartets: each quartet's trees are shuffled by the stream.
        {"all quartets, one thread", "b\ny\n", extra, "data.phy.svg", 1, 1},
        {"all quartets, three threads", "b\ny\n", extra, "data.phy.svg", 3, 3},
        // A sample: the quartets are drawn ahead of the mapping.
        {"a sample, three threads", "b\nn\n20000\ny\n", extra, "data.phy.svg", 3, 3},
        // The clusters of a cluster file, their names at the corners.
        {"clusters of a cluster file",
         "y\n",
         {"-wlmaptab", "-randseed=5", "-lmclust=clusters.nex"},
         "data.phy.svg",
         3,
         2,
         {{"clusters.nex", halvesclusterfile("Left", "Right")}}},
    };
    for (const resumecase &c : cases) expectresumedsame(c);
}

// A checkpoint of likelihood mapping of the clusters of a cluster file is
// refused once the clusters have other names: its diagrams have the old
// ones at their corners.
TEST(ResumeE2E, ACheckpointOfOtherClusterNamesIsRefused) {
    TempDir dir;
    writefile(dir.file("data.phy"), resumedataset());
    writefile(dir.file("param"), "y\n");
    writefile(dir.file("clusters.nex"), halvesclusterfile("Left", "Right"));
    const std::vector<std::string> extra = {"-randseed=5", "-lmclust=clusters.nex"};
    ASSERT_TRUE(killinpass(dir, VORRAN_BIN, arguments(extra, 2), CKP, "data.phy.svg", 0));
    writefile(dir.file("clusters.nex"), halvesclusterfile("Left", "Other"));
    std::vector<std::string> args = arguments(extra, 2);
    args.push_back("-resume");
    RunResult r = runvorran(dir, args, nullptr);
    EXPECT_EQ(r.exitcode, 1);
    EXPECT_NE(r.out.find("Unable to proceed (checkpoint data.phy.ckp was written with other "
                         "quartet settings"),
              std::string::npos)
        << r.out;
}

// A checkpoint of a killed run, then one change before -resume.
struct refusecase {
    const char *name;
    void (*change)(const TempDir &dir, std::vector<std::string> *args);
    const char *message;
};

TEST(ResumeE2E, CheckpointsThatDoNotFitAreRefused) {
    TempDir killed;
    writefile(killed.file("data.phy"), resumedataset());
    writefile(killed.file("param"), QPPARAM);
    ASSERT_TRUE(
        killinpass(killed, VORRAN_BIN, arguments(QPEXTRA, 2), CKP, "data.phy.allquartlh", 0));

    const refusecase cases[] = {
        {"another alignment",
         [](const TempDir &dir, std::vector<std::string> *) {
             writefile(dir.file("data.phy"), simulatedphylip(32, 1000, 77));
         },
         "Unable to proceed (checkpoint data.phy.ckp belongs to another alignment)"},
        {"the same alignment with one site changed",
         [](const TempDir &dir, std::vector<std::string> *) {
             std::string data = resumedataset();
             const size_t at = data.find('\n') + 11; // first character of the first sequence
             data[at] = data[at] == 'A' ? 'C' : 'A';
             writefile(dir.file("data.phy"), data);
         },
         "Unable to proceed (checkpoint data.phy.ckp belongs to another alignment)"},
        {"without the quartet likelihood file",
         [](const TempDir &, std::vector<std::string> *args) {
             args->erase(args->begin() + 3); // -wqla
         },
         "Unable to proceed (checkpoint data.phy.ckp was written with other quartet settings or "
         "output files)"},
        {"exact quartets",
         [](const TempDir &dir, std::vector<std::string> *) {
             writefile(dir.file("param"), "v\n" + QPPARAM);
         },
         "Unable to proceed (checkpoint data.phy.ckp was written with other quartet settings"},
        {"uniform rates",
         [](const TempDir &dir, std::vector<std::string> *) {
             writefile(dir.file("param"), QPPARAM.substr(2));
         },
         "Unable to proceed (checkpoint data.phy.ckp was written with another model or other "
         "model parameters)"},
        {"likelihood mapping",
         [](const TempDir &dir, std::vector<std::string> *) {
             writefile(dir.file("param"), "b\nw\ny\n");
         },
         "Unable to proceed (checkpoint data.phy.ckp belongs to another analysis)"},
        {"another seed",
         [](const TempDir &, std::vector<std::string> *args) { args->back() = "-randseed=12"; },
         "Unable to proceed (checkpoint data.phy.ckp was written by a run with random seed 11: "
         "resume with -randseed=11)"},
        {"a truncated checkpoint",
         [](const TempDir &dir, std::vector<std::string> *) {
             std::string ckp = readfile(dir.file(CKP));
             writefile(dir.file(CKP), ckp.substr(0, ckp.size() - 3));
         },
         "Unable to proceed (checkpoint data.phy.ckp is damaged)"},
        {"a changed checkpoint",
         [](const TempDir &dir, std::vector<std::string> *) {
             std::string ckp = readfile(dir.file(CKP));
             ckp[ckp.size() / 2] ^= 0x10;
             writefile(dir.file(CKP), ckp);
         },
         "Unable to proceed (checkpoint data.phy.ckp is damaged)"},
        {"an unresolved list changed since",
         [](const TempDir &dir, std::vector<std::string> *) {
             std::string list = readfile(dir.file("data.phy.qlist"));
             writefile(dir.file("data.phy.qlist"), "x" + list.substr(1));
         },
         "Unable to proceed (file data.phy.qlist does not match the checkpoint)"},
        {"no checkpoint",
         [](const TempDir &dir, std::vector<std::string> *) { unlink(dir.file(CKP).c_str()); },
         "Unable to proceed (no checkpoint data.phy.ckp to resume from)"},
    };
    for (const refusecase &c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        for (const std::string &name : filesin(killed.path))
            writefile(dir.file(name), readfile(killed.file(name)));
        std::vector<std::string> args = arguments(QPEXTRA, 2);
        c.change(dir, &args);
        args.push_back("-resume");
        RunResult r = runvorran(dir, args, nullptr);
        EXPECT_EQ(r.exitcode, 1);
        EXPECT_NE(r.out.find(c.message), std::string::npos) << r.out;
        EXPECT_FALSE(fileexists(dir.file("data.phy.tree"))) << "no result after a refusal";
    }
}

// An analysis without a quartet pass (distances only) runs as without
// -resume and says that the switch has no effect.
TEST(ResumeE2E, AnAnalysisWithoutAPassIgnoresTheSwitch) {
    TempDir dir;
    dir.copydata("fixtures/alignments/nt_dna7.phy", "data.phy");
    writefile(dir.file("param"), "k\nk\nk\ny\n");
    RunResult r = runvorran(dir, {"data.phy", "-param=param", "-resume"}, nullptr);
    EXPECT_EQ(r.exitcode, 0) << r.out;
    EXPECT_NE(r.out.find("WARNING: -resume ignored, this analysis has no quartet pass\n"),
              std::string::npos)
        << r.out;
    EXPECT_TRUE(fileexists(dir.file("data.phy.dist")));
}

} // namespace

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

#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "quartet/checkpoint.h"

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
    // Until the run has succeeded its files are under their temporary names.
    const std::string partial = c.watched + ".tmp";
    ASSERT_TRUE(killinpass(dir, VORRAN_BIN, arguments(c.extra, c.killedthreads), CKP, partial,
                           finalsize * 2 / 5))
        << "the run was not killed in its pass";
    EXPECT_LT(filesize(dir.file(partial)), finalsize);
    EXPECT_FALSE(fileexists(dir.file(c.watched)));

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

// The run's pass checkpoint forged (see forgecheckpoint).
void forge(const TempDir &dir, const std::function<void(ckpimage *, std::string *)> &edit) {
    forgecheckpoint(dir, CKP, edit);
}

// Sets the code of quartet q in the packed codes.
void setcode(std::string *codes, uint64_t q, int code) {
    char &byte = (*codes)[q / 2];
    byte = (char)(q % 2 == 0 ? (byte & 0xF0) | code : (byte & 0x0F) | (code << 4));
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
    ASSERT_TRUE(killinpass(dir, VORRAN_BIN, arguments(extra, 2), CKP, "data.phy.svg.tmp", 0));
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

TEST(ResumeE2E, CheckpointsThatDoNotFitAreRefused) {
    TempDir killed;
    writefile(killed.file("data.phy"), resumedataset());
    writefile(killed.file("param"), QPPARAM);
    // Far enough into the pass that its codes take more bytes than the
    // counters of likelihood mapping.
    ASSERT_TRUE(killinpass(killed, VORRAN_BIN, arguments(QPEXTRA, 2), CKP,
                           "data.phy.allquartlh.tmp", 300000));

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
             std::string list = readfile(dir.file("data.phy.qlist.tmp"));
             writefile(dir.file("data.phy.qlist.tmp"), "x" + list.substr(1));
         },
         "Unable to proceed (file data.phy.qlist does not match the checkpoint)"},
        {"no checkpoint",
         [](const TempDir &dir, std::vector<std::string> *) { unlink(dir.file(CKP).c_str()); },
         "Unable to proceed (no checkpoint data.phy.ckp to resume from)"},
        // Forged: the hash recomputed over changed fields.
        {"an index of the random stream beyond its lag table",
         [](const TempDir &dir, std::vector<std::string> *) {
             forge(dir, [](ckpimage *img, std::string *) { img->rng.hptr = 20; });
         },
         "Unable to proceed (checkpoint data.phy.ckp holds a state of the random stream that the "
         "generator cannot be in)"},
        {"an even lag of the random stream",
         [](const TempDir &dir, std::vector<std::string> *) {
             forge(dir, [](ckpimage *img, std::string *) { img->rng.lags[3] ^= 1; });
         },
         "Unable to proceed (checkpoint data.phy.ckp holds a state of the random stream that the "
         "generator cannot be in)"},
        {"another random stream of the same seed",
         [](const TempDir &dir, std::vector<std::string> *) {
             forge(dir, [](ckpimage *img, std::string *) { img->rng.hptr = 3; });
         },
         "Unable to proceed (checkpoint data.phy.ckp holds another state of the random stream "
         "than the run's)"},
        {"a negative seed",
         [](const TempDir &dir, std::vector<std::string> *) {
             forge(dir, [](ckpimage *img, std::string *) { img->seed = -5; });
         },
         "Unable to proceed (checkpoint data.phy.ckp is damaged)"},
        {"a missing quartet (code 0)",
         [](const TempDir &dir, std::vector<std::string> *) {
             forge(dir, [](ckpimage *, std::string *codes) { setcode(codes, 0, 0); });
         },
         "Unable to proceed (checkpoint data.phy.ckp holds the invalid code 0 of quartet 0)"},
        {"a code that stands for nothing (9)",
         [](const TempDir &dir, std::vector<std::string> *) {
             forge(dir, [](ckpimage *, std::string *codes) { setcode(codes, 5, 9); });
         },
         "Unable to proceed (checkpoint data.phy.ckp holds the invalid code 9 of quartet 5)"},
        {"fewer quartets done than the files hold",
         [](const TempDir &dir, std::vector<std::string> *) {
             forge(dir, [](ckpimage *img, std::string *codes) {
                 img->done -= 3200;
                 codes->resize(codes->size() - 1600);
             });
         },
         "Unable to proceed (checkpoint data.phy.ckp counts "},
        {"an odd number of quartets done",
         [](const TempDir &dir, std::vector<std::string> *) {
             forge(dir, [](ckpimage *img, std::string *) { img->done -= 1; });
         },
         "Unable to proceed (checkpoint data.phy.ckp counts an odd number of quartets done)"},
        {"codes for fewer quartets than done",
         [](const TempDir &dir, std::vector<std::string> *) {
             forge(dir, [](ckpimage *, std::string *codes) { codes->pop_back(); });
         },
         "Unable to proceed (checkpoint data.phy.ckp holds "},
        {"more than all",
         [](const TempDir &dir, std::vector<std::string> *) {
             forge(dir, [](ckpimage *img, std::string *) { img->done = 35962; });
         },
         "Unable to proceed (checkpoint data.phy.ckp counts 35962 quartets done of the pass's "
         "35960)"},
        {"more data than the pass has",
         [](const TempDir &dir, std::vector<std::string> *) {
             forge(dir, [](ckpimage *, std::string *codes) { codes->resize(20000, '\x11'); });
         },
         "Unable to proceed (checkpoint data.phy.ckp holds 20000 bytes of quartet data, the pass "
         "has 17980)"},
    };
    for (const refusecase &c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::map<std::string, std::string> after =
            expectrefusedresume(killed, arguments(QPEXTRA, 2), c, dir);
        EXPECT_TRUE(after.count("data.phy.qlist.tmp") && after.count("data.phy.allquartlh.tmp"));
    }
}

// Forged checkpoints of likelihood mapping: counters that do not fit the
// quartets done, fewer quartets done than the diagrams hold, the random
// stream of another seed.
TEST(ResumeE2E, ForgedMappingCheckpointsAreRefused) {
    const std::vector<std::string> extra = {"-wlmaptab", "-randseed=5"};
    TempDir killed;
    writefile(killed.file("data.phy"), resumedataset());
    writefile(killed.file("param"), "b\ny\n");
    ASSERT_TRUE(
        killinpass(killed, VORRAN_BIN, arguments(extra, 2), CKP, "data.phy.svg.tmp", 200000));
    // The counters: rows of 10 uli, the totals row last.
    const size_t row = 10 * sizeof(uint32_t), totals = 32 * row;
    auto add = [](std::string *counts, size_t at, int delta) {
        uint32_t v;
        memcpy(&v, counts->data() + at, sizeof v);
        v += (uint32_t)delta;
        memcpy(counts->data() + at, &v, sizeof v);
    };
    const struct {
        const char *name;
        std::function<void(ckpimage *, std::string *)> edit;
        std::string message;
    } cases[] = {
        {"one more quartet in an area of the totals",
         [&](ckpimage *, std::string *c) { add(c, totals, 1); },
         "holds counters of all quartets that do not fit "},
        {"a quartet moved from one region to another in the totals and one sequence",
         [&](ckpimage *, std::string *c) {
             add(c, totals + 7 * sizeof(uint32_t), -1);
             add(c, totals + 8 * sizeof(uint32_t), 1);
             add(c, 8 * sizeof(uint32_t), 1);
             add(c, 0, 1);
         },
         "holds counters of the sequences that do not fit "},
        {"an area and a region of one sequence",
         [&](ckpimage *, std::string *c) {
             add(c, row, 1);
             add(c, row + 9 * sizeof(uint32_t), 1);
         },
         "holds counters of the sequences that do not fit "},
        {"an area without its region",
         [&](ckpimage *, std::string *c) { add(c, 5 * row + sizeof(uint32_t), 1); },
         "holds counters of "},
        {"fewer quartets done than the diagrams hold",
         [&](ckpimage *img, std::string *) { img->done -= 1; },
         "holds counters of all quartets that do not fit "},
        {"counters for fewer quartets",
         [&](ckpimage *, std::string *c) { c->resize(c->size() - 4); },
         "holds 1316 bytes of counters, the mapping of 32 sequences has 1320"},
        {"the random stream of another seed",
         [&](ckpimage *img, std::string *) {
             img->rng.init_seed ^= 1;
             img->rng.seed ^= 1;
         },
         "holds a random stream of another seed"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        for (const std::string &name : filesin(killed.path))
            writefile(dir.file(name), readfile(killed.file(name)));
        forge(dir, c.edit);
        std::vector<std::string> args = arguments(extra, 2);
        args.push_back("-resume");
        RunResult r = runvorran(dir, args, nullptr);
        EXPECT_EQ(r.exitcode, 1);
        EXPECT_NE(r.out.find("Unable to proceed (checkpoint data.phy.ckp " + c.message),
                  std::string::npos)
            << r.out;
        EXPECT_FALSE(fileexists(dir.file("data.phy.lmaptab"))) << "no result after a refusal";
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

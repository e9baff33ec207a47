// The number of threads changes no result: runs of the real program with
// -threads=1, 2, 3 and 8 and the same seed leave byte-identical files (the
// report apart from its thread line and time stamp) for quartet puzzling
// with exact and approximate quartets on a fixture, on a simulated set large
// enough for the puzzling steps to share their insertions among the
// workers, and for likelihood mapping of all quartets, of a sample and of
// clusters.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "support/outputfiles.h"
#include "support/runprog.h"
#include "support/simulate.h"

using namespace testsupport;

namespace {

const int THREADS[] = {1, 2, 3, 8};

// Every file the run left, by name; the report without the line that names
// the number of threads and without its time stamp, the diagram without its
// creation date.
std::map<std::string, std::string> runfiles(const std::string &alignment, const std::string &param,
                                            std::vector<std::string> extra, int threads,
                                            std::string *out) {
    TempDir dir;
    writefile(dir.file("data.phy"), alignment);
    writefile(dir.file("param"), param);
    std::vector<std::string> args = {"data.phy", "-param=param",
                                     "-threads=" + std::to_string(threads)};
    args.insert(args.end(), extra.begin(), extra.end());
    RunResult r = runvorran(dir, args, nullptr);
    EXPECT_EQ(r.exitcode, 0) << r.out;
    *out = r.out;
    return outputfiles(dir, threads);
}

struct threadcase {
    const char *name;
    std::string alignment, param;
    std::vector<std::string> extra;
    std::vector<std::string> expected; // extensions that must be among the files
};

void expectsameforallthreads(const threadcase &c) {
    SCOPED_TRACE(c.name);
    std::string out;
    const std::map<std::string, std::string> one = runfiles(c.alignment, c.param, c.extra, 1, &out);
    EXPECT_NE(out.find("\nNumber of threads: 1\n"), std::string::npos);
    for (const std::string &ext : c.expected)
        EXPECT_EQ(one.count("data.phy." + ext), 1u) << ext << " missing";
    for (int t : THREADS) {
        if (t == 1) continue;
        SCOPED_TRACE("threads " + std::to_string(t));
        const std::map<std::string, std::string> many =
            runfiles(c.alignment, c.param, c.extra, t, &out);
        EXPECT_NE(out.find("\nNumber of threads: " + std::to_string(t) + "\n"), std::string::npos);
        expectsamefiles(one, many);
    }
}

// Quartet puzzling with every per-quartet and per-step file: the quartet
// file, the quartet likelihoods with inner lengths, the unresolved list (u),
// the distinct and the chronological step trees (j twice), every step's tree,
// the splits and split occurrences, the NEXUS file (9).
const std::vector<std::string> QPFILES = {"-wqf", "-wqlta", "-wallptrees", "-wsf", "-splitoccur"};
const std::vector<std::string> QPEXT = {"vorran", "tree",       "allquart", "allquartlh",
                                        "qlist",  "ptorder",    "pstep",    "ptall",
                                        "splits", "splitoccur", "nex"};

TEST(ThreadsE2E, QuartetPuzzlingOnAFixture) {
    const std::string dna7 = readfile(datafile("fixtures/alignments/nt_dna7.phy"));
    std::vector<std::string> extra = QPFILES;
    extra.push_back("-randseed=23");
    expectsameforallthreads({"approximate quartets", dna7, "u\nj\nj\n9\ny\n", extra, QPEXT});
    expectsameforallthreads({"exact quartets", dna7, "v\nu\nj\nj\n9\ny\n", extra, QPEXT});
}

TEST(ThreadsE2E, QuartetPuzzlingOnASimulatedSet) {
    // 44 sequences: the insertions of the last taxa of every step are
    // counted by all workers.
    const std::string sim = simulatedphylip(44, 150, 4242);
    std::vector<std::string> extra = {"-wqla", "-wsf", "-randseed=7"};
    expectsameforallthreads(
        {"44 sequences, 40 steps",
         sim,
         "u\nj\nj\nn\n40\ny\n",
         extra,
         {"vorran", "tree", "allquartlh", "qlist", "ptorder", "pstep", "splits"}});
}

// Whole steps in parallel: the same files for any number of threads; the
// steps take streams of their own, so the
// step trees are not those of the run's single stream, and the report says
// so.
TEST(ThreadsE2E, WholeStepsInParallel) {
    const std::string sim = simulatedphylip(20, 150, 4243);
    std::vector<std::string> extra = {"-parallelsteps", "-wallptrees", "-wsf", "-splitoccur",
                                      "-randseed=11"};
    const std::string param = "u\nj\nj\nn\n60\ny\n";
    expectsameforallthreads(
        {"20 sequences, 60 steps",
         sim,
         param,
         extra,
         {"vorran", "tree", "ptall", "pstep", "ptorder", "splits", "splitoccur"}});
    std::string out;
    const auto whole = runfiles(sim, param, extra, 2, &out);
    const auto single = runfiles(sim, param, {"-wallptrees", "-randseed=11"}, 2, &out);
    EXPECT_NE(whole.at("data.phy.ptall"), single.at("data.phy.ptall"));
    EXPECT_NE(whole.at("data.phy.vorran").find("each with a random stream of its own"),
              std::string::npos);
    EXPECT_EQ(single.at("data.phy.vorran").find("each with a random stream of its own"),
              std::string::npos);
}

TEST(ThreadsE2E, LikelihoodMapping) {
    const std::string sim = simulatedphylip(16, 200, 77);
    const std::vector<std::string> extra = {"-wlmaptab", "-randseed=3"};
    const std::vector<std::string> ext = {"vorran", "eps", "svg", "lmaptab"};
    expectsameforallthreads({"all quartets", sim, "b\ny\n", extra, ext});
    const std::string dna7 = readfile(datafile("fixtures/alignments/nt_dna7.phy"));
    expectsameforallthreads({"exact, all quartets", dna7, "b\nv\ny\n", extra, ext});
    expectsameforallthreads({"a sample", sim, "b\nn\n700\ny\n", extra, ext});
    std::string clusters = "b\ng\n3\n";
    for (int t = 0; t < 16; t++) clusters += std::string(1, "abcx"[t % 4]) + "\n";
    expectsameforallthreads({"three clusters", sim, clusters + "y\n", extra, ext});
    std::string four = "b\ng\n4\n";
    for (int t = 0; t < 16; t++) four += std::string(1, "abcd"[t % 4]) + "\n";
    expectsameforallthreads({"a sample of four clusters", sim, four + "n\n300\ny\n", extra, ext});
}

} // namespace

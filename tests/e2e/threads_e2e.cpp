// The number of threads changes no result: runs of the real program with
// -threads=1, 2, 3 and 8 and the same seed leave byte-identical files (the
// report apart from its thread line and time stamp) for quartet puzzling
// with exact and approximate quartets on a fixture, on a simulated set large
// enough for the puzzling steps to share their insertions among the
// workers, and for likelihood mapping of all quartets, of a sample and of
// clusters; and, at 1, 3 and 8 threads, for the analyses that share whole
// fits among the workers: the distances and the pair checks, the parameter
// estimation (on trees and on quartet samples), the trees of a user-tree
// file, the clock's root search, the consensus tree's lengths.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <sstream>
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
                                            std::string *out, const std::string &trees = "") {
    TempDir dir;
    writefile(dir.file("data.phy"), alignment);
    writefile(dir.file("param"), param);
    std::vector<std::string> args = {"data.phy"};
    if (!trees.empty()) {
        writefile(dir.file("data.trees"), trees);
        args.push_back("data.trees");
        args.push_back("-prefix=data.phy");
    }
    args.push_back("-param=param");
    args.push_back("-threads=" + std::to_string(threads));
    args.insert(args.end(), extra.begin(), extra.end());
    RunResult r = runvorran(dir, args, nullptr);
    EXPECT_EQ(r.exitcode, 0) << r.out;
    *out = r.out;
    std::map<std::string, std::string> files = outputfiles(dir, threads);
    files.erase("data.trees");
    return files;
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

// The simulated tree of simulatedphylip(ntaxa, nsites, seed), and further
// random trees of its taxa, one a line.
std::string simulatedtrees(int ntaxa, uint64_t seed, int count) {
    simrng rng(seed);
    std::string trees = simunrooted(randomtree(ntaxa, 0.02, 0.3, rng)) + "\n";
    simrng other(seed + 1);
    for (int k = 1; k < count; k++)
        trees += simunrooted(randomtree(ntaxa, 0.02, 0.3, other)) + "\n";
    return trees;
}

struct fitcase {
    const char *name;
    std::string param;
    std::vector<std::string> extra;
    std::string trees;
    std::vector<std::string> expected;
};

// The analyses that share whole fits among the workers, on 24 simulated
// sequences at 1, 3 and 8 threads.
// The thread counts compared with one thread: 3 and 8, or those listed in
// VORRAN_E2E_THREADS (the ThreadSanitizer pass of CI, where every thread
// beyond the cores multiplies the time, takes 3 only).
std::vector<int> morethreads() {
    std::vector<int> counts;
    if (const char *list = getenv("VORRAN_E2E_THREADS")) {
        std::istringstream in(list);
        for (int t; in >> t;)
            if (t > 1) counts.push_back(t);
    }
    if (counts.empty()) counts = {3, 8};
    return counts;
}

void expectsameforwholefits(const fitcase &c) {
    SCOPED_TRACE(c.name);
    const std::string sim = simulatedphylip(24, 300, 5);
    std::string out;
    const auto one = runfiles(sim, c.param, c.extra, 1, &out, c.trees);
    for (const std::string &ext : c.expected)
        EXPECT_EQ(one.count("data.phy." + ext), 1u) << ext << " missing";
    for (int t : morethreads()) {
        SCOPED_TRACE("threads " + std::to_string(t));
        expectsamefiles(one, runfiles(sim, c.param, c.extra, t, &out, c.trees));
    }
}

// Five user trees with Gamma and the clock: each tree on its own worker, the
// root of each found by a search over its branches.
TEST(ThreadsE2E, UserTreesWithTheClock) {
    expectsameforwholefits({"user trees, clock with root search",
                            "z\nw\ny\n",
                            {"-wsl", "-wsr", "-randseed=1"},
                            simulatedtrees(24, 5, 5),
                            {"vorran", "tree", "sitelh", "siterate", "dist"}});
}

// The distances alone; Gamma and TS estimated on neighbour-joining trees
// (the distances of every trial, least squares, the pair checks), then a
// sample of quartets mapped; TS on quartet samples.
TEST(ThreadsE2E, DistancesAndEstimation) {
    expectsameforwholefits({"distances only",
                            "k\nk\nk\ny\n",
                            {"-wtstv", "-weditdist", "-randseed=1"},
                            "",
                            {"vorran", "dist", "tstv", "editdist"}});
    expectsameforwholefits({"estimation on trees",
                            "b\nn\n50\nw\ny\n",
                            {"-randseed=1"},
                            "",
                            {"vorran", "dist", "eps", "svg"}});
    expectsameforwholefits({"estimation on quartet samples",
                            "x\nn\n20\ny\n",
                            {"-randseed=2"},
                            "",
                            {"vorran", "dist", "tree"}});
}

// The consensus tree of quartet puzzling under the clock, and the consensus
// of the user trees.
TEST(ThreadsE2E, ConsensusTreesWithTheClock) {
    expectsameforwholefits({"consensus tree with the clock",
                            "z\nn\n20\ny\n",
                            {"-randseed=3", "-wsl"},
                            "",
                            {"vorran", "dist", "tree", "sitelh"}});
    expectsameforwholefits({"consensus of user trees with the clock",
                            "z\ny\n",
                            {"-consensus", "-randseed=1"},
                            simulatedtrees(24, 5, 5),
                            {"vorran", "dist", "tree"}});
}

} // namespace

// The maximum-likelihood refinement of the quartet puzzling tree (-mlrefine)
// in whole runs on alignments simulated inside the test (HKY with Gamma
// rates on random trees with short internal branches): the refined tree is
// at least as close to the true tree as the test's own reference ML tree
// (the better fitting of the consensus tree and the neighbour-joining tree
// after the same hill-climbing, in-process; both without the splits of
// branches too short to be resolved by the data), fits at least as well as
// the consensus tree and as that reference (from whose starts the run
// climbs too); the files are the same at 1, 3 and 8 threads; the
// labels of the refined tree are the step shares of the split file; without
// the consensus tree's branch lengths, and in other analyses, there is no
// refinement.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/qprun.h"
#include "support/outputfiles.h"
#include "support/runcontext.h"
#include "support/simulate.h"

using namespace testsupport;

namespace {

const double KAPPA = 4.0, ALPHA = 0.5;
const double PI[4] = {0.3, 0.2, 0.25, 0.25};
// The simulation's model, fixed in the menu: the program's
// transition/transversion parameter is half the rate ratio.
const std::string MODEL = "t\n2.0\nw\na\n0.5\n";

struct simdata {
    simtree tree;
    std::string phylip;
};

// A third of the internal branches short (0.001 to 0.01), the others and
// the external ones 0.02 to 0.12.
simdata simulate(int ntaxa, int nsites, uint64_t seed) {
    simrng rng(seed);
    simdata s;
    s.tree = randomtreeshort(ntaxa, 0.02, 0.12, 1.0 / 3.0, 0.001, 0.01, rng);
    s.phylip = phylip(simulatehkygamma(s.tree, nsites, KAPPA, PI, ALPHA, rng));
    return s;
}

std::vector<std::string> simnames(int n) {
    std::vector<std::string> out;
    for (int i = 0; i < n; i++) out.push_back(taxonname(i));
    return out;
}

struct climbed {
    double lnl;
    std::string tree;
};

// The in-process refinement from the splits of a tree, on the model set up
// by loadreference.
climbed climb(const std::set<split> &splits, int ntaxa) {
    const int words = (ntaxa + 31) / 32;
    std::vector<uli> clusters = packedsplits(splits, ntaxa);
    rtree *t = newrtree(&Runmodel, &Runpatterns, 0, 4);
    refinestats st = {0, 0, 0, 0, 0, 0, 0.0};
    climbed c;
    c.lnl = refinetree(t, clusters.data(), (int)splits.size(), words, &st);
    char *buf = nullptr;
    size_t len = 0;
    FILE *fp = open_memstream(&buf, &len);
    fputrtree(fp, t, nullptr);
    fclose(fp);
    c.tree = buf;
    free(buf);
    freertree(t);
    return c;
}

// The alignment and the model of the runs, in-process, up to the distances.
void loadreference(const std::string &alignment) {
    loadalignmenttext(alignment);
    optim_optn = 0;
    TSparam = KAPPA / 2.0;
    setrates(0.0, ALPHA, 4);
    mlstart();
    fitdistances();
}

std::vector<std::vector<double>> rundistances() {
    std::vector<std::vector<double>> d((size_t)Maxspc, std::vector<double>((size_t)Maxspc));
    for (int i = 0; i < Maxspc; i++)
        for (int j = 0; j < Maxspc; j++) d[(size_t)i][(size_t)j] = Distanmat[i][j];
    return d;
}

// The splits of a tree string over t1 .. tn whose branches carry at least a
// tenth of a substitution over the nsites sites: a shorter branch is a
// split the data do not resolve (most end at the lower bound of the fits),
// and which way an ML search leaves it is arbitrary.
std::set<split> resolvedsplits(const std::string &tree, int ntaxa, int nsites) {
    const parsedtree t = parsetree(tree, simnames(ntaxa));
    std::set<split> out;
    if (!t.ok) return out;
    for (const clade &cl : t.clades) {
        if (atof(cl.length.c_str()) * nsites < 0.1) continue;
        split s = cl.members;
        if (s.count(0)) {
            split other;
            for (int i = 0; i < ntaxa; i++)
                if (!s.count(i)) other.insert(i);
            s = other;
        }
        if ((int)s.size() >= 2 && (int)s.size() <= ntaxa - 2) out.insert(s);
    }
    return out;
}

struct accuracycase {
    const char *name;
    int ntaxa, nsites;
    uint64_t seed;
};

void PrintTo(const accuracycase &c, std::ostream *os) {
    *os << c.name;
}

class RefineAccuracyE2E : public ::testing::TestWithParam<accuracycase> {};

} // namespace

TEST_P(RefineAccuracyE2E, AtLeastAsCloseAsTheReferenceAndFitsAtLeastAsWellAsTheConsensus) {
    const accuracycase &c = GetParam();
    const simdata sim = simulate(c.ntaxa, c.nsites, c.seed);
    QpRun run(sim.phylip, MODEL + "n\n300\ny\n", {"-mlrefine", "-randseed=5"}, true);
    ASSERT_EQ(run.r.exitcode, 0) << run.r.out;
    ASSERT_EQ(run.names, simnames(c.ntaxa));
    ASSERT_TRUE(run.exists("mltree"));
    const std::string mlfile = run.file("mltree");
    const std::vector<double> mllh = lhcomments(mlfile), qplh = lhcomments(run.tree);
    ASSERT_EQ(mllh.size(), 1u);
    ASSERT_EQ(qplh.size(), 1u);
    EXPECT_GE(mllh[0], qplh[0]);
    const std::set<split> truth = treesplits(sim.tree);
    const std::set<split> refined = newicksplits(afterlh(mlfile), c.ntaxa);
    const std::set<split> consensus = newicksplits(afterlh(run.tree), c.ntaxa);
    EXPECT_EQ((int)refined.size(), c.ntaxa - 3);
    const int rfrefined = rfdistance(resolvedsplits(afterlh(mlfile), c.ntaxa, c.nsites), truth);

    // The reference: the consensus tree and the neighbour-joining tree of
    // the run's distances, each hill-climbed the same way.
    loadreference(sim.phylip);
    const climbed fromconsensus = climb(consensus, c.ntaxa);
    const climbed fromnj = climb(newicksplits(njnewick(rundistances()), c.ntaxa), c.ntaxa);
    const climbed &reference = fromconsensus.lnl >= fromnj.lnl ? fromconsensus : fromnj;
    const int rfreference = rfdistance(resolvedsplits(reference.tree, c.ntaxa, c.nsites), truth);
    // The run climbs from both of these starts too and keeps the best.
    EXPECT_GE(mllh[0], reference.lnl - STARTTOLERANCE);
    EXPECT_LE(rfrefined, rfreference)
        << "refined " << afterlh(mlfile) << "\nreference " << reference.tree;
    RecordProperty("rf_refined", rfrefined);
    RecordProperty("rf_reference", rfreference);
    RecordProperty("rf_consensus", rfdistance(consensus, truth));
}

INSTANTIATE_TEST_SUITE_P(Simulated, RefineAccuracyE2E,
                         ::testing::Values(accuracycase{"taxa24", 24, 800, 2401},
                                           accuracycase{"taxa48", 48, 800, 4801}),
                         [](const auto &tp) { return std::string(tp.param.name); });

// The refined run at 1, 3 and 8 threads leaves the same files, and the
// internal branches of the refined tree are labelled with the share of the
// steps that held their split, as the split file lists them (0 for a split
// the file lacks).
TEST(RefineE2E, SameFilesAtAnyThreadCountAndLabelsFromTheSplitFile) {
    const simdata sim = simulate(24, 500, 2402);
    const int steps = 200;
    std::map<std::string, std::string> first;
    for (int threads : {1, 3, 8}) {
        SCOPED_TRACE("threads " + std::to_string(threads));
        TempDir dir;
        writefile(dir.file("data.phy"), sim.phylip);
        writefile(dir.file("param"), MODEL + "n\n" + std::to_string(steps) + "\ny\n");
        RunResult r = runvorran(dir,
                                {"data.phy", "-param=param", "-mlrefine", "-wsf", "-randseed=9",
                                 "-threads=" + std::to_string(threads)},
                                nullptr);
        ASSERT_EQ(r.exitcode, 0) << r.out;
        EXPECT_TRUE(has(r.out, "       ML refined tree:              data.phy.mltree\n"));
        std::map<std::string, std::string> files = outputfiles(dir, threads);
        ASSERT_EQ(files.count("data.phy.mltree"), 1u);
        if (threads == 1)
            first = files;
        else
            expectsamefiles(first, files);
    }
    // The split file: pattern ("." the side without the first sequence) and
    // the share of the steps.
    std::map<std::string, int> count;
    std::istringstream in(first.at("data.phy.splits"));
    std::string pattern;
    double share;
    while (in >> pattern >> share) count[pattern] = (int)(share * steps + 0.5);
    ASSERT_FALSE(count.empty());
    const std::vector<std::string> names = simnames(24);
    parsedtree t = parsetree(afterlh(first.at("data.phy.mltree")), names);
    ASSERT_TRUE(t.ok);
    ASSERT_EQ(t.clades.size(), 21u);
    int unseen = 0;
    for (const clade &cl : t.clades) {
        std::string p = clusterpattern(cl.members, 24);
        if (p[0] == '.') // the cluster is the side without the first sequence
            for (char &ch : p) ch = ch == '.' ? '*' : '.';
        const int seen = count.count(p) ? count[p] : 0;
        unseen += seen == 0;
        EXPECT_EQ(cl.label, std::to_string(percentof((unsigned long)seen, steps))) << p;
    }
    // The report's section: the distance between the two trees.
    const std::string report = first.at("data.phy.vorran");
    const std::set<split> refined = newicksplits(afterlh(first.at("data.phy.mltree")), 24);
    const std::set<split> consensus = newicksplits(afterlh(first.at("data.phy.tree")), 24);
    EXPECT_TRUE(has(report, "Robinson-Foulds distance between the two:  " +
                                std::to_string(rfdistance(refined, consensus)) + "\n"));
    EXPECT_TRUE(
        has(report, "COMPARISON OF THE QUARTET PUZZLING TREE (1) AND THE REFINED TREE (2)"));
    RecordProperty("unseen_splits", unseen);
}

// Without the consensus tree's branch lengths there is nothing to compare
// with, and other analyses have no puzzling tree: a warning, and the files
// of a run without the switch.
TEST(RefineE2E, NoRefinementWithoutTheConsensusBranchLengthsOrInOtherAnalyses) {
    const struct {
        const char *name, *param, *warning;
        std::vector<std::string> extra;
    } cases[] = {
        {"-notreelh",
         "y\n",
         "WARNING: -mlrefine needs the maximum likelihood branch lengths",
         {"-notreelh"}},
        {"likelihood mapping",
         "b\ny\n",
         "WARNING: -mlrefine refines the quartet puzzling tree",
         {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> extra = {"-mlrefine", "-randseed=3"};
        extra.insert(extra.end(), c.extra.begin(), c.extra.end());
        QpRun run("fixtures/alignments/nt_dna7.phy", c.param, extra);
        ASSERT_EQ(run.r.exitcode, 0) << run.r.out;
        EXPECT_TRUE(has(run.r.out, c.warning)) << run.r.out;
        EXPECT_FALSE(run.exists("mltree"));
        EXPECT_FALSE(has(run.report, "REFINEMENT"));
        EXPECT_FALSE(has(run.r.out, "ML refined tree"));
    }
}

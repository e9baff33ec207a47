// Quartet puzzling on alignments simulated inside the test on known trees
// (tests/support/simulate.h: its own HKY transition probabilities, splits,
// Robinson-Foulds distance and neighbour joining): the puzzling tree is the
// true tree and fits at least as well as the neighbour-joining tree of the
// run's distances; its maximum-likelihood branch lengths are those of a
// user-tree evaluation of the same topology; with every quartet resolved as
// in the true tree a fixed insertion order gives one tree in every step; and
// every voting scheme runs.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/qprun.h"
#include "support/simulate.h"

using namespace testsupport;

namespace {

// Simulation: HKY with transition/transversion rate ratio 4 (the program's
// parameter is half of it) and these base frequencies.
const double KAPPA = 4.0;
const double PI[4] = {0.3, 0.2, 0.25, 0.25};
const std::string FIXEDMODEL = "t\n2.0\n";

struct simdata {
    simtree tree;
    std::string phylip;
};

simdata simulate(int ntaxa, int nsites, double lo, double hi, uint64_t seed) {
    simrng rng(seed);
    simdata s;
    s.tree = randomtree(ntaxa, lo, hi, rng);
    s.phylip = phylip(simulatehky(s.tree, nsites, KAPPA, PI, rng));
    return s;
}

std::vector<std::string> simnames(int n) {
    std::vector<std::string> out;
    for (int i = 0; i < n; i++) out.push_back(taxonname(i));
    return out;
}

// The distance matrix of a distance file (PHYLIP, rows wrapped).
std::vector<std::vector<double>> readdistances(const std::string &text) {
    std::istringstream in(text);
    int n = 0;
    in >> n;
    std::vector<std::vector<double>> d((size_t)n, std::vector<double>((size_t)n, 0.0));
    for (int i = 0; i < n; i++) {
        std::string name;
        in >> name;
        for (int j = 0; j < n; j++) in >> d[(size_t)i][(size_t)j];
    }
    return d;
}

// Branch lengths of a tree file line by the split each branch makes, leaves
// by name.
std::map<std::string, std::string> lengthsbysplit(const std::string &tree,
                                                  const std::vector<std::string> &names) {
    parsedtree t = parsetree(tree, names);
    std::map<std::string, std::string> out;
    if (!t.ok) return out;
    for (const clade &c : t.clades) {
        std::string p = clusterpattern(c.members, (int)names.size());
        if (p[0] == '.') // orient every split by the first sequence
            for (char &ch : p) ch = ch == '.' ? '*' : '.';
        out[p] = c.length;
    }
    for (const auto &leaf : t.leaflength) out[leaf.first] = leaf.second;
    return out;
}

// A user-tree evaluation of `tree` (a tree string with names) on the same
// alignment and model answers; returns the run and its tree file.
RunResult usertreerun(const std::string &alignment, const std::string &tree,
                      const std::string &param, std::string *treefile) {
    TempDir dir;
    writefile(dir.file("data.phy"), alignment);
    writefile(dir.file("user.tre"), tree + "\n");
    writefile(dir.file("param"), param);
    RunResult r = runvorran(dir, {"data.phy", "user.tre", "-param=param", "-notreetest"}, nullptr);
    *treefile = readfile(dir.file("user.tre.tree"));
    return r;
}

// Whether some split of the set puts w, x on one side and y, z on the other.
bool separates(const std::set<split> &splits, int w, int x, int y, int z) {
    for (const split &s : splits)
        if (s.count(w) == s.count(x) && s.count(y) == s.count(z) && s.count(w) != s.count(y))
            return true;
    return false;
}

struct QualityCase {
    const char *name;
    int ntaxa, nsites;
    double lo, hi; // range of the branch lengths
    uint64_t seed;
    const char *steps; // menu answers for the number of puzzling steps
    bool njwrong;      // the neighbour-joining tree of this data set misses splits
};

void PrintTo(const QualityCase &c, std::ostream *os) {
    *os << c.name;
}

class QpTreeQuality : public ::testing::TestWithParam<QualityCase> {};

} // namespace

// 2,000 sites, branch lengths 0.05 to 0.15 substitutions per site,
// approximate quartet likelihoods (the default beyond six sequences). Thirty
// sequences take 1,000 puzzling steps instead of the default 10,000. On
// these data neighbour joining finds the true tree as well, and both fits
// agree to the optimiser's precision; a third, harder data set (500 sites,
// branch lengths 0.005 to 0.3) is one on which neighbour joining misses two
// splits, so that the puzzling tree must fit strictly better.
TEST_P(QpTreeQuality, PuzzlingTreeIsTheTrueTreeAndFitsAtLeastAsWellAsNeighbourJoining) {
    const QualityCase &c = GetParam();
    simdata sim = simulate(c.ntaxa, c.nsites, c.lo, c.hi, c.seed);
    QpRun run(sim.phylip, FIXEDMODEL + c.steps + "y\n", {"-randseed=41"}, true);
    ASSERT_EQ(run.r.exitcode, 0) << run.r.out;
    const std::vector<std::string> names = simnames(c.ntaxa);
    ASSERT_EQ(run.names, names);
    EXPECT_TRUE(has(run.report, "Quartet trees are based on approximate maximum likelihood"));
    EXPECT_TRUE(has(run.report, "\nThis quartet puzzling tree is completely resolved.\n"));

    std::vector<std::string> lines = splitlines(run.tree);
    ASSERT_EQ(lines.size(), 1u);
    const std::string qptree = afterlh(lines[0]);
    EXPECT_EQ(rfdistance(newicksplits(qptree, c.ntaxa), treesplits(sim.tree)), 0) << qptree;
    const double qplh = lhcomments(run.tree).at(0);

    // Neighbour joining on the run's own distances, evaluated on the same
    // data under the same model.
    std::string njtree = njnewick(readdistances(run.file("dist")));
    std::string njfile;
    RunResult nj = usertreerun(sim.phylip, njtree, FIXEDMODEL + "y\n", &njfile);
    ASSERT_EQ(nj.exitcode, 0) << nj.out;
    std::vector<double> njlh = lhcomments(njfile);
    ASSERT_EQ(njlh.size(), 1u);
    const int njrf = rfdistance(newicksplits(njtree, c.ntaxa), treesplits(sim.tree));
    EXPECT_EQ(njrf > 0, c.njwrong) << njtree;
    if (njrf == 0) {
        EXPECT_NEAR(qplh, njlh[0], 1e-5) << "the same topology";
    } else {
        EXPECT_GT(qplh, njlh[0]) << "NJ tree " << njtree;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Simulated, QpTreeQuality,
    ::testing::Values(QualityCase{"taxa12", 12, 2000, 0.05, 0.15, 1201, "", false},
                      QualityCase{"taxa30", 30, 2000, 0.05, 0.15, 3001, "n\n1000\n", false},
                      QualityCase{"taxa12hard", 12, 500, 0.005, 0.3, 13, "", true}),
    [](const auto &tp) { return std::string(tp.param.name); });

// The consensus tree's branch lengths and log-likelihood are those of a
// user-tree evaluation of its topology (same data, same model).
TEST(QpBranchLengths, EqualThoseOfAUserTreeEvaluationOfTheTopology) {
    struct Case {
        const char *name;
        std::string alignment; // the text of the alignment
        std::string model;     // menu answers fixing the model
    } cases[] = {
        {"simulated12", simulate(12, 1000, 0.05, 0.15, 1202).phylip, FIXEDMODEL},
        {"dna7 gamma", readfile(datafile("fixtures/alignments/nt_dna7.phy")),
         "t\n2.0\nw\na\n0.5\n"},
        {"stew6", readfile(datafile("fixtures/alignments/aa_stew6.phy")), ""},
        {"bindna7", readfile(datafile("fixtures/alignments/bin_dna7.phy")), ""},
    };
    for (const Case &c : cases) {
        QpRun run(c.alignment, c.model + "n\n200\ny\n", {"-randseed=42"}, true);
        ASSERT_EQ(run.r.exitcode, 0) << c.name << run.r.out;
        std::vector<std::string> lines = splitlines(run.tree);
        ASSERT_EQ(lines.size(), 1u) << c.name;
        const std::string qptree = afterlh(lines[0]);
        std::string userfile;
        RunResult u = usertreerun(c.alignment, striplengths(qptree), c.model + "y\n", &userfile);
        ASSERT_EQ(u.exitcode, 0) << c.name << u.out;
        std::vector<double> qplh = lhcomments(run.tree), ulh = lhcomments(userfile);
        ASSERT_EQ(ulh.size(), 1u) << c.name;
        EXPECT_NEAR(qplh[0], ulh[0], 1e-6) << c.name;
        std::map<std::string, std::string> a = lengthsbysplit(qptree, run.names),
                                           b = lengthsbysplit(afterlh(userfile), run.names);
        parsedtree t = parsetree(qptree, run.names);
        EXPECT_EQ(a.size(), run.names.size() + t.clades.size()) << c.name;
        EXPECT_TRUE(a == b) << c.name << "\n" << qptree << "\n" << userfile;
    }
}

// Long sequences on a tree with long branches: every quartet is fully
// resolved as in the true tree. With -zarik (the taxa in input order in every
// step, the quartets from a file) all steps give that tree.
TEST(QpFixedOrder, EveryStepGivesTheSameTreeWhenAllQuartetsAreResolved) {
    const int n = 9;
    simdata sim = simulate(n, 6000, 0.1, 0.2, 901);
    const std::vector<std::string> names = simnames(n);
    QpRun run(sim.phylip, FIXEDMODEL + "n\n20\ny\n", {"-randseed=43", "-wqf"}, true);
    ASSERT_EQ(run.r.exitcode, 0) << run.r.out;
    const std::string all = std::to_string(choose(n, 4));
    ASSERT_TRUE(has(run.report, "Fully resolved quartets:  " + all + " (= 100.0%)\n"));

    // Every code names the topology of the true tree.
    std::string qf = run.file("allquart");
    size_t body = qf.find("\n\n", qf.find("\n\n", qf.find("bytes: ")) + 2) + 2;
    std::vector<int> codes = quartetcodes(qf, body, n);
    ASSERT_EQ(codes.size(), (size_t)choose(n, 4));
    std::set<split> truth = treesplits(sim.tree);
    size_t q = 0;
    for (int d = 3; d < n; d++)
        for (int c = 2; c < d; c++)
            for (int b = 1; b < c; b++)
                for (int a = 0; a < b; a++, q++) {
                    // The topology of the true tree: the bits of the pairings
                    // ab|cd, ac|bd and ad|bc that one of its splits separates.
                    int want = (separates(truth, a, b, c, d) ? 1 : 0) +
                               (separates(truth, a, c, b, d) ? 2 : 0) +
                               (separates(truth, a, d, b, c) ? 4 : 0);
                    EXPECT_EQ(codes[q], want) << a << b << c << d;
                }

    QpRun fixed;
    writefile(fixed.dir.file("data.phy"), sim.phylip);
    writefile(fixed.dir.file("data.phy.allquart"), qf);
    fixed.run(FIXEDMODEL + "j\nn\n50\ny\n", {"-randseed=44", "-zarik"});
    ASSERT_EQ(fixed.r.exitcode, 0) << fixed.r.out;
    EXPECT_FALSE(has(fixed.r.out, "Computing quartet maximum likelihood trees"));
    EXPECT_TRUE(has(fixed.r.out, "Reading quartet file: data.phy.allquart\n"));
    bool ok;
    std::vector<uniquetree> u = readuniquetrees(fixed.file("ptorder"), &ok);
    EXPECT_TRUE(ok);
    ASSERT_EQ(u.size(), 1u) << fixed.file("ptorder");
    EXPECT_EQ(u[0].count, 50);
    EXPECT_EQ(u[0].steps, 50);
    EXPECT_EQ(u[0].percent, "100.00");
    EXPECT_EQ(rfdistance(newicksplits(u[0].tree, n), truth), 0);
    // No branch lengths follow (-zarik): the tree file holds the consensus
    // tree with support 100 everywhere.
    EXPECT_FALSE(has(fixed.tree, "[ lh="));
    EXPECT_EQ(rfdistance(newicksplits(fixed.tree, n), truth), 0);
    EXPECT_EQ(occurrences(fixed.tree, ")100"), n - 3);
    EXPECT_FALSE(has(fixed.report, "MAXIMUM LIKELIHOOD BRANCH LENGTHS"));
}

// Every voting scheme builds trees; the schemes do not all build the same ones.
TEST(QpVoting, EverySchemeRuns) {
    std::set<std::string> lists;
    for (int scheme = 1; scheme <= 12; scheme++) {
        QpRun run("fixtures/alignments/nt_dna7.phy", "j\nn\n60\ny\n",
                  {"-randseed=45", "-voting=" + std::to_string(scheme)});
        ASSERT_EQ(run.r.exitcode, 0) << scheme << run.r.out;
        EXPECT_TRUE(has(run.r.err, "voting scheme set to " + std::to_string(scheme) + "! \""))
            << run.r.err;
        bool ok;
        std::vector<uniquetree> u = readuniquetrees(run.file("ptorder"), &ok);
        EXPECT_TRUE(ok);
        int steps = 0;
        for (const uniquetree &t : u) {
            steps += t.count;
            EXPECT_TRUE(parsetree(t.tree, run.names).ok) << t.tree;
            EXPECT_EQ((int)parsetree(t.tree, run.names).clades.size(), 7 - 2) << t.tree;
        }
        EXPECT_EQ(steps, 60) << scheme;
        EXPECT_TRUE(has(run.report, "Number of puzzling steps: 60\n"));
        lists.insert(run.file("ptorder"));
    }
    EXPECT_GT(lists.size(), 1u);
}

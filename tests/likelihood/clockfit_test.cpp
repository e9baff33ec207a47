// The molecular-clock fit reaches the maximum of the clock likelihood. For
// every root branch of three data sets (nt_dna7 and nt_brown5 of the fixtures
// and a clock-like alignment of 12 taxa simulated here) the fitted clock
// log-likelihood is compared with the maximum a peer program found for the
// same rooted tree under the same fixed model (tests/data/clock/README.md:
// the values, the peer's control files and command). The peer lets a clock
// branch shrink to nothing, this program keeps every branch at least 0.001
// (1e-5 substitutions per site); the peer's own clock tree, raised into that
// bound and evaluated here, measures what the bound costs and is the best
// this program can reach.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "support/json.h"
#include "support/runcontext.h"
#include "support/runprog.h"
#include "support/simulate.h"

using namespace testsupport;

namespace {

// The simulation of tests/data/clock/sim12.phy and sim12.tree.
const uint64_t SIMSEED = 12;
const int SIMTAXA = 12, SIMSITES = 1000;
const double SIMDEPTH = 0.3, SIMKAPPA = 4.0;
const double SIMPI[4] = {0.3, 0.2, 0.25, 0.25};

// How close the fit must come: to the peer's maximum within 0.01 where the
// bound costs nothing, and to the peer's tree raised into the bound within
// 0.001.
const double PEERTOL = 0.01, RAISEDTOL = 0.001;

// A rooted tree read from parenthesised notation: for every clade its taxon
// names and the height of its top (lengths are summed from the tips; a tree
// without lengths gets height 0 everywhere).
struct clade {
    std::set<std::string> taxa;
    double height = 0.0;
};

struct rootedtree {
    std::vector<clade> clades; // inner clades, the whole tree last
    bool ok = true;
};

rootedtree readrooted(const std::string &s) {
    rootedtree t;
    struct open {
        std::set<std::string> taxa;
        double height = 0.0;
    };
    std::vector<open> stack;
    size_t i = 0;
    // The length after a name or a closing bracket, 0 if none.
    auto length = [&]() {
        while (i < s.size() && s[i] == ' ') i++;
        if (i >= s.size() || s[i] != ':') return 0.0;
        i++;
        size_t used = 0;
        double v = std::stod(s.substr(i), &used);
        i += used;
        return v;
    };
    while (i < s.size() && s[i] != ';') {
        char c = s[i];
        if (c == '(') {
            stack.emplace_back();
            i++;
        } else if (c == ',' || c == ' ') {
            i++;
        } else if (c == ')') {
            if (stack.empty()) {
                t.ok = false;
                return t;
            }
            open o = stack.back();
            stack.pop_back();
            t.clades.push_back({o.taxa, o.height});
            i++;
            double h = o.height + length();
            if (!stack.empty()) {
                stack.back().taxa.insert(o.taxa.begin(), o.taxa.end());
                stack.back().height = std::max(stack.back().height, h);
            }
        } else {
            size_t j = i;
            while (j < s.size() && std::string(",():; ").find(s[j]) == std::string::npos) j++;
            std::string name = s.substr(i, j - i);
            i = j;
            double h = length();
            if (stack.empty()) {
                t.ok = false;
                return t;
            }
            stack.back().taxa.insert(name);
            stack.back().height = std::max(stack.back().height, h);
        }
    }
    t.ok = t.ok && stack.empty() && !t.clades.empty();
    return t;
}

std::set<std::set<std::string>> clusters(const rootedtree &t) {
    std::set<std::set<std::string>> out;
    for (const clade &c : t.clades) out.insert(c.taxa);
    return out;
}

// The taxa below the vertex entered through record c.
std::set<std::string> taxabelow(Node *c) {
    std::set<std::string> out;
    if (c->isop == nullptr) {
        out.insert(Namestr[c->number]);
        return out;
    }
    for (Node *q = c->isop; q != c; q = q->isop) {
        std::set<std::string> sub = taxabelow(q->kinp);
        out.insert(sub.begin(), sub.end());
    }
    return out;
}

// The clock of the current tree.
clockstate K{};

// Clock log-likelihood of the current rooting with the heights of the
// peer's tree (substitutions per site), optionally raised so that every
// vertex lies at least 0.001 above its children and the root 0.001 above
// both ends of the root branch.
double peerheightslkl(const rootedtree &peer, bool raised) {
    std::map<std::set<std::string>, double> height;
    for (const clade &c : peer.clades) height[c.taxa] = c.height * 100.0;
    for (int v = 0; v < K.numhts; v++) {
        Node *c = K.heights[v];
        auto it = height.find(taxabelow(c));
        EXPECT_NE(it, height.end());
        double h = it == height.end() ? 0.0 : it->second;
        if (raised)
            for (Node *q = c->isop; q != c; q = q->isop) h = std::max(h, q->kinp->height + 0.001);
        c->height = h;
        for (Node *q = c->isop; q != c; q = q->isop)
            q->lengthc = q->kinp->lengthc = h - q->kinp->height;
    }
    double h1 = K.rootbr->height, h2 = K.rootbr->kinp->height;
    double hr = peer.clades.back().height * 100.0;
    if (raised) hr = std::max(hr, std::max(h1, h2) + 0.001);
    K.rootbr->lengthc = K.rootbr->kinp->lengthc = (hr - h1) + (hr - h2);
    return treelkl(TreeWork(), 1);
}

// Every vertex lies at least 0.001 above its children, the root 0.001 above
// both ends of the root branch, and every clock length is the difference of
// the heights at its ends.
void expectvalidheights(int root) {
    for (int v = 0; v < K.numhts; v++) {
        Node *c = K.heights[v];
        for (Node *q = c->isop; q != c; q = q->isop) {
            EXPECT_GE(c->height, q->kinp->height + 0.001 - 1e-9) << "root " << root;
            EXPECT_NEAR(q->lengthc, c->height - q->kinp->height, 1e-9) << "root " << root;
            EXPECT_EQ(q->lengthc, q->kinp->lengthc) << "root " << root;
        }
    }
    double h1 = K.rootbr->height, h2 = K.rootbr->kinp->height;
    EXPECT_GE(K.hroot, std::max(h1, h2) + 0.001 - 1e-9) << "root " << root;
    EXPECT_LE(K.hroot, K.maxhroot) << "root " << root;
    EXPECT_NEAR(K.rootbr->lengthc, (K.hroot - h1) + (K.hroot - h2), 1e-9) << "root " << root;
}

// The rooted clock tree the program writes for root branch e.
rootedtree writtenrooted(int e, TempDir &dir) {
    std::string path = dir.file("rooted");
    FILE *fp = fopen(path.c_str(), "w");
    fputrooted(fp, Ctree, &K, e, 0);
    fclose(fp);
    return readrooted(readfile(path));
}

// The run context of one data set: its alignment, HKY with its TS and the
// counted frequencies (which must be the peer's), uniform rates, the tree
// with its maximum-likelihood lengths.
void setup(const Json &d) {
    loadalignment(datafile(d["alignment"].text));
    ASSERT_EQ(data_optn, 0);
    HKY_optn = 1;
    TN_optn = GTR_optn = 0;
    TSparam = d["TS"].number();
    ASSERT_NEAR(2.0 * TSparam, d["kappa"].number(), 1e-12);
    optim_optn = 0;
    const char *order = "ACGT";
    for (int i = 0; i < 4; i++)
        EXPECT_NEAR(Freqtpm[i], d["peer_frequencies"][std::string(1, order[i])].number(), 5e-6)
            << order[i];
    setrates(0.0, 0.0, 1);
    mlstart();
    fitdistances();
    readtreetext(readfile(datafile(d["tree"].text)), 0);
    usertree_lklhd(TreeWork(), 0);
    free_clockstate(&K);
    new_clockstate(&K, Maxspc);
}

class ClockFit : public ::testing::TestWithParam<std::string> {};

} // namespace

TEST(ClockFitData, SimulatedAlignmentIsTheStoredOne) {
    simrng rng(SIMSEED);
    simtree t = clocktree(SIMTAXA, SIMDEPTH, rng);
    // Clock-like: every tip lies SIMDEPTH below the root.
    for (int leaf = 0; leaf < SIMTAXA; leaf++) {
        double depth = 0.0;
        for (int v = leaf; t.parent[v] >= 0; v = t.parent[v]) depth += t.length[v];
        EXPECT_NEAR(depth, SIMDEPTH, 1e-12) << leaf;
    }
    std::vector<std::string> seqs = simulatehky(t, SIMSITES, SIMKAPPA, SIMPI, rng);
    EXPECT_EQ(phylip(seqs), readfile(datafile("clock/sim12.phy")));
    EXPECT_EQ(simunrooted(t) + "\n", readfile(datafile("clock/sim12.tree")));
    // The unrooted notation has the simulated splits.
    EXPECT_EQ(newicksplits(simunrooted(t), SIMTAXA), treesplits(t));
}

TEST_P(ClockFit, EveryRootReachesThePeersMaximum) {
    const Json d = readjson(datafile("clock/" + GetParam() + ".json"));
    setup(d);
    if (HasFatalFailure()) return;
    TempDir dir;
    TreeWork w;
    const Json &roots = d["roots"];
    ASSERT_EQ((int)roots.items.size(), Numspc + Numibrnch);
    for (size_t k = 0; k < roots.items.size(); k++) {
        const Json &r = roots[k];
        int e = (int)r["branch"].number() - 1;
        ASSERT_EQ(e, (int)k);
        rootedtree given = readrooted(r["rooted_tree"].text);
        rootedtree peer = readrooted(r["clock_tree"].text);
        ASSERT_TRUE(given.ok && peer.ok) << r["rooted_tree"].text;
        double peerlkl = r["lnl"].number();

        locroot = e;
        double fit = clock_lklhd(w, &K, locroot);
        EXPECT_EQ(Ctree->convergc, 1) << "root " << e + 1;
        EXPECT_LT(Ctree->numitc, 100) << "root " << e + 1;
        EXPECT_DOUBLE_EQ(fit, Ctree->lklhdc);
        EXPECT_DOUBLE_EQ(treelkl(w, 1), fit) << "root " << e + 1;
        expectvalidheights(e + 1);
        // The peer was given this rooting, and its tree has it.
        EXPECT_EQ(clusters(writtenrooted(e, dir)), clusters(given)) << "root " << e + 1;
        EXPECT_EQ(clusters(peer), clusters(given)) << "root " << e + 1;

        // The peer's heights give the peer's value here: the models agree (to
        // the rounding of the lengths the peer prints with 6 decimals).
        EXPECT_NEAR(peerheightslkl(peer, false), peerlkl, 5e-3) << "root " << e + 1;
        double raised = peerheightslkl(peer, true);
        double boundcost = std::max(0.0, peerlkl - raised);
        EXPECT_GE(fit, raised - RAISEDTOL) << "root " << e + 1;
        EXPECT_LE(fit, peerlkl + RAISEDTOL) << "root " << e + 1;
        EXPECT_NEAR(fit, peerlkl, PEERTOL + boundcost) << "root " << e + 1;
    }
}

INSTANTIATE_TEST_SUITE_P(Data, ClockFit, ::testing::Values("nt_dna7", "nt_brown5", "sim12"),
                         [](const auto &tp) { return tp.param; });

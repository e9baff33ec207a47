// The tree of the refinement, in-process on alignments simulated inside the
// test: the vectors of both directions give the engine's log-likelihood;
// a star is resolved by likelihood into the true tree; from a random tree
// the climb finds the true tree; one subtree move takes a displaced leaf
// back; every subtree move leaves one consistent tree of records.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "refine/refine.h"
#include "refine/spr.h"
#include "support/runcontext.h"
#include "support/simulate.h"

using namespace testsupport;

namespace {

const double PI[4] = {0.3, 0.2, 0.25, 0.25};

// An alignment simulated under HKY (rate ratio 4) with Gamma rates of shape
// 0.5, loaded with that model fixed, up to the distances.
simtree loadsimulated(int ntaxa, int nsites, double lo, double hi, uint64_t seed) {
    simrng rng(seed);
    simtree t = randomtree(ntaxa, lo, hi, rng);
    loadalignmenttext(phylip(simulatehkygamma(t, nsites, 4.0, PI, 0.5, rng)));
    optim_optn = 0;
    TSparam = 2.0;
    setrates(0.0, 0.5, 4);
    mlstart();
    fitdistances();
    return t;
}

// The splits of the refinement's tree (its clusters never hold taxon 0,
// the outgroup).
std::set<split> rtreesplits(const rtree *t) {
    const int words = (t->numspc + 31) / 32;
    std::vector<uli> c((size_t)t->numibrnch * words);
    rtreeclusters(t, c.data(), words);
    std::set<split> out;
    for (int i = 0; i < t->numibrnch; i++) {
        split s;
        for (int x = 0; x < t->numspc; x++)
            if ((c[(size_t)i * words + x / 32] >> (x % 32)) & 1u) s.insert(x);
        out.insert(s);
    }
    return out;
}

// Leaf k pruned and put on the branch above node m.
simtree moveleaf(simtree t, int k, int m) {
    const int p = t.parent[(size_t)k];
    const int s =
        t.children[(size_t)p][0] == k ? t.children[(size_t)p][1] : t.children[(size_t)p][0];
    const int gp = t.parent[(size_t)p];
    if (gp < 0) {
        t.root = s;
        t.parent[(size_t)s] = -1;
    } else {
        for (int &c : t.children[(size_t)gp])
            if (c == p) c = s;
        t.parent[(size_t)s] = gp;
        t.length[(size_t)s] += t.length[(size_t)p];
    }
    const int q = t.parent[(size_t)m];
    for (int &c : t.children[(size_t)q])
        if (c == m) c = p;
    t.parent[(size_t)p] = q;
    t.children[(size_t)p] = {m, k};
    t.parent[(size_t)m] = t.parent[(size_t)k] = p;
    t.length[(size_t)m] /= 2.0;
    t.length[(size_t)p] = t.length[(size_t)m];
    return t;
}

// The number of branches between two leaves.
int leafdistance(const simtree &t, int a, int b) {
    std::vector<int> up;
    for (int v = a; v >= 0; v = t.parent[(size_t)v]) up.push_back(v);
    int steps = 0;
    for (int v = b; v >= 0; v = t.parent[(size_t)v], steps++)
        for (size_t i = 0; i < up.size(); i++)
            if (up[i] == v) {
                const int d = steps + (int)i;
                // The root of a simulated tree joins two branches into one.
                return v == t.root ? d - 1 : d;
            }
    return -1;
}

// The records form one tree: every branch's two ends point at each other
// and share number and taxa vector; internal branches 0 .. numibrnch - 1
// each once with its lower end in ibrnchp; every vertex has three records;
// rootp is the inner end of the outgroup's branch; each taxa vector holds
// the taxa below its branch.
void expectconsistent(const rtree *t) {
    const Tree *tr = t->tree;
    const int n = t->numspc;
    EXPECT_EQ(tr->rootp, tr->ebrnchp[t->outgroup]->kinp);
    ASSERT_EQ(t->nwalk, 2 * n - 3);
    std::vector<int> seen((size_t)n - 3, 0);
    int tips = 0;
    for (int i = 0; i < t->nwalk; i++) {
        const Node *x = t->walk[i], *y = x->kinp;
        EXPECT_EQ(y->kinp, x);
        EXPECT_EQ(x->number, y->number);
        EXPECT_EQ(x->paths, y->paths);
        EXPECT_EQ(x->length, y->length);
        EXPECT_EQ(x->descen, 0);
        EXPECT_EQ(y->descen, 1);
        EXPECT_EQ(ringsize(x), 3);
        int below = 0;
        for (int s = 0; s < n; s++) below += x->paths[s];
        if (y->isop == nullptr) {
            tips++;
            EXPECT_EQ(tr->ebrnchp[y->number], y);
            EXPECT_EQ(below, 1);
            EXPECT_EQ(x->paths[y->number], 1);
        } else {
            EXPECT_EQ(ringsize(y), 3);
            ASSERT_GE(y->number, 0);
            ASSERT_LT(y->number, n - 3);
            seen[(size_t)y->number]++;
            EXPECT_EQ(tr->ibrnchp[y->number], y);
            int sum = 0;
            for (const Node *c = y->isop; c != y; c = c->isop)
                for (int s = 0; s < n; s++) sum += c->paths[s];
            EXPECT_EQ(below, sum);
            EXPECT_EQ(x->paths[t->outgroup], 0);
        }
    }
    EXPECT_EQ(tips, n);
    for (int k = 0; k < n - 3; k++) EXPECT_EQ(seen[(size_t)k], 1) << "internal branch " << k;
}

} // namespace

// Without (7 taxa) and with (30 taxa) scaled vectors: the log-likelihood
// from the vectors of both directions is the engine's for the same lengths,
// before and after passes over every branch, which do not lower it.
TEST(RefineTree, VectorsOfBothDirectionsGiveTheEngineLikelihood) {
    for (int ntaxa : {7, 30}) {
        SCOPED_TRACE(std::to_string(ntaxa) + " taxa");
        const simtree truth = loadsimulated(ntaxa, 600, 0.02, 0.3, 70 + (uint64_t)ntaxa);
        const std::set<split> splits = treesplits(truth);
        const std::vector<uli> c = packedsplits(splits, ntaxa);
        rtree *t = newrtree(&Runmodel, &Runpatterns, 0, 2);
        buildrtree(t, c.data(), (int)splits.size(), (ntaxa + 31) / 32);
        expectconsistent(t);
        const double fitted = startlengths(t);
        const double engine = treelkl(t->fitw, 0);
        EXPECT_NEAR(engine, fitted, 1e-3);
        setdirections(t);
        EXPECT_NEAR(rtreelkl(t), engine, 1e-9 * std::fabs(engine));
        optimisepasses(t, 2);
        const double passes = rtreelkl(t);
        EXPECT_GE(passes, engine - 1e-6);
        EXPECT_NEAR(treelkl(t->fitw, 0), passes, 1e-9 * std::fabs(passes));
        freertree(t);
    }
}

// A star: every branch added by likelihood, the true tree on long sequences.
TEST(RefineTree, StarIsResolvedByLikelihoodIntoTheTrueTree) {
    const int ntaxa = 10;
    const simtree truth = loadsimulated(ntaxa, 3000, 0.05, 0.2, 11);
    rtree *t = newrtree(&Runmodel, &Runpatterns, 0, 2);
    refinestats st = {0, 0, 0, 0, 0, 0, 0.0};
    const double lkl = refinetree(t, nullptr, 0, 1, &st);
    EXPECT_EQ(st.bylikelihood, ntaxa - 3);
    EXPECT_EQ(rfdistance(rtreesplits(t), treesplits(truth)), 0);
    expectconsistent(t);
    EXPECT_DOUBLE_EQ(lkl, t->tree->lklhd);
    freertree(t);
}

// From a random tree of the same taxa: the climb makes interchanges and
// subtree moves and ends in the true tree, a consistent tree of records.
TEST(RefineTree, RandomStartClimbsToTheTrueTree) {
    const int ntaxa = 24;
    const simtree truth = loadsimulated(ntaxa, 1000, 0.04, 0.15, 24);
    simrng rng(5);
    const std::set<split> start = treesplits(randomtree(ntaxa, 0.1, 0.1, rng));
    ASSERT_GT(rfdistance(start, treesplits(truth)), 20);
    const std::vector<uli> c = packedsplits(start, ntaxa);
    rtree *t = newrtree(&Runmodel, &Runpatterns, 0, 3);
    refinestats st = {0, 0, 0, 0, 0, 0, 0.0};
    refinetree(t, c.data(), (int)start.size(), 1, &st);
    EXPECT_GT(st.moves, 0);
    EXPECT_EQ(rfdistance(rtreesplits(t), treesplits(truth)), 0);
    expectconsistent(t);
    freertree(t);
}

// A leaf moved four branches away from its place in the true tree: one
// round of subtree moves takes it back, and the records stay one tree.
TEST(RefineTree, OneSubtreeMoveUndoesADisplacedLeaf) {
    const int ntaxa = 20;
    const simtree truth = loadsimulated(ntaxa, 2000, 0.05, 0.15, 20);
    int k = 5, m = -1;
    for (int c = 1; c < ntaxa && m < 0; c++)
        if (c != k && leafdistance(truth, k, c) == 6) m = c;
    ASSERT_GE(m, 0);
    const simtree moved = moveleaf(truth, k, m);
    const std::set<split> start = treesplits(moved);
    ASSERT_GT(rfdistance(start, treesplits(truth)), 4);
    const std::vector<uli> c = packedsplits(start, ntaxa);
    rtree *t = newrtree(&Runmodel, &Runpatterns, 0, 3);
    buildrtree(t, c.data(), (int)start.size(), 1);
    startlengths(t);
    setdirections(t);
    double lkl = rtreelkl(t);
    const double before = lkl;
    ASSERT_EQ(sprround(t, &lkl), 1);
    EXPECT_GT(lkl, before);
    expectconsistent(t);
    EXPECT_EQ(rfdistance(rtreesplits(t), treesplits(truth)), 0);
    // The vectors were set again: the engine agrees for the new lengths.
    EXPECT_NEAR(treelkl(t->fitw, 0), lkl, 1e-9 * std::fabs(lkl));
    freertree(t);
}

// On short, noisy data from a random start, with the outgroup another
// taxon than the first: every round of subtree moves raises the
// log-likelihood, leaves one tree of records and vectors that agree with
// the engine, until no move pays.
TEST(RefineTree, SubtreeMovesKeepOneTree) {
    const int ntaxa = 16, outgrp = 3;
    loadsimulated(ntaxa, 150, 0.02, 0.3, 16);
    simrng rng(3);
    // The start's clusters leave out the outgroup.
    std::set<split> start;
    for (split s : treesplits(randomtree(ntaxa, 0.1, 0.1, rng))) {
        if (s.count(outgrp)) {
            split other;
            for (int i = 0; i < ntaxa; i++)
                if (!s.count(i)) other.insert(i);
            s = other;
        }
        start.insert(s);
    }
    const std::vector<uli> c = packedsplits(start, ntaxa);
    rtree *t = newrtree(&Runmodel, &Runpatterns, outgrp, 2);
    buildrtree(t, c.data(), (int)start.size(), 1);
    startlengths(t);
    setdirections(t);
    double lkl = rtreelkl(t);
    int moves = 0;
    for (double before = lkl; sprround(t, &lkl); before = lkl) {
        SCOPED_TRACE("move " + std::to_string(++moves));
        EXPECT_GT(lkl, before);
        expectconsistent(t);
        EXPECT_NEAR(treelkl(t->fitw, 0), lkl, 1e-9 * std::fabs(lkl));
        setdirections(t);
        ASSERT_LT(moves, 100);
    }
    EXPECT_GE(moves, 3);
    freertree(t);
}

// From several random starts on short, noisy data (so that their climbs
// end in different trees): the tree kept is that of the highest
// log-likelihood, the earliest within the tolerance, with the
// log-likelihood of its climb alone; the first start given again at the
// end stops after its interchanges, so the tree kept is built again and
// fitted once more, and the records are one tree.
TEST(RefineTree, SeveralStartsKeepTheBestClimb) {
    const int ntaxa = 20;
    loadsimulated(ntaxa, 100, 0.02, 0.3, 16);
    simrng rng(11);
    std::vector<refinestart> starts;
    std::vector<double> alone;
    std::vector<std::set<split>> ended;
    for (int i = 0; i < 4; i++) {
        const std::set<split> s = treesplits(randomtree(ntaxa, 0.1, 0.1, rng));
        refinestart st;
        st.clusters = packedsplits(s, ntaxa);
        st.kind = STARTSTEPS;
        st.bysplits = 0;
        starts.push_back(st);
        rtree *t = newrtree(&Runmodel, &Runpatterns, 0, 2);
        refinestats counts = {0, 0, 0, 0, 0, 0, 0.0};
        alone.push_back(refinetree(t, st.clusters.data(), (int)s.size(), 1, &counts));
        ended.push_back(rtreesplits(t));
        freertree(t);
    }
    size_t best = 0;
    for (size_t i = 1; i < alone.size(); i++)
        if (alone[i] > alone[best] + STARTTOLERANCE) best = i;
    double lowest = alone[0];
    for (double l : alone) lowest = std::min(lowest, l);
    ASSERT_GT(alone[best] - lowest, 0.1) << "the climbs should end in different trees";
    starts.push_back(starts[0]);

    rtree *t = newrtree(&Runmodel, &Runpatterns, 0, 3);
    std::vector<refinestats> perstart;
    const int kept = refinebest(t, starts, 1, &perstart);
    ASSERT_EQ(perstart.size(), starts.size());
    EXPECT_EQ(kept, (int)best);
    for (size_t i = 0; i < alone.size(); i++) {
        EXPECT_EQ(perstart[i].climbed, 1);
        if ((int)i != kept) {
            EXPECT_NEAR(perstart[i].lnl, alone[i], 1e-6) << "start " << i;
        }
    }
    EXPECT_EQ(perstart.back().climbed, 0);
    EXPECT_NEAR(perstart[best].lnl, alone[best], 1e-3);
    EXPECT_GE(perstart[best].lnl, alone[best] - 1e-6);
    EXPECT_EQ(rfdistance(rtreesplits(t), ended[best]), 0);
    expectconsistent(t);
    EXPECT_NEAR(treelkl(t->fitw, 0), perstart[best].lnl, 1e-6 * std::fabs(perstart[best].lnl));
    freertree(t);
}

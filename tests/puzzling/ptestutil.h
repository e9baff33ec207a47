// Test-side tools for the puzzling step, independent of the code under test:
// random true trees and the quartet codes they display, the quartet store,
// and a reader that checks a step's records and returns the tree's splits.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <functional>
#include <random>
#include <set>
#include <vector>

#include <gtest/gtest.h>

#include "puzzling/pstep.h"
#include "puzzling/pstepcount.h"
#include "puzzling/voting.h"
#include "subsets/subsets.h"
#include "tree/tree.h"
#include "util/parallel.h"
#include "quartet/quartstore.h"
#include "random/rng.h"
#include "support/capture.h"

namespace ptest {

// A set of taxa as bits (the tests use at most 64 taxa).
typedef uint64_t taxonset;

inline taxonset alltaxa(int n) {
    return n == 64 ? ~(taxonset)0 : (((taxonset)1 << n) - 1);
}

// A split written as the side without taxon 0.
inline taxonset normalised(taxonset side, int n) {
    return (side & 1) ? (alltaxa(n) & ~side) : side;
}

// An unrooted binary tree: leaves 0 .. n-1, inner nodes n .. 2n-3.
struct truetree {
    int n;
    std::vector<std::pair<int, int>> edges;
};

// Random shape (a random branch for every new leaf) and random leaf labels.
inline truetree randomtree(int n, std::mt19937 &gen) {
    truetree t{n, {}};
    std::vector<int> label(n);
    for (int i = 0; i < n; i++) label[i] = i;
    std::shuffle(label.begin(), label.end(), gen);
    int next = n;
    for (int i = 0; i < 3; i++) t.edges.push_back({next, label[i]});
    next++;
    for (int i = 3; i < n; i++) {
        size_t k = std::uniform_int_distribution<size_t>(0, t.edges.size() - 1)(gen);
        auto [a, b] = t.edges[k];
        int v = next++;
        t.edges[k] = {a, v};
        t.edges.push_back({v, b});
        t.edges.push_back({v, label[i]});
    }
    return t;
}

inline std::vector<std::vector<int>> adjacency(const truetree &t) {
    std::vector<std::vector<int>> adj(2 * t.n - 2);
    for (auto [a, b] : t.edges) {
        adj[a].push_back(b);
        adj[b].push_back(a);
    }
    return adj;
}

// The leaves reached from node `from` without passing through node `avoid`.
inline taxonset leavesbeyond(const std::vector<std::vector<int>> &adj, int n, int from, int avoid) {
    if (from < n) return (taxonset)1 << from;
    taxonset s = 0;
    for (int w : adj[from])
        if (w != avoid) s |= leavesbeyond(adj, n, w, from);
    return s;
}

// The non-trivial splits of the true tree.
inline std::set<taxonset> truesplits(const truetree &t) {
    auto adj = adjacency(t);
    std::set<taxonset> s;
    for (auto [a, b] : t.edges) {
        taxonset side = leavesbeyond(adj, t.n, b, a);
        int k = std::popcount(side);
        if (k >= 2 && k <= t.n - 2) s.insert(normalised(side, t.n));
    }
    return s;
}

// Writes for every quartet a < b < c < d the code of the topology the tree
// displays: 1 ab|cd, 2 ac|bd, 4 ad|bc (the pairing with the shortest paths).
inline void storetruecodes(const truetree &t) {
    auto adj = adjacency(t);
    const int nodes = 2 * t.n - 2;
    std::vector<std::vector<int>> dist(t.n, std::vector<int>(nodes, -1));
    for (int s = 0; s < t.n; s++) {
        std::vector<int> queue{s};
        dist[s][s] = 0;
        for (size_t q = 0; q < queue.size(); q++)
            for (int w : adj[queue[q]])
                if (dist[s][w] < 0) {
                    dist[s][w] = dist[s][queue[q]] + 1;
                    queue.push_back(w);
                }
    }
    for (int d = 3; d < t.n; d++)
        for (int c = 2; c < d; c++)
            for (int b = 1; b < c; b++)
                for (int a = 0; a < b; a++) {
                    int s1 = dist[a][b] + dist[c][d], s2 = dist[a][c] + dist[b][d],
                        s3 = dist[a][d] + dist[b][c];
                    unsigned char code = (s1 < s2 && s1 < s3) ? 1 : (s2 < s3 ? 2 : 4);
                    writequartet(a, b, c, d, code);
                }
}

// Every quartet gets code(a, b, c, d).
inline void storecodes(int n, const std::function<unsigned char(int, int, int, int)> &code) {
    for (int d = 3; d < n; d++)
        for (int c = 2; c < d; c++)
            for (int b = 1; b < c; b++)
                for (int a = 0; a < b; a++) writequartet(a, b, c, d, code(a, b, c, d));
}

// The quartet store of n taxa for the lifetime of the object.
struct quartetstore {
    explicit quartetstore(int n) { quartetinfo = callocquartets(n); }
    ~quartetstore() { freequartets(); }
};

// Seeds the run's stream without its announcement on standard output.
inline void quietseed(int seed) {
    testsupport::capturestdout([seed] { initrandom(seed); });
}

// The taxa of the lower set of a branch.
inline taxonset lowertaxa(const ONEEDGE *e, int n) {
    taxonset s = 0;
    for (int i = n - e->downsize; i < n; i++) s |= (taxonset)1 << e->split[i];
    return s;
}

inline taxonset uppertaxa(const ONEEDGE *e) {
    taxonset s = 0;
    for (int i = 0; i < e->upsize; i++) s |= (taxonset)1 << e->split[i];
    return s;
}

// Checks that the records of a step over n taxa with `inserted` taxa so far
// form a proper tree: every used record reached once from the root branch,
// children linked back, every inserted taxon on exactly one leaf (the root
// leaf above the root branch), the leaf table right, and the split sets of
// every branch exactly the taxa below and above it. Returns the leaves below
// each used branch (indexed by branch).
inline std::vector<taxonset> checkedtree(const ONEEDGE *edge, const int *edgeofleaf, int rootleaf,
                                         int n, taxonset inserted) {
    const int used = 2 * std::popcount(inserted) - 3;
    std::vector<taxonset> below(used, 0);
    std::vector<int> seen(used, 0);
    int root = edgeofleaf[rootleaf];
    EXPECT_TRUE(root >= 0 && root < used) << "root branch " << root;
    if (root < 0 || root >= used) return below;
    EXPECT_EQ(edge[root].up, nullptr);
    EXPECT_EQ(edge[root].taxon, rootleaf);
    taxonset leaves = (taxonset)1 << rootleaf;
    std::function<taxonset(const ONEEDGE *)> walk = [&](const ONEEDGE *e) -> taxonset {
        long i = e - edge;
        EXPECT_TRUE(i >= 0 && i < used) << "record " << i << " outside the used records";
        if (i < 0 || i >= used) return 0;
        EXPECT_EQ(seen[i]++, 0) << "record " << i << " reached twice";
        EXPECT_EQ(e->numedge, i);
        EXPECT_EQ(e->downleft == nullptr, e->downright == nullptr) << "record " << i;
        if (e->downleft == nullptr) {
            EXPECT_TRUE(e->taxon >= 0 && e->taxon < n) << "leaf " << i;
            if (e->taxon < 0 || e->taxon >= n) return 0;
            EXPECT_EQ(leaves & ((taxonset)1 << e->taxon), 0u) << "taxon " << e->taxon << " twice";
            leaves |= (taxonset)1 << e->taxon;
            EXPECT_EQ(edgeofleaf[e->taxon], i);
            below[i] = (taxonset)1 << e->taxon;
        } else {
            if (e->up != nullptr) {
                EXPECT_EQ(e->taxon, -1) << "inner record " << i;
            }
            EXPECT_EQ(e->downleft->up, e);
            EXPECT_EQ(e->downright->up, e);
            below[i] = walk(e->downleft) | walk(e->downright);
        }
        EXPECT_EQ(e->downsize, std::popcount(below[i])) << "record " << i;
        EXPECT_EQ(lowertaxa(e, n), below[i]) << "lower set of record " << i;
        EXPECT_EQ(e->upsize + e->downsize, std::popcount(inserted)) << "record " << i;
        EXPECT_EQ(uppertaxa(e), inserted & ~below[i]) << "upper set of record " << i;
        return below[i];
    };
    walk(&edge[root]);
    EXPECT_EQ(leaves, inserted);
    for (int i = 0; i < used; i++) EXPECT_EQ(seen[i], 1) << "record " << i;
    for (int t = 0; t < n; t++)
        if (!(inserted & ((taxonset)1 << t))) {
            EXPECT_EQ(edgeofleaf[t], -1) << "taxon " << t;
        }
    return below;
}

// Checks a complete step tree over n taxa and returns its non-trivial splits.
inline std::set<taxonset> stepsplits(const ONEEDGE *edge, const int *edgeofleaf, int rootleaf,
                                     int n) {
    std::vector<taxonset> below = checkedtree(edge, edgeofleaf, rootleaf, n, alltaxa(n));
    std::set<taxonset> s;
    for (size_t i = 0; i < below.size(); i++) {
        int k = std::popcount(below[i]);
        if (k >= 2 && k <= n - 2) s.insert(normalised(below[i], n));
    }
    EXPECT_EQ((int)s.size(), n - 3) << "a binary tree has n - 3 distinct inner splits";
    return s;
}

inline std::vector<int> randomorder(int n, std::mt19937 &gen) {
    std::vector<int> p(n);
    for (int i = 0; i < n; i++) p[i] = i;
    std::shuffle(p.begin(), p.end(), gen);
    return p;
}

// The fixture of the step tests: the settings they change back to their
// defaults before and after every test.
class StepSettingsTest : public ::testing::Test {
  protected:
    void SetUp() override { reset(); }
    void TearDown() override { reset(); }
    static void reset() {
        pstep_voting_optn = 1;
        readsubset_optn = 0;
        outgroup = 0;
        pstepvectormax = 2;
        pstepcopymin = 128;
        resetparcontext();
    }
};

} // namespace ptest

// Tests of one puzzling step: the counts of every insertion against a direct
// count over the tree's paths and subtrees, the order in which equally good
// branches are collected and drawn, the trees of all voting schemes, the
// recovery of the true tree from its own quartets, reproducibility and the
// internal-error stops.
#include <array>
#include <cstring>
#include <functional>
#include <map>
#include <random>
#include <unistd.h>

#include <gtest/gtest.h>

#include "puzzling/ptestutil.h"
#include "puzzling/quartetcalls.h"
#include "puzzling/voting.h"
#include "subsets/subsets.h"
#include "tree/tree.h"
#include "support/capture.h"

namespace {

using namespace ptest;

class Pstep : public ::testing::Test {
  protected:
    void SetUp() override {
        reset();
        quietseed(4711);
    }
    void TearDown() override { reset(); }
    static void reset() {
        pstep_voting_optn = 1;
        readsubset_optn = 0;
        outgroup = 0;
        quartetcalllog = nullptr;
        pstepaskeach = 0;
    }
};

// The tree of one whole step.
struct wholestep {
    ONEEDGE *edge = nullptr;
    ivector edgeofleaf = nullptr;
    int rootleaf = -1;
    int n;
    explicit wholestep(const std::vector<int> &order, int rootquartsonly = 0)
        : n((int)order.size()) {
        onepstep_tripl(&edge, &edgeofleaf, &rootleaf, n, order.data(), rootquartsonly);
    }
    ~wholestep() { freetree_tripl(edge, edgeofleaf); }
    std::set<taxonset> splits() const { return stepsplits(edge, edgeofleaf, rootleaf, n); }
};

// A step driven one insertion at a time through its parts, so that a test can
// look at the counts of each insertion.
struct stepper {
    int n, maxbrnch, nextedge = 0, nextleaf = 0, rootleaf = -1;
    std::vector<int> order;
    ONEEDGE *edge = nullptr;
    ivector edgeofleaf = nullptr;
    pstepwork work;
    int howmany = 0, minedge = -1;
    double maxbonus = 0.0;

    explicit stepper(const std::vector<int> &o) : n((int)o.size()), maxbrnch(2 * n - 3), order(o) {
        newpstepwork(&work, n);
        inittree_tripl(&edge, &edgeofleaf, &rootleaf, n, maxbrnch, &nextedge, &nextleaf,
                       order.data());
    }
    ~stepper() {
        freetree_tripl(edge, edgeofleaf);
        freepstepwork(&work);
    }
    int next() const { return order[nextleaf]; }
    taxonset inserted() const {
        taxonset s = 0;
        for (int i = 0; i < nextleaf; i++) s |= (taxonset)1 << order[i];
        return s;
    }
    // Counts the votes for the next taxon, then makes the pair counts
    // symmetric and sums them per taxon.
    void count(int rootquartsonly = 0) {
        ulimatrix nm = work.neighbormatr;
        for (int a = 0; a < nextleaf; a++) {
            work.leafpenalty[order[a]] = 0;
            for (int b = 0; b < nextleaf; b++) nm[order[a]][order[b]] = 0;
        }
        computepenaltiespernode_tripl(edge, nextedge, n, nm, next(), rootquartsonly);
        for (int a = 0; a < nextleaf; a++)
            for (int b = a + 1; b < nextleaf; b++) {
                int pa = order[a], pb = order[b];
                nm[pa][pb] = nm[pb][pa] = nm[pa][pb] + nm[pb][pa];
                work.leafpenalty[pa] += nm[pa][pb];
                work.leafpenalty[pb] += nm[pa][pb];
            }
    }
    void choose(int voting, int leaves = -1) {
        computepenaltiestree_tripl(edge, edgeofleaf, rootleaf, leaves < 0 ? nextleaf : leaves, n,
                                   work.neighbormatr, work.leafpenalty, work.minedges, &howmany,
                                   &maxbonus, &minedge, voting);
    }
    void insert(int dock) {
        addnextleaf_tripl(dock, edge, edgeofleaf, rootleaf, n, maxbrnch, &nextedge, &nextleaf,
                          order.data());
    }
};

// The records of a tree as plain values, for comparing two trees.
std::vector<std::vector<int>> snapshot(const ONEEDGE *edge, const int *edgeofleaf, int n) {
    std::vector<std::vector<int>> s;
    auto idx = [&](const ONEEDGE *p) { return p == nullptr ? -1 : (int)(p - edge); };
    for (int i = 0; i < 2 * n - 3; i++) {
        const ONEEDGE &e = edge[i];
        std::vector<int> r{idx(e.up), idx(e.downleft), idx(e.downright),
                           e.taxon,   e.upsize,        e.downsize};
        r.insert(r.end(), e.split, e.split + n);
        s.push_back(r);
    }
    s.push_back(std::vector<int>(edgeofleaf, edgeofleaf + n));
    return s;
}

// Test-side geometry of a step tree: the lower vertex of branch b is vertex
// b, the root leaf is vertex `used`.
struct geometry {
    const ONEEDGE *edge;
    int used, rootleaf;
    const int *edgeofleaf;
    std::vector<int> parent, depth;
    geometry(const ONEEDGE *e, int nused, const int *eol, int rl)
        : edge(e), used(nused), rootleaf(rl), edgeofleaf(eol), parent(nused + 1, -1),
          depth(nused + 1, 0) {
        for (int b = 0; b < used; b++) parent[b] = e[b].up ? e[b].up->numedge : used;
        for (int b = 0; b < used; b++)
            for (int v = b; v != used; v = parent[v]) depth[b]++;
    }
    int leafvertex(int t) const { return t == rootleaf ? used : edgeofleaf[t]; }
    // The branches between two vertices.
    std::vector<int> path(int v, int w) const {
        std::vector<int> p;
        while (v != w) {
            if (depth[v] >= depth[w]) {
                p.push_back(v);
                v = parent[v];
            } else {
                p.push_back(w);
                w = parent[w];
            }
        }
        return p;
    }
    int lca(int v, int w) const {
        while (v != w) {
            if (depth[v] >= depth[w])
                v = parent[v];
            else
                w = parent[w];
        }
        return v;
    }
    int median(int a, int b, int c) const {
        int m[3] = {lca(a, b), lca(a, c), lca(b, c)};
        return *std::max_element(m, m + 3, [&](int x, int y) { return depth[x] < depth[y]; });
    }
    bool descends(int b, int from) const {
        for (int v = b; v != used; v = parent[v])
            if (v == from) return true;
        return false;
    }
    // Of the three branches at inner vertex v, the one towards leaf t.
    int towards(int v, int t) const {
        int lv = leafvertex(t);
        if (descends(lv, edge[v].downleft->numedge)) return edge[v].downleft->numedge;
        if (descends(lv, edge[v].downright->numedge)) return edge[v].downright->numedge;
        return v;
    }
    // Whether branch b lies in the part of the tree behind branch `side` seen
    // from vertex v (side is v itself or one of its two children).
    bool inpart(int b, int v, int side) const {
        if (side != v) return descends(b, side);
        return b == v || !descends(b, v);
    }
};

struct expectedcounts {
    std::vector<uli> ppenalty, pbonus, pmissing, stpenalty, stbonus, stmissing, edgeinfo;
    explicit expectedcounts(int used)
        : ppenalty(used), pbonus(used), pmissing(used), stpenalty(used), stbonus(used),
          stmissing(used), edgeinfo(used) {}
};

// The counts of one insertion straight from their meaning: a resolved
// quartet puts a penalty on the path between the two taxa not joined with
// the new taxon and a bonus on the path from the central vertex to the
// partner (and the same for the whole parts of the tree); any other quartet a
// missing count on the paths to its three taxa and on every branch.
expectedcounts directcounts(const geometry &g, const std::vector<quartetcall> &calls) {
    expectedcounts x(g.used);
    for (const quartetcall &c : calls) {
        int v = g.median(g.leafvertex(c.a), g.leafvertex(c.b), g.leafvertex(c.c));
        for (int b : g.path(g.leafvertex(c.chooseX), g.leafvertex(c.chooseY))) x.edgeinfo[b]++;
        if (c.code >= 1 && c.code <= 6) {
            int others[2], k = 0;
            for (int t : {c.a, c.b, c.c})
                if (t != c.neighb) others[k++] = t;
            for (int b : g.path(g.leafvertex(others[0]), g.leafvertex(others[1]))) x.ppenalty[b]++;
            for (int b : g.path(v, g.leafvertex(c.neighb))) x.pbonus[b]++;
            int side = g.towards(v, c.neighb);
            for (int b = 0; b < g.used; b++) (g.inpart(b, v, side) ? x.stbonus : x.stpenalty)[b]++;
        } else {
            for (int t : {c.a, c.b, c.c})
                for (int b : g.path(v, g.leafvertex(t))) x.pmissing[b]++;
            for (int b = 0; b < g.used; b++) x.stmissing[b]++;
        }
    }
    return x;
}

// The order in which the branches are met: the rightmost leaf branch, then up
// the chain of right children from the root each chain branch after its left
// subtree (children before parents, left before right), then the root's
// left subtree in the same order, then the root branch.
std::vector<int> collectionorder(const ONEEDGE *edge, int root) {
    std::vector<int> out;
    std::function<void(const ONEEDGE *)> post = [&](const ONEEDGE *e) {
        if (e->downleft != nullptr) {
            post(e->downleft);
            post(e->downright);
        }
        out.push_back(e->numedge);
    };
    const ONEEDGE *T = &edge[root];
    std::vector<const ONEEDGE *> chain;
    for (const ONEEDGE *e = T->downright; e != nullptr; e = e->downright) chain.push_back(e);
    out.push_back(chain.back()->numedge);
    for (int i = (int)chain.size() - 2; i >= 0; i--) {
        post(chain[i]->downleft);
        out.push_back(chain[i]->numedge);
    }
    post(T->downleft);
    out.push_back(T->numedge);
    return out;
}

uint64_t binomial(int n, int k) {
    if (n < k) return 0;
    uint64_t r = 1;
    for (int i = 1; i <= k; i++) r = r * (uint64_t)(n - k + i) / (uint64_t)i;
    return r;
}

} // namespace

TEST_F(Pstep, FourTaxaWithCodeOneUnderSchemeOneJoinTheFourthWithTheThird) {
    quartetstore store(4);
    writequartet(0, 1, 2, 3, 1); // 01|23
    stepper s({0, 1, 2, 3});
    s.count();
    s.choose(1);
    // Branch 0 is the root branch, 1 and 2 the leaf branches of taxa 1 and 2.
    EXPECT_EQ(s.edge[0].ppenalty, 1u);
    EXPECT_EQ(s.edge[1].ppenalty, 1u);
    EXPECT_EQ(s.edge[2].ppenalty, 0u);
    EXPECT_EQ(s.edge[2].pbonus, 1u);
    EXPECT_EQ(s.edge[0].pbonus + s.edge[1].pbonus, 0u);
    EXPECT_EQ(s.howmany, 1);
    EXPECT_EQ(s.minedge, s.edgeofleaf[2]);

    wholestep t({0, 1, 2, 3});
    const ONEEDGE *leaf3 = &t.edge[t.edgeofleaf[3]];
    ASSERT_NE(leaf3->up, nullptr);
    EXPECT_EQ(leaf3->up->downleft, &t.edge[t.edgeofleaf[2]]);
    EXPECT_EQ(t.splits(), (std::set<taxonset>{0b1100}));
}

TEST_F(Pstep, CountsOfEveryInsertionAreThoseOfThePathsAndPartsOfTheTree) {
    const int n = 10;
    std::mt19937 gen(11);
    quartetstore store(n);
    const unsigned char codes[] = {1, 2, 4, 3, 5, 6, 7};
    storecodes(n, [&](int, int, int, int) { return codes[gen() % 7]; });
    for (int trial = 0; trial < 3; trial++) {
        stepper s(randomorder(n, gen));
        while (s.nextleaf < n) {
            std::vector<quartetcall> calls;
            quartetcalllog = &calls;
            s.count();
            quartetcalllog = nullptr;
            // Every quartet of the new taxon with three inserted taxa is asked once.
            std::set<std::array<int, 3>> asked;
            for (const quartetcall &c : calls) {
                EXPECT_EQ(c.i, s.next());
                std::array<int, 3> t{c.a, c.b, c.c};
                std::sort(t.begin(), t.end());
                EXPECT_TRUE(asked.insert(t).second) << "asked twice";
            }
            EXPECT_EQ(asked.size(), binomial(s.nextleaf, 3));

            s.choose(1);
            geometry g(s.edge, s.nextedge, s.edgeofleaf, s.rootleaf);
            expectedcounts x = directcounts(g, calls);
            for (int b = 0; b < s.nextedge; b++) {
                const ONEEDGE &e = s.edge[b];
                EXPECT_EQ(e.ppenalty, x.ppenalty[b]) << "branch " << b;
                EXPECT_EQ(e.pbonus, x.pbonus[b]) << "branch " << b;
                EXPECT_EQ(e.pmissing, x.pmissing[b]) << "branch " << b;
                EXPECT_EQ(e.stpenalty, x.stpenalty[b]) << "branch " << b;
                EXPECT_EQ(e.stbonus, x.stbonus[b]) << "branch " << b;
                EXPECT_EQ(e.stmissing, x.stmissing[b]) << "branch " << b;
                EXPECT_EQ(e.edgeinfo, x.edgeinfo[b]) << "branch " << b;
                // Nothing is left pending for the next insertion.
                for (int t = 0; t < n; t++)
                    EXPECT_EQ(e.ppenaltyarr[t] + e.pbonusarr[t] + e.pmissingarr[t], 0u);
            }
            s.insert(s.minedge);
            checkedtree(s.edge, s.edgeofleaf, s.rootleaf, n, s.inserted());
        }
    }
}

TEST_F(Pstep, AllUnresolvedDrawsUniformlyAmongAllBranchesInCollectionOrder) {
    const int n = 9;
    quartetstore store(n);
    storecodes(n, [](int, int, int, int) { return (unsigned char)7; });
    std::mt19937 gen(5);
    stepper s(randomorder(n, gen));
    while (s.nextleaf < n) {
        s.count();
        const rngen before = *randstream;
        s.choose(1);
        const rngen after = *randstream;
        for (int b = 0; b < s.nextedge; b++) EXPECT_EQ(s.edge[b].ppenalty, 0u) << b;
        std::vector<int> expected = collectionorder(s.edge, s.edgeofleaf[s.rootleaf]);
        ASSERT_EQ(s.howmany, s.nextedge);
        EXPECT_EQ(std::vector<int>(s.work.minedges, s.work.minedges + s.howmany), expected);
        // The chosen branch is the entry of one draw over the whole list.
        *randstream = before;
        EXPECT_EQ(s.minedge, expected[randominteger(s.howmany)]);
        EXPECT_EQ(std::memcmp(randstream, &after, sizeof(rngen)), 0) << "exactly one draw";
        s.insert(s.minedge);
    }
    checkedtree(s.edge, s.edgeofleaf, s.rootleaf, n, s.inserted());
}

TEST_F(Pstep, AUniqueBestBranchTakesNoDraw) {
    quartetstore store(4);
    writequartet(0, 1, 2, 3, 2); // 02|13: taxon 3 joins taxon 1
    stepper s({0, 1, 2, 3});
    s.count();
    const rngen before = *randstream;
    s.choose(1);
    EXPECT_EQ(s.howmany, 1);
    EXPECT_EQ(s.minedge, s.edgeofleaf[1]);
    EXPECT_EQ(std::memcmp(randstream, &before, sizeof(rngen)), 0);
}

TEST_F(Pstep, SchemeSixWithPartlyResolvedQuartetsBuildsATreeAskingEveryQuartetOnce) {
    const int n = 10;
    std::mt19937 gen(3);
    quartetstore store(n);
    const unsigned char codes[] = {3, 5, 6};
    storecodes(n, [&](int, int, int, int) { return codes[gen() % 3]; });
    pstep_voting_optn = 6;
    pstepaskeach = 1; // the questions go through checkquartet, to be recorded
    for (int trial = 0; trial < 4; trial++) {
        std::vector<quartetcall> calls;
        quartetcalllog = &calls;
        wholestep t(randomorder(n, gen));
        quartetcalllog = nullptr;
        t.splits();
        std::set<std::array<int, 4>> asked;
        for (const quartetcall &c : calls) {
            EXPECT_EQ(c.status, 2);
            std::array<int, 4> q{c.a, c.b, c.c, c.i};
            std::sort(q.begin(), q.end());
            asked.insert(q);
        }
        EXPECT_EQ(calls.size(), binomial(n, 4));
        EXPECT_EQ(asked.size(), binomial(n, 4));
    }
}

class PstepDeathTest : public Pstep {};

class PstepScheme : public Pstep, public ::testing::WithParamInterface<int> {};

TEST_P(PstepScheme, BuildsAProperTreeFromAnyQuartets) {
    pstep_voting_optn = GetParam();
    const int n = 11;
    std::mt19937 gen(100 + GetParam());
    quartetstore store(n);
    struct variant {
        std::vector<unsigned char> codes;
        int subsets, rootquartsonly;
    };
    const variant variants[] = {
        {{1, 2, 4, 3, 5, 6, 7}, 0, 0},  // every class
        {{1, 2, 4, 7, 0, 8, 15}, 1, 0}, // missing quartets of a subset run
        {{1, 2, 4, 3, 5, 6, 7}, 0, 1},  // only quartets with the outgroup vote
    };
    for (const variant &v : variants) {
        readsubset_optn = v.subsets;
        outgroup = 4;
        storecodes(n, [&](int, int, int, int) { return v.codes[gen() % v.codes.size()]; });
        for (int trial = 0; trial < 3; trial++) {
            wholestep t(randomorder(n, gen), v.rootquartsonly);
            t.splits();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(AllSchemes, PstepScheme, ::testing::Range(1, NUMVOTINGSCHEMES + 1));

// The absolute path-bonus schemes (2, 3) are left out: they favour central
// branches, so they can miss the true tree even on its own quartets (see
// AbsolutePathBonusTiesTheTrueBranchWithACentralOne).
class PstepConsistentScheme : public Pstep, public ::testing::WithParamInterface<int> {};

TEST_P(PstepConsistentScheme, RecoversTheTrueTreeFromItsQuartetsInEveryOrder) {
    pstep_voting_optn = GetParam();
    std::mt19937 gen(200 + GetParam());
    for (int n : {4, 5, 7, 12}) {
        quartetstore store(n);
        for (int tree = 0; tree < 2; tree++) {
            truetree truth = randomtree(n, gen);
            storetruecodes(truth);
            std::set<taxonset> want = truesplits(truth);
            std::vector<int> identity = randomorder(n, gen);
            std::sort(identity.begin(), identity.end());
            std::vector<std::vector<int>> orders{identity, {identity.rbegin(), identity.rend()}};
            for (int k = 0; k < 6; k++) orders.push_back(randomorder(n, gen));
            for (const std::vector<int> &order : orders) {
                wholestep t(order);
                EXPECT_EQ(t.splits(), want) << "n = " << n << ", first taxon " << order[0];
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Schemes, PstepConsistentScheme,
                         ::testing::Values(1, 4, 5, 6, 7, 8, 9, 10, 11, 12));

TEST_F(Pstep, AbsolutePathBonusTiesTheTrueBranchWithACentralOne) {
    // The true tree ((2,4),3,(0,(1,5))), taxon 4 inserted last: the six
    // quartets with taxon 2 give the leaf branch of 2 its bonus, while the
    // branch between {2,3} and {0,1,5} lies on the path to the partner in
    // three of them and in the three quartets {3,t,t'} with t, t' from
    // {0,1,5}.
    const truetree truth{6,
                         {{6, 9}, {6, 4}, {6, 2}, {7, 0}, {7, 8}, {8, 5}, {8, 1}, {9, 7}, {9, 3}}};
    quartetstore store(6);
    storetruecodes(truth);
    stepper s({3, 2, 5, 0, 1, 4});
    while (s.nextleaf < 5) {
        s.count();
        s.choose(1);
        s.insert(s.minedge);
    }
    s.count();
    s.choose(2);
    int central = -1;
    for (int b = 0; b < s.nextedge; b++)
        if (lowertaxa(&s.edge[b], 6) == 0b100011) central = b;
    ASSERT_GE(central, 0);
    EXPECT_EQ(s.edge[s.edgeofleaf[2]].pbonus, 6u);
    EXPECT_EQ(s.edge[central].pbonus, 6u);
    EXPECT_EQ(s.maxbonus, 6.0);
    std::set<int> best(s.work.minedges, s.work.minedges + s.howmany);
    EXPECT_EQ(best, (std::set<int>{s.edgeofleaf[2], central}));
}

TEST_F(Pstep, TheSameSeedGivesTheSameTreeAndTheStepIsItsParts) {
    const int n = 12;
    std::mt19937 gen(9);
    quartetstore store(n);
    const unsigned char codes[] = {1, 3, 5, 6, 7, 7};
    storecodes(n, [&](int, int, int, int) { return codes[gen() % 6]; });
    pstep_voting_optn = 3;
    std::vector<int> order = randomorder(n, gen);

    quietseed(77);
    wholestep first(order);
    quietseed(77);
    wholestep second(order);
    EXPECT_EQ(snapshot(first.edge, first.edgeofleaf, n),
              snapshot(second.edge, second.edgeofleaf, n));

    quietseed(77);
    stepper s(order);
    while (s.nextleaf < n) {
        s.count();
        s.choose(3);
        s.insert(s.minedge);
    }
    EXPECT_EQ(snapshot(s.edge, s.edgeofleaf, n), snapshot(first.edge, first.edgeofleaf, n));
}

TEST_F(Pstep, ThreeTaxaGiveTheStartTree) {
    quartetstore store(3);
    wholestep t({2, 0, 1});
    EXPECT_EQ(t.rootleaf, 2);
    EXPECT_EQ(t.edge[0].downleft, &t.edge[1]);
    EXPECT_EQ(t.edge[1].taxon, 0);
    EXPECT_EQ(t.edge[2].taxon, 1);
    t.splits();
}

TEST(PstepValue, EachSchemeValuesItsOwnCounts) {
    ONEEDGE e{};
    e.ppenalty = 3;
    e.pbonus = 5;
    e.pmissing = 2;
    e.stpenalty = 7;
    e.stbonus = 11;
    e.stmissing = 2;
    const double want[NUMVOTINGSCHEMES] = {-3, 5, 2, -0.3, 0.5, 0.2, -7, 11, 4, -0.35, 0.55, 0.2};
    for (int s = 1; s <= NUMVOTINGSCHEMES; s++)
        EXPECT_DOUBLE_EQ(compute_edgeval(&e, s), want[s - 1]) << "scheme " << s;
    EXPECT_EQ(e.pmax, 10u);
    EXPECT_EQ(e.stmax, 20u);
}

// The internal errors print to standard output, which these death tests send
// to the checked error stream.
TEST_F(PstepDeathTest, SchemesOutsideOneToTwelveStop) {
    for (int s : {0, 13, -1}) {
        ONEEDGE e{};
        e.pbonus = 1;
        EXPECT_EXIT(
            {
                dup2(2, 1);
                compute_edgeval(&e, s);
            },
            ::testing::ExitedWithCode(1),
            "\n\n\nHALT: PLEASE REPORT ERROR VOT1 TO DEVELOPERS\n\n\n")
            << s;
    }
    quartetstore store(5);
    storecodes(5, [](int, int, int, int) { return (unsigned char)1; });
    pstep_voting_optn = 13;
    EXPECT_EXIT(
        {
            dup2(2, 1);
            wholestep t({0, 1, 2, 3, 4});
        },
        ::testing::ExitedWithCode(1), "ERROR VOT1");
    pstep_voting_optn = 1;
}

TEST_F(PstepDeathTest, InsertionOutsideTheTreeStops) {
    quartetstore store(4);
    writequartet(0, 1, 2, 3, 1);
    stepper s({0, 1, 2, 3});
    EXPECT_EXIT(
        {
            dup2(2, 1);
            s.insert(3);
        },
        ::testing::ExitedWithCode(1), "\n\n\nHALT: PLEASE REPORT ERROR F TO DEVELOPERS\n\n\n");
    EXPECT_EXIT(
        {
            dup2(2, 1);
            s.insert(-1);
        },
        ::testing::ExitedWithCode(1), "ERROR F ");
    s.insert(2);
    EXPECT_EXIT(
        {
            dup2(2, 1);
            s.insert(0);
        },
        ::testing::ExitedWithCode(1), "\n\n\nHALT: PLEASE REPORT ERROR G TO DEVELOPERS\n\n\n");
}

TEST_F(PstepDeathTest, InconsistentCountsStop) {
    quartetstore store(5);
    storecodes(5, [](int a, int, int, int) { return (unsigned char)(a == 0 ? 1 : 4); });
    struct corruption {
        const char *name;
        std::function<void(stepper &)> apply;
        int leaves; // -1: the true number of inserted taxa
        const char *message;
    };
    const corruption cases[] = {
        {"pending count at the root", [](stepper &s) { s.edge[s.edgeofleaf[0]].down_stbonus = 2; },
         -1,
         "ERROR HSTBP2 TO DEVELOPERS\n      root subtree down_bonus != 0 \\(2\\) taxon=0 "
         "\\(0\\)\n\n\n"},
        {"pending up count at a leaf", [](stepper &s) { s.edge[s.edgeofleaf[1]].up_stpenalty = 3; },
         -1,
         "ERROR HSTBP1 TO DEVELOPERS\n      leaf subtree up_penalty != 0 \\(3\\) taxon=1 "
         "\\(1\\)\n\n\n"},
        {"wrong number of inserted taxa", [](stepper &) {}, 5,
         "\n\n\nHALT: PLEASE REPORT ERROR HSCL1 TO DEVELOPERS\n\n\n"},
        {"pair counts that miss a quartet", [](stepper &s) { s.work.leafpenalty[0] += 1; }, -1,
         "\n\n\nHALT: PLEASE REPORT ERROR HSCL2 TO DEVELOPERS\n\n\n"},
    };
    for (const corruption &c : cases) {
        stepper s({0, 1, 2, 3, 4});
        s.count();
        s.choose(1);
        s.insert(s.minedge);
        s.count();
        c.apply(s);
        EXPECT_EXIT(
            {
                dup2(2, 1);
                s.choose(1, c.leaves);
            },
            ::testing::ExitedWithCode(1), c.message)
            << c.name;
    }
}

TEST_F(Pstep, ALeafWithoutTaxonIsReportedAndTheCountGoesOn) {
    quartetstore store(5);
    storecodes(5, [](int, int, int, int) { return (unsigned char)1; });
    stepper s({0, 1, 2, 3, 4});
    s.count();
    s.choose(1);
    s.insert(s.minedge);
    const int leaf = s.edgeofleaf[2];
    s.edge[leaf].taxon = 99;
    std::string out = testsupport::capturestdout([&] { s.count(); });
    s.edge[leaf].taxon = 2;
    EXPECT_EQ(out, "\n\n\nHALT: PLEASE REPORT ERROR HSTBP3 TO DEVELOPERS\n");
    s.choose(1);
    s.insert(s.minedge);
    checkedtree(s.edge, s.edgeofleaf, s.rootleaf, 5, s.inserted());
}

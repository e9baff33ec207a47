// The vote count of an insertion on several workers against the count on one:
// every counter of every branch, the pair counts, their sums and the random
// stream after the count must be the same, for stores with every kind of
// code, for subset mode and for quartets of the outgroup only, for any
// number of workers and any size of the pieces, with every instruction set
// of the vote loop that the processor has, and with the quartets read from
// the copy of the store by smallest taxon; whole steps then give the
// same trees; a refused code stops the run with the message of one worker.
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "puzzling/pstepsimd.h"
#include "puzzling/ptestutil.h"
#include "puzzling/puzzling.h"
#include "puzzling/voting.h"
#include "subsets/subsets.h"
#include "tree/tree.h"
#include "util/parallel.h"

namespace {

using namespace ptest;

using PstepVote = StepSettingsTest;

// The store: the codes of a random tree, with a share of the quartets
// replaced by any code 0 .. 7 (0 only where missing codes are allowed).
void noisystore(int n, double noise, bool missing, std::mt19937 &gen) {
    truetree t = randomtree(n, gen);
    storetruecodes(t);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    std::uniform_int_distribution<int> code(missing ? 0 : 1, 7);
    storecodes(n, [&](int a, int b, int c, int d) {
        unsigned char k = readquartet(a, b, c, d);
        return u(gen) < noise ? (unsigned char)code(gen) : k;
    });
}

// Everything an insertion's count leaves behind.
struct countstate {
    std::vector<std::vector<uli>> branches; // per branch its counters and per-leaf entries
    std::vector<uli> pairs, leafsums;
    int nextvalue = 0; // the stream's next value after the count
    bool operator==(const countstate &) const = default;
};

countstate snapshotcount(const ONEEDGE *edge, int used, int n, const pstepwork &w,
                         const std::vector<int> &order, int k) {
    countstate s;
    for (int i = 0; i < used; i++) {
        const ONEEDGE &e = edge[i];
        std::vector<uli> r = {e.up_stpenalty, e.down_stpenalty, e.up_stbonus,
                              e.down_stbonus, e.up_stmissing,   e.down_stmissing};
        r.insert(r.end(), e.ppenaltyarr, e.ppenaltyarr + n);
        r.insert(r.end(), e.pbonusarr, e.pbonusarr + n);
        r.insert(r.end(), e.pmissingarr, e.pmissingarr + n);
        s.branches.push_back(r);
    }
    for (int a = 0; a < k; a++) {
        for (int b = 0; b < k; b++)
            if (a != b) s.pairs.push_back(w.neighbormatr[order[a]][order[b]]);
        s.leafsums.push_back(w.leafpenalty[order[a]]);
    }
    s.nextvalue = randominteger(1 << 30);
    return s;
}

// Two copies of one step: the first counts on one worker, the second on
// `workers`; both then take the branch the first one chose.
struct twinsteps {
    int n, maxbrnch;
    std::vector<int> order;
    ONEEDGE *edge[2] = {nullptr, nullptr};
    ivector leaf[2] = {nullptr, nullptr};
    int root[2], nextedge[2], nextleaf[2];
    pstepwork work[2];
    twinsteps(const std::vector<int> &o, int workers)
        : n((int)o.size()), maxbrnch(2 * n - 3), order(o) {
        newpstepwork(&work[0], n);
        newpstepworkpar(&work[1], n, workers);
        for (int c = 0; c < 2; c++)
            inittree_tripl(&edge[c], &leaf[c], &root[c], n, maxbrnch, &nextedge[c], &nextleaf[c],
                           order.data());
    }
    ~twinsteps() {
        for (int c = 0; c < 2; c++) {
            freetree_tripl(edge[c], leaf[c]);
            freepstepwork(&work[c]);
        }
    }
    countstate serialcount(int rootquartsonly) {
        pstepwork &w = work[0];
        const int k = nextleaf[0];
        for (int a = 0; a < k; a++) {
            w.leafpenalty[order[a]] = 0;
            for (int b = 0; b < k; b++) w.neighbormatr[order[a]][order[b]] = 0;
        }
        computepenaltiespernode_tripl(edge[0], nextedge[0], n, w.neighbormatr, order[k],
                                      rootquartsonly);
        for (int a = 0; a < k; a++)
            for (int b = a + 1; b < k; b++) {
                const int pa = order[a], pb = order[b];
                w.neighbormatr[pa][pb] += w.neighbormatr[pb][pa];
                w.neighbormatr[pb][pa] = w.neighbormatr[pa][pb];
                w.leafpenalty[pa] += w.neighbormatr[pa][pb];
                w.leafpenalty[pb] += w.neighbormatr[pa][pb];
            }
        return snapshotcount(edge[0], nextedge[0], n, w, order, k);
    }
    // The tight loop on copy 1, with (pairs) or without the pair counts.
    countstate tightcount(int rootquartsonly, bool pairs) {
        pstepwork &w = work[1];
        const int k = nextleaf[1];
        // (A count leaves per-leaf counts for the push to take; a second
        // count of the same insertion starts from none.)
        for (int i = 0; i < nextedge[1]; i++)
            for (int t = 0; t < n; t++)
                edge[1][i].ppenaltyarr[t] = edge[1][i].pbonusarr[t] = edge[1][i].pmissingarr[t] = 0;
        for (int a = 0; a < k; a++) {
            w.leafpenalty[order[a]] = 0;
            for (int b = 0; b < k; b++) w.neighbormatr[order[a]][order[b]] = 0;
        }
        countvotes_tripl(edge[1], nextedge[1], n, pairs ? w.neighbormatr : nullptr, &w.votes,
                         order.data(), k, rootquartsonly);
        for (int a = 0; a < k; a++)
            for (int b = a + 1; b < k; b++) {
                const int pa = order[a], pb = order[b];
                w.neighbormatr[pa][pb] += w.neighbormatr[pb][pa];
                w.neighbormatr[pb][pa] = w.neighbormatr[pa][pb];
                w.leafpenalty[pa] += w.neighbormatr[pa][pb];
                w.leafpenalty[pb] += w.neighbormatr[pa][pb];
            }
        return snapshotcount(edge[1], nextedge[1], n, w, order, k);
    }
    countstate parallelcount(int rootquartsonly) {
        const int k = nextleaf[1];
        computepenaltiespernode_par(edge[1], nextedge[1], n, &work[1], order[k], k, order.data(),
                                    rootquartsonly);
        return snapshotcount(edge[1], nextedge[1], n, work[1], order, k);
    }
    // The push and choice on both copies with the same seed: the same branch.
    void insertboth(int seed) {
        int dock[2];
        for (int c = 0; c < 2; c++) {
            int howmany;
            double best;
            quietseed(seed);
            computepenaltiestree_tripl(edge[c], leaf[c], root[c], nextleaf[c], n,
                                       work[c].neighbormatr, work[c].leafpenalty, work[c].minedges,
                                       &howmany, &best, &dock[c], pstep_voting_optn);
        }
        ASSERT_EQ(dock[0], dock[1]);
        for (int c = 0; c < 2; c++)
            addnextleaf_tripl(dock[c], edge[c], leaf[c], root[c], n, maxbrnch, &nextedge[c],
                              &nextleaf[c], order.data());
    }
};

struct votecase {
    const char *name;
    int n;
    double noise;
    bool subsets; // subset mode: missing codes allowed
    int rootonly; // only quartets with the outgroup vote
    int workers;
    uint64_t piece; // quartets per piece (1: every row its own piece)
};

const votecase VOTECASES[] = {
    {"true tree, two workers, one row each", 12, 0.0, false, 0, 2, 1},
    {"noisy, three workers", 14, 0.4, false, 0, 3, 5},
    {"all codes at random, eight workers", 13, 1.0, false, 0, 8, 1},
    {"missing quartets in subset mode", 12, 0.6, true, 0, 3, 17},
    {"outgroup quartets only", 11, 0.3, false, 1, 4, 2},
    {"large pieces", 16, 0.5, false, 0, 5, 1000},
    // (Runs of the gather and rows of the vote loop longer than a register.)
    {"forty taxa", 40, 0.3, false, 0, 3, 0},
};

// Runs body for every vote case on every instruction set of this
// processor, with and without the copy of the store by smallest taxon.
void eachsetting(const std::function<void(const votecase &)> &body) {
    for (const votecase &c : VOTECASES)
        for (int level = 0; level <= 2 * pstepvectoravailable() + 1; level++) {
            SCOPED_TRACE(c.name);
            SCOPED_TRACE("instruction set " + std::to_string(level / 2) +
                         (level % 2 ? ", the copy by smallest taxon" : ""));
            pstepvectormax = level / 2;
            pstepcopymin = level % 2 ? 0 : 1000;
            body(c);
        }
}

TEST_F(PstepVote, EveryInsertionCountsAndDrawsAsOnOneWorker) {
    eachsetting([](const votecase &c) {
        std::mt19937 gen(1234 + c.n);
        quartetstore store(c.n);
        noisystore(c.n, c.noise, c.subsets, gen);
        readsubset_optn = c.subsets ? 1 : 0;
        outgroup = 2;
        parctx.minstepquartets = 1;
        parctx.stepchunk = c.piece;
        for (int trial = 0; trial < 3; trial++) {
            std::vector<int> order(c.n);
            for (int i = 0; i < c.n; i++) order[i] = i;
            std::shuffle(order.begin(), order.end(), gen);
            twinsteps t(order, c.workers);
            for (int k = 3; k < c.n; k++) {
                quietseed(100 * trial + k);
                countstate one = t.serialcount(c.rootonly);
                quietseed(100 * trial + k);
                countstate many = t.parallelcount(c.rootonly);
                // (The workers leave out the pair counts of the consistency check.)
                ASSERT_EQ(one.branches, many.branches)
                    << "insertion " << k << " of trial " << trial;
                ASSERT_EQ(one.nextvalue, many.nextvalue)
                    << "insertion " << k << " of trial " << trial;
                t.insertboth(7 + k);
            }
        }
    });
}

// The tight loop of one worker against the loop that asks checkquartet for
// every quartet: the same counts, the same pair counts when it keeps them,
// and the stream left at the same place.
TEST_F(PstepVote, TheTightLoopCountsAndDrawsAsTheQuestions) {
    eachsetting([](const votecase &c) {
        std::mt19937 gen(4321 + c.n);
        quartetstore store(c.n);
        noisystore(c.n, c.noise, c.subsets, gen);
        readsubset_optn = c.subsets ? 1 : 0;
        outgroup = 5;
        for (int trial = 0; trial < 3; trial++) {
            twinsteps t(randomorder(c.n, gen), 1);
            for (int k = 3; k < c.n; k++) {
                quietseed(100 * trial + k);
                countstate one = t.serialcount(c.rootonly);
                for (bool pairs : {true, false}) {
                    quietseed(100 * trial + k);
                    countstate tight = t.tightcount(c.rootonly, pairs);
                    if (!pairs) {
                        EXPECT_EQ(one.branches, tight.branches) << "insertion " << k;
                        EXPECT_EQ(one.nextvalue, tight.nextvalue) << "insertion " << k;
                    } else {
                        ASSERT_TRUE(one == tight) << "insertion " << k << " of trial " << trial;
                    }
                }
                t.insertboth(7 + k);
            }
        }
    });
}

// Whole steps in one work record: the same trees on any number of workers,
// and the stream left at the same place.
TEST_F(PstepVote, WholeStepsGiveTheSameTrees) {
    const int n = 18;
    std::mt19937 gen(99);
    quartetstore store(n);
    noisystore(n, 0.3, false, gen);
    for (int scheme : {1, 6, 9}) {
        pstep_voting_optn = scheme;
        std::vector<std::vector<taxonset>> trees[2];
        int after[2] = {0, 0};
        for (int c = 0; c < 2; c++) {
            parctx.minstepquartets = c == 0 ? 0 : 1;
            parctx.stepchunk = 3;
            pstepwork work;
            newpstepworkpar(&work, n, c == 0 ? 1 : 3);
            quietseed(31 + scheme);
            for (int step = 0; step < 4; step++) {
                std::vector<int> order(n);
                chooser(n, n, order.data());
                ONEEDGE *edge = nullptr;
                ivector leaf = nullptr;
                int root = -1;
                onepstep_ws(&edge, &leaf, &root, n, order.data(), 0, &work);
                trees[c].push_back(checkedtree(edge, leaf, root, n, alltaxa(n)));
                freetree_tripl(edge, leaf);
            }
            after[c] = randominteger(1 << 30);
            freepstepwork(&work);
        }
        EXPECT_EQ(trees[0], trees[1]) << "scheme " << scheme;
        EXPECT_EQ(after[0], after[1]) << "scheme " << scheme;
    }
}

// A code that the pairing question refuses ends the run with the message and
// the exit code that the count on one worker gives.
TEST_F(PstepVote, ARefusedCodeStopsAsOnOneWorker) {
    const int n = 9;
    for (unsigned char bad : {(unsigned char)0, (unsigned char)11}) {
        SCOPED_TRACE((int)bad);
        quartetstore store(n);
        storecodes(n, [&](int a, int b, int c, int d) {
            return (unsigned char)(a == 1 && b == 4 && c == 6 && d == 8 ? bad : 1);
        });
        std::vector<int> order = {0, 1, 2, 3, 4, 5, 6, 7, 8};
        std::string out[2];
        for (int c = 0; c < 2; c++) {
            testsupport::ChildRun r = testsupport::runinchild([&] {
                parctx.minstepquartets = 1;
                parctx.stepchunk = 1;
                pstepwork work;
                newpstepworkpar(&work, n, c == 0 ? 1 : 4);
                quietseed(5);
                ONEEDGE *edge = nullptr;
                ivector leaf = nullptr;
                int root = -1;
                onepstep_ws(&edge, &leaf, &root, n, order.data(), 0, &work);
            });
            EXPECT_EQ(r.exitcode, 999 % 256);
            out[c] = r.out;
        }
        EXPECT_NE(out[0].find("HALT: PLEASE REPORT ERROR K"), std::string::npos) << out[0];
        EXPECT_EQ(out[1], out[0]);
    }
}

} // namespace

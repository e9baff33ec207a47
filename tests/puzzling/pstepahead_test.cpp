// The steps of the run's single stream computed ahead on several threads
// against the same steps one after the other: the same orders, the same
// trees and the stream left at the same place, on stores where ties are
// rare, frequent and late (so that many steps start on a wrong guess and are
// stopped or run again), with random and fixed orders; and the count of
// the quartets' stream values that the guesses rest on.
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "alignment/reader.h"
#include "puzzling/pstepahead.h"
#include "puzzling/ptestutil.h"
#include "puzzling/voting.h"
#include "subsets/subsets.h"
#include "tree/tree.h"
#include "util/parallel.h"

namespace {

using namespace ptest;

using PstepAhead = StepSettingsTest;

struct steprun {
    std::vector<std::vector<int>> orders;
    std::vector<std::vector<taxonset>> trees;
    int after = 0; // the stream's next integer after the steps
    bool operator==(const steprun &) const = default;
};

bool fixedorders = false;

void drawnorder(void *, int, int *permut) {
    if (fixedorders)
        for (int i = 0; i < Maxspc; i++) permut[i] = i;
    else
        chooser(Maxspc, Maxspc, permut);
}

steprun serialsteps(int n, int steps, int seed, int rootonly) {
    steprun r;
    quietseed(seed);
    pstepwork work;
    newpstepwork(&work, n);
    std::vector<int> order(n);
    for (int s = 0; s < steps; s++) {
        drawnorder(nullptr, 0, order.data());
        ONEEDGE *edge = nullptr;
        ivector leaf = nullptr;
        int root = -1;
        onepstep_ws(&edge, &leaf, &root, n, order.data(), rootonly, &work);
        r.orders.push_back(order);
        r.trees.push_back(checkedtree(edge, leaf, root, n, alltaxa(n)));
        freetree_tripl(edge, leaf);
    }
    freepstepwork(&work);
    r.after = randominteger(1 << 30);
    return r;
}

steprun aheadsteps(int n, int steps, int seed, int rootonly, int workers) {
    steprun r;
    quietseed(seed);
    // (Values drawn ahead before the steps are the steps' first values.)
    drawahead(3);
    stepahead *a = newstepahead(workers, n, (uli)steps, rootonly, drawnorder, nullptr);
    std::vector<int> order(n);
    for (int s = 1; s <= steps; s++) {
        ONEEDGE *edge = nullptr;
        ivector leaf = nullptr;
        int root = -1;
        takestep(a, (uli)s, order.data(), &edge, &leaf, &root);
        r.orders.push_back(order);
        r.trees.push_back(checkedtree(edge, leaf, root, n, alltaxa(n)));
        freetree_tripl(edge, leaf);
    }
    freestepahead(a);
    r.after = randominteger(1 << 30);
    return r;
}

struct aheadcase {
    const char *name;
    int n;
    double noise; // share of quartets with a random code 3 .. 7
    bool fixed;
    int rootonly;
};

const aheadcase AHEADCASES[] = {
    {"the true tree", 20, 0.0, false, 0},
    {"noisy: late ties", 22, 0.3, false, 0},
    {"all unresolved: a tie at every insertion", 14, 1.0, false, 0},
    {"fixed order", 18, 0.2, true, 0},
    {"outgroup quartets only", 16, 0.2, false, 1},
};

TEST_F(PstepAhead, TheStepsAreThoseOfOneThread) {
    for (const aheadcase &c : AHEADCASES) {
        SCOPED_TRACE(c.name);
        std::mt19937 gen(77 + c.n);
        quartetstore store(c.n);
        storetruecodes(randomtree(c.n, gen));
        std::uniform_real_distribution<double> u(0.0, 1.0);
        std::uniform_int_distribution<int> code(3, 7);
        storecodes(c.n, [&](int a, int b, int cc, int d) {
            unsigned char k = readquartet(a, b, cc, d);
            return c.noise >= 1.0 ? (unsigned char)7
                                  : (u(gen) < c.noise ? (unsigned char)code(gen) : k);
        });
        Maxspc = c.n;
        outgroup = 3;
        fixedorders = c.fixed;
        const steprun one = serialsteps(c.n, 30, 11, c.rootonly);
        for (int workers : {2, 3, 8}) {
            SCOPED_TRACE(workers);
            EXPECT_TRUE(aheadsteps(c.n, 30, 11, c.rootonly, workers) == one);
        }
    }
    fixedorders = false;
}

// The values the quartets of a step take: whatever the order, the sum over
// all quartets of two for partly resolved, one for unresolved (and for those
// not read with -rootqonly), none for fully resolved; a refused code is told.
TEST_F(PstepAhead, TheQuartetsOfAStepTakeAFixedNumberOfValues) {
    const int n = 9;
    quartetstore store(n);
    std::mt19937 gen(5);
    std::uniform_int_distribution<int> code(1, 7);
    uint64_t expected = 0, rooted = 0;
    outgroup = 2;
    storecodes(n, [&](int a, int b, int c, int d) {
        const unsigned char k = (unsigned char)code(gen);
        const int draws = (k == 3 || k == 5 || k == 6) ? 2 : (k == 7 ? 1 : 0);
        expected += (uint64_t)draws;
        const bool with = a == 2 || b == 2 || c == 2 || d == 2;
        rooted += with ? (uint64_t)draws : 1;
        return k;
    });
    bool refused = true;
    EXPECT_EQ(stepquartetdraws(n, 0, &refused), expected);
    EXPECT_FALSE(refused);
    EXPECT_EQ(stepquartetdraws(n, 1, &refused), rooted);
    EXPECT_FALSE(refused);
    writequartet(1, 3, 4, 8, 0);
    stepquartetdraws(n, 0, &refused);
    EXPECT_TRUE(refused);
    readsubset_optn = 1;
    stepquartetdraws(n, 0, &refused);
    EXPECT_FALSE(refused);
    EXPECT_FALSE(stepsahead(1, n, 0));
    EXPECT_TRUE(stepsahead(4, n, 0));
}

} // namespace

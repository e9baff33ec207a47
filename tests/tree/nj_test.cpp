// Neighbour joining and the most probable rate category per site. Expected
// trees and lengths were worked out by hand from the joining rules.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "control/vorran.h"
#include "writer_support.h"

using testsupport::capturewriter;

namespace {

class NeighbourJoining : public ::testing::Test {
  protected:
    // Installs the taxa and the full symmetric distance matrix.
    void setup(const std::vector<std::string> &names, const std::vector<std::vector<double>> &d) {
        writertest::settaxa(names);
        Distanmat = new_dmatrix(Maxspc, Maxspc);
        for (int i = 0; i < Maxspc; i++)
            for (int j = 0; j < Maxspc; j++) Distanmat[i][j] = d[i][j];
    }
    void TearDown() override {
        free_dmatrix(Distanmat);
        Distanmat = nullptr;
        writertest::cleartaxa();
    }
};

// Distances between all leaves of Ctree, summed along the records: crossing
// a branch adds its length, moving round a vertex ring adds nothing.
std::vector<std::vector<double>> treedistances() {
    std::vector<std::vector<double>> out(Numspc, std::vector<double>(Numspc, -1.0));
    for (int from = 0; from < Numspc; from++) {
        std::vector<std::pair<Node *, double>> stack = {{Ctree->ebrnchp[from], 0.0}};
        std::set<Node *> seen;
        while (!stack.empty()) {
            auto [p, dist] = stack.back();
            stack.pop_back();
            if (!seen.insert(p).second) continue;
            if (p->isop == nullptr) out[from][p->number] = dist;
            stack.push_back({p->kinp, dist + p->length});
            if (p->isop != nullptr) stack.push_back({p->isop, dist});
        }
    }
    return out;
}

const std::vector<std::string> ABCD = {"a", "b", "c", "d"};

TEST_F(NeighbourJoining, FourTaxonTieJoinsFirstPairInScanOrder) {
    // (a,b) and (c,d) both have the value 14; (a,b) comes first.
    setup(ABCD, {{0, 3, 7, 8}, {3, 0, 6, 7}, {7, 6, 0, 9}, {8, 7, 9, 0}});
    std::string out = capturewriter([](FILE *fp) { njtree(fp, Distanmat); });
    EXPECT_EQ(out, "((a:0.02000,b:0.01000):0.01000,c:0.04000,d:0.05000);\n");

    EXPECT_EQ(mlmode, 3);
    EXPECT_EQ(Numspc, 4);
    EXPECT_EQ(Numbrnch, 5);
    EXPECT_EQ(Numibrnch, 1);
    const double ext[] = {2, 1, 4, 5};
    for (int i = 0; i < 4; i++) {
        EXPECT_DOUBLE_EQ(Ctree->ebrnchp[i]->length, ext[i]) << "taxon " << i;
        EXPECT_DOUBLE_EQ(Ctree->ebrnchp[i]->kinp->length, ext[i]) << "taxon " << i;
    }
    Node *ib = Ctree->ibrnchp[0];
    EXPECT_DOUBLE_EQ(ib->length, 1.0);
    EXPECT_DOUBLE_EQ(ib->kinp->length, 1.0);
    // Ring of the joined pair: internal lower end -> a -> b -> back.
    EXPECT_EQ(ib->isop, Ctree->ebrnchp[0]->kinp);
    EXPECT_EQ(ib->isop->isop, Ctree->ebrnchp[1]->kinp);
    EXPECT_EQ(ib->isop->isop->isop, ib);
    EXPECT_EQ(Ctree->rootp, Ctree->ebrnchp[3]->kinp);
    EXPECT_EQ(std::vector<int>(ib->paths, ib->paths + 4), (std::vector<int>{1, 1, 0, 0}));
    // The lengths reproduce all six distances.
    auto td = treedistances();
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++) EXPECT_DOUBLE_EQ(td[i][j], Distanmat[i][j]) << i << "," << j;
}

TEST_F(NeighbourJoining, AdditiveSixTaxonTreeIsReproduced) {
    // ((A:2,B:3):4,C:5,(D:1,(E:6,F:2):3):2), path lengths summed by hand.
    setup({"A", "B", "C", "D", "E", "F"}, {{0, 5, 11, 9, 17, 13},
                                           {5, 0, 12, 10, 18, 14},
                                           {11, 12, 0, 8, 16, 12},
                                           {9, 10, 8, 0, 10, 6},
                                           {17, 18, 16, 10, 0, 8},
                                           {13, 14, 12, 6, 8, 0}});
    capturewriter([](FILE *fp) { njtree(fp, Distanmat); });
    ASSERT_EQ(Numibrnch, 3);
    const double ext[] = {2, 3, 5, 1, 6, 2};
    for (int i = 0; i < 6; i++) EXPECT_NEAR(Ctree->ebrnchp[i]->length, ext[i], 1e-9) << i;

    // Each internal branch separates one of the three true splits; the split
    // is read from its paths, oriented away from taxon A.
    std::set<std::vector<int>> splits;
    for (int k = 0; k < Numibrnch; k++) {
        Node *ib = Ctree->ibrnchp[k];
        std::vector<int> s(ib->paths, ib->paths + 6);
        if (s[0])
            for (int &x : s) x = !x;
        splits.insert(s);
        double expected = s == std::vector<int>{0, 0, 1, 1, 1, 1}   ? 4.0
                          : s == std::vector<int>{0, 0, 0, 0, 1, 1} ? 3.0
                          : s == std::vector<int>{0, 0, 0, 1, 1, 1} ? 2.0
                                                                    : -1.0;
        EXPECT_NEAR(ib->length, expected, 1e-9) << "internal branch " << k;
    }
    EXPECT_EQ(splits.size(), 3u);

    auto td = treedistances();
    for (int i = 0; i < 6; i++)
        for (int j = 0; j < 6; j++) EXPECT_NEAR(td[i][j], Distanmat[i][j], 1e-9) << i << "," << j;
}

TEST_F(NeighbourJoining, ThreeTaxaFormTheBasalVertex) {
    setup({"a", "b", "c"}, {{0, 3, 4}, {3, 0, 5}, {4, 5, 0}});
    EXPECT_EQ(capturewriter([](FILE *fp) { njtree(fp, Distanmat); }),
              "(a:0.01000,b:0.02000,c:0.03000);\n");
    EXPECT_EQ(Numibrnch, 0);
    EXPECT_EQ(Numbrnch, 3);
}

TEST_F(NeighbourJoining, ReplacesQuartetTreeAndReusesItsOwnTree) {
    setup(ABCD, {{0, 3, 7, 8}, {3, 0, 6, 7}, {7, 6, 0, 9}, {8, 7, 9, 0}});
    Ctree = new_quartet(Numptrn, Seqpat);
    mlmode = 1;
    Numspc = 4;
    Numbrnch = 5;
    Numibrnch = 1;
    // A mark in a field that neither tree builder nor njtree sets: a new
    // tree record starts zero-filled, a reused one keeps the mark. (Record
    // addresses prove nothing: a freed record's memory may be handed out again.)
    const double MARK = 4711.0;
    Ctree->rssleast = MARK;
    capturewriter([](FILE *fp) { njtree(fp, Distanmat); });
    EXPECT_EQ(Ctree->rssleast, 0.0); // the quartet tree was replaced
    EXPECT_EQ(mlmode, 3);

    // The same taxa with the roles of (a,b) and (c,d) exchanged: (a,b) is
    // again first of the tied pairs, now with lengths a 4, b 5, c 2, d 1.
    const double d2[4][4] = {{0, 9, 7, 6}, {9, 0, 8, 7}, {7, 8, 0, 3}, {6, 7, 3, 0}};
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++) Distanmat[i][j] = d2[i][j];
    Ctree->rssleast = MARK;
    std::string out = capturewriter([](FILE *fp) { njtree(fp, Distanmat); });
    EXPECT_EQ(Ctree->rssleast, MARK); // its own tree was used again
    EXPECT_EQ(out, "((a:0.04000,b:0.05000):0.01000,c:0.02000,d:0.01000);\n");
}

TEST_F(NeighbourJoining, FiveTaxaReplaceQuartetShape) {
    setup({"a", "b", "c", "d", "e"},
          {{0, 2, 4, 4, 4}, {2, 0, 4, 4, 4}, {4, 4, 0, 2, 4}, {4, 4, 2, 0, 4}, {4, 4, 4, 4, 0}});
    Ctree = new_quartet(Numptrn, Seqpat);
    mlmode = 1;
    Numspc = 4;
    Numbrnch = 5;
    Numibrnch = 1;
    capturewriter([](FILE *fp) { njtree(fp, Distanmat); });
    EXPECT_EQ(Numspc, 5);
    EXPECT_EQ(Numbrnch, 7);
    EXPECT_EQ(Numibrnch, 2);
    auto td = treedistances();
    for (int i = 0; i < 5; i++)
        for (int j = 0; j < 5; j++) EXPECT_NEAR(td[i][j], Distanmat[i][j], 1e-9) << i << "," << j;
}

TEST_F(NeighbourJoining, JoinsEvenWhenEveryValueIsVeryNegative) {
    // All values are -20: the first pair is joined and lengths stay negative.
    setup(ABCD, {{0, -10, -10, -10}, {-10, 0, -10, -10}, {-10, -10, 0, -10}, {-10, -10, -10, 0}});
    EXPECT_EQ(capturewriter([](FILE *fp) { njtree(fp, Distanmat); }),
              "((a:-0.05000,b:-0.05000):0.00000,c:-0.05000,d:-0.05000);\n");
}

// ---------------------------------------------------------------- best rate categories

class RateCategories : public ::testing::Test {
  protected:
    Tree tree{};
    // The tables of the tree are the test's own; the run-wide ones go with
    // the reset of the run context after the test.
    void TearDown() override {
        free_dmatrix(tree.condlkl);
        free_ivector(tree.condscale);
        Ctree = nullptr;
    }
};

TEST_F(RateCategories, MostProbableCategoryWithTiesToTheHigher) {
    struct Case {
        int cats;
        double finv;
        int constant;
        double freq;
        std::vector<double> cdl;
        int expected;
    };
    const Case cases[] = {
        {4, 0.0, 0, 0.25, {0, 0, 0, 0}, 4},         // all zero: highest category
        {4, 0.0, 1, 0.25, {0, 0, 0, 0}, 4},         // no invariable share
        {4, 0.0, 0, 0.25, {0.1, 0.3, 0.3, 0.2}, 3}, // tie between 2 and 3
        {4, 0.0, 0, 0.25, {0.5, 0.1, 0.1, 0.1}, 1},
        {4, 0.5, 1, 0.25, {0.5, 0.5, 0.5, 0.5}, 0}, // 0.125 against 0.0625
        {4, 0.5, 1, 0.25, {1.0, 0.2, 0.2, 0.2}, 1}, // 0.125 against 0.125
        {4, 0.5, 0, 0.25, {1e-300, 0, 0, 0}, 1},    // variable patterns are never 0
        {1, 0.3, 1, 0.4, {0.1}, 0},                 // 0.12 against 0.07
        {1, 0.3, 1, 0.4, {0.5}, 1},                 // 0.12 against 0.35
    };
    // One pattern of state 2; the model's categories, invariable fraction
    // and frequency of that state from each case.
    Seqpat = new_cmatrix(1, 1);
    Seqpat[0][0] = 2;
    constpat = new_ivector(1);
    int weight[1] = {1};
    const char *rows[1] = {Seqpat[0]};
    lkpatterns pat = {1, 1, 1, weight, rows, constpat};
    lkmodel model;
    bestrate = new_ivector(1);
    tree.condscale = new_ivector(1);
    Ctree = &tree;
    for (const Case &c : cases) {
        new_lkmodel(&model, 4, c.cats);
        model.fracinv = c.finv;
        model.freqs[2] = c.freq;
        constpat[0] = c.constant;
        free_dmatrix(tree.condlkl);
        tree.condlkl = new_dmatrix(c.cats, 1);
        for (int k = 0; k < c.cats; k++) tree.condlkl[k][0] = c.cdl[k];
        bestrate[0] = -1;
        bestratefound = 0;
        findbestratecombination(Ctree, &model, &pat);
        free_lkmodel(&model);
        EXPECT_EQ(bestrate[0], c.expected) << "fracinv " << c.finv << " first " << c.cdl[0];
        EXPECT_EQ(bestratefound, 1);
    }
    // Category values of large trees are stored scaled by 2^256 per count: the
    // invariable class then wins against them, and ties still go upward.
    struct Scaled {
        double finv;
        int constant, scale;
        std::vector<double> cdl;
        int expected;
    };
    const Scaled scaled[] = {
        {0.5, 1, 1, {0.5, 0.5, 0.5, 0.5}, 0},
        {0.0, 0, 2, {0.1, 0.3, 0.3, 0.2}, 3},
        {0.5, 0, 1, {0.5, 0.9, 0.1, 0.1}, 2},
    };
    free_dmatrix(tree.condlkl);
    tree.condlkl = new_dmatrix(4, 1);
    new_lkmodel(&model, 4, 4);
    model.freqs[2] = 0.25;
    for (const Scaled &c : scaled) {
        model.fracinv = c.finv;
        constpat[0] = c.constant;
        tree.condscale[0] = c.scale;
        for (int k = 0; k < 4; k++) tree.condlkl[k][0] = c.cdl[k];
        findbestratecombination(Ctree, &model, &pat);
        EXPECT_EQ(bestrate[0], c.expected) << "scale " << c.scale;
    }
    free_lkmodel(&model);
}

TEST_F(RateCategories, PrintingInGroupsOfTenAndLinesOfThirty) {
    // Patterns 0, 1, 2 have the categories 2, 1, 12.
    bestrate = new_ivector(3);
    bestrate[0] = 2;
    bestrate[1] = 1;
    bestrate[2] = 12;
    const std::string two = " 2 2 2 2 2 2 2 2 2 2";
    const std::string twelve = "12121212121212121212";
    struct Case {
        std::vector<int> alias;
        std::string expected;
    };
    std::vector<int> alias31(31, 0), alias60(60, 0), alias10(10, 0);
    alias31[30] = 1;
    for (int s = 30; s < 60; s++) alias60[s] = 2;
    const Case cases[] = {
        {alias31, two + "  " + two + "  " + two + "\n" + " 1\n"},
        {alias60,
         two + "  " + two + "  " + two + "\n" + twelve + "  " + twelve + "  " + twelve + "\n"},
        {alias10, two + "  \n"},
    };
    for (const Case &c : cases) {
        Maxsite = (int)c.alias.size();
        free_ivector(Alias);
        Alias = new_ivector(Maxsite);
        for (int s = 0; s < Maxsite; s++) Alias[s] = c.alias[s];
        EXPECT_EQ(capturewriter([](FILE *fp) { printbestratecombination(fp); }), c.expected)
            << Maxsite << " sites";
    }
}

TEST_F(RateCategories, SiteRateFileForEachRateType) {
    struct Case {
        int rhettype, cats;
        std::vector<int> best;
        std::string expected;
    };
    const Case cases[] = {
        {0, 1, {1, 1, 1}, " 1 3 1 \nuniform    1.0 1.0 1.0\n"},
        {1, 4, {1, 2, 4}, " 1 3 4 \n4rates     0.10000 0.20000 0.40000\n"},
        {1, 16, {16, 1, 16}, " 1 3 16 \n16rates    1.60000 0.10000 1.60000\n"},
        {2, 1, {0, 1, 1}, " 1 3 1 \n1inv+1var  0.00000 0.10000 0.10000\n"},
        {3, 4, {0, 2, 4}, " 1 3 4 \n1inv+4     0.00000 0.20000 0.40000\n"},
    };
    Maxsite = 3;
    Alias = new_ivector(3);
    Alias[0] = 2; // sites map to patterns in reverse order
    Alias[1] = 1;
    Alias[2] = 0;
    bestrate = new_ivector(3);
    for (const Case &c : cases) {
        numcats = c.cats;
        free_dvector(Runmodel.rates);
        Runmodel.rates = new_dvector(numcats);
        for (int k = 0; k < numcats; k++) Runmodel.rates[k] = 0.1 * (k + 1);
        for (int i = 0; i < 3; i++) bestrate[2 - i] = c.best[i];
        int rhettype = c.rhettype;
        EXPECT_EQ(capturewriter([&](FILE *fp) { printbestratecombinationtofile(fp, rhettype); }),
                  c.expected)
            << "rhettype " << c.rhettype;
    }
}

} // namespace

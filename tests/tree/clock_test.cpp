// The molecular clock: root placement, heights, their invariants, the root
// search and the heights table.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "support/runcontext.h"
#include "support/runprog.h"

using namespace testsupport;

namespace {

struct ClockTest : ::testing::Test {
    TempDir dir;
    lkwork *w = nullptr; // fits the current tree
    clockstate k{};      // its clock
    void TearDown() override {
        free_lkwork(w);
        free_clockstate(&k);
    }
    // Loads the alignment and evaluates the tree on it.
    void load(const std::string &alignment, const std::string &tree) {
        loadalignment(alignment);
        mlstart();
        free_lkwork(w);
        w = new_treework(&Runmodel, &Runpatterns);
        free_clockstate(&k);
        new_clockstate(&k, Maxspc);
        computedistan(OneWorker(w));
        readtreetext(tree, 0);
        settree(w, Ctree, Numspc, Numibrnch, Distanvec, Brnlength);
        usertree_lklhd(w, 0);
    }
    void load(const std::string &tree) {
        load(datafile("fixtures/alignments/nt_brown5.phy"), tree);
    }
    Node *branch(int e) { return e < Numspc ? Ctree->ebrnchp[e] : Ctree->ibrnchp[e - Numspc]; }
    // Every vertex lies above its children and every clock length is the
    // difference of the heights at its ends.
    void checkheights() {
        for (int v = 0; v < k.numhts; v++) {
            Node *c = k.heights[v];
            for (Node *q = c->isop; q != c; q = q->isop) {
                double child = q->kinp->height;
                EXPECT_GE(c->height, child + 0.001 - 1e-9);
                EXPECT_NEAR(q->lengthc, c->height - child, 1e-9);
                EXPECT_NEAR(q->kinp->lengthc, q->lengthc, 0);
            }
        }
        double h1 = k.rootbr->height, h2 = k.rootbr->kinp->height;
        EXPECT_GE(k.hroot, std::max(h1, h2) + 0.001 - 1e-9);
        EXPECT_NEAR(k.rootbr->lengthc, (k.hroot - h1) + (k.hroot - h2), 1e-9);
    }
};

} // namespace

TEST_F(ClockTest, HeightsAndParameterCounts) {
    load("(Human,Chimpanzee,(Gorilla,(Orangutan,Gibbon)));");
    double free = Ctree->lklhd;
    // Root on the internal branch above (Orangutan,Gibbon): three inner vertices.
    double clock = clock_lklhd(w, &k, Numspc + 0);
    EXPECT_EQ(k.numhts, 3);
    EXPECT_EQ(Numspc + Numibrnch - k.numhts - 1, 3); // degrees of freedom
    EXPECT_DOUBLE_EQ(clock, Ctree->lklhdc);
    EXPECT_LE(clock, free + 1e-6);
    EXPECT_EQ(Ctree->convergc, 1);
    checkheights();
    // Post-order: children before parents.
    for (int v = 0; v < k.numhts; v++)
        for (Node *q = k.heights[v]->isop; q != k.heights[v]; q = q->isop)
            if (q->kinp->isop != nullptr) {
                bool earlier = false;
                for (int u = 0; u < v; u++) earlier |= k.heights[u] == q->kinp;
                EXPECT_TRUE(earlier);
            }
}

TEST_F(ClockTest, RootOnAnExternalBranch) {
    load("(Human,Chimpanzee,(Gorilla,(Orangutan,Gibbon)));");
    clock_lklhd(w, &k, 4); // Gibbon
    EXPECT_EQ(k.rootbr, Ctree->ebrnchp[4]);
    EXPECT_EQ(k.rootbr->height, 0.0); // the leaf end of the root branch
    EXPECT_EQ(k.numhts, 3);
    checkheights();
}

TEST_F(ClockTest, FourTaxaHaveTwoInnerVertices) {
    // The first four sequences of nt_dna7 (one line each).
    std::string text = readfile(datafile("fixtures/alignments/nt_dna7.phy"));
    std::string four = "4 232\n";
    size_t p = text.find('\n') + 1;
    for (int i = 0; i < 4; i++) {
        size_t e = text.find('\n', p);
        four += text.substr(p, e - p + 1);
        p = e + 1;
    }
    writefile(dir.file("a4"), four);
    load(dir.file("a4"), "((Bovine,Mouse),(Gibbon,Orang));");
    for (int e = 0; e < Numspc + Numibrnch; e++) {
        clock_lklhd(w, &k, e);
        EXPECT_EQ(k.numhts, 2);
        EXPECT_EQ(Numspc + Numibrnch - k.numhts - 1, 2);
        checkheights();
    }
}

TEST_F(ClockTest, StartingHeightsAndRootSearch) {
    load("(Human,Chimpanzee,(Gorilla,(Orangutan,Gibbon)));");
    // Zero lengths: every vertex sits 0.001 above its highest child.
    for (int e = 0; e < Numspc + Numibrnch; e++)
        branch(e)->lengthc = branch(e)->kinp->lengthc = 0.0;
    for (int i = 0; i < Maxspc; i++)
        for (int j = 0; j < Maxspc; j++) Distanmat[i][j] = 0.0;
    initclock(w, &k, Numspc + 1);
    for (int v = 0; v < k.numhts; v++) {
        double highest = 0.0;
        for (Node *q = k.heights[v]->isop; q != k.heights[v]; q = q->isop)
            highest = std::max(highest, q->kinp->height);
        EXPECT_NEAR(k.heights[v]->height, highest + 0.001, 1e-12);
    }
    computedistan(OneWorker(w));
    // The search picks the first branch with the largest approximate likelihood.
    int best = findrootedge(w, &k);
    double bestlkl = clock_alklhd(w, &k, best);
    EXPECT_GE(k.numbestroot, 1);
    for (int e = 0; e < Numspc + Numibrnch; e++) {
        double l = clock_alklhd(w, &k, e);
        if (e < best)
            EXPECT_LT(l, bestlkl);
        else
            EXPECT_LE(l, bestlkl);
    }
}

TEST_F(ClockTest, HeightsTable) {
    load("(Human,Chimpanzee,(Gorilla,(Orangutan,Gibbon)));");
    locroot = 5;
    clock_lklhd(w, &k, locroot);
    FILE *fp = fopen(dir.file("h").c_str(), "w");
    resultheights(fp, Ctree, &k, locroot);
    fclose(fp);
    std::string text = readfile(dir.file("h"));
    EXPECT_EQ(text.rfind(" height    S.E.    of node common to branches\n", 0), 0u);
    int lines = 0;
    for (char c : text) lines += c == '\n';
    EXPECT_EQ(lines, k.numhts + 2);
    char last[96];
    snprintf(last, sizeof last, "%.5f  %.5f   of root at branch 6\n", k.hroot * 0.01,
             std::sqrt(k.varhroot) * 0.01);
    EXPECT_EQ(text.substr(text.size() - strlen(last)), last);
    // The first vertex above Orangutan (4) and Gibbon (5) is entered through internal branch 6.
    char first[64];
    snprintf(first, sizeof first, "%.5f  %.5f    6  4  5  \n", k.heights[0]->height * 0.01,
             std::sqrt(k.heights[0]->varheight) * 0.01);
    EXPECT_NE(text.find(first), std::string::npos) << text;
}

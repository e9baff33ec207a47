// Quartet fits in workspaces of their own: two threads fit different quartets
// at the same time, each in its own workspace, and every log-likelihood,
// internal branch length and pair distance equals, to the last bit, the
// value of the same fit done alone, one fit after another in one workspace.
// Neither the creation of a workspace nor the fits write any run-wide value.
#include <gtest/gtest.h>

#include <atomic>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "support/modelconfig.h"
#include "support/runcontext.h"
#include "support/runprog.h"

using namespace testsupport;

namespace {

const ModelConfig CONFIGS[] = {
    {"nt_dna7_gamma4", "nt_dna7", false, 0.0, 0.5, 4},
    {"nt_brown5_inv_gamma4", "nt_brown5", false, 0.1, 0.3, 4},
    {"aa_stew6_jtt", "aa_stew6", true, 0.0, 0.0, 1},
    {"aa_stew6_jtt_gamma4", "aa_stew6", true, 0.0, 1.0, 4},
};

struct Fit {
    int a, b, c, d;
};

// The three topologies of every quartet of the alignment.
std::vector<Fit> allfits() {
    std::vector<Fit> fits;
    eachquartettopology([&](int a, int b, int c, int d) { fits.push_back({a, b, c, d}); });
    return fits;
}

struct Result {
    double exact, exactiblen, approx, approxiblen, distance;
    int numit;
};

// The run-wide values that a workspace must leave alone.
struct Globals {
    Tree *ctree;
    int mlmode, numspc, numbrnch, numibrnch;
    dvector distanvec, brnlength;
    std::vector<double> distances, lengths, treelengths;
    double lklhd;
};

Globals snapshot() {
    Globals g;
    g.ctree = Ctree;
    g.mlmode = mlmode;
    g.numspc = Numspc;
    g.numbrnch = Numbrnch;
    g.numibrnch = Numibrnch;
    g.distanvec = Distanvec;
    g.brnlength = Brnlength;
    if (Distanvec != nullptr) g.distances.assign(Distanvec, Distanvec + 6);
    if (Brnlength != nullptr) g.lengths.assign(Brnlength, Brnlength + 5);
    g.lklhd = 0.0;
    if (Ctree != nullptr) {
        for (int i = 0; i < 4; i++) g.treelengths.push_back(Ctree->ebrnchp[i]->length);
        g.treelengths.push_back(Ctree->ibrnchp[0]->length);
        g.lklhd = Ctree->lklhd;
    }
    return g;
}

void expectunchanged(const Globals &g, const char *when) {
    Globals now = snapshot();
    EXPECT_EQ(now.ctree, g.ctree) << when;
    EXPECT_EQ(now.mlmode, g.mlmode) << when;
    EXPECT_EQ(now.numspc, g.numspc) << when;
    EXPECT_EQ(now.numbrnch, g.numbrnch) << when;
    EXPECT_EQ(now.numibrnch, g.numibrnch) << when;
    EXPECT_EQ(now.distanvec, g.distanvec) << when;
    EXPECT_EQ(now.brnlength, g.brnlength) << when;
    EXPECT_EQ(now.distances, g.distances) << when;
    EXPECT_EQ(now.lengths, g.lengths) << when;
    EXPECT_EQ(now.treelengths, g.treelengths) << when;
    EXPECT_EQ(now.lklhd, g.lklhd) << when;
}

// Fits number first, first + step, ... of `fits` in workspace w.
void fitshare(lkwork *w, const std::vector<Fit> &fits, size_t first, size_t step,
              std::vector<Result> &out, std::atomic<int> &ready) {
    // Both threads start together, so that their fits overlap.
    ready++;
    while (ready.load() < 2) std::this_thread::yield();
    for (size_t k = first; k < fits.size(); k += step) {
        const Fit &f = fits[k];
        Result &r = out[k];
        r.exact = quartet_lklhd(w, f.a, f.b, f.c, f.d, &r.exactiblen);
        r.numit = w->numit;
        EXPECT_EQ(w->lklhd, r.exact);
        EXPECT_EQ(w->iblen, r.exactiblen);
        r.approx = quartet_alklhd(w, f.a, f.b, f.c, f.d, &r.approxiblen);
        r.distance = mldistance(w, f.a, f.b, Distanmat[f.a][f.b]);
    }
}

class Workspaces : public ::testing::TestWithParam<ModelConfig> {};

} // namespace

TEST_P(Workspaces, TwoThreadsGiveTheSequentialResults) {
    setupmodel(GetParam());
    const std::vector<Fit> fits = allfits();
    // A tree read as the current tree, whose values the workspaces must
    // leave alone.
    std::string text = "(";
    text.append(Namestr[0]).append(",").append(Namestr[1]).append(",");
    for (int i = 2; i < Maxspc - 2; i++) text.append("(").append(Namestr[i]).append(",");
    text.append("(").append(Namestr[Maxspc - 2]).append(",").append(Namestr[Maxspc - 1]);
    text.append(std::string(Maxspc - 3, ')')).append(");");
    readtreetext(text, 0);
    Globals before = snapshot();
    // Alone, one fit after another in one workspace.
    std::vector<Result> alone(fits.size());
    {
        QuartetWork one;
        for (size_t k = 0; k < fits.size(); k++) {
            const Fit &f = fits[k];
            Result &r = alone[k];
            r.exact = quartet_lklhd(one, f.a, f.b, f.c, f.d, &r.exactiblen);
            r.numit = one->tree->numit;
            r.approx = quartet_alklhd(one, f.a, f.b, f.c, f.d, &r.approxiblen);
            r.distance = mldistance(one, f.a, f.b, Distanmat[f.a][f.b]);
        }
    }
    expectunchanged(before, "after the fits alone");
    lkwork *w[2] = {new_lkwork(&Runmodel, &Runpatterns), new_lkwork(&Runmodel, &Runpatterns)};
    expectunchanged(before, "after new_lkwork");
    std::vector<Result> together(fits.size());
    std::atomic<int> ready(0);
    std::thread t0(fitshare, w[0], std::cref(fits), 0, 2, std::ref(together), std::ref(ready));
    std::thread t1(fitshare, w[1], std::cref(fits), 1, 2, std::ref(together), std::ref(ready));
    t0.join();
    t1.join();
    expectunchanged(before, "after the threads");
    for (size_t k = 0; k < fits.size(); k++) {
        const Fit &f = fits[k];
        std::string q = std::to_string(f.a) + std::to_string(f.b) + "|" + std::to_string(f.c) +
                        std::to_string(f.d);
        EXPECT_EQ(together[k].exact, alone[k].exact) << q;
        EXPECT_EQ(together[k].exactiblen, alone[k].exactiblen) << q;
        EXPECT_EQ(together[k].numit, alone[k].numit) << q;
        EXPECT_EQ(together[k].approx, alone[k].approx) << q;
        EXPECT_EQ(together[k].approxiblen, alone[k].approxiblen) << q;
        EXPECT_EQ(together[k].distance, alone[k].distance) << q;
    }
    // The three topologies of a quartet are fitted separately: not all alike.
    EXPECT_NE(alone[0].exact, alone[1].exact);
    free_lkwork(w[0]);
    free_lkwork(w[1]);
    expectunchanged(before, "after free_lkwork");
}

INSTANTIATE_TEST_SUITE_P(Fixtures, Workspaces, ::testing::ValuesIn(CONFIGS),
                         [](const auto &tp) { return std::string(tp.param.name); });

// A workspace takes its sizes from its model and patterns: after mlstart
// with other numbers of categories and states, a workspace made anew serves
// the new sizes, and a second one gives its values again.
TEST(Workspaces, WorkspacesFollowTheSizesOfTheirRecords) {
    setupmodel(CONFIGS[0]);
    double iblen;
    lkwork *w = new_lkwork(&Runmodel, &Runpatterns);
    EXPECT_EQ(w->numcats, 4);
    double four = quartet_lklhd(w, 0, 1, 2, 3, &iblen);
    free_lkwork(w);
    setupmodel(CONFIGS[2]);
    w = new_lkwork(&Runmodel, &Runpatterns);
    EXPECT_EQ(w->numcats, 1);
    EXPECT_EQ(w->tpmradix, 20);
    EXPECT_EQ(w->numptrn, Numptrn);
    double alone = quartet_lklhd(w, 0, 1, 2, 3, &iblen);
    lkwork *again = new_lkwork(&Runmodel, &Runpatterns);
    EXPECT_EQ(quartet_lklhd(again, 0, 1, 2, 3, &iblen), alone);
    EXPECT_NE(alone, four);
    free_lkwork(again);
    free_lkwork(w);
}

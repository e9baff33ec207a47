// Log-likelihoods of the public fixture trees against the values that
// established ML programs computed under exactly the same models (see
// tests/data/fixtures/README.md). Fixed branch lengths must agree to 1e-4;
// optimised ones may be at most 0.05 below, with lengths within 1e-3.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "support/runcontext.h"
#include "support/runprog.h"

using namespace testsupport;

namespace {

enum Model { HKY, TN, GTR, JTT, BIN };

struct Scenario {
    const char *name;
    const char *alignment;
    const char *tree;
    Model model;
    double ts, yr;
    std::vector<double> gtr;   // A-C, A-G, A-T, C-G, C-T, G-T
    std::vector<double> freqs; // empty: estimated from the data
    double pinv, alpha;
    int ncat;
    double reference;
};

const std::vector<double> JTTFREQS = {0.087375, 0.058417, 0.076786, 0.06239,  0.060129,
                                      0.040878, 0.03619,  0.07155,  0.01832,  0.042757,
                                      0.06234,  0.066147, 0.012917, 0.021578, 0.021744,
                                      0.069239, 0.041494, 0.040446, 0.04668,  0.062623};

const Scenario FIXED[] = {
    {"s1_nt_brown5_hky_g4_user",
     "nt_brown5",
     "nt_brown5",
     HKY,
     10.0,
     1.0,
     {},
     {0.305, 0.335, 0.112, 0.248},
     0.0,
     0.2,
     4,
     -2623.74794633},
    {"s1_nt_brown5_gtr_i_emp",
     "nt_brown5",
     "nt_brown5",
     GTR,
     0,
     0,
     {1.8, 30.0, 1.2, 0.9, 40.0, 1.0},
     {},
     0.35,
     0.0,
     1,
     -2664.701252519188},
    {"s1_nt_dna7_tn_i_emp",
     "nt_dna7",
     "nt_dna7",
     TN,
     12.0,
     0.7,
     {},
     {},
     0.1,
     0.0,
     1,
     -1411.9469716861154},
    {"s1_aa_stew6_jtt_none_user",
     "aa_stew6",
     "aa_stew6",
     JTT,
     0,
     0,
     {},
     JTTFREQS,
     0.0,
     0.0,
     1,
     -1025.79586097},
    {"s1_bin_dna7_gtr2_g4_user",
     "bin_dna7",
     "bin_dna7",
     BIN,
     0,
     0,
     {},
     {0.42, 0.58},
     0.0,
     2.0,
     4,
     -608.350970155},
};

const Scenario OPTIMISED[] = {
    {"s2_nt_brown5_hky_g4_user",
     "nt_brown5",
     "nt_brown5",
     HKY,
     10.0,
     1.0,
     {},
     {0.305, 0.335, 0.112, 0.248},
     0.0,
     0.2,
     4,
     -2621.85009445},
    {"s2_aa_stew6_jtt_none_user",
     "aa_stew6",
     "aa_stew6",
     JTT,
     0,
     0,
     {},
     JTTFREQS,
     0.0,
     0.0,
     1,
     -1024.18013193},
    {"s2_bin_dna7_gtr2_g4_user",
     "bin_dna7",
     "bin_dna7",
     BIN,
     0,
     0,
     {},
     {0.42, 0.58},
     0.0,
     2.0,
     4,
     -608.337953438},
};

std::string fixture(const std::string &rel) {
    return datafile("fixtures/" + rel);
}

void setup(const Scenario &s) {
    loadalignment(fixture(std::string("alignments/") + s.alignment + ".phy"));
    switch (s.model) {
    case HKY:
    case TN:
    case GTR:
        ASSERT_EQ(data_optn, 0);
        HKY_optn = s.model == HKY;
        TN_optn = s.model == TN;
        GTR_optn = s.model == GTR;
        TSparam = s.ts;
        YRparam = s.yr;
        if (s.model == GTR) {
            GTR_ACrate = s.gtr[0];
            GTR_AGrate = s.gtr[1];
            GTR_ATrate = s.gtr[2];
            GTR_CGrate = s.gtr[3];
            GTR_CTrate = s.gtr[4];
            GTR_GTrate = s.gtr[5];
        }
        break;
    case JTT:
        ASSERT_EQ(data_optn, 1);
        clearaamodels();
        Jtt_optn = 1;
        break;
    case BIN:
        ASSERT_EQ(data_optn, 2);
        break;
    }
    optim_optn = 0;
    for (size_t i = 0; i < s.freqs.size(); i++) Freqtpm[i] = s.freqs[i];
    setrates(s.pinv, s.alpha, s.ncat);
    mlstart();
}

double usertreelkl(const std::string &treefile, int usebranch) {
    FILE *tf = fopen(treefile.c_str(), "r");
    EXPECT_NE(tf, nullptr);
    readusertree(tf, usebranch);
    fclose(tf);
    return usertree_lklhd(usebranch);
}

// Branch lengths of the current tree keyed by the taxa on the side of the
// branch that does not hold taxon 0.
std::map<std::string, double> lengthsbysplit(bool fromfile) {
    std::map<std::string, double> out;
    auto add = [&](Node *n) {
        std::string key(Maxspc, '0');
        bool flip = n->paths[0] != 0;
        for (int t = 0; t < Maxspc; t++) key[t] = ((n->paths[t] != 0) != flip) ? '1' : '0';
        out[key] = fromfile ? n->lengthext : n->length;
    };
    for (int i = 0; i < Numspc; i++) add(Ctree->ebrnchp[i]);
    for (int i = 0; i < Numibrnch; i++) add(Ctree->ibrnchp[i]);
    return out;
}

class FixedLengths : public ::testing::TestWithParam<Scenario> {};
class OptimisedLengths : public ::testing::TestWithParam<Scenario> {};

} // namespace

TEST_P(FixedLengths, LogLikelihoodMatchesReference) {
    const Scenario &s = GetParam();
    setup(s);
    double lnl = usertreelkl(fixture(std::string("trees/") + s.tree + ".nwk"), 1);
    EXPECT_DOUBLE_EQ(usertree_alklhd(1), lnl);
    // The program bounds branch lengths to 900 (9 substitutions per site);
    // nt_dna7's tree has a branch of 9.99999, so the engine is checked on the
    // file's exact lengths and the bounded value only where nothing is bounded.
    bool bounded = false;
    for (int b = 0; b < Numspc + Numibrnch; b++) {
        Node *n = b < Numspc ? Ctree->ebrnchp[b] : Ctree->ibrnchp[b - Numspc];
        if (n->lengthext > 900.0) bounded = true;
        n->length = n->kinp->length = n->lengthext;
    }
    EXPECT_NEAR(treelkl(Ctree, 0), s.reference, 1e-4) << s.name;
    if (!bounded)
        EXPECT_NEAR(lnl, s.reference, 1e-4) << s.name;
    else
        EXPECT_LT(std::fabs(lnl - s.reference), 1.0) << s.name;
}

TEST_P(OptimisedLengths, OptimumReachesReference) {
    const Scenario &s = GetParam();
    setup(s);
    computedistan();
    double lnl = usertreelkl(fixture(std::string("trees/") + s.tree + ".topo.nwk"), 0);
    EXPECT_GT(lnl, s.reference - 0.05) << s.name;
    EXPECT_LT(lnl, s.reference + 0.05) << s.name;
    // The value returned by the optimiser agrees with a fresh evaluation.
    EXPECT_NEAR(treelkl(Ctree, 0), lnl, 1e-3);
    std::map<std::string, double> ours = lengthsbysplit(false);
    FILE *tf = fopen(fixture(std::string("trees/opt/") + s.name + ".iqtree.nwk").c_str(), "r");
    ASSERT_NE(tf, nullptr);
    readusertree(tf, 1);
    fclose(tf);
    std::map<std::string, double> ref = lengthsbysplit(true);
    ASSERT_EQ(ours.size(), ref.size());
    for (const auto &kv : ref) {
        ASSERT_TRUE(ours.count(kv.first)) << kv.first;
        // Internal units are 0.01 substitutions per site.
        EXPECT_NEAR(ours[kv.first] * 0.01, kv.second * 0.01, 1e-3) << s.name << " " << kv.first;
    }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, FixedLengths, ::testing::ValuesIn(FIXED),
                         [](const auto &tp) { return std::string(tp.param.name); });
INSTANTIATE_TEST_SUITE_P(Fixtures, OptimisedLengths, ::testing::ValuesIn(OPTIMISED),
                         [](const auto &tp) { return std::string(tp.param.name); });

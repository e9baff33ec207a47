// Tests of the puzzling-steps driver in subset mode: quartets of two
// overlapping genes with the quartets across the genes missing, the
// subset-aware order of every step, the insertions of every step in that
// order, the split counts, and the same run again from the same seed.
#include <bit>
#include <cmath>
#include <cstring>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "alignment/reader.h"
#include "consensus/splits.h"
#include "consensus/treelist.h"
#include "puzzling/ordercalls.h"
#include "puzzling/pdriver.h"
#include "puzzling/ptestutil.h"
#include "puzzling/quartetcalls.h"
#include "puzzling/voting.h"
#include "subsets/subsets.h"
#include "support/capture.h"
#include "support/runprog.h"
#include "tree/tree.h"

namespace {

using namespace ptest;

const int N = 11;
const uli STEPS = 30;

// Gene A holds taxa 0 .. 6, gene B taxa 3 .. 10: they share four taxa.
const taxonset GENEA = 0x7f, GENEB = 0x7f8;

std::string subsetmatrix() {
    std::string text = std::to_string(N) + " 2\n";
    for (int t = 0; t < N; t++) {
        char row[32];
        snprintf(row, sizeof row, "t%-9d%c%c\n", t + 1, (GENEA >> t) & 1 ? '1' : '0',
                 (GENEB >> t) & 1 ? 'X' : '-');
        text += row;
    }
    return text;
}

// The splits of the true tree seen on a set of taxa (written as the side
// without the set's smallest taxon).
taxonset onset(taxonset side, taxonset set) {
    taxonset s = side & set;
    return (s & (set & -set)) ? (set & ~s) : s;
}

std::set<taxonset> restricted(const std::set<taxonset> &splits, taxonset set) {
    std::set<taxonset> out;
    for (taxonset s : splits) {
        taxonset r = onset(s, set);
        if (std::popcount(r) >= 2 && std::popcount(set & ~r) >= 2) out.insert(r);
    }
    return out;
}

uli choose(int n, int k) {
    uli r = 1;
    for (int i = 0; i < k; i++) r = r * (uli)(n - i) / (uli)(i + 1);
    return r;
}

// What one run of the steps leaves: the orders, the quartet questions, the
// split counts (pattern and count per distinct split) and the distinct trees.
struct steprun {
    std::vector<std::vector<int>> orders;
    std::vector<quartetcall> calls;
    std::vector<std::pair<taxonset, uli>> splits;
    std::string trees;
};

class SubsetSteps : public ::testing::Test {
  protected:
    truetree tree{0, {}};
    void SetUp() override {
        Maxspc = N;
        initid(N, &Identif, &Namestr);
        for (int t = 0; t < N; t++) {
            char name[11];
            snprintf(name, sizeof name, "t%d", t + 1);
            memcpy(Identif[t], name, strlen(name));
            snprintf(Namestr[t], 11, "%s", name);
        }
        std::mt19937 gen(20240601);
        tree = randomtree(N, gen);
        quartetinfo = callocquartets(N);
        storetruecodes(tree);
        // Quartets with taxa of both genes only were never evaluated.
        storecodes(N, [](int a, int b, int c, int d) -> unsigned char {
            taxonset q =
                ((taxonset)1 << a) | ((taxonset)1 << b) | ((taxonset)1 << c) | ((taxonset)1 << d);
            if ((q & GENEA) == q || (q & GENEB) == q) return readquartet(a, b, c, d);
            return 0;
        });
        testsupport::TempDir dir;
        testsupport::writefile(dir.file("subsets"), subsetmatrix());
        FILE *fp = fopen(dir.file("subsets").c_str(), "r");
        testsupport::capturestdout([fp] {
            readsubsetfile(fp, Maxspc, Namestr, &Maxsubset, &ss_setovlgraph, &ss_setoverlaps,
                           &ss_setovllist, &ss_setovllistsize, &ss_matrix, &ss_list, &ss_listsize);
        });
        fclose(fp);
        checkss(Maxsubset, ss_setoverlaps);
        readsubset_optn = 1;
        outgroup = 0;
        psteptreestrlen = ((int)std::floor(std::log10((double)N) + 1.0) + 3) * N;
    }
    void TearDown() override {
        subsetorderlog = nullptr;
        quartetcalllog = nullptr;
        pstepaskeach = 0;
    }

    steprun runsteps(int seed) {
        steprun r;
        resetconsensuscontext();
        psteptreestrlen = ((int)std::floor(std::log10((double)N) + 1.0) + 3) * N;
        initconsensus();
        quietseed(seed);
        subsetorderlog = &r.orders;
        quartetcalllog = &r.calls;
        pstepaskeach = 1; // the questions go through checkquartet, to be recorded
        testsupport::capturestdout([] { allpstep(STEPS, 0, 0, 0); });
        subsetorderlog = nullptr;
        quartetcalllog = nullptr;
        for (uli k = 0; k < numbiparts; k++)
            r.splits.push_back({(taxonset)splitpatterns[k], splitfreqs[2 * k]});
        r.trees = testsupport::capturewriter([](FILE *fp) {
            fprintfsortedpstrees(fp, psteptreelist, psteptreenum, psteptreesum, 3, 0.0f);
        });
        return r;
    }
};

TEST_F(SubsetSteps, EveryStepInsertsItsTaxaInASubsetAwareOrder) {
    steprun r = runsteps(7);
    ASSERT_EQ(r.orders.size(), STEPS);
    const uli perstep = choose(N, 4); // every quartet once per step
    ASSERT_EQ(r.calls.size(), STEPS * perstep);
    size_t missing = 0;
    for (uli step = 0; step < STEPS; step++) {
        const std::vector<int> &order = r.orders[step];
        std::vector<int> sorted = order;
        std::sort(sorted.begin(), sorted.end());
        for (int i = 0; i < N; i++) ASSERT_EQ(sorted[i], i) << "step " << step;
        // Each taxon after the first shares a gene with a taxon before it.
        for (int i = 1; i < N; i++) {
            bool shares = false;
            for (int j = 0; j < i; j++)
                for (taxonset gene : {GENEA, GENEB})
                    shares |= ((gene >> order[i]) & 1) && ((gene >> order[j]) & 1);
            EXPECT_TRUE(shares) << "step " << step << " position " << i;
        }
        // The step asked its quartets in this order: the start triplet, then
        // each inserted taxon with every triplet of the tree so far.
        size_t c = step * perstep;
        const quartetcall &first = r.calls[c];
        EXPECT_EQ((std::set<int>{first.a, first.b, first.c}),
                  (std::set<int>{order[0], order[1], order[2]}))
            << "step " << step;
        for (int k = 3; k < N; k++)
            for (uli q = 0; q < choose(k, 3); q++, c++) {
                ASSERT_EQ(r.calls[c].i, order[k]) << "step " << step << " insertion " << k;
                missing += r.calls[c].code == 0 ? 1 : 0;
            }
    }
    EXPECT_GT(missing, 0u) << "the missing quartets were met";
}

// Missing quartets do not vote. Under the schemes that weigh a branch's
// bonus against its total (5, 6) and under the subtree schemes, the branch a
// taxon of one gene joins is therefore always right for that gene, and every
// step tree displays the trees of both genes. (The path-penalty schemes do
// not: a branch inside a subtree of taxa of the other gene lies on no path
// between taxa of the inserted taxon's gene, gets no penalty and ties with
// the right branch.)
class SubsetStepsScheme : public SubsetSteps, public ::testing::WithParamInterface<int> {};

TEST_P(SubsetStepsScheme, EveryStepTreeDisplaysBothGeneTrees) {
    pstep_voting_optn = GetParam();
    steprun r = runsteps(8);
    const std::set<taxonset> truth = truesplits(tree);
    uli counted = 0;
    for (const auto &[pattern, count] : r.splits) {
        counted += count;
        for (taxonset gene : {GENEA, GENEB}) {
            taxonset side = onset(pattern, gene);
            if (std::popcount(side) < 2 || std::popcount(gene & ~side) < 2) continue;
            EXPECT_TRUE(restricted(truth, gene).count(side))
                << "split " << pattern << " contradicts the tree of gene " << gene;
        }
    }
    EXPECT_EQ(counted, STEPS * (uli)(N - 3));
}

INSTANTIATE_TEST_SUITE_P(Schemes, SubsetStepsScheme, ::testing::Range(5, NUMVOTINGSCHEMES + 1));

TEST_F(SubsetSteps, TheSameSeedGivesTheSameOrdersAndTrees) {
    steprun a = runsteps(9), b = runsteps(9), c = runsteps(10);
    EXPECT_EQ(a.orders, b.orders);
    EXPECT_EQ(a.splits, b.splits);
    EXPECT_EQ(a.trees, b.trees);
    EXPECT_NE(a.orders, c.orders);
}

} // namespace

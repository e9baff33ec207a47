// Cost of evaluating one user tree on simulated alignments of 50, 100 and 200
// sequences of 1,000 HKY sites under HKY with 4 Gamma categories (fixed parameters):
// the pairwise distances that run first, the tree with optimised branch
// lengths (least-squares start, all lengths fitted) and with the lengths of
// the tree file. The tree is the one the data were simulated on.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "support/runcontext.h"
#include "support/simulate.h"

namespace {

using namespace testsupport;

const double KAPPA = 4.0;
const double PI[4] = {0.3, 0.2, 0.25, 0.25};

// The subtree below v in Newick with its branch lengths.
std::string newick(const simtree &t, int v) {
    char len[32];
    snprintf(len, sizeof len, ":%.6f", t.length[(size_t)v]);
    if (v < t.ntaxa) return taxonname(v) + len;
    const auto &ch = t.children[(size_t)v];
    std::string s = "(";
    s += newick(t, ch[0]);
    s += ",";
    s += newick(t, ch[1]);
    s += ")";
    if (v != t.root) s += len;
    return s;
}

std::string treetext;

// Simulates the alignment, loads it with the fixed model, sets up the
// likelihood machinery and keeps the tree text.
void loadsimulated(int ntaxa, int nsites, uint64_t seed) {
    simrng rng(seed);
    simtree t = randomtree(ntaxa, 0.02, 0.12, rng);
    loadalignmenttext(phylip(simulatehky(t, nsites, KAPPA, PI, rng)));
    TSparam = 2.0;
    optim_optn = 0;
    setrates(0.0, 0.5, 4);
    mlstart();
    treetext = newick(t, t.root) + ";";
}

// Arguments: number of sequences, workers. The distances of every pair,
// the rows shared among the workers, each in a workspace of its own.
void BM_distances(benchmark::State &state) {
    loadsimulated((int)state.range(0), 1000, 9001);
    parctx.nworkers = (int)state.range(1);
    lkworkers ws = new_lkworkers(&Runmodel, &Runpatterns, parctx.nworkers);
    for (auto _ : state) {
        initdistan(&Runpatterns, tpmradix, 0);
        computedistan(&ws);
    }
    free_lkworkers(&ws);
    parctx.nworkers = 1;
    mlfinish();
}

// Arguments: number of sequences, lengths from the file (1) or optimised (0).
void BM_usertree(benchmark::State &state) {
    loadsimulated((int)state.range(0), 1000, 9001);
    const int usebranch = (int)state.range(1);
    lkwork *w = new_treework(&Runmodel, &Runpatterns);
    computedistan(OneWorker(w));
    double lkl = 0.0;
    for (auto _ : state) {
        readtreetext(treetext, usebranch);
        settree(w, Ctree, Numspc, Numibrnch, Distanvec, Brnlength);
        lkl = usertree_lklhd(w, usebranch);
    }
    state.counters["passes"] = Ctree->numit;
    fprintf(stderr, "usertree %d taxa, usebranch %d: lnL %.8f\n", Maxspc, usebranch, lkl);
    free_lkwork(w);
    mlfinish();
}

} // namespace

BENCHMARK(BM_distances)
    ->ArgsProduct({{50, 100, 200}, {1}})
    ->ArgsProduct({{200}, {2, 4, 8}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_usertree)->ArgsProduct({{50, 100, 200}, {1, 0}})->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();

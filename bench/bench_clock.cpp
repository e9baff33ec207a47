// Clock fits per second: the full height optimisation of one rooted tree
// (clock_lklhd) under HKY with a fixed TS and no rate heterogeneity, on the
// reference trees of the clock data sets (tests/data/clock): nt_brown5 rooted
// on branch 1 (pressed against the root: the best tree needs a zero-length
// branch) and on branch 5 (the clock-like root), and the simulated 12-taxon
// alignment rooted on branch 1 and on its clock-like root, branch 21; and the
// root search of a simulated 50-taxon tree on 1 and 8 workers.
#include <benchmark/benchmark.h>

#include <fstream>
#include <sstream>
#include <string>

#include "support/runcontext.h"
#include "support/simulate.h"

namespace {

std::string readdata(const std::string &name) {
    std::ifstream in(std::string(VORRAN_TESTDATA) + "/" + name);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The tree workspace of the fits (of the set loaded last).
lkwork *work = nullptr;

void loadclockset(const char *alignment, const char *tree, double ts) {
    testsupport::loadalignment(std::string(VORRAN_TESTDATA) + "/" + alignment);
    HKY_optn = 1;
    TN_optn = GTR_optn = 0;
    TSparam = ts;
    optim_optn = 0;
    testsupport::setrates(0.0, 0.0, 1);
    mlstart();
    free_lkwork(work);
    work = new_treework(&Runmodel, &Runpatterns);
    computedistan(testsupport::OneWorker(work));
    testsupport::readtreetext(readdata(tree), 0);
    settree(work, Ctree, Numspc, Numibrnch, Distanvec, Brnlength);
    usertree_lklhd(work, 0);
}

// A user tree of 50 simulated sequences with its optimised lengths.
void simrootset() {
    testsupport::simrng rng(5050);
    testsupport::simtree t = testsupport::randomtree(50, 0.02, 0.12, rng);
    const double pi[4] = {0.3, 0.2, 0.25, 0.25};
    testsupport::loadalignmenttext(
        testsupport::phylip(testsupport::simulatehky(t, 1000, 4.0, pi, rng)));
    HKY_optn = 1;
    TN_optn = GTR_optn = 0;
    TSparam = 2.0;
    optim_optn = 0;
    testsupport::setrates(0.0, 0.5, 4);
    mlstart();
    free_lkwork(work);
    work = new_treework(&Runmodel, &Runpatterns);
    computedistan(testsupport::OneWorker(work));
    testsupport::readtreetext(testsupport::simunrooted(t), 0);
    settree(work, Ctree, Numspc, Numibrnch, Distanvec, Brnlength);
    usertree_lklhd(work, 0);
}

void clockfit(benchmark::State &state, const char *alignment, const char *tree, double ts) {
    loadclockset(alignment, tree, ts);
    const int root = (int)state.range(0) - 1;
    long fits = 0, passes = 0;
    clockstate k;
    new_clockstate(&k, Maxspc);
    for (auto _ : state) {
        benchmark::DoNotOptimize(clock_lklhd(work, &k, root));
        passes += Ctree->numitc;
        fits++;
    }
    state.counters["fits/s"] = benchmark::Counter((double)fits, benchmark::Counter::kIsRate);
    state.counters["passes/fit"] = (double)passes / (double)(fits > 0 ? fits : 1);
    free_clockstate(&k);
}

// The root search of a tree of 50 simulated sequences (1,000 sites, HKY
// with TS 2, Gamma 0.5 in 4 categories): the approximate clock likelihood
// of all 97 candidate roots, on range(0) workers.
void rootsearch(benchmark::State &state) {
    simrootset();
    parctx.nworkers = (int)state.range(0);
    clockstate k;
    new_clockstate(&k, Maxspc);
    int root = 0;
    for (auto _ : state) benchmark::DoNotOptimize(root = findrootedge(work, &k));
    state.counters["roots/s"] = benchmark::Counter(
        (double)(Numspc + Numibrnch) * (double)state.iterations(), benchmark::Counter::kIsRate);
    fprintf(stderr, "root search on %d workers: branch %d, %d best\n", parctx.nworkers, root + 1,
            k.numbestroot);
    free_clockstate(&k);
    parctx.nworkers = 1;
}

void brown5(benchmark::State &state) {
    clockfit(state, "fixtures/alignments/nt_brown5.phy", "fixtures/trees/nt_brown5.topo.nwk", 4.75);
}

void sim12(benchmark::State &state) {
    clockfit(state, "clock/sim12.phy", "clock/sim12.tree", 2.0);
}

} // namespace

BENCHMARK(rootsearch)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(brown5)->Arg(1)->Arg(5)->Unit(benchmark::kMillisecond);
BENCHMARK(sim12)->Arg(1)->Arg(21)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();

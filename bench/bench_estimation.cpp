// Cost of the parameter estimation on a user tree: HKY against GTR (its five
// rates by cyclic coordinate descent), both with the Gamma shape, on
// alignments of 30 and 60 sequences of 1,000 sites simulated under HKY
// (kappa 4) on the tree the estimation uses, with the approximate and with
// the exact estimation. The counters are the cycles of the alternation
// between the substitution and the rate parameters, and the log-likelihood
// of the tree at the estimates.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <string>

#include "support/runcontext.h"
#include "support/simulate.h"

namespace {

using namespace testsupport;

const double KAPPA = 4.0;
const double PI[4] = {0.3, 0.2, 0.25, 0.25};

// The estimation with its messages on standard output sent to a temporary
// file; returns the number of cycles, one message each.
int estimatequietly() {
    fflush(stdout);
    FILE *tmp = tmpfile();
    int saved = dup(1);
    dup2(fileno(tmp), 1);
    estimateparameterstree(&Runmodel, &Runpatterns);
    fflush(stdout);
    dup2(saved, 1);
    close(saved);
    rewind(tmp);
    const std::string message = "Optimizing missing substitution process parameters\n";
    char line[256];
    int cycles = 0;
    while (fgets(line, sizeof line, tmp) != nullptr)
        if (message == line) cycles++;
    fclose(tmp);
    return cycles;
}

// Arguments: number of sequences, GTR (1) or HKY (0), exact estimation (1)
// or approximate (0).
void BM_estimation(benchmark::State &state) {
    const int ntaxa = (int)state.range(0);
    const bool gtr = state.range(1) != 0;
    simrng rng(4242);
    simtree t = randomtree(ntaxa, 0.02, 0.12, rng);
    const std::string alignment = phylip(simulatehky(t, 1000, KAPPA, PI, rng));
    const std::string tree = simunrooted(t);
    int cycles = 0;
    double lnl = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        loadalignmenttext(alignment);
        if (gtr) {
            HKY_optn = TN_optn = 0;
            GTR_optn = 1;
        }
        optim_optn = 1;
        setrates(0.0, 1.0, 4);
        grate_optim = 1;
        approxp_optn = state.range(2) == 0;
        mlstart();
        fitdistances();
        readtreetext(tree, 0);
        state.ResumeTiming();
        cycles = estimatequietly();
        state.PauseTiming();
        TreeWork w;
        lnl = usertree_lklhd(w, 0);
        mlfinish();
        state.ResumeTiming();
    }
    state.counters["cycles"] = cycles;
    state.counters["lnL"] = lnl;
}

} // namespace

BENCHMARK(BM_estimation)
    ->ArgsProduct({{30, 60}, {0, 1}, {0, 1}})
    ->Unit(benchmark::kSecond)
    ->Iterations(1);
BENCHMARK_MAIN();

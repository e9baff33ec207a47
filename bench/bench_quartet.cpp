// Evaluations per second of the quartet likelihoods, exact (branch lengths
// optimised) and approximate (least-squares lengths), on fixture alignments:
// nucleotides under HKY with 4 Gamma categories (nt_dna7 is saturated and
// needs many optimisation passes per quartet; nt_brown5 is typical), amino
// acids under JTT.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

#include "support/runcontext.h"

namespace {

void loadfixture(const char *name, int gamma) {
    testsupport::loadalignment(std::string(VORRAN_TESTDATA) + "/fixtures/alignments/" + name);
    if (data_optn == 1) {
        testsupport::clearaamodels();
        Jtt_optn = 1;
    }
    if (gamma) testsupport::setrates(0.0, 0.5, 4);
    mlstart();
    computedistan();
}

// Cycles through the quartets of the alignment and the three topologies of each.
template <double (*lkl)(int, int, int, int, double *)> void runquartets(benchmark::State &state) {
    int q[4] = {0, 1, 2, 3};
    int topology = 0;
    double iblen;
    for (auto _ : state) {
        int a = q[0], b = q[1], c = q[2], d = q[3];
        double l = topology == 0   ? lkl(a, b, c, d, &iblen)
                   : topology == 1 ? lkl(a, c, b, d, &iblen)
                                   : lkl(a, d, b, c, &iblen);
        benchmark::DoNotOptimize(l);
        if (++topology == 3) {
            topology = 0;
            // next quartet in lexicographic order
            int i = 3;
            while (i >= 0 && q[i] == Maxspc - 4 + i) i--;
            if (i < 0) {
                for (int k = 0; k < 4; k++) q[k] = k;
            } else {
                q[i]++;
                for (int k = i + 1; k < 4; k++) q[k] = q[k - 1] + 1;
            }
        }
    }
    state.counters["evaluations/s"] =
        benchmark::Counter((double)state.iterations(), benchmark::Counter::kIsRate);
}

void BM_quartet_nt_gamma4_exact(benchmark::State &state) {
    loadfixture("nt_dna7.phy", 1);
    runquartets<quartet_lklhd>(state);
    mlfinish();
}
void BM_quartet_nt_gamma4_approx(benchmark::State &state) {
    loadfixture("nt_dna7.phy", 1);
    runquartets<quartet_alklhd>(state);
    mlfinish();
}
void BM_quartet_nt_brown5_gamma4_exact(benchmark::State &state) {
    loadfixture("nt_brown5.phy", 1);
    runquartets<quartet_lklhd>(state);
    mlfinish();
}
void BM_quartet_aa_jtt_exact(benchmark::State &state) {
    loadfixture("aa_stew6.phy", 0);
    runquartets<quartet_lklhd>(state);
    mlfinish();
}
void BM_quartet_aa_jtt_approx(benchmark::State &state) {
    loadfixture("aa_stew6.phy", 0);
    runquartets<quartet_alklhd>(state);
    mlfinish();
}

} // namespace

BENCHMARK(BM_quartet_nt_gamma4_exact);
BENCHMARK(BM_quartet_nt_gamma4_approx);
BENCHMARK(BM_quartet_nt_brown5_gamma4_exact);
BENCHMARK(BM_quartet_aa_jtt_exact);
BENCHMARK(BM_quartet_aa_jtt_approx);
BENCHMARK_MAIN();

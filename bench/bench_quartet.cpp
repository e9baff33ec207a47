// Evaluations per second of the quartet likelihoods, exact (branch lengths
// optimised) and approximate (least-squares lengths), on fixture alignments:
// nucleotides under HKY with 4 Gamma categories (nt_dna7 is saturated and
// needs many optimisation passes per quartet; nt_brown5 is typical), amino
// acids under JTT; and on simulated alignments of 17 sequences of 2,000 HKY
// sites and of 60 sequences of 1,000 sites under HKY with 4 Gamma
// categories (on a sample of the quartets where the whole would take long). The _threads cases
// fit in workspaces of their own, one per thread, the threads taking the topologies in turn.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "support/runcontext.h"
#include "support/simulate.h"

namespace {

void loadfixture(const char *name, int gamma) {
    testsupport::loadalignment(std::string(VORRAN_TESTDATA) + "/fixtures/alignments/" + name);
    if (data_optn == 1) aamodel_optn = findaamodel("jtt");
    if (gamma) testsupport::setrates(0.0, 0.5, 4);
    mlstart();
    testsupport::fitdistances();
}

// A simulated alignment of ntaxa sequences and nsites sites (HKY with rate
// ratio 4 on a random tree), loaded under HKY (transition/transversion
// parameter 2) with 4 Gamma categories of shape 0.5; distances computed.
void loadsimulated(int ntaxa, int nsites, uint64_t seed) {
    const double pi[4] = {0.3, 0.2, 0.25, 0.25};
    testsupport::simrng rng(seed);
    testsupport::simtree t = testsupport::randomtree(ntaxa, 0.02, 0.12, rng);
    testsupport::loadalignmenttext(
        testsupport::phylip(testsupport::simulatehky(t, nsites, 4.0, pi, rng)));
    TSparam = 2.0;
    optim_optn = 0;
    testsupport::setrates(0.0, 0.5, 4);
    mlstart();
    testsupport::fitdistances();
}

// One iteration evaluates the three topologies of every stride-th quartet of
// the alignment, in one quartet workspace.
template <double (*lkl)(lkwork *, int, int, int, int, double *)>
void runquartets(benchmark::State &state, int stride = 1) {
    lkwork *w = new_lkwork(&Runmodel, &Runpatterns);
    double iblen;
    long evaluations = 0, count = 0;
    double sum = 0.0;
    for (auto _ : state) {
        for (int d = 3; d < Maxspc; d++)
            for (int c = 2; c < d; c++)
                for (int b = 1; b < c; b++)
                    for (int a = 0; a < b; a++) {
                        if (count++ % stride != 0) continue;
                        sum += lkl(w, a, b, c, d, &iblen);
                        sum += lkl(w, a, c, b, d, &iblen);
                        sum += lkl(w, a, d, b, c, &iblen);
                        evaluations += 3;
                    }
    }
    state.counters["evaluations/s"] =
        benchmark::Counter((double)evaluations, benchmark::Counter::kIsRate);
    state.counters["quartets/s"] =
        benchmark::Counter((double)evaluations / 3.0, benchmark::Counter::kIsRate);
    state.counters["patterns"] = Numptrn;
    fprintf(stderr, "%ld topologies, sum of lnL %.6f\n", evaluations, sum);
    free_lkwork(w);
}

// One iteration: thread t of n fits every n-th topology of all quartets in
// its own workspace (made on the first iteration, after the set-up).
void runquartetsthreads(benchmark::State &state) {
    lkwork *w = nullptr;
    double iblen;
    long evaluations = 0;
    const int t = state.thread_index(), n = state.threads();
    for (auto _ : state) {
        if (w == nullptr) w = new_lkwork(&Runmodel, &Runpatterns);
        long fit = 0;
        for (int d = 3; d < Maxspc; d++)
            for (int c = 2; c < d; c++)
                for (int b = 1; b < c; b++)
                    for (int a = 0; a < b; a++) {
                        const int topo[3][4] = {{a, b, c, d}, {a, c, b, d}, {a, d, b, c}};
                        for (const auto &q : topo)
                            if (fit++ % n == t) {
                                benchmark::DoNotOptimize(
                                    quartet_lklhd(w, q[0], q[1], q[2], q[3], &iblen));
                                evaluations++;
                            }
                    }
    }
    free_lkwork(w);
    state.counters["evaluations/s"] =
        benchmark::Counter((double)evaluations, benchmark::Counter::kIsRate);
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

void BM_quartet_sim17_gamma4_exact(benchmark::State &state) {
    loadsimulated(17, 2000, 5001);
    runquartets<quartet_lklhd>(state, 10);
    mlfinish();
}
void BM_quartet_sim17_gamma4_approx(benchmark::State &state) {
    loadsimulated(17, 2000, 5001);
    runquartets<quartet_alklhd>(state);
    mlfinish();
}

// 60 sequences of 1,000 sites: every 20th quartet approximately, every
// 400th exactly.
void BM_quartet_sim60_1000_gamma4_approx(benchmark::State &state) {
    loadsimulated(60, 1000, 6001);
    runquartets<quartet_alklhd>(state, 20);
    mlfinish();
}
void BM_quartet_sim60_1000_gamma4_exact(benchmark::State &state) {
    loadsimulated(60, 1000, 6001);
    runquartets<quartet_lklhd>(state, 400);
    mlfinish();
}

void BM_quartet_nt_brown5_gamma4_exact_threads(benchmark::State &state) {
    if (state.thread_index() == 0) loadfixture("nt_brown5.phy", 1);
    runquartetsthreads(state);
    if (state.thread_index() == 0) mlfinish();
}
void BM_quartet_aa_jtt_exact_threads(benchmark::State &state) {
    if (state.thread_index() == 0) loadfixture("aa_stew6.phy", 0);
    runquartetsthreads(state);
    if (state.thread_index() == 0) mlfinish();
}

} // namespace

BENCHMARK(BM_quartet_nt_gamma4_exact);
BENCHMARK(BM_quartet_nt_gamma4_approx);
BENCHMARK(BM_quartet_nt_brown5_gamma4_exact);
BENCHMARK(BM_quartet_aa_jtt_exact);
BENCHMARK(BM_quartet_aa_jtt_approx);
BENCHMARK(BM_quartet_sim17_gamma4_exact)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_quartet_sim17_gamma4_approx)->Unit(benchmark::kSecond);
BENCHMARK(BM_quartet_sim60_1000_gamma4_approx)->Unit(benchmark::kSecond);
BENCHMARK(BM_quartet_sim60_1000_gamma4_exact)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_quartet_nt_brown5_gamma4_exact_threads)->Threads(1)->Threads(2)->UseRealTime();
BENCHMARK(BM_quartet_aa_jtt_exact_threads)->Threads(1)->Threads(2)->UseRealTime();
BENCHMARK_MAIN();

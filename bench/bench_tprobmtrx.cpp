// Cost of one transition-probability matrix for 4 (HKY), 16 (SH doublets)
// and 20 (LG) states.
#include <benchmark/benchmark.h>

#include "control/vorran.h"

namespace {

lkmodel model = {0, 0, 0.0, nullptr, nullptr, nullptr, nullptr, nullptr};
dmatrix scratch = nullptr;

// Selects the model for the given number of states, installs uneven
// frequencies and decomposes the rate matrix.
void setupmodel(int states) {
    data_optn = states == 20 ? 1 : 0;
    nuc_optn = states == 4;
    SH_optn = states == 16;
    HKY_optn = 1;
    TSparam = 2.5;
    YRparam = 1.0;
    aamodel_optn = findaamodel("lg");
    tpmradix = gettpmradix();
    int n = tpmradix;
    Freqtpm = new_dvector(n);
    double sum = 0.0;
    for (int i = 0; i < n; i++) sum += Freqtpm[i] = 1.0 + (i * 7 % n) / (double)n;
    for (int i = 0; i < n; i++) Freqtpm[i] /= sum;
    numcats = 1;
    modelfromsettings(&model);
    scratch = new_dmatrix(n, n);
}

void releasemodel() {
    free_dmatrix(scratch);
    free_lkmodel(&model);
    free_dvector(Freqtpm);
    scratch = nullptr;
    Freqtpm = nullptr;
}

void BM_tprobmtrx(benchmark::State &state) {
    int states = (int)state.range(0);
    setupmodel(states);
    dmatrix p = new_dmatrix(states, states);
    double t = 0.37;
    for (auto _ : state) {
        tprobmtrx(&model, t, p, scratch);
        benchmark::DoNotOptimize(p[0]);
        benchmark::ClobberMemory();
        t = t < 100.0 ? t * 1.01 : 0.37; // vary the length as an optimiser would
    }
    free_dmatrix(p);
    releasemodel();
}

} // namespace

BENCHMARK(BM_tprobmtrx)->Arg(4)->Arg(16)->Arg(20);

BENCHMARK_MAIN();

// The cost of a checkpoint of the puzzling steps against the steps: after
// a number of steps on a store of random codes (so that nearly every step
// tree is new and the split counts and the tree list are as large as they
// get), the time of one checkpoint (the data assembled, the file written,
// flushed to the disk and renamed) and of one step, and the bytes of the
// checkpoint. The program writes at most one checkpoint a minute.
// Arguments: number of sequences, steps done.
#include <benchmark/benchmark.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>

#include "support/runcontext.h"
#include "support/simulate.h"

namespace {

void BM_stepcheckpoint(benchmark::State &state) {
    const int n = (int)state.range(0);
    const uli steps = (uli)state.range(1);
    // An alignment and a model for the fingerprints of the checkpoint.
    testsupport::loadalignmenttext(testsupport::simulatedphylip(n, 200, 23));
    optim_optn = 0;
    inittimearr(&tarr);
    mlstart();
    testsupport::fitdistances();
    outgroup = 0;
    parctx.nworkers = 1;
    initrandom(23);
    freequartets();
    quartetinfo = callocquartets(n);
    // Random codes of one topology each: the steps vote as on noisy data.
    for (uli q = 0; q < numquarts(n); q++) {
        const unsigned char code = (unsigned char)(1 << randominteger(3));
        unsigned char *byte = &quartetinfo[q / 2];
        *byte = q % 2 == 0 ? (unsigned char)((*byte & 0xF0) | code)
                           : (unsigned char)((*byte & 0x0F) | (code << 4));
    }
    psteptreestrlen = ((int)std::floor(std::log10((double)n) + 1.0) + 3) * n;
    initconsensus();
    const auto start = std::chrono::steady_clock::now();
    allpstep(steps, 0, 0, 0);
    const double perstep =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() /
        (double)steps;
    char dir[] = "/tmp/vorran-bench-ckp-XXXXXX";
    if (mkdtemp(dir) == nullptr) {
        state.SkipWithError("no scratch folder");
        return;
    }
    snprintf(outstepckpname, FILENAMELENGTH, "%s/run.stepckp", dir);
    stepcheckpoint sc;
    beginstepcheckpoint(&sc, steps + 1, 1, nullptr);
    for (auto _ : state) writestepcheckpoint(&sc, steps, true);
    struct stat st;
    state.counters["checkpoint bytes"] = stat(outstepckpname, &st) == 0 ? (double)st.st_size : 0.0;
    state.counters["ms/step"] = perstep * 1e3;
    state.counters["distinct trees"] = (double)psteptreenum;
    state.counters["distinct splits"] = (double)numbiparts;
    finishstepcheckpoint(&sc);
    rmdir(dir);
    freesplitscratch();
    freetreelist(&psteptreelist, &psteptreenum, &psteptreesum);
    freeconsensus();
    freequartets();
    mlfinish();
}

} // namespace

BENCHMARK(BM_stepcheckpoint)
    ->Args({54, 2000})
    ->Args({54, 10000})
    ->Args({100, 1000})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20);

BENCHMARK_MAIN();

// Costs of a quartet-puzzling run on simulated data: the all-quartet pass in
// quartets per second (approximate likelihoods for 30 and 60 sequences,
// exact ones for 12, of 2,000 HKY sites), puzzling steps per second and
// nanoseconds per quartet asked at 50, 100 and 200 sequences over a store of
// codes from a random tree, each at 1, 2, 4, 8 and all cores, also at 257
// sequences (real time; the CPU time of all threads beside it), the same for
// whole steps in parallel (-parallelsteps), and the memory of the quartet
// store of 257 sequences. (A run makes the copy of the store by smallest
// taxon once, from 128 sequences on; the steps' benchmarks hold it across
// their iterations and give the time it took as a counter.)
//
// The exact pass takes minutes even for 30 sequences, so the exact figures
// (and, for comparison, approximate ones) come from every k-th quartet of the
// pass order, evaluated by the pass's own per-quartet function; the
// approximate passes run whole.
#include <benchmark/benchmark.h>

#include <malloc.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "puzzling/pstepahead.h"
#include "puzzling/pstepcount.h"
#include "support/runcontext.h"
#include "support/simulate.h"

namespace {

using namespace testsupport;

double seconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

uint64_t choose(int n, int k) {
    uint64_t r = 1;
    for (int i = 1; i <= k; i++) r = r * (uint64_t)(n - k + i) / (uint64_t)i;
    return r;
}

const double KAPPA = 4.0;
const double PI[4] = {0.3, 0.2, 0.25, 0.25};

// Simulates an alignment on a random tree and loads it with a fixed HKY
// model (transition/transversion parameter 2, i.e. rate ratio 4, base
// frequencies from the data, uniform rates); distances computed.
void loadsimulated(int ntaxa, int nsites, uint64_t seed) {
    simrng rng(seed);
    simtree t = randomtree(ntaxa, 0.05, 0.15, rng);
    loadalignmenttext(phylip(simulatehky(t, nsites, KAPPA, PI, rng)));
    TSparam = 2.0;
    optim_optn = 0;
    inittimearr(&tarr);
    mlstart();
    testsupport::fitdistances();
    show_optn = 0;
    savequartlh_optn = 0;
    quartetinfo = callocquartets(Maxspc);
}

void unload() {
    freequartets();
    freequartettables();
    mlfinish();
}

// The whole pass, approximate likelihoods. Arguments: number of sequences,
// number of threads.
void BM_allquartetpass_approx(benchmark::State &state) {
    loadsimulated((int)state.range(0), 2000, 7001);
    approxqp_optn = 1;
    parctx.nworkers = (int)state.range(1);
    for (auto _ : state) computeallquartets(0);
    parctx.nworkers = 1;
    state.counters["quartets"] = (double)Numquartets;
    state.counters["quartets/s"] =
        benchmark::Counter((double)Numquartets, benchmark::Counter::kIsIterationInvariantRate);
    unload();
}

// The whole pass, exact likelihoods. Arguments: number of sequences, number
// of threads.
void BM_allquartetpass_exact(benchmark::State &state) {
    loadsimulated((int)state.range(0), 2000, 7001);
    approxqp_optn = 0;
    parctx.nworkers = (int)state.range(1);
    for (auto _ : state) computeallquartets(0);
    parctx.nworkers = 1;
    state.counters["quartets"] = (double)Numquartets;
    state.counters["quartets/s"] =
        benchmark::Counter((double)Numquartets, benchmark::Counter::kIsIterationInvariantRate);
    unload();
}

// Every k-th quartet of the pass order. Arguments: number of sequences,
// approximate (1) or exact (0), and k.
void BM_quartetsample(benchmark::State &state) {
    loadsimulated((int)state.range(0), 2000, 7001);
    const int n = Maxspc;
    const quartetctx_t ctx = {new_lkwork(&Runmodel, &Runpatterns), (int)state.range(1), 0};
    const uli stride = (uli)state.range(2);
    quartstats_t st = newquartstats(n);
    quartresult_t res;
    long evaluated = 0;
    for (auto _ : state) {
        uli count = 0;
        for (int d = 3; d < n; d++)
            for (int c = 2; c < d; c++)
                for (int b = 1; b < c; b++)
                    for (int a = 0; a < b; a++)
                        if (count++ % stride == 0) {
                            evaluatequartet(&ctx, a, b, c, d, &res, &st);
                            evaluated++;
                        }
    }
    state.counters["quartets/s"] =
        benchmark::Counter((double)evaluated, benchmark::Counter::kIsRate);
    state.counters["evaluated"] = (double)evaluated;
    freequartstats(&st);
    free_lkwork(ctx.ws);
    unload();
}

// A store of codes from a random tree over n sequences: each quartet fully
// resolved as in the tree, except that one in ten is partly resolved or
// unresolved at random.
void fillstore(int n, uint64_t seed) {
    simrng rng(seed);
    simtree t = randomtree(n, 1.0, 1.0, rng);
    // Path lengths in branches between the leaves.
    const int nodes = (int)t.parent.size();
    std::vector<std::vector<int>> adj((size_t)nodes);
    for (int v = 0; v < nodes; v++)
        if (t.parent[(size_t)v] >= 0) {
            adj[(size_t)v].push_back(t.parent[(size_t)v]);
            adj[(size_t)t.parent[(size_t)v]].push_back(v);
        }
    std::vector<std::vector<int>> dist((size_t)n, std::vector<int>((size_t)nodes, -1));
    for (int s = 0; s < n; s++) {
        std::vector<int> queue = {s};
        dist[(size_t)s][(size_t)s] = 0;
        for (size_t k = 0; k < queue.size(); k++)
            for (int w : adj[(size_t)queue[k]])
                if (dist[(size_t)s][(size_t)w] < 0) {
                    dist[(size_t)s][(size_t)w] = dist[(size_t)s][(size_t)queue[k]] + 1;
                    queue.push_back(w);
                }
    }
    const unsigned char partly[4] = {3, 5, 6, 7};
    for (int d = 3; d < n; d++)
        for (int c = 2; c < d; c++)
            for (int b = 1; b < c; b++)
                for (int a = 0; a < b; a++) {
                    auto D = [&](int x, int y) { return dist[(size_t)x][(size_t)y]; };
                    int s1 = D(a, b) + D(c, d), s2 = D(a, c) + D(b, d), s3 = D(a, d) + D(b, c);
                    unsigned char code = s1 < s2 && s1 < s3 ? 1 : s2 < s3 ? 2 : 4;
                    if (rng.uniform() < 0.1) code = partly[rng.below(4)];
                    writequartet(a, b, c, d, code);
                }
}

// Puzzling steps as the driver runs them: random order, step tree, splits
// counted, canonical string into the list of distinct trees; 100 steps per
// iteration up to 100 sequences (so that the slices of every taxon, made
// once per call of allpstep, cost about one per cent), 4 at 200, 1 at 257.
// Arguments: number of sequences, number of threads, and the smallest
// insertion (quartets) counted by all workers, for finding where the
// hand-over pays (0: the program's).
void BM_puzzlingstep(benchmark::State &state) {
    const int n = (int)state.range(0);
    parctx.nworkers = (int)state.range(1);
    parctx.minstepquartets = state.range(2);
    setdefaults();
    Maxspc = n;
    Maxbrnch = 2 * n - 3;
    outgroup = 0;
    initrandom(17);
    quartetinfo = callocquartets(n);
    fillstore(n, 8001);
    psteptreestrlen = ((int)std::floor(std::log10((double)n) + 1.0) + 3) * n;
    initconsensus();
    const uli steps = n <= 100 ? 100 : (n <= 200 ? 4 : 1);
    // A run makes the copy of the store by smallest taxon once (from 128
    // sequences on): held across the iterations, its time is a counter.
    const double made = seconds();
    const unsigned char *copy = acquirequartetcopy(n);
    state.counters["copy s"] = seconds() - made;
    const uli begun = aheadbegun, taken = aheadtaken;
    for (auto _ : state) allpstep(steps, 0, 0, 0);
    releasequartetcopy(copy);
    parctx.nworkers = 1;
    parctx.minstepquartets = 0;
    // With several threads: the steps begun (on a guess or again) per step taken.
    if (aheadtaken > taken)
        state.counters["begun/taken"] = (double)(aheadbegun - begun) / (double)(aheadtaken - taken);
    state.counters["steps/s"] =
        benchmark::Counter((double)steps, benchmark::Counter::kIsIterationInvariantRate);
    // Every quartet is asked once per step.
    state.counters["ns/quartet"] = benchmark::Counter(
        (double)steps * (double)choose(n, 4) * 1e-9,
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["distinct trees"] = (double)psteptreenum;
    freesplitscratch();
    freetreelist(&psteptreelist, &psteptreenum, &psteptreesum);
    freequartets();
}

// Whole steps in parallel (-parallelsteps): 25 steps per thread per
// iteration up to 100 sequences (1 at 257), each on a stream of its own. Arguments: number of
// sequences, number of threads.
void BM_puzzlingwholesteps(benchmark::State &state) {
    const int n = (int)state.range(0);
    parctx.nworkers = (int)state.range(1);
    setdefaults();
    Maxspc = n;
    Maxbrnch = 2 * n - 3;
    outgroup = 0;
    initrandom(17);
    randseed = 17;
    parallelsteps_optn = 1;
    quartetinfo = callocquartets(n);
    fillstore(n, 8001);
    psteptreestrlen = ((int)std::floor(std::log10((double)n) + 1.0) + 3) * n;
    initconsensus();
    const uli steps = (uli)((n <= 100 ? 25 : 1) * parctx.nworkers);
    const unsigned char *copy = acquirequartetcopy(n);
    for (auto _ : state) allpstep(steps, 0, 0, 0);
    releasequartetcopy(copy);
    parallelsteps_optn = 0;
    parctx.nworkers = 1;
    state.counters["steps/s"] =
        benchmark::Counter((double)steps, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["ns/quartet"] = benchmark::Counter(
        (double)steps * (double)choose(n, 4) * 1e-9,
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    freesplitscratch();
    freetreelist(&psteptreelist, &psteptreenum, &psteptreesum);
    freequartets();
}

// The resident size of the process in kB.
long residentkb() {
    long pages = 0, resident = 0;
    FILE *fp = fopen("/proc/self/statm", "r");
    if (fp != nullptr) {
        if (fscanf(fp, "%ld %ld", &pages, &resident) != 2) resident = 0;
        fclose(fp);
    }
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// The store of 257 sequences: bytes allocated for it (it must be
// ceil(C(257,4)/2) and nothing more) and the growth of the resident size once
// every code has been written.
void BM_quartetstore257(benchmark::State &state) {
    const int n = 257;
    const double expected = (double)((choose(n, 4) + 1) / 2);
    for (auto _ : state) {
        struct mallinfo2 before = mallinfo2();
        long rss0 = residentkb();
        quartetinfo = callocquartets(n);
        struct mallinfo2 after = mallinfo2();
        for (int d = 3; d < n; d++)
            for (int c = 2; c < d; c++)
                for (int b = 1; b < c; b++)
                    for (int a = 0; a < b; a++) writequartet(a, b, c, d, 1);
        long rss1 = residentkb();
        const double allocated =
            (double)(after.hblkhd + after.uordblks) - (double)(before.hblkhd + before.uordblks);
        state.counters["quartets"] = (double)Numquartets;
        state.counters["store bytes expected"] = expected;
        state.counters["heap bytes allocated"] = allocated;
        state.counters["resident growth kB"] = (double)(rss1 - rss0);
        if (allocated < expected || allocated > expected + 8192)
            state.SkipWithError("the store is not ceil(C(257,4)/2) bytes");
        freequartets();
    }
}

} // namespace

// Threads: 1, 2, 4, 8 and every core of the machine.
void threadargs(benchmark::internal::Benchmark *b, const std::vector<int> &sizes) {
    std::vector<int> threads = {1, 2, 4, 8};
    if (availablecores() > 8) threads.push_back(availablecores());
    for (int n : sizes)
        for (int t : threads) b->Args({n, t, 0});
}

BENCHMARK(BM_allquartetpass_approx)
    ->Apply([](benchmark::internal::Benchmark *b) {
        threadargs(b, {30, 60});
    })
    ->Iterations(1)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Unit(benchmark::kSecond);
BENCHMARK(BM_allquartetpass_exact)
    ->Apply([](benchmark::internal::Benchmark *b) { threadargs(b, {12}); })
    ->Iterations(1)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Unit(benchmark::kSecond);
BENCHMARK(BM_quartetsample)
    ->Args({30, 1, 1})
    ->Args({30, 1, 10})
    ->Args({30, 0, 10})
    ->Args({60, 1, 200})
    ->Args({60, 0, 200})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);
BENCHMARK(BM_puzzlingstep)
    ->Apply([](benchmark::internal::Benchmark *b) {
        threadargs(b, {50, 100, 200});
    })
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
// The steps of the 257-sequence run (each step takes about a second).
BENCHMARK(BM_puzzlingstep)
    ->Apply([](benchmark::internal::Benchmark *b) { threadargs(b, {257}); })
    ->Iterations(2)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Unit(benchmark::kSecond);
// The threshold of the hand-over: 100 sequences on 4 and 8 threads, insertions of
// at least 2,000 .. 100,000 quartets on all workers.
BENCHMARK(BM_puzzlingstep)
    ->Apply([](benchmark::internal::Benchmark *b) {
        for (int t : {4, 8})
            for (int64_t m : {2000, 5000, 12000, 30000, 60000, 100000}) b->Args({100, t, m});
    })
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_puzzlingwholesteps)
    ->Apply([](benchmark::internal::Benchmark *b) {
        threadargs(b, {50, 100});
    })
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_puzzlingwholesteps)
    ->Args({257, 1})
    ->Args({257, 8})
    ->Iterations(1)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Unit(benchmark::kSecond);
BENCHMARK(BM_quartetstore257)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_MAIN();

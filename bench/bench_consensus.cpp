// Per-step costs of the consensus bookkeeping of a puzzling run: the split
// extraction and counting of one step tree (with few distinct trees, and with
// every tree new, so that the split arrays and their index keep growing), and
// the canonical string of one step tree.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "alignment/reader.h"
#include "consensus/splits.h"
#include "consensus/treelist.h"
#include "tree/tree.h"

namespace {

// A random step tree over n taxa rooted at leaf 0: records in one array,
// with the links, taxa and leaf table that the consensus code reads.
struct benchtree {
    std::vector<ONEEDGE> edge;
    std::vector<int> edgeofleaf;
};

int buildsub(benchtree &t, std::vector<int> &taxa, int lo, int hi, ONEEDGE *up, int &next,
             std::mt19937 &rng) {
    int me = next++;
    ONEEDGE &e = t.edge[me];
    e.numedge = me;
    e.up = up;
    if (hi - lo == 1) {
        e.taxon = taxa[lo];
        t.edgeofleaf[taxa[lo]] = me;
        return me;
    }
    e.taxon = -1;
    int mid = lo + 1 + (int)(rng() % (unsigned)(hi - lo - 1));
    int l = buildsub(t, taxa, lo, mid, &t.edge[me], next, rng);
    int r = buildsub(t, taxa, mid, hi, &t.edge[me], next, rng);
    t.edge[me].downleft = &t.edge[l];
    t.edge[me].downright = &t.edge[r];
    return me;
}

void randomtree(benchtree &t, int n, std::mt19937 &rng) {
    t.edge.assign(2 * n - 3, ONEEDGE());
    t.edgeofleaf.assign(n, -1);
    std::vector<int> taxa(n - 1);
    for (int k = 0; k < n - 1; k++) taxa[k] = k + 1;
    std::shuffle(taxa.begin(), taxa.end(), rng);
    int next = 0;
    buildsub(t, taxa, 0, n - 1, nullptr, next, rng);
    t.edge[0].taxon = 0; // the root branch carries the root leaf
    t.edgeofleaf[0] = 0;
}

void settaxa(int n) {
    Maxspc = n;
    Identif = new_cmatrix(n, 10);
    memset(Identif[0], 'x', (size_t)n * 10);
}

void countsplits(benchmark::State &state, int pool) {
    int n = (int)state.range(0);
    settaxa(n);
    std::mt19937 rng(1);
    std::vector<benchtree> trees(pool > 0 ? pool : 256);
    for (auto &t : trees) randomtree(t, n, rng);
    initconsensus();
    int treenum = 0;
    for (auto _ : state) {
        benchtree &t = trees[treenum % trees.size()];
        if (pool == 0) {
            state.PauseTiming();
            randomtree(t, n, rng);
            state.ResumeTiming();
        }
        treenum++;
        computebiparts(t.edge.data(), t.edgeofleaf.data(), 0, biparts, outgroup, n);
        makenewsplitentries(biparts, n - 3, &splitpatterns, &splitsizes, &splitfreqs, &numbiparts,
                            &maxbiparts, &splitindex, treenum, n, 0);
    }
    state.counters["steps/s"] = benchmark::Counter((double)treenum, benchmark::Counter::kIsRate);
    state.counters["splits"] = (double)numbiparts;
    freeconsensus();
    free_cmatrix(Identif);
}

void BM_splitcount_pool8(benchmark::State &state) {
    countsplits(state, 8);
}
void BM_splitcount_alldistinct(benchmark::State &state) {
    countsplits(state, 0);
}

void BM_canonicalstring(benchmark::State &state) {
    int n = (int)state.range(0);
    settaxa(n);
    std::mt19937 rng(2);
    benchtree t;
    randomtree(t, n, rng);
    int len = (3 + 4) * n;
    for (auto _ : state) {
        ivector ct = initctree();
        copytree(ct, t.edge.data(), t.edgeofleaf.data(), 0, n);
        sortctree(ct);
        cvector s = sprintfctree(ct, len);
        benchmark::DoNotOptimize(s);
        free_cvector(s);
        freectree(&ct);
    }
    free_cmatrix(Identif);
}

} // namespace

BENCHMARK(BM_splitcount_pool8)->Arg(50)->Arg(257);
BENCHMARK(BM_splitcount_alldistinct)->Arg(50)->Arg(257);
BENCHMARK(BM_canonicalstring)->Arg(50)->Arg(257);

BENCHMARK_MAIN();

// The vote count of one insertion on all workers, with the result and the
// use of the random stream of the count on one thread, in one parallel
// section.
//
// The section is a list of tasks in four phases, taken by the workers in
// order from one counter: (A) the new taxon's slice of the store gathered in
// pieces of sorted positions, and the pairs below every vertex; (B) the
// answers of the quartets of the vote loop, cut into pieces of whole rows of
// one vertex in loop order, each piece counting the stream values it takes;
// (C) the votes of each piece from its answers and its own values, into a
// slot of counts of its own; (D) the slots added up per vertex. A task of a
// phase waits until the phase before it is done. Between B and C the calling
// thread (worker 0, the only one that touches the stream) adds up where each
// piece's values begin and takes the values of the whole insertion from the
// stream at once. Every count is an integer sum, so the sums are those of
// one thread whatever the order.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "puzzling/pstep.h"
#include "quartet/quarteval.h"
#include "quartet/quartstore.h"
#include "random/rng.h"
#include "subsets/subsets.h"
#include "util/exit.h"
#include "util/parallel.h"
#include "util/ranks.h"

namespace {

// Quartets per piece at least, unless the parallel context says otherwise,
// the smallest insertion worth the workers (see bench/README.md), and the
// smallest insertion shared among the ranks (smaller ones are counted by
// every rank itself).
const uint64_t PIECEQUARTETS = 1024;
const uint64_t MINPARQUARTETS = 12000;
const uint64_t RANKQUARTETS = 8192;

// A piece's slot: its nine subtree counts, the stream values and the
// quartets it leaves for later, then its per-position counts; every slot
// starts on a cache line of its own (SLOTALIGN counts), so that no two
// workers write one line.
const int PIECESCALARS = 9;
const int SLOTDRAWS = 9, SLOTDEFERRED = 10, SLOTREFUSED = 11, SLOTHEAD = 12;
const size_t SLOTALIGN = 64 / sizeof(uli);

// The slots of the work, from the first cache line boundary of its block.
inline uli *slots(pstepwork *w) {
    const uintptr_t p = (uintptr_t)w->partials;
    return (uli *)((p + 63) & ~(uintptr_t)63);
}

inline const int *lowerset(const ONEEDGE *e, int n) {
    return e->split + (n - e->downsize);
}

inline bool isleafedge(const ONEEDGE *e) {
    return e->downleft == nullptr || e->downright == nullptr;
}

template <typename T> T *growblock(T *p, size_t *cap, size_t need, const char *what) {
    if (need <= *cap) return p;
    size_t cap2 = *cap * 2 > need ? *cap * 2 : need;
    T *q = static_cast<T *>(realloc(p, cap2 * sizeof(T)));
    if (q == nullptr) maerror(what);
    *cap = cap2;
    return q;
}

inline uint64_t triples(uint64_t k) {
    return k < 3 ? 0 : k * (k - 1) * (k - 2) / 6;
}

enum { GATHER, PAIRS, ANSWER, SUM, NPHASES };

// What the workers of one insertion share.
struct votepass {
    ONEEDGE *edge;
    int n, k;
    pstepwork *work;
    const double *values; // the stream values of the insertion, in loop order
    size_t guess;         // stream values worker 0 draws ahead
    // The tasks: phase p has tasks first[p] .. first[p + 1] - 1. The gather
    // pieces are sorted positions hcut[i] .. hcut[i + 1] - 1; the pair tasks
    // are vertices vcut[i] .. vcut[i + 1] - 1; the answer and vote tasks the
    // pieces of this rank c0 .. c1 - 1; the sum tasks vertices again.
    size_t first[NPHASES + 1];
    int hcut[65];
    size_t vcut[65];
    size_t sumcut[65];
    size_t c0, c1;
    // Each on a cache line of its own: the task counter is taken by every
    // worker for every task. (32-bit counters: their waits are the
    // system's futex.)
    alignas(64) std::atomic<size_t> next{0};
    alignas(64) std::atomic<unsigned> done[NPHASES];
    alignas(64) std::atomic<int> valuesready{0};
    std::atomic<int> error{0};
    bool shared; // the pieces are shared among the ranks
};

// Waits until v reaches target: a short spin with a pause, then sleeping.
void waitfor(const std::atomic<unsigned> &v, size_t target) {
    for (int spin = 0; spin < 4000; spin++) {
        if (v.load(std::memory_order_acquire) >= target) return;
        cpupause();
    }
    for (unsigned seen; (seen = v.load(std::memory_order_acquire)) < target;)
        v.wait(seen, std::memory_order_acquire);
}

void finish(votepass *v, int phase) {
    v->done[phase].fetch_add(1, std::memory_order_acq_rel);
    v->done[phase].notify_all();
}

// The values of the insertion taken from the stream: where each piece's
// begin (after those of the ranks before this one), then all of them at once.
void takevalues(votepass *v) {
    pstepwork *w = v->work;
    uint64_t draws = 0;
    if (v->shared) {
        uint64_t mine = 0;
        for (size_t c = v->c0; c < v->c1; c++) mine += slots(w)[w->chunks[c].partial + SLOTDRAWS];
        const int p = rankcount();
        w->rankdraws = growblock(w->rankdraws, &w->rankdrawscap, (size_t)p, "draws of the ranks");
        rankallgather(mine, w->rankdraws);
        for (int r = 0; r < p; r++) {
            if (r != rankid()) {
                draws += w->rankdraws[r];
                continue;
            }
            for (size_t c = v->c0; c < v->c1; c++) {
                w->chunks[c].firstdraw = draws;
                draws += slots(w)[w->chunks[c].partial + SLOTDRAWS];
            }
        }
    } else {
        for (size_t c = v->c0; c < v->c1; c++) {
            w->chunks[c].firstdraw = draws;
            draws += slots(w)[w->chunks[c].partial + SLOTDRAWS];
        }
    }
    v->values = takerandom((size_t)draws);
    w->lastdraws = (size_t)draws;
}

// Worker 0 between the answers and the votes: once every answer is in, the
// values of the stream (or, after a refused code, nothing: the caller stops).
void settlevalues(votepass *v) {
    waitfor(v->done[ANSWER], v->first[ANSWER + 1] - v->first[ANSWER]);
    if (v->error.load(std::memory_order_acquire) == 0) takevalues(v);
    v->valuesready.store(1, std::memory_order_release);
    v->valuesready.notify_all();
}

void runtask(votepass *v, int phase, size_t i, int worker) {
    pstepwork *w = v->work;
    const int n = v->n;
    switch (phase) {
    case GATHER:
        gatherslice(&w->votes, v->hcut[i], v->hcut[i + 1]);
        break;
    case PAIRS:
        for (size_t x = v->vcut[i]; x < v->vcut[i + 1]; x++) {
            const stepvertex *vx = &w->vertices[x];
            vertexpairs(&w->votes, &v->edge[vx->edge], n, w->vpairs + vx->pairs);
        }
        break;
    case ANSWER: {
        stepchunk *ch = &w->chunks[v->c0 + i];
        const stepvertex *vx = &w->vertices[ch->vertex];
        ONEEDGE *e = &v->edge[ch->edge];
        const int nl = e->downleft->downsize, nr = e->downright->downsize;
        uli *slot = slots(w) + ch->partial;
        for (int j = 0; j < SLOTHEAD + 3 * (nl + nr); j++) slot[j] = 0;
        votecounts c = {0, 0, 0, 0, 0, 0, 0, 0, 0};
        size_t draws = 0, deferred = 0;
        if (!countvertexrows(&w->votes, w->vpairs + vx->pairs, w->workeracc[worker], e, ch->iu0,
                             ch->iu1, w->deferred + ch->kept, &deferred, &draws, slot + SLOTHEAD,
                             slot + SLOTHEAD + 3 * nl, &c)) {
            slot[SLOTREFUSED] = 1;
            v->error.store(1, std::memory_order_relaxed);
        }
        slot[SLOTDRAWS] = (uli)draws;
        slot[SLOTDEFERRED] = (uli)deferred;
        const uli s[PIECESCALARS] = {c.ub, c.up, c.um, c.lb, c.lp, c.lm, c.rb, c.rp, c.rm};
        for (int j = 0; j < PIECESCALARS; j++) slot[j] = s[j];
        break;
    }
    default: {
        if (v->error.load(std::memory_order_relaxed)) break;
        for (size_t x = v->sumcut[i]; x < v->sumcut[i + 1]; x++) {
            const stepvertex *vx = &w->vertices[x];
            ONEEDGE *e = &v->edge[vx->edge];
            const int nl = e->downleft->downsize;
            const size_t from = vx->firstchunk > v->c0 ? vx->firstchunk : v->c0;
            const size_t to = vx->endchunk < v->c1 ? vx->endchunk : v->c1;
            for (size_t c = from; c < to; c++) {
                const stepchunk *ch = &w->chunks[c];
                uli *slot = slots(w) + ch->partial;
                votecounts vc = {slot[0], slot[1], slot[2], slot[3], slot[4],
                                 slot[5], slot[6], slot[7], slot[8]};
                // The quartets that take stream values, each with its own.
                settledeferred(&w->votes, w->vpairs + vx->pairs, e, ch->iu0, ch->iu1,
                               w->deferred + ch->kept, slot[SLOTDEFERRED],
                               v->values + ch->firstdraw, slot + SLOTHEAD, slot + SLOTHEAD + 3 * nl,
                               &vc);
                addvertexcounts(e, n, slot + SLOTHEAD, slot + SLOTHEAD + 3 * nl, &vc);
            }
        }
        break;
    }
    }
}

// One worker of the section: takes tasks in order until there are none.
void sectionworker(void *arg, int worker) {
    votepass *v = static_cast<votepass *>(arg);
    // The calling thread alone may use the stream: it generates the values
    // that the count will probably take while the others gather.
    if (worker == 0 && v->guess > drawnahead()) drawahead(v->guess - drawnahead());
    int phase = 0;
    for (;;) {
        const size_t t = v->next.fetch_add(1, std::memory_order_relaxed);
        if (t >= v->first[NPHASES]) break;
        while (t >= v->first[phase + 1]) phase++;
        // Worker 0 takes the values before it waits for any sum.
        if (phase >= SUM && worker == 0 && v->valuesready.load(std::memory_order_relaxed) == 0)
            settlevalues(v);
        // The gather and the pairs do not wait for each other; the counts
        // wait for both, the sums (which settle the quartets that take
        // stream values) for the counts and the values.
        if (phase == ANSWER) {
            waitfor(v->done[GATHER], v->first[GATHER + 1] - v->first[GATHER]);
            waitfor(v->done[PAIRS], v->first[PAIRS + 1] - v->first[PAIRS]);
        } else if (phase == SUM) {
            if (worker != 0) {
                for (int spin = 0; spin < 4000; spin++) {
                    if (v->valuesready.load(std::memory_order_acquire) != 0) break;
                    cpupause();
                }
                while (v->valuesready.load(std::memory_order_acquire) == 0)
                    v->valuesready.wait(0, std::memory_order_acquire);
            }
        }
        runtask(v, phase, t - v->first[phase], worker);
        finish(v, phase);
    }
    // Worker 0 takes the values even when others took every sum task.
    if (worker == 0 && v->valuesready.load(std::memory_order_relaxed) == 0) settlevalues(v);
}

} // namespace

namespace {

// The first quartet in loop order that checkquartet refuses: asked again of
// checkquartet, which ends the run with its message.
[[noreturn]] void refusedquartet(votepass *v, int rootquartsonly) {
    pstepwork *w = v->work;
    for (size_t c = v->c0; c < v->c1; c++) {
        const stepchunk *ch = &w->chunks[c];
        if (slots(w)[ch->partial + SLOTREFUSED] != 0)
            refusedvertex(&w->votes, &v->edge[ch->edge], v->n, rootquartsonly);
    }
    fputs("\n\n\nHALT: PLEASE REPORT ERROR K3 TO DEVELOPERS\n\n\n", stdout);
    vr_exit(1, nullptr, 0, __FILE__, __LINE__, exit_wait_optn);
}

// The counts of an insertion shared among the ranks: for every branch its
// six subtree counts and its three per-leaf counts of every inserted taxon.
// Each rank has counted its own pieces; the differences to the counts before
// the votes are added up over the ranks, so that every rank has the counts of
// the whole insertion.
size_t sharedcounts(int nextedge, int k) {
    return (size_t)nextedge * (6 + 3 * (size_t)k);
}

// dir 0: the branch counts into buf; dir 1: the baseline base plus the
// differences in buf into the branches (in uli arithmetic, as one rank).
void branchcounts(ONEEDGE *edge, int nextedge, int k, const int *permut, uint64_t *buf,
                  const uint64_t *base, int dir) {
    size_t at = 0;
    auto move = [&](uli &value) {
        if (dir == 0)
            buf[at] = value;
        else
            value = (uli)(base[at] + buf[at]);
        at++;
    };
    for (int i = 0; i < nextedge; i++) {
        ONEEDGE *e = &edge[i];
        move(e->up_stbonus);
        move(e->up_stpenalty);
        move(e->up_stmissing);
        move(e->down_stbonus);
        move(e->down_stpenalty);
        move(e->down_stmissing);
        for (int a = 0; a < k; a++) {
            const int t = permut[a];
            move(e->pbonusarr[t]);
            move(e->ppenaltyarr[t]);
            move(e->pmissingarr[t]);
        }
    }
}

void sharecounts(ONEEDGE *edge, int nextedge, int k, const int *permut, const uint64_t *base,
                 uint64_t *buf) {
    const size_t nbranch = sharedcounts(nextedge, k);
    branchcounts(edge, nextedge, k, permut, buf, nullptr, 0);
    for (size_t i = 0; i < nbranch; i++) buf[i] = (uli)(buf[i] - base[i]);
    rankallsum(buf, nbranch);
    branchcounts(edge, nextedge, k, permut, buf, base, 1);
}

// Cuts 0 .. items - 1 (with the work before item i in cost[i], cost[items]
// the whole) into at most `parts` pieces of about equal work: cut[0 .. m].
template <typename T, typename C> int cutwork(C cost, T items, int parts, T *cut) {
    const double whole = (double)cost(items);
    int m = 0;
    cut[0] = 0;
    T i = 0;
    for (int p = 1; p < parts && i < items; p++) {
        const double target = whole * p / parts;
        while (i < items && (double)cost(i) < target) i++;
        if (i > cut[m]) cut[++m] = i;
    }
    if (cut[m] < items) cut[++m] = items;
    return m;
}

} // namespace

void newpstepworkpar(pstepwork *work, int maxspc, int nworkers) {
    newpstepwork(work, maxspc);
    work->nworkers = nworkers > 1 ? nworkers : 1;
    // With several ranks the large insertions are shared among the ranks
    // even where a rank has one worker.
    if (work->nworkers == 1 && rankcount() == 1) return;
    const size_t n = (size_t)maxspc;
    const size_t maxpairs = (n / 2 + 1) * (n / 2 + 1);
    work->workeracc = static_cast<uint32_t **>(calloc((size_t)work->nworkers, sizeof(uint32_t *)));
    if (work->workeracc == nullptr) maerror("puzzling step workers");
    for (int t = 0; t < work->nworkers; t++) {
        work->workeracc[t] =
            static_cast<uint32_t *>(calloc(pairblocks(maxpairs) * PAIRLANES, sizeof(uint32_t)));
        if (work->workeracc[t] == nullptr) maerror("puzzling step workers");
    }
}

bool rankinsertion(int k) {
    return rankcount() > 1 && triples((uint64_t)k) >= RANKQUARTETS;
}

bool parallelinsertion(const pstepwork *work, int k) {
    if (work->shareranks && rankinsertion(k)) return true;
    if (work->nworkers <= 1) return false;
    const uint64_t least = parctx.minstepquartets > 0 ? parctx.minstepquartets : MINPARQUARTETS;
    return triples((uint64_t)k) >= least;
}

void computepenaltiespernode_par(ONEEDGE *tmpedge, int nextedge, int maxspc, pstepwork *work,
                                 int next_taxon, int k, const int *permut, int rootquartsonly) {
    (void)next_taxon;
    const int n = maxspc;
    clearedgecounts(tmpedge, nextedge);
    setvotetables(&work->votes, maxspc, permut, k, readsubset_optn, rootquartsonly);
    const uint64_t total = triples((uint64_t)k);
    // Shared among the ranks, the pieces must be the same on every rank,
    // whatever its number of workers.
    const bool shared = rankinsertion(k);
    const int workers = work->nworkers;
    uint64_t target = parctx.stepchunk;
    if (target == 0) {
        target = total / ((uint64_t)(shared ? rankcount() * 4 : workers) * 8);
        if (target < PIECEQUARTETS) target = PIECEQUARTETS;
    }
    // The vertices with their pairs, and the pieces in loop order.
    work->nchunks = 0;
    work->nvertices = 0;
    uint64_t first = 0;
    size_t partial = 0, pairs = 0;
    for (int i = 0; i < nextedge; i++) {
        ONEEDGE *e = &tmpedge[i];
        if (isleafedge(e)) {
            if (e->taxon < 0 || e->taxon >= maxspc)
                fprintf(stdout, "\n\n\nHALT: PLEASE REPORT ERROR HSTBP3 TO DEVELOPERS\n");
            continue;
        }
        const uint64_t row = (uint64_t)e->downleft->downsize * (uint64_t)e->downright->downsize;
        const int rows = (int)(target / row > 0 ? target / row : 1);
        const size_t slotsize =
            ((size_t)SLOTHEAD + 3 * (size_t)(e->downleft->downsize + e->downright->downsize) +
             SLOTALIGN - 1) /
            SLOTALIGN * SLOTALIGN;
        work->vertices = growblock(work->vertices, &work->vertexcap, work->nvertices + 1,
                                   "vertices of the vote count");
        stepvertex *vx = &work->vertices[work->nvertices++];
        vx->edge = i;
        vx->pairs = pairs;
        pairs += pairblocks((size_t)row);
        vx->firstchunk = work->nchunks;
        for (int iu = 0; iu < e->upsize; iu += rows) {
            work->chunks = growblock(work->chunks, &work->chunkcap, work->nchunks + 1,
                                     "pieces of the vote count");
            stepchunk *ch = &work->chunks[work->nchunks++];
            ch->edge = i;
            ch->vertex = work->nvertices - 1;
            ch->iu0 = iu;
            ch->iu1 = iu + rows < e->upsize ? iu + rows : e->upsize;
            ch->first = first;
            // (The vector loop writes up to PAIRLANES entries past its last.)
            ch->kept = (size_t)first + PAIRLANES * (work->nchunks - 1);
            ch->partial = partial;
            first += row * (uint64_t)(ch->iu1 - ch->iu0);
            partial += slotsize;
        }
        vx->endchunk = work->nchunks;
    }
    work->deferred =
        growblock(work->deferred, &work->deferredcap, (size_t)first + PAIRLANES * work->nchunks,
                  "deferred quartets of the vote count");
    work->partials = growblock(work->partials, &work->partialcap, partial + SLOTALIGN,
                               "counts of the vote count");
    work->vpairs = growblock(work->vpairs, &work->vpaircap, pairs, "pairs of the vote count");

    votepass v;
    v.edge = tmpedge;
    v.n = n;
    v.k = k;
    v.work = work;
    v.values = nullptr;
    v.shared = shared;
    v.guess = work->lastquartets > 0
                  ? (size_t)((double)work->lastdraws * (double)first / (double)work->lastquartets)
                  : 0;
    work->lastquartets = (size_t)first;
    // The pieces of this rank: those whose first quartet lies in its share.
    v.c0 = 0;
    v.c1 = work->nchunks;
    if (shared) {
        const uint64_t r = (uint64_t)rankid(), p = (uint64_t)rankcount();
        const uint64_t lo = first * r / p, hi = first * (r + 1) / p;
        size_t c = 0;
        while (c < work->nchunks && work->chunks[c].first < lo) c++;
        v.c0 = c;
        while (c < work->nchunks && work->chunks[c].first < hi) c++;
        v.c1 = c;
    }
    // The gather in pieces of about equal work (position h costs C(h, 2)),
    // the pairs and the sums in pieces of vertices.
    const int parts = workers * 2 < 64 ? workers * 2 : 64;
    const int ng = cutwork([](int h) { return triples((uint64_t)h); }, k, parts, v.hcut);
    if (v.hcut[0] < 2) v.hcut[0] = 2;
    const stepvertex *vxs = work->vertices;
    const int np = cutwork(
        [vxs, &work, pairs](size_t x) { return x < work->nvertices ? vxs[x].pairs : pairs; },
        work->nvertices, parts, v.vcut);
    const stepchunk *chs = work->chunks;
    const int ns = cutwork(
        [vxs, chs, &work, first](size_t x) {
            return x < work->nvertices ? chs[vxs[x].firstchunk].first : first;
        },
        work->nvertices, parts, v.sumcut);
    v.first[GATHER] = 0;
    v.first[PAIRS] = (size_t)ng;
    v.first[ANSWER] = v.first[PAIRS] + (size_t)np;
    v.first[SUM] = v.first[ANSWER] + (v.c1 - v.c0);
    v.first[NPHASES] = v.first[SUM] + (size_t)ns;
    for (int p = 0; p < NPHASES; p++) v.done[p].store(0, std::memory_order_relaxed);
    // The counts before the votes, and room for their differences.
    const size_t nshared = shared ? sharedcounts(nextedge, k) : 0;
    if (shared) {
        work->rankcounts =
            growblock(work->rankcounts, &work->rankcountscap, 2 * nshared, "counts of the ranks");
        branchcounts(tmpedge, nextedge, k, permut, work->rankcounts, nullptr, 0);
    }
    parrun(workers, sectionworker, &v);
    if (v.error.load()) refusedquartet(&v, rootquartsonly);
    if (shared)
        sharecounts(tmpedge, nextedge, k, permut, work->rankcounts, work->rankcounts + nshared);
}

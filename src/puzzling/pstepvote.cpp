// The vote count of one insertion on all workers, with the result and the
// use of the random stream of the count on one thread.
//
// The vote loop (inner vertex, taxon above, taxon below the left child, taxon
// below the right child) is cut into pieces of whole rows of one vertex, in
// loop order. A first parallel pass asks every quartet its pairing without
// drawing (quartetpairing) and keeps the answer per quartet; the pieces then
// know how many stream values they consume, and these values are taken from
// the run's stream in loop order, at once. A second parallel pass votes,
// each piece reading its own values and counting into a slot of its own, each
// worker into its own pair counts. A third pass adds the slots up per vertex
// and the pair counts per taxon pair. Every count is an integer sum, so the
// sums are those of one thread whatever the order.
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
// the smallest insertion worth the workers, and the smallest insertion
// shared among the ranks (smaller ones are counted by every rank itself).
const uint64_t PIECEQUARTETS = 1024;
const uint64_t MINPARQUARTETS = 2048;
const uint64_t RANKQUARTETS = 8192;

// Quartets of a row whose codes are asked for ahead.
const int READAHEAD = 8;

// Counts of a piece's slot before its per-position counts.
const int PIECESCALARS = 9;

// The two taxa other than the partner 0, 1, 2 among u, l, r.
const int OTHER1[3] = {1, 0, 0};
const int OTHER2[3] = {2, 2, 1};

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

// What the workers of one insertion share.
struct votepass {
    ONEEDGE *edge;
    int n, k, x;
    const int *permut;
    int rootquartsonly, subsetmode;
    pstepwork *work;
    const double *values; // the stream values of the insertion, in loop order
    size_t guess;         // stream values the first worker draws ahead
    int voters;           // workers that took part in the votes
    // The pieces of this rank (all of them unless the ranks share the insertion).
    size_t c0, c1;
    std::atomic<size_t> next{0};
    std::atomic<int> error{0};
};

// Pass 1: the pairing of every quartet and the values each piece consumes.
void pairpass(void *arg, int worker) {
    votepass *v = static_cast<votepass *>(arg);
    pstepwork *w = v->work;
    const int n = v->n;
    // The calling thread alone may use the stream: it generates the values
    // that the count will probably take while the others ask the quartets.
    if (worker == 0 && v->guess > drawnahead()) drawahead(v->guess - drawnahead());
    for (size_t c; (c = v->c0 + v->next.fetch_add(1, std::memory_order_relaxed)) < v->c1;) {
        stepchunk *ch = &w->chunks[c];
        const ONEEDGE *e = &v->edge[ch->edge];
        const int *uset = e->split, *lset = lowerset(e->downleft, n),
                  *rset = lowerset(e->downright, n);
        const int nl = e->downleft->downsize, nr = e->downright->downsize;
        unsigned char *out = w->pairing + ch->first;
        uli draws = 0;
        int bad = 0;
        for (int iu = ch->iu0; iu < ch->iu1; iu++)
            for (int il = 0; il < nl; il++)
                for (int ir = 0; ir < nr; ir++) {
                    // The codes are scattered over the store: ask for one a
                    // few quartets ahead.
                    if (ir + READAHEAD < nr)
                        __builtin_prefetch(
                            quartetbyte(uset[iu], lset[il], rset[ir + READAHEAD], v->x));
                    unsigned char p = quartetpairing(uset[iu], lset[il], rset[ir], v->x,
                                                     v->rootquartsonly, v->subsetmode);
                    *out++ = p;
                    draws += (uli)pairdraws(p);
                    bad |= pairkind(p) == PAIRERROR;
                }
        ch->ndraws = draws;
        if (bad) v->error.store(1, std::memory_order_relaxed);
    }
}

// Pass 2: the votes. Each piece gathers the counts of the two branches below
// its vertex and the vertex's own subtree counts in a slot of its own
// (added up per vertex in pass 3); the per-leaf counts of the taxa above the
// vertex belong to the piece's rows alone and go straight to the branch. The
// pair not joined with the new taxon is counted in the worker's own upper
// triangle over the positions of the inserted taxa, with its row sums.
void votepass2(void *arg, int worker) {
    votepass *v = static_cast<votepass *>(arg);
    pstepwork *w = v->work;
    const int n = v->n, k = v->k;
    const int *pos = w->position;
    uli *__restrict pairs = w->workerpairs[worker];
    uli *__restrict rows = w->workerrows + (size_t)worker * (size_t)n;
    for (int a = 0; a < k; a++) {
        rows[a] = 0;
        uli *row = pairs + (size_t)a * (size_t)n;
        for (int b = a + 1; b < k; b++) row[b] = 0;
    }
    for (size_t c; (c = v->c0 + v->next.fetch_add(1, std::memory_order_relaxed)) < v->c1;) {
        const stepchunk *ch = &w->chunks[c];
        ONEEDGE *e = &v->edge[ch->edge];
        ONEEDGE *L = e->downleft, *R = e->downright;
        const int *uset = e->split, *lset = lowerset(L, n), *rset = lowerset(R, n);
        const int nl = L->downsize, nr = R->downsize;
        // The slot: up counts of e, down counts of L and R, then per position
        // in the lower sets of L and R the bonus, penalty and missing counts.
        uli *slot = w->partials + ch->partial;
        uli *__restrict lbon = slot + PIECESCALARS, *__restrict lpen = lbon + nl,
                        *__restrict lmis = lpen + nl;
        uli *__restrict rbon = lmis + nl, *__restrict rpen = rbon + nr,
                        *__restrict rmis = rpen + nr;
        for (int i = 0; i < PIECESCALARS + 3 * (nl + nr); i++) slot[i] = 0;
        uli upb = 0, upp = 0, upm = 0, Lb = 0, Lp = 0, Lm = 0, Rb = 0, Rp = 0, Rm = 0;
        const unsigned char *in = w->pairing + ch->first;
        const double *val = v->values + ch->firstdraw;
        for (int iu = ch->iu0; iu < ch->iu1; iu++) {
            const int u = uset[iu];
            uli ebonus = 0, epenalty = 0, emissing = 0;
            for (int il = 0; il < nl; il++) {
                const int l = lset[il];
                uli lbonus = 0, lpenalty = 0, lmissing = 0;
                for (int ir = 0; ir < nr; ir++) {
                    const int r = rset[ir];
                    const unsigned char p = *in++;
                    int partner;
                    bool votes = true;
                    switch (pairkind(p)) {
                    case PAIRFIXED:
                        partner = p & 3;
                        break;
                    case PAIRCHOICE:
                        partner = scaledrandom(val[1], 2) != 0 ? (p & 3) : ((p >> 2) & 3);
                        val += 2;
                        break;
                    default:
                        partner = scaledrandom(val[0], 3);
                        val += 1;
                        votes = false;
                        break;
                    }
                    // The pair not joined with the new taxon.
                    const int taxa[3] = {u, l, r};
                    int a = pos[taxa[OTHER1[partner]]], b = pos[taxa[OTHER2[partner]]];
                    if (a > b) std::swap(a, b);
                    pairs[(size_t)a * (size_t)n + (size_t)b]++;
                    rows[a]++;
                    rows[b]++;
                    // A vote for the partner: a bonus on its side, a penalty
                    // on the two others; a quartet without a vote is missing
                    // on all three.
                    const uli v0 = votes && partner == 0, v1 = votes && partner == 1,
                              v2 = votes && partner == 2, m = !votes;
                    ebonus += v0;
                    epenalty += v1 + v2;
                    emissing += m;
                    lbonus += v1;
                    lpenalty += v0 + v2;
                    lmissing += m;
                    Rb += v2;
                    Rp += v0 + v1;
                    Rm += m;
                    rbon[ir] += v2;
                    rpen[ir] += v0 + v1;
                    rmis[ir] += m;
                }
                Lb += lbonus;
                Lp += lpenalty;
                Lm += lmissing;
                lbon[il] += lbonus;
                lpen[il] += lpenalty;
                lmis[il] += lmissing;
            }
            upb += ebonus;
            upp += epenalty;
            upm += emissing;
            e->pbonusarr[u] += ebonus;
            e->ppenaltyarr[u] += epenalty;
            e->pmissingarr[u] += emissing;
        }
        slot[0] = upb;
        slot[1] = upp;
        slot[2] = upm;
        slot[3] = Lb;
        slot[4] = Lp;
        slot[5] = Lm;
        slot[6] = Rb;
        slot[7] = Rp;
        slot[8] = Rm;
    }
}

// Pass 3: items 0 .. k-1 are the rows of the pair counts: the counts of the
// workers that voted, added up, made symmetric, and their sums per taxon;
// the items after them are the vertices, whose pieces' slots are added to
// the branches at the vertex. No two items write the same count.
void sumpass(void *arg, int) {
    votepass *v = static_cast<votepass *>(arg);
    pstepwork *w = v->work;
    const int n = v->n, k = v->k;
    const size_t items = (size_t)k + w->nvertices;
    for (size_t item; (item = v->next.fetch_add(1, std::memory_order_relaxed)) < items;) {
        if (item < (size_t)k) {
            const int a = (int)item, pa = v->permut[a];
            uli *row = w->neighbormatr[pa];
            row[pa] = 0;
            for (int b = a + 1; b < k; b++) {
                uli s = 0;
                for (int t = 0; t < v->voters; t++) s += w->workerpairs[t][(size_t)a * n + b];
                const int pb = v->permut[b];
                row[pb] = s;
                w->neighbormatr[pb][pa] = s;
            }
            uli sum = 0;
            for (int t = 0; t < v->voters; t++) sum += w->workerrows[(size_t)t * n + a];
            w->leafpenalty[pa] = sum;
            continue;
        }
        const stepvertex *vx = &w->vertices[item - (size_t)k];
        ONEEDGE *e = &v->edge[w->chunks[vx->firstchunk].edge];
        ONEEDGE *L = e->downleft, *R = e->downright;
        const int *lset = lowerset(L, n), *rset = lowerset(R, n);
        const int nl = L->downsize, nr = R->downsize;
        const size_t from = vx->firstchunk > v->c0 ? vx->firstchunk : v->c0;
        const size_t to = vx->endchunk < v->c1 ? vx->endchunk : v->c1;
        for (size_t c = from; c < to; c++) {
            const uli *slot = w->partials + w->chunks[c].partial;
            e->up_stbonus += slot[0];
            e->up_stpenalty += slot[1];
            e->up_stmissing += slot[2];
            L->down_stbonus += slot[3];
            L->down_stpenalty += slot[4];
            L->down_stmissing += slot[5];
            R->down_stbonus += slot[6];
            R->down_stpenalty += slot[7];
            R->down_stmissing += slot[8];
            const uli *lbon = slot + PIECESCALARS, *lpen = lbon + nl, *lmis = lpen + nl;
            const uli *rbon = lmis + nl, *rpen = rbon + nr, *rmis = rpen + nr;
            for (int i = 0; i < nl; i++) {
                const int l = lset[i];
                L->pbonusarr[l] += lbon[i];
                L->ppenaltyarr[l] += lpen[i];
                L->pmissingarr[l] += lmis[i];
            }
            for (int i = 0; i < nr; i++) {
                const int r = rset[i];
                R->pbonusarr[r] += rbon[i];
                R->ppenaltyarr[r] += rpen[i];
                R->pmissingarr[r] += rmis[i];
            }
        }
    }
}

// The first quartet in loop order that checkquartet refuses: asked again of
// checkquartet, which ends the run with its message.
void refusedquartet(votepass *v) {
    pstepwork *w = v->work;
    const int n = v->n;
    for (size_t c = v->c0; c < v->c1; c++) {
        const stepchunk *ch = &w->chunks[c];
        const ONEEDGE *e = &v->edge[ch->edge];
        const int nl = e->downleft->downsize, nr = e->downright->downsize;
        const unsigned char *in = w->pairing + ch->first;
        for (int iu = ch->iu0; iu < ch->iu1; iu++)
            for (int il = 0; il < nl; il++)
                for (int ir = 0; ir < nr; ir++)
                    if (pairkind(*in++) == PAIRERROR) {
                        int chooseX, chooseY, neighb, status;
                        checkquartet(e->split[iu], lowerset(e->downleft, n)[il],
                                     lowerset(e->downright, n)[ir], v->x, &chooseX, &chooseY,
                                     &neighb, &status, v->rootquartsonly, v->subsetmode);
                    }
    }
    fputs("\n\n\nHALT: PLEASE REPORT ERROR K3 TO DEVELOPERS\n\n\n", stdout);
    vr_exit(1, nullptr, 0, __FILE__, __LINE__, exit_wait_optn);
}

// The counts of an insertion shared among the ranks: for every branch its
// six subtree counts and its three per-leaf counts of every inserted taxon,
// then the pair counts of the inserted taxa (upper triangle over their
// positions) and their row sums. Each rank has counted its own pieces; the
// differences to the counts before the votes are added up over the ranks,
// so that every rank has the counts of the whole insertion.
size_t sharedcounts(int nextedge, int k) {
    return (size_t)nextedge * (6 + 3 * (size_t)k) + (size_t)k * (size_t)(k - 1) / 2 + (size_t)k;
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

void sharecounts(votepass *v, int nextedge, const uint64_t *base, uint64_t *buf) {
    pstepwork *w = v->work;
    const int k = v->k;
    const size_t nbranch = (size_t)nextedge * (6 + 3 * (size_t)k);
    branchcounts(v->edge, nextedge, k, v->permut, buf, nullptr, 0);
    for (size_t i = 0; i < nbranch; i++) buf[i] = (uli)(buf[i] - base[i]);
    size_t at = nbranch;
    for (int a = 0; a < k; a++)
        for (int b = a + 1; b < k; b++) buf[at++] = w->neighbormatr[v->permut[a]][v->permut[b]];
    for (int a = 0; a < k; a++) buf[at++] = w->leafpenalty[v->permut[a]];
    rankallsum(buf, at);
    branchcounts(v->edge, nextedge, k, v->permut, buf, base, 1);
    at = nbranch;
    for (int a = 0; a < k; a++)
        for (int b = a + 1; b < k; b++) {
            const int pa = v->permut[a], pb = v->permut[b];
            w->neighbormatr[pa][pb] = w->neighbormatr[pb][pa] = (uli)buf[at++];
        }
    for (int a = 0; a < k; a++) w->leafpenalty[v->permut[a]] = (uli)buf[at++];
}

} // namespace

void newpstepworkpar(pstepwork *work, int maxspc, int nworkers) {
    newpstepwork(work, maxspc);
    work->nworkers = nworkers > 1 ? nworkers : 1;
    // With several ranks the large insertions are shared among the ranks
    // even where a rank has one worker.
    if (work->nworkers == 1 && rankcount() == 1) return;
    const size_t n = (size_t)maxspc;
    work->workerpairs = static_cast<uli **>(calloc((size_t)work->nworkers, sizeof(uli *)));
    work->workerrows = static_cast<uli *>(calloc((size_t)work->nworkers * n, sizeof(uli)));
    work->position = static_cast<int *>(calloc(n, sizeof(int)));
    if (work->workerpairs == nullptr || work->workerrows == nullptr || work->position == nullptr)
        maerror("puzzling step workers");
    for (int t = 0; t < work->nworkers; t++) {
        work->workerpairs[t] = static_cast<uli *>(calloc(n * n, sizeof(uli)));
        if (work->workerpairs[t] == nullptr) maerror("puzzling step workers");
    }
}

bool rankinsertion(int k) {
    const uint64_t kk = (uint64_t)k;
    return rankcount() > 1 && kk * (kk - 1) * (kk - 2) / 6 >= RANKQUARTETS;
}

bool parallelinsertion(const pstepwork *work, int k) {
    if (rankinsertion(k)) return true;
    if (work->nworkers <= 1) return false;
    const uint64_t kk = (uint64_t)k;
    const uint64_t quartets = kk * (kk - 1) * (kk - 2) / 6;
    const uint64_t least = parctx.minstepquartets > 0 ? parctx.minstepquartets : MINPARQUARTETS;
    return quartets >= least;
}

void computepenaltiespernode_par(ONEEDGE *tmpedge, int nextedge, int maxspc, pstepwork *work,
                                 int next_taxon, int k, const int *permut, int rootquartsonly) {
    const int n = maxspc;
    clearedgecounts(tmpedge, nextedge);
    // The pieces, in loop order.
    const uint64_t kk = (uint64_t)k;
    const uint64_t total = kk * (kk - 1) * (kk - 2) / 6;
    // Shared among the ranks, the pieces must be the same on every rank,
    // whatever its number of workers.
    const bool shared = rankinsertion(k);
    uint64_t target = parctx.stepchunk;
    if (target == 0) {
        target = total / ((uint64_t)(shared ? rankcount() * 4 : work->nworkers) * 16);
        if (target < PIECEQUARTETS) target = PIECEQUARTETS;
    }
    work->nchunks = 0;
    work->nvertices = 0;
    uint64_t first = 0;
    size_t partial = 0;
    for (int a = 0; a < k; a++) work->position[permut[a]] = a;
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
            (size_t)PIECESCALARS + 3 * (size_t)(e->downleft->downsize + e->downright->downsize);
        work->vertices = growblock(work->vertices, &work->vertexcap, work->nvertices + 1,
                                   "vertices of the vote count");
        stepvertex *vx = &work->vertices[work->nvertices++];
        vx->firstchunk = work->nchunks;
        for (int iu = 0; iu < e->upsize; iu += rows) {
            work->chunks = growblock(work->chunks, &work->chunkcap, work->nchunks + 1,
                                     "pieces of the vote count");
            stepchunk *ch = &work->chunks[work->nchunks++];
            ch->edge = i;
            ch->iu0 = iu;
            ch->iu1 = iu + rows < e->upsize ? iu + rows : e->upsize;
            ch->first = first;
            ch->partial = partial;
            first += row * (uint64_t)(ch->iu1 - ch->iu0);
            partial += slotsize;
        }
        vx->endchunk = work->nchunks;
    }
    work->pairing =
        growblock(work->pairing, &work->pairingcap, (size_t)first, "pairings of the vote count");
    work->partials =
        growblock(work->partials, &work->partialcap, partial, "counts of the vote count");

    votepass v;
    v.edge = tmpedge;
    v.n = n;
    v.k = k;
    v.x = next_taxon;
    v.permut = permut;
    v.rootquartsonly = rootquartsonly;
    v.subsetmode = readsubset_optn;
    v.work = work;
    v.values = nullptr;
    v.guess = work->lastquartets > 0
                  ? (size_t)((double)work->lastdraws * (double)first / (double)work->lastquartets)
                  : 0;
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
    parrun(work->nworkers, pairpass, &v);
    if (v.error.load()) refusedquartet(&v);

    // The stream values of the whole count, in loop order; the values of the
    // pieces of the ranks before this one come first.
    uint64_t draws = 0;
    if (shared) {
        uint64_t mine = 0;
        for (size_t c = v.c0; c < v.c1; c++) mine += work->chunks[c].ndraws;
        const int p = rankcount();
        work->rankdraws =
            growblock(work->rankdraws, &work->rankdrawscap, (size_t)p, "draws of the ranks");
        rankallgather(mine, work->rankdraws);
        for (int r = 0; r < p; r++) {
            if (r != rankid()) {
                draws += work->rankdraws[r];
                continue;
            }
            for (size_t c = v.c0; c < v.c1; c++) {
                work->chunks[c].firstdraw = draws;
                draws += work->chunks[c].ndraws;
            }
        }
    } else {
        for (size_t c = 0; c < work->nchunks; c++) {
            work->chunks[c].firstdraw = draws;
            draws += work->chunks[c].ndraws;
        }
    }
    v.values = takerandom((size_t)draws);
    work->lastdraws = (size_t)draws;
    work->lastquartets = (size_t)first;
    // The counts before the votes, and room for their differences.
    const size_t nshared = shared ? sharedcounts(nextedge, k) : 0;
    if (shared) {
        work->rankcounts =
            growblock(work->rankcounts, &work->rankcountscap, 2 * nshared, "counts of the ranks");
        branchcounts(tmpedge, nextedge, k, permut, work->rankcounts, nullptr, 0);
    }
    v.next.store(0);
    v.voters = parrun(work->nworkers, votepass2, &v);
    v.next.store(0);
    parrun(work->nworkers, sumpass, &v);
    if (shared) sharecounts(&v, nextedge, work->rankcounts, work->rankcounts + nshared);
}

// The all-quartet pass shared among the ranks of the run: blocks of quartet
// numbers go to whichever rank asks, each rank evaluates its blocks with all
// its threads, and rank 0 puts the codes into the store, writes the
// likelihood records and the unresolved list in quartet order, writes the
// checkpoint from there as the pass of one process does, and finally hands
// the whole store to every rank.
#include <atomic>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "quartet/quartmpi.h"

#include "alignment/reader.h"
#include "quartet/checkpoint.h"
#include "quartet/quartet.h"
#include "quartet/quartfile.h"
#include "quartet/quartpass.h"
#include "quartet/quartstore.h"
#include "util/fileio.h"
#include "util/parallel.h"
#include "util/ranks.h"
#include "util/timing.h"

namespace {

// One record of the likelihood file as it travels: the three log-likelihoods
// and inner branch lengths (the code is in the store bytes before them).
struct lhrecord {
    double lklhd[3], iblen[3];
};

struct rankpass {
    int n;
    uli nquart;
    uli start;            // quartets done before the pass (taken from a checkpoint; even)
    uli blocksize, piece; // quartets per block of a rank and per piece of a thread
    int nworkers;
    quartetctx_t *ctx;   // per worker
    quartstats_t *stats; // per worker (the run's statistics come from the store)
    quartresult_t *single;
    lhrecord *records; // blocksize records of the block being evaluated, when written
    FILE *lhfp;
    int lhbinary, lhlengths;
    time_t time0, time1, time2;
    int mflag;
    passcheckpoint ckp;
    // The block being evaluated on this rank.
    uli first, end;
    std::atomic<uint64_t> nextpiece{0};
};

uli blockfirst(const rankpass *p, uint64_t block) {
    return (uli)(p->start + block * p->blocksize);
}

uli blockend(const rankpass *p, uint64_t block) {
    uint64_t end = p->start + (block + 1) * (uint64_t)p->blocksize;
    return (uli)(end < p->nquart ? end : p->nquart);
}

// Store bytes of the quartets first .. end - 1 (first is even).
size_t storebytes(uli first, uli end) {
    return (size_t)((end - first) + 1) / 2;
}

void evaluatepieces(void *arg, int worker) {
    rankpass *p = static_cast<rankpass *>(arg);
    const uint64_t npieces = ((uint64_t)(p->end - p->first) + p->piece - 1) / p->piece;
    for (uint64_t k; (k = p->nextpiece.fetch_add(1, std::memory_order_relaxed)) < npieces;) {
        const uli from = p->first + (uli)(k * p->piece);
        const uli to = from + p->piece < p->end ? from + p->piece : p->end;
        int a, b, c, d;
        num2quart(from, &a, &b, &c, &d);
        for (uli q = from; q < to; q++, nextquart(&a, &b, &c, &d)) {
            quartresult_t *res = &p->single[worker];
            evaluatequartet(&p->ctx[worker], a, b, c, d, res, &p->stats[worker]);
            if (p->records != nullptr) {
                lhrecord *r = &p->records[q - p->first];
                memcpy(r->lklhd, res->lklhd, sizeof r->lklhd);
                memcpy(r->iblen, res->iblen, sizeof r->iblen);
            }
        }
    }
}

// Any rank: the codes of the block into the store, then its store bytes and
// records into the result.
void evaluateblock(void *arg, uint64_t block, const rankbuffer *, rankbuffer *result) {
    rankpass *p = static_cast<rankpass *>(arg);
    p->first = blockfirst(p, block);
    p->end = blockend(p, block);
    p->nextpiece.store(0, std::memory_order_relaxed);
    parrun(p->nworkers, evaluatepieces, p);
    const size_t bytes = storebytes(p->first, p->end);
    rankbufferappend(result, quartetinfo + p->first / 2, bytes);
    if (p->records != nullptr)
        rankbufferappend(result, p->records, (size_t)(p->end - p->first) * sizeof(lhrecord));
}

// Rank 0, in block order: the codes into the store, the records and the
// unresolved quartets into their files, and the checkpoint when it is due.
void commitblock(void *arg, uint64_t block, const rankbuffer *result) {
    rankpass *p = static_cast<rankpass *>(arg);
    const uli first = blockfirst(p, block), end = blockend(p, block);
    const size_t bytes = storebytes(first, end);
    memcpy(quartetinfo + first / 2, result->data, bytes);
    if (p->lhfp != nullptr || show_optn) {
        const lhrecord *rec = reinterpret_cast<const lhrecord *>(result->data + bytes);
        int a, b, c, d;
        num2quart(first, &a, &b, &c, &d);
        for (uli q = first; q < end; q++, nextquart(&a, &b, &c, &d)) {
            quartresult_t res;
            res.code = storedcode(a, b, c, d);
            if (p->lhfp != nullptr) {
                lhrecord r;
                memcpy(&r, &rec[q - first], sizeof r);
                memcpy(res.lklhd, r.lklhd, sizeof res.lklhd);
                memcpy(res.iblen, r.iblen, sizeof res.iblen);
                writequartlh(p->lhfp, a, b, c, d, &res, p->lhbinary, p->lhlengths);
            }
            if (res.code == 7 && show_optn) writeunresolved(unresfp, a, b, c, d);
        }
    }
    checktime(&p->time0, &p->time1, &p->time2, end, p->nquart, &p->mflag);
    // Blocks start on even numbers: the codes done fill whole bytes.
    if (end < p->nquart && checkpointdue(&p->ckp))
        writecheckpoint(&p->ckp, end, quartetinfo, end / 2, randstream);
    addtimes(4, &tarr);
}

// An even number of quartets: enough blocks for every rank to take many.
uli rankblocksize(uli nquart, int ranks) {
    uint64_t size = (uint64_t)nquart / ((uint64_t)ranks * 16);
    if (size > 65536) size = 65536;
    if (size < 64) size = 64;
    return (uli)(size + size % 2);
}

} // namespace

void computeallquartetsranks(int usebestq, passcheckpoint *keep) {
    const int n = Maxspc;
    badqs = 0;
    addtimes(1, &tarr);

    FILE *lhfp = nullptr;
    const int lhbinary = saveqlhbin_optn != 0, lhlengths = saveqlhblen_optn != 0;

    rankpass p;
    p.n = n;
    p.nquart = numquarts(n);
    p.lhbinary = lhbinary;
    p.lhlengths = lhlengths;
    // Rank 0 opens the pass's files, the others the null device; with -resume
    // every rank gets the codes done.
    p.start = beginquartetpass(&p.ckp, p.n, p.nquart, usebestq, &lhfp, p.lhbinary, p.lhlengths);
    p.blocksize = rankblocksize(p.nquart, rankcount());
    p.nworkers = parctx.nworkers > 0 ? parctx.nworkers : 1;
    uint64_t piece = parctx.passblock > 0 ? parctx.passblock
                                          : (uint64_t)p.blocksize / ((uint64_t)p.nworkers * 8);
    // Pieces start on even numbers, so that no byte of the store is written by two threads.
    if (piece < 2) piece = 2;
    piece += piece % 2;
    p.piece = (uli)piece;
    p.ctx = new quartetctx_t[(size_t)p.nworkers];
    p.stats = new quartstats_t[(size_t)p.nworkers];
    p.single = new quartresult_t[(size_t)p.nworkers];
    for (int w = 0; w < p.nworkers; w++) {
        p.ctx[w] = {new_lkwork(&Runmodel, &Runpatterns), approxqp_optn != 0, usebestq};
        p.stats[w] = newquartstats(n);
        clearquartstats(&p.stats[w], n);
    }
    p.records = savequartlh_optn ? new lhrecord[(size_t)p.blocksize] : nullptr;
    p.lhfp = lhfp;
    p.time0 = p.time1 = p.time2 = time(nullptr);
    p.mflag = 0;
    progressbegin("quartet pass", "quartets", p.nquart, p.start);

    rankorderedloop loop;
    loop.nblocks = ((uint64_t)(p.nquart - p.start) + p.blocksize - 1) / p.blocksize;
    // Only the likelihood records of blocks done ahead of a slow rank take
    // memory of their own: without them no rank ever waits for another.
    loop.window = lhfp != nullptr ? 8 * rankcount() + 8 : (int)loop.nblocks;
    if (loop.window < 1) loop.window = 1; // no block left (resumed after the whole pass)
    loop.arg = &p;
    loop.prepare = nullptr;
    loop.evaluate = evaluateblock;
    loop.commit = commitblock;
    uint64_t volume = rankordered(&loop);

    // The files complete (a pass resumed from the checkpoint of all its
    // quartets has them so) and the end of the checkpoints, from rank 0's
    // store of all codes.
    const bool whole = p.ckp.resumed && p.ckp.resumeddone == p.nquart;
    if (lhfp != nullptr && lhbinary && !whole) writecheckvalue(lhfp);
    endquartetpass(&p.ckp, p.nquart, keep);
    // Every rank gets the codes of all quartets and counts them (the
    // unresolved list is complete: closed before the count).
    if (show_optn) closeunresolvedlist();
    const size_t storesize = storebytes(0, p.nquart);
    rankbcast(quartetinfo, storesize);
    volume += (uint64_t)storesize * (uint64_t)(rankcount() - 1);
    quartetstatsfromstore(n);

    for (int w = 0; w < p.nworkers; w++) {
        free_lkwork(p.ctx[w].ws);
        freequartstats(&p.stats[w]);
    }
    delete[] p.ctx;
    delete[] p.stats;
    delete[] p.single;
    delete[] p.records;
    if (lhfp != nullptr) closefile(lhfp);
    progressend();
    if (p.mflag == 1) fputc('\n', stdout);
    fprintf(stdout, "Quartets shared among %d processes: %" PRIu64 " bytes exchanged by rank 0\n",
            rankcount(), volume);
}

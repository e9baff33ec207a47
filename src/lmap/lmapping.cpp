// The likelihood-mapping analysis: draws the quartets (all of them or a random
// sample, from the whole set of sequences or from two to four clusters),
// evaluates the three topologies of each and maps it into the triangle.
#include <atomic>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "alignment/reader.h"
#include "lmap/lmap.h"
#include "quartet/checkpoint.h"
#include "quartet/quarteval.h"
#include "quartet/quartstore.h"
#include "random/rng.h"
#include "util/exit.h"
#include "util/parallel.h"
#include "util/ranks.h"
#include "util/timing.h"

namespace {

// Internal branches up to this length count as short for the colour mode 2.
const double MINLEN = 0.001;

// How the log-likelihoods of a quartet from the complete enumeration are
// shuffled, so that the diagram does not lean towards one corner just
// because of the order in which the quartets are generated.
enum shuffle { KEEP, SWAP23, PERMUTE };

// One quartet of the pass: its members and, once evaluated, the
// log-likelihoods and inner branch lengths of its three trees.
struct lmquart {
    int t[4];
    double b[3], bl[3];
};

// The pass shared by its workers. The quartets go in blocks: a block's
// members are drawn (or enumerated) in block order, its quartets evaluated by
// any worker, and the blocks are then shuffled, counted and drawn into the
// diagrams in block order, so that the random stream and every counter see
// the quartets in the order of one thread.
struct lmpass {
    int approx;
    shuffle how;
    ulimatrix countarr;
    ivector pick; // scratch of three for chooser
    ivector four; // scratch of four for chooser
    uint64_t total, blocksize;
    uint64_t start; // quartets mapped before the pass (taken from a checkpoint)
    int ringsize;
    lmquart *ring;  // ringsize x blocksize
    rngen *slotrng; // ringsize: the random stream after a block's sample was drawn
    lkwork **ws;    // per worker
    int cur[4];     // the enumeration's next quartet (positions in the clusters)
    uli done;
    time_t time0, time1, time2;
    int mflag;
    passcheckpoint ckp;
};

// A random quartet of the sample; the members come in random order.
void drawquartet(lmpass *ps, int *t) {
    ivector four = ps->four;
    switch (numclust) {
    case 4:
        t[0] = clusterA[randominteger(clustA)];
        t[1] = clusterB[randominteger(clustB)];
        t[2] = clusterC[randominteger(clustC)];
        t[3] = clusterD[randominteger(clustD)];
        break;
    case 3:
        t[0] = clusterA[randominteger(clustA)];
        t[1] = clusterB[randominteger(clustB)];
        chooser(clustC, 2, four);
        t[2] = clusterC[four[0]];
        t[3] = clusterC[four[1]];
        break;
    case 2:
        chooser(clustA, 2, four);
        t[0] = clusterA[four[0]];
        t[1] = clusterA[four[1]];
        chooser(clustB, 2, four);
        t[2] = clusterB[four[0]];
        t[3] = clusterB[four[1]];
        break;
    default:
        chooser(Maxspc, 4, four);
        for (int k = 0; k < 4; k++) t[k] = four[k];
        break;
    }
}

// The next quartet of the complete enumeration of the cluster mode: the last
// position varies fastest; pairs within one cluster are i < j.
void enumeratequartet(lmpass *ps, int *t) {
    int *p = ps->cur;
    switch (numclust) {
    case 4:
        t[0] = clusterA[p[0]], t[1] = clusterB[p[1]], t[2] = clusterC[p[2]];
        t[3] = clusterD[p[3]];
        if (++p[3] < clustD) break;
        p[3] = 0;
        if (++p[2] < clustC) break;
        p[2] = 0;
        if (++p[1] < clustB) break;
        p[1] = 0;
        ++p[0];
        break;
    case 3:
        t[0] = clusterA[p[0]], t[1] = clusterB[p[1]], t[2] = clusterC[p[2]];
        t[3] = clusterC[p[3]];
        if (++p[3] < clustC) break;
        if (++p[2] < clustC - 1) {
            p[3] = p[2] + 1;
            break;
        }
        p[2] = 0, p[3] = 1;
        if (++p[1] < clustB) break;
        p[1] = 0;
        ++p[0];
        break;
    case 2:
        t[0] = clusterA[p[0]], t[1] = clusterA[p[1]], t[2] = clusterB[p[2]];
        t[3] = clusterB[p[3]];
        if (++p[3] < clustB) break;
        if (++p[2] < clustB - 1) {
            p[3] = p[2] + 1;
            break;
        }
        p[2] = 0, p[3] = 1;
        if (++p[1] < clustA) break;
        ++p[0];
        p[1] = p[0] + 1;
        break;
    default:
        for (int k = 0; k < 4; k++) t[k] = p[k];
        nextquart(&p[0], &p[1], &p[2], &p[3]);
        break;
    }
}

lmquart *blockslot(lmpass *ps, uint64_t block) {
    return ps->ring + (size_t)(block % (uint64_t)ps->ringsize) * ps->blocksize;
}

uint64_t blocklength(const lmpass *ps, uint64_t block) {
    uint64_t first = ps->start + block * ps->blocksize;
    return ps->total - first < ps->blocksize ? ps->total - first : ps->blocksize;
}

void prepareblock(void *arg, uint64_t block) {
    lmpass *ps = static_cast<lmpass *>(arg);
    lmquart *q = blockslot(ps, block);
    const uint64_t len = blocklength(ps, block);
    for (uint64_t i = 0; i < len; i++) {
        if (lmqts != 0)
            drawquartet(ps, q[i].t);
        else
            enumeratequartet(ps, q[i].t);
    }
    if (lmqts != 0) ps->slotrng[block % (uint64_t)ps->ringsize] = *randstream;
}

void evaluateblock(void *arg, int worker, uint64_t block) {
    lmpass *ps = static_cast<lmpass *>(arg);
    lmquart *q = blockslot(ps, block);
    const uint64_t len = blocklength(ps, block);
    for (uint64_t i = 0; i < len; i++)
        compute_quartlklhds(ps->ws[worker], q[i].t[0], q[i].t[1], q[i].t[2], q[i].t[3], &q[i].b[0],
                            &q[i].b[1], &q[i].b[2], &q[i].bl[0], &q[i].bl[1], &q[i].bl[2],
                            ps->approx);
}

// The counters' bytes: Maxspc + 1 rows of LMCOLUMNS.
size_t countbytes() {
    return (size_t)(Maxspc + 1) * LMCOLUMNS * sizeof(uli);
}

// One evaluated quartet shuffled and mapped, in the order of the pass.
void mapquartet(lmpass *ps, lmquart *q) {
    {
        double *b = q->b;
        if (ps->how == SWAP23) {
            if (randominteger(2) == 1) {
                double tmp = b[1];
                b[1] = b[2];
                b[2] = tmp;
            }
        } else if (ps->how == PERMUTE) {
            // The log-likelihoods take a random order; the branch lengths keep theirs.
            chooser(3, 3, ps->pick);
            double o[3] = {b[0], b[1], b[2]};
            for (int k = 0; k < 3; k++) b[k] = o[ps->pick[k]];
        }
        const int *t = q->t;
        makelmpoint(triepsfp, trisvgfp, b[0], b[1], b[2], t[0], t[1], t[2], t[3], ps->countarr,
                    q->bl[0], q->bl[1], q->bl[2], MINLEN, lmapcol_optn);
    }
}

// After the len quartets of a block have been mapped in order: the time,
// the progress line and, when due, the checkpoint. A sample is drawn ahead
// of the commits: the stream after this block's sample (slotstream) is the
// one kept with the block; all quartets draw in the commits (randstream).
void blockmapped(lmpass *ps, uint64_t block, uint64_t len, const rngen *slotstream) {
    addtimes(4, &tarr);
    ps->done += (uli)len;
    checktime(&ps->time0, &ps->time1, &ps->time2, ps->done, Numquartets, &ps->mflag);
    const uint64_t upto = ps->start + block * ps->blocksize + len;
    if (upto < ps->total && checkpointdue(&ps->ckp))
        writecheckpoint(&ps->ckp, upto, (const unsigned char *)ps->countarr[0], countbytes(),
                        lmqts != 0 ? slotstream : randstream);
}

void commitblock(void *arg, uint64_t block) {
    lmpass *ps = static_cast<lmpass *>(arg);
    lmquart *q = blockslot(ps, block);
    const uint64_t len = blocklength(ps, block);
    for (uint64_t i = 0; i < len; i++) mapquartet(ps, &q[i]);
    blockmapped(ps, block, len, &ps->slotrng[block % (uint64_t)ps->ringsize]);
}

uint64_t lmapsettings(const lmpass *ps) {
    return mappingsettings(ps->approx);
}

// The lines of a diagram's head as init writes it.
uint64_t headlines(void (*init)(FILE *)) {
    char *text = nullptr;
    size_t size = 0;
    FILE *fp = open_memstream(&text, &size);
    if (fp == nullptr) maerror("head of a diagram");
    init(fp);
    fclose(fp);
    uint64_t lines = 0;
    for (size_t i = 0; i < size; i++) lines += text[i] == '\n';
    free(text);
    return lines;
}

// What a checkpoint of the mapping may hold: counters of exactly the
// quartets done (every quartet counted once in the totals row, in one
// region and one area, and in the rows of its four sequences, none in a row
// of a sequence outside the clusters), the random stream of the run's seed,
// and diagrams with one dot per quartet after their head (a coloured dot of
// the EPS diagram takes three lines).
const char *checkmappingckp(const passcheckpoint *ck, uint64_t done, const unsigned char *payload,
                            size_t length, const rngen *rng, char *why, size_t whysize) {
    if (length != countbytes()) {
        snprintf(why, whysize, "holds %llu bytes of counters, the mapping of %d sequences has %llu",
                 (unsigned long long)length, Maxspc, (unsigned long long)countbytes());
        return why;
    }
    uli row[LMCOLUMNS];
    uint64_t members = 0;
    for (int i = 0; i <= Maxspc; i++) {
        memcpy(row, payload + (size_t)i * sizeof row, sizeof row);
        uint64_t areas = 0, regions = 0;
        for (int k = 0; k < LMREGION1; k++) areas += row[k];
        for (int k = LMREGION1; k < LMCOLUMNS; k++) regions += row[k];
        const bool total = i == Maxspc;
        bool fits = areas == regions && areas <= done && (!total || areas == done);
        if (!total && numclust > 1 && areas > 0) {
            bool member = false;
            const ivector clusters[4] = {clusterA, clusterB, clusterC, clusterD};
            const int sizes[4] = {clustA, clustB, clustC, clustD};
            for (int c = 0; c < numclust && c < 4; c++)
                for (int j = 0; j < sizes[c]; j++) member |= clusters[c][j] == i;
            fits = fits && member;
        }
        if (!fits) {
            snprintf(why, whysize, "holds counters of %s that do not fit %llu quartets mapped",
                     total ? "all quartets" : seqname(i), (unsigned long long)done);
            return why;
        }
        if (!total) members += areas;
    }
    if (members != 4 * done) {
        snprintf(why, whysize, "holds counters of the sequences that do not fit %llu quartets",
                 (unsigned long long)done);
        return why;
    }
    if (randstream == nullptr || rng->init_seed != randstream->init_seed)
        return "holds a random stream of another seed";
    int k = 0;
    if (lmapeps_optn) {
        const ckpstream *s = &ck->streams[k++];
        const uint64_t head = headlines(initeps), dots = s->lines - head;
        const bool fits =
            s->lines >= head + done && s->lastbyte == '\n' &&
            (lmapcol_optn == 0 ? dots == done : dots <= 3 * done && (dots - done) % 2 == 0);
        if (!fits) {
            snprintf(why, whysize, "counts %llu quartets mapped, diagram %s holds another number",
                     (unsigned long long)done, s->name);
            return why;
        }
    }
    if (lmapsvg_optn) {
        const ckpstream *s = &ck->streams[k++];
        if (s->lines != headlines(initsvg) + done || s->lastbyte != '\n') {
            snprintf(why, whysize, "counts %llu quartets mapped, diagram %s holds another number",
                     (unsigned long long)done, s->name);
            return why;
        }
    }
    return nullptr;
}

// Opens the diagrams, or with -resume continues them, the counters and the
// random stream from the checkpoint; returns the number of quartets mapped.
uint64_t beginmapping(lmpass *ps) {
    startcheckpoint(&ps->ckp, CKPLMAP, ps->total, lmapsettings(ps), checkmappingckp);
    if (lmapeps_optn) addcheckpointstream(&ps->ckp, &triepsfp, outlmepsname);
    if (lmapsvg_optn) addcheckpointstream(&ps->ckp, &trisvgfp, outlmsvgname);
    if (!resume_optn) {
        if (lmapeps_optn) {
            openfiletowrite(&triepsfp, outlmepsname, "Postscript (EPS) output", stdinput_fp);
            initeps(triepsfp);
        }
        if (lmapsvg_optn) {
            openfiletowrite(&trisvgfp, outlmsvgname, "SVG output", stdinput_fp);
            initsvg(trisvgfp);
        }
        return 0;
    }
    size_t length = 0;
    rngen after;
    const uint64_t done =
        resumecheckpoint(&ps->ckp, (unsigned char *)ps->countarr[0], countbytes(), &length, &after);
    *randstream = after;
    if (lmqts == 0) {
        int t[4];
        for (uint64_t i = 0; i < done; i++) enumeratequartet(ps, t);
    }
    return done;
}

// The pass on several ranks: rank 0 draws (or enumerates) the members of a
// block of quartets and sends them to the rank that asks; that rank
// evaluates them on all its threads and sends back the log-likelihoods and
// inner lengths; rank 0 maps the blocks in block order and writes the
// checkpoint from there as the pass of one process does. Rank 0 keeps the
// members of the blocks that are out in a ring of its own.
struct lmranks {
    lmpass *ps;
    int window;
    lmquart *pending; // window x ps->blocksize, on rank 0
    rngen *slotrng;   // window: the random stream after a block's sample was drawn
    lmquart *eval;    // the block being evaluated on this rank
    uint64_t len;
    int nworkers;
    std::atomic<uint64_t> next{0};
};

void rankprepare(void *arg, uint64_t block, rankbuffer *work) {
    lmranks *lr = static_cast<lmranks *>(arg);
    lmpass *ps = lr->ps;
    lmquart *q = lr->pending + (size_t)(block % (uint64_t)lr->window) * ps->blocksize;
    const uint64_t len = blocklength(ps, block);
    for (uint64_t i = 0; i < len; i++) {
        if (lmqts != 0)
            drawquartet(ps, q[i].t);
        else
            enumeratequartet(ps, q[i].t);
        rankbufferappend(work, q[i].t, sizeof q[i].t);
    }
    if (lmqts != 0) lr->slotrng[block % (uint64_t)lr->window] = *randstream;
}

void rankpieces(void *arg, int worker) {
    lmranks *lr = static_cast<lmranks *>(arg);
    const uint64_t PIECE = lr->ps->approx ? 16 : 2;
    for (uint64_t k; (k = lr->next.fetch_add(PIECE, std::memory_order_relaxed)) < lr->len;) {
        const uint64_t end = k + PIECE < lr->len ? k + PIECE : lr->len;
        for (lmquart *q = lr->eval + k; q < lr->eval + end; q++)
            compute_quartlklhds(lr->ps->ws[worker], q->t[0], q->t[1], q->t[2], q->t[3], &q->b[0],
                                &q->b[1], &q->b[2], &q->bl[0], &q->bl[1], &q->bl[2],
                                lr->ps->approx);
    }
}

void rankevaluate(void *arg, uint64_t, const rankbuffer *work, rankbuffer *result) {
    lmranks *lr = static_cast<lmranks *>(arg);
    const size_t member = sizeof lr->eval[0].t;
    lr->len = work->size / member;
    for (uint64_t i = 0; i < lr->len; i++) memcpy(lr->eval[i].t, work->data + i * member, member);
    lr->next.store(0, std::memory_order_relaxed);
    parrun(lr->nworkers, rankpieces, lr);
    for (uint64_t i = 0; i < lr->len; i++) {
        rankbufferappend(result, lr->eval[i].b, sizeof lr->eval[i].b);
        rankbufferappend(result, lr->eval[i].bl, sizeof lr->eval[i].bl);
    }
}

void rankcommit(void *arg, uint64_t block, const rankbuffer *result) {
    lmranks *lr = static_cast<lmranks *>(arg);
    lmpass *ps = lr->ps;
    lmquart *q = lr->pending + (size_t)(block % (uint64_t)lr->window) * ps->blocksize;
    const uint64_t len = blocklength(ps, block);
    const size_t values = sizeof q->b + sizeof q->bl;
    for (uint64_t i = 0; i < len; i++) {
        memcpy(q[i].b, result->data + i * values, sizeof q->b);
        memcpy(q[i].bl, result->data + i * values + sizeof q->b, sizeof q->bl);
        mapquartet(ps, &q[i]);
    }
    blockmapped(ps, block, len, &lr->slotrng[block % (uint64_t)lr->window]);
}

uint64_t mapranks(lmpass *ps, int nworkers) {
    lmranks lr;
    lr.ps = ps;
    lr.window = 8 * rankcount() + 8;
    lr.nworkers = nworkers;
    lr.pending = new lmquart[(size_t)lr.window * ps->blocksize];
    lr.slotrng = new rngen[(size_t)lr.window];
    lr.eval = new lmquart[(size_t)ps->blocksize];
    rankorderedloop loop;
    loop.nblocks = (ps->total - ps->start + ps->blocksize - 1) / ps->blocksize;
    loop.window = lr.window;
    loop.arg = &lr;
    loop.prepare = rankprepare;
    loop.evaluate = rankevaluate;
    loop.commit = rankcommit;
    const uint64_t volume = rankordered(&loop);
    delete[] lr.pending;
    delete[] lr.slotrng;
    delete[] lr.eval;
    // The other ranks go on with the stream where rank 0 left it, and hold
    // its counters.
    syncrandomstream();
    rankbcast(ps->countarr[0], countbytes());
    return volume;
}

// The number of quartets the pass maps, in 64 bits, and how the complete
// enumeration shuffles them.
uint64_t quartetstomap(shuffle *how) {
    auto pairs = [](int m) { return m < 2 ? (uint64_t)0 : (uint64_t)m * (uint64_t)(m - 1) / 2; };
    *how = KEEP;
    if (lmqts != 0) return lmqts;
    switch (numclust) {
    case 4:
        return (uint64_t)clustA * (uint64_t)clustB * (uint64_t)clustC * (uint64_t)clustD;
    case 3:
        *how = SWAP23;
        return (uint64_t)clustA * (uint64_t)clustB * pairs(clustC);
    case 2:
        *how = SWAP23;
        return pairs(clustA) * pairs(clustB);
    default: {
        *how = PERMUTE;
        if (Maxspc < 4) return 0;
        const uint64_t n = (uint64_t)Maxspc;
        return n * (n - 1) / 2 * (n - 2) / 3 * (n - 3) / 4;
    }
    }
}

} // namespace

void map_lklhd(int quartcrit, ulimatrix countarr) {
    fprintf(stdout, "Performing likelihood mapping analysis\n");
    fflush(stdout);

    const int nworkers = parctx.nworkers > 0 ? parctx.nworkers : 1;
    lmpass ps;
    ps.approx = quartcrit == 1 ? 0 : 1;
    ps.countarr = countarr;
    ps.total = quartetstomap(&ps.how);
    ps.blocksize = parctx.passblock > 0 ? parctx.passblock : (ps.approx ? 64 : 4);
    if (rankcount() > 1) {
        // Blocks for the ranks: enough for every rank to take many.
        uint64_t size = ps.total / ((uint64_t)rankcount() * 16);
        ps.blocksize = size < 64 ? 64 : size > 16384 ? 16384 : size;
    }
    ps.ringsize = 4 * nworkers + 4;
    ps.cur[0] = 0, ps.cur[1] = 1, ps.cur[2] = 2, ps.cur[3] = 3;
    if (numclust == 4) ps.cur[1] = ps.cur[2] = ps.cur[3] = 0;
    if (numclust == 3) ps.cur[1] = 0, ps.cur[2] = 0, ps.cur[3] = 1;
    if (numclust == 2) ps.cur[1] = 1, ps.cur[2] = 0, ps.cur[3] = 1;
    // A refused checkpoint ends the run here, before the pass's tables exist.
    ps.start = beginmapping(&ps);
    ps.pick = new_ivector(3);
    ps.four = new_ivector(4);
    ps.ring = new lmquart[(size_t)ps.ringsize * ps.blocksize];
    ps.slotrng = new rngen[(size_t)ps.ringsize];
    ps.ws = new lkwork *[(size_t)nworkers];
    for (int w = 0; w < nworkers; w++) ps.ws[w] = new_lkwork(&Runmodel, &Runpatterns);
    ps.done = (uli)ps.start;
    ps.time0 = ps.time1 = time(nullptr);
    ps.time2 = ps.time0;
    ps.mflag = 0;
    addtimes(1, &tarr);
    progressbegin("likelihood mapping", "quartets", Numquartets, ps.done);

    parorderedloop loop;
    loop.nblocks = (ps.total - ps.start + ps.blocksize - 1) / ps.blocksize;
    loop.ringsize = ps.ringsize;
    loop.arg = &ps;
    loop.prepare = prepareblock;
    loop.evaluate = evaluateblock;
    loop.commit = commitblock;
    if (rankcount() > 1) {
        const uint64_t volume = mapranks(&ps, nworkers);
        fprintf(stdout,
                "Quartets shared among %d processes: %" PRIu64 " bytes exchanged by rank 0\n",
                rankcount(), volume);
    } else {
        parordered(nworkers, &loop);
    }
    progressend();

    for (int w = 0; w < nworkers; w++) free_lkwork(ps.ws[w]);
    delete[] ps.ws;
    delete[] ps.ring;
    delete[] ps.slotrng;
    finishcheckpoint(&ps.ckp);
    free_ivector(ps.pick);
    free_ivector(ps.four);

    if (lmapeps_optn) {
        finisheps(triepsfp, countarr);
        closefile(triepsfp);
        triepsfp = nullptr;
    }
    if (lmapsvg_optn) {
        finishsvg(trisvgfp, countarr);
        closefile(trisvgfp);
        trisvgfp = nullptr;
    }
}

uint64_t mappingsettings(int approx) {
    const int values[] = {approx, numclust,   clustA,       clustB,       clustC,
                          clustD, (int)lmqts, lmapeps_optn, lmapsvg_optn, lmapcol_optn};
    uint64_t h = CKPHASHSTART;
    for (int v : values) h = ckphashint(h, v);
    const ivector clusters[4] = {clusterA, clusterB, clusterC, clusterD};
    const int sizes[4] = {clustA, clustB, clustC, clustD};
    for (int k = 0; k < 4 && k < numclust; k++)
        if (numclust > 1) h = ckphash(h, clusters[k], (size_t)sizes[k] * sizeof(int));
    // The names of the clusters of a cluster file, at the corners of the
    // diagrams.
    if (clusterfilenames)
        for (int k = 0; k < lmclusterfile.n; k++)
            h = ckphash(h, lmclusterfile.names[k], strlen(lmclusterfile.names[k]) + 1);
    return h;
}

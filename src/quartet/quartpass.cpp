// The pass over all quartets, the quartet statistics and the unresolved list.
#include "quartet/quartpass.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "alignment/reader.h"
#include "quartet/checkpoint.h"
#include "quartet/quartet.h"
#include "quartet/quartfile.h"
#include "quartet/quartstore.h"
#include "util/exit.h"
#include "util/fileio.h"
#include "util/parallel.h"
#include "util/timing.h"

namespace {

// A statistics record over the run's tables.
quartstats_t runquartstats(int nspec) {
    if (qinfomatr == nullptr || badtaxon == nullptr) newquartettables(nspec);
    quartstats_t st = {0, 0, 0, 0, 0, qinfomatr, badtaxon};
    clearquartstats(&st, nspec);
    return st;
}

void setrunquartstats(const quartstats_t *st) {
    fullresqs = st->fullresqs;
    partresqs = st->partresqs;
    unresqs = st->unresqs;
    missingqs = st->missingqs;
    badqs = st->badqs;
}

} // namespace

void writeunresolved(FILE *fp, int a, int b, int c, int d) {
    fputidfield(fp, a);
    fputs("  ", fp);
    fputidfield(fp, b);
    fputs("  ", fp);
    fputidfield(fp, c);
    fputs("  ", fp);
    fputid(fp, d);
    fputc('\n', fp);
}

void newquartettables(int nspec) {
    freequartettables();
    qinfomatr = new_ulimatrix(9, nspec);
    badtaxon = new_ulivector(nspec);
}

void freequartettables() {
    free_ulimatrix(qinfomatr);
    free_ulivector(badtaxon);
    qinfomatr = nullptr;
    badtaxon = nullptr;
}

quartstats_t newquartstats(int nspec) {
    quartstats_t st = {0, 0, 0, 0, 0, new_ulimatrix(9, nspec), new_ulivector(nspec)};
    return st;
}

void freequartstats(quartstats_t *st) {
    free_ulimatrix(st->qinfomatr);
    free_ulivector(st->badtaxon);
    st->qinfomatr = nullptr;
    st->badtaxon = nullptr;
}

void clearquartstats(quartstats_t *st, int nspec) {
    st->fullresqs = st->partresqs = st->unresqs = st->missingqs = st->badqs = 0;
    for (int k = 0; k < 9; k++)
        for (int i = 0; i < nspec; i++) st->qinfomatr[k][i] = 0;
    for (int i = 0; i < nspec; i++) st->badtaxon[i] = 0;
}

void countquartet(quartstats_t *st, int a, int b, int c, int d, unsigned char code) {
    if (code > 7) code = 0;
    const int taxa[4] = {a, b, c, d};
    for (int t : taxa) {
        st->qinfomatr[8][t]++;
        st->qinfomatr[code][t]++;
    }
    switch (code) {
    case 1:
    case 2:
    case 4:
        st->fullresqs++;
        break;
    case 3:
    case 5:
    case 6:
        st->partresqs++;
        break;
    case 7:
        st->unresqs++;
        st->badqs++;
        for (int t : taxa) st->badtaxon[t]++;
        break;
    default:
        st->missingqs++;
    }
}

void addquartstats(quartstats_t *sum, const quartstats_t *part, int nspec) {
    sum->fullresqs += part->fullresqs;
    sum->partresqs += part->partresqs;
    sum->unresqs += part->unresqs;
    sum->missingqs += part->missingqs;
    sum->badqs += part->badqs;
    for (int k = 0; k < 9; k++)
        for (int i = 0; i < nspec; i++) sum->qinfomatr[k][i] += part->qinfomatr[k][i];
    for (int i = 0; i < nspec; i++) sum->badtaxon[i] += part->badtaxon[i];
}

unsigned char evaluatequartet(const quartetctx_t *ctx, int a, int b, int c, int d,
                              quartresult_t *res, quartstats_t *st) {
    compute_quartlklhds(ctx->ws, a, b, c, d, &res->lklhd[0], &res->lklhd[1], &res->lklhd[2],
                        &res->iblen[0], &res->iblen[1], &res->iblen[2], ctx->approx);
    res->code = loglkl2weight(res->lklhd[0], res->lklhd[1], res->lklhd[2], ctx->usebestq);
    writequartet(a, b, c, d, res->code);
    countquartet(st, a, b, c, d, res->code);
    return res->code;
}

void openunresolvedlist() {
    openfiletowrite(&unresfp, outqlistname, "unresolved quartet trees", stdinput_fp);
    fprintf(unresfp, "List of all completely unresolved quartets:\n\n");
}

void closeunresolvedlist() {
    closefile(unresfp);
    unresfp = nullptr;
}

namespace {

// The pass shared by its workers. Quartets go in blocks of consecutive
// numbers that start on an even number, so that no byte of the store is
// written by two workers; a block's records wait in its ring slot until the
// blocks before it have been written out.
struct passrun {
    int n;
    uli nquart, blocksize;
    uli start; // quartets done before the pass (taken from a checkpoint)
    int ringsize;
    quartetctx_t *ctx;     // per worker
    quartstats_t *stats;   // per worker; worker 0 counts into the run's tables
    quartresult_t *single; // per worker: the result when no record is kept
    quartresult_t *ring;   // ringsize x blocksize records, when a file needs them
    FILE *lhfp;
    int lhbinary, lhlengths;
    time_t time0, time1, time2;
    int mflag;
    passcheckpoint ckp;
};

uli blockfirst(const passrun *run, uint64_t block) {
    return (uli)(run->start + block * run->blocksize);
}

uli blockend(const passrun *run, uint64_t block) {
    uint64_t end = run->start + (block + 1) * run->blocksize;
    return (uli)(end < run->nquart ? end : run->nquart);
}

void evaluateblock(void *arg, int worker, uint64_t block) {
    passrun *run = static_cast<passrun *>(arg);
    const uli first = blockfirst(run, block), end = blockend(run, block);
    quartresult_t *rec =
        run->ring != nullptr
            ? run->ring + (size_t)(block % (uint64_t)run->ringsize) * run->blocksize
            : nullptr;
    int a, b, c, d;
    num2quart(first, &a, &b, &c, &d);
    for (uli q = first; q < end; q++, nextquart(&a, &b, &c, &d)) {
        quartresult_t *res = rec != nullptr ? &rec[q - first] : &run->single[worker];
        evaluatequartet(&run->ctx[worker], a, b, c, d, res, &run->stats[worker]);
    }
}

// Writes the block's records in quartet order and reports the progress.
void commitblock(void *arg, uint64_t block) {
    passrun *run = static_cast<passrun *>(arg);
    const uli first = blockfirst(run, block), end = blockend(run, block);
    if (run->ring != nullptr) {
        const quartresult_t *rec =
            run->ring + (size_t)(block % (uint64_t)run->ringsize) * run->blocksize;
        int a, b, c, d;
        num2quart(first, &a, &b, &c, &d);
        for (uli q = first; q < end; q++, nextquart(&a, &b, &c, &d)) {
            const quartresult_t *res = &rec[q - first];
            if (run->lhfp != nullptr)
                writequartlh(run->lhfp, a, b, c, d, res, run->lhbinary, run->lhlengths);
            if (res->code == 7 && show_optn) writeunresolved(unresfp, a, b, c, d);
        }
    }
    checktime(&run->time0, &run->time1, &run->time2, end, run->nquart, &run->mflag);
    // The blocks so far start on even numbers: the codes done fill whole bytes.
    if (end < run->nquart && checkpointdue(&run->ckp))
        writecheckpoint(&run->ckp, end, quartetinfo, end / 2, randstream);
    addtimes(4, &tarr);
}

// Counts the statistics of the quartets done before the pass (taken from a
// checkpoint).
void countdone(passrun *run) {
    int a, b, c, d;
    num2quart(0, &a, &b, &c, &d);
    for (uli q = 0; q < run->start; q++, nextquart(&a, &b, &c, &d))
        countquartet(&run->stats[0], a, b, c, d, storedcode(a, b, c, d));
}

// Quartets per block: the context's size, or enough blocks for every worker
// to take many, even and at least 2.
uli passblocksize(uli nquart, int nworkers) {
    uint64_t size = parctx.passblock;
    if (size == 0) {
        size = nquart / ((uint64_t)nworkers * 64);
        if (size > 256) size = 256;
    }
    if (size < 2) size = 2;
    return (uli)(size + size % 2);
}

// The size of the header of the quartet-likelihood file of the kind: its
// bytes and lines.
void measurelhheader(int n, int kind, uint64_t *bytes, uint64_t *lines) {
    char *text = nullptr;
    size_t size = 0;
    FILE *fp = open_memstream(&text, &size);
    if (fp == nullptr) maerror("header of the quartet likelihood file");
    writevrqfheader(n, fp, kind);
    fclose(fp);
    *bytes = size;
    *lines = 0;
    for (size_t i = 0; i < size; i++) *lines += text[i] == '\n';
    free(text);
}

// What a checkpoint of the pass may hold: an even number of quartets done
// (the blocks start on even numbers) with their codes, each a code the pass
// gives (1 to 7, as the quartet file reader takes them), the random stream
// as it is (the pass draws nothing), and the files of the pass with the
// records of exactly those quartets: the heading and one line per
// unresolved quartet in the list, the header and one record per quartet in
// the likelihood file.
const char *checkquartetckp(const passcheckpoint *ck, uint64_t done, const unsigned char *payload,
                            size_t length, const rngen *rng, char *why, size_t whysize) {
    // All quartets (the checkpoint the puzzling steps go on from) may be an
    // odd number; the unused half of the last byte is then empty.
    const bool whole = done == ck->total;
    if (done % 2 != 0 && !whole) return "counts an odd number of quartets done";
    if (length != (done + 1) / 2) {
        snprintf(why, whysize, "holds %llu bytes of codes for %llu quartets",
                 (unsigned long long)length, (unsigned long long)done);
        return why;
    }
    uint64_t unresolved = 0;
    for (uint64_t q = 0; q < done; q++) {
        const unsigned char byte = payload[q / 2];
        const int code = q % 2 == 0 ? byte & 0x0F : byte >> 4;
        if (code < 1 || code > 7) {
            snprintf(why, whysize, "holds the invalid code %d of quartet %llu", code,
                     (unsigned long long)q);
            return why;
        }
        unresolved += code == 7;
    }
    if (done % 2 != 0 && (payload[done / 2] >> 4) != 0)
        return "holds a code after the last quartet";
    if (randstream == nullptr || !samestream(rng, randstream))
        return "holds another state of the random stream than the run's";
    int k = 0;
    if (show_optn) {
        const ckpstream *s = &ck->streams[k++];
        if (s->lines != 2 + unresolved || s->lastbyte != '\n') {
            snprintf(why, whysize,
                     "counts %llu unresolved quartets, its list %s holds %llu lines after the "
                     "heading",
                     (unsigned long long)unresolved, s->name,
                     (unsigned long long)(s->lines >= 2 ? s->lines - 2 : 0));
            return why;
        }
    }
    if (savequartlh_optn) {
        const ckpstream *s = &ck->streams[k++];
        uint64_t headbytes, headlines;
        measurelhheader(Maxspc, quartlhkind(saveqlhbin_optn, saveqlhblen_optn), &headbytes,
                        &headlines);
        const uint64_t record = (saveqlhblen_optn ? 6 : 3) * sizeof(double);
        // The binary file of all quartets ends with the check value.
        const uint64_t closing = whole ? 8 : 0;
        const bool fits = saveqlhbin_optn ? s->offset == headbytes + done * record + closing
                                          : s->lines == headlines + done && s->lastbyte == '\n';
        if (!fits) {
            snprintf(why, whysize, "counts %llu quartets done, file %s holds another number",
                     (unsigned long long)done, s->name);
            return why;
        }
    }
    return nullptr;
}

} // namespace

uli beginquartetpass(passcheckpoint *ck, int n, uli nquart, int usebestq, FILE **lhfp, int lhbinary,
                     int lhlengths) {
    // What changes the codes of the pass or the files it writes, besides the
    // alignment and the model.
    const int values[] = {quartcrit_optn,   approxqp_optn,   usebestq,        show_optn,
                          savequartlh_optn, saveqlhbin_optn, saveqlhblen_optn};
    uint64_t settings = CKPHASHSTART;
    for (int v : values) settings = ckphashint(settings, v);
    startcheckpoint(ck, CKPQUARTETS, nquart, settings, checkquartetckp);
    if (show_optn) addcheckpointstream(ck, &unresfp, outqlistname);
    if (savequartlh_optn) addcheckpointstream(ck, lhfp, outallquartlhname);
    if (!resume_optn) {
        if (show_optn) openunresolvedlist();
        if (savequartlh_optn) {
            openfiletowrite(lhfp, outallquartlhname, "all quartet likelihoods", stdinput_fp);
            writevrqfheader(n, *lhfp, quartlhkind(lhbinary, lhlengths));
        }
        return 0;
    }
    size_t length = 0;
    rngen after;
    return (uli)resumecheckpoint(ck, quartetinfo, ((size_t)nquart + 1) / 2, &length, &after);
}

void endquartetpass(passcheckpoint *ck, uli nquart, passcheckpoint *keep) {
    if (keep == nullptr) {
        finishcheckpoint(ck);
        return;
    }
    if (!(ck->resumed && ck->resumeddone == nquart))
        writecheckpoint(ck, nquart, quartetinfo, ((size_t)nquart + 1) / 2, randstream);
    *keep = *ck;
    // The streams are the pass's; only their names are kept.
    for (int i = 0; i < keep->nstreams; i++) keep->streams[i].fp = nullptr;
}

void computeallquartets(int usebestq, passcheckpoint *keep) {
    const int n = Maxspc;
    badqs = 0;
    addtimes(1, &tarr);

    FILE *lhfp = nullptr;
    const int lhbinary = saveqlhbin_optn != 0, lhlengths = saveqlhblen_optn != 0;

    const int nworkers = parctx.nworkers > 0 ? parctx.nworkers : 1;
    passrun run;
    run.n = n;
    run.nquart = numquarts(n);
    run.blocksize = passblocksize(run.nquart, nworkers);
    run.ringsize = 4 * nworkers + 4;
    run.lhbinary = lhbinary;
    run.lhlengths = lhlengths;
    run.time0 = run.time1 = run.time2 = time(nullptr);
    run.mflag = 0;
    // A refused checkpoint ends the run here, before the pass's tables exist.
    const uli done =
        beginquartetpass(&run.ckp, n, run.nquart, usebestq, &lhfp, lhbinary, lhlengths);
    // The fits run in workspaces of the pass, one per worker, not on the
    // current tree; each worker counts into its own statistics.
    run.ctx = new quartetctx_t[(size_t)nworkers];
    run.stats = new quartstats_t[(size_t)nworkers];
    run.single = new quartresult_t[(size_t)nworkers];
    for (int w = 0; w < nworkers; w++) {
        run.ctx[w] = {new_lkwork(&Runmodel, &Runpatterns), approxqp_optn != 0, usebestq};
        run.stats[w] = w == 0 ? runquartstats(n) : newquartstats(n);
        if (w > 0) clearquartstats(&run.stats[w], n);
    }
    run.start = done;
    countdone(&run);
    progressbegin("quartet pass", "quartets", run.nquart, run.start);
    run.lhfp = lhfp;
    run.ring = nullptr;
    if (lhfp != nullptr || show_optn)
        run.ring = new quartresult_t[(size_t)run.ringsize * run.blocksize];

    parorderedloop loop;
    loop.nblocks = (run.nquart - run.start + run.blocksize - 1) / run.blocksize;
    loop.ringsize = run.ringsize;
    loop.arg = &run;
    loop.prepare = nullptr;
    loop.evaluate = evaluateblock;
    loop.commit = commitblock;
    parordered(nworkers, &loop);

    // The statistics of the workers in worker order.
    for (int w = 1; w < nworkers; w++) {
        addquartstats(&run.stats[0], &run.stats[w], n);
        freequartstats(&run.stats[w]);
    }
    setrunquartstats(&run.stats[0]);
    for (int w = 0; w < nworkers; w++) free_lkwork(run.ctx[w].ws);
    delete[] run.ctx;
    delete[] run.stats;
    delete[] run.single;
    delete[] run.ring;

    // A pass resumed from the checkpoint of all its quartets has its files
    // complete.
    const bool whole = run.ckp.resumed && run.ckp.resumeddone == run.nquart;
    if (lhfp != nullptr && lhbinary && !whole) writecheckvalue(lhfp);
    endquartetpass(&run.ckp, run.nquart, keep);
    if (lhfp != nullptr) closefile(lhfp);
    if (show_optn) closeunresolvedlist();
    progressend();
    if (run.mflag == 1) fputc('\n', stdout);
}

void quartetstatsfromstore(int nspec) {
    quartstats_t st = runquartstats(nspec);
    for (int d = 3; d < nspec; d++)
        for (int c = 2; c < d; c++)
            for (int b = 1; b < c; b++)
                for (int a = 0; a < b; a++) {
                    unsigned char code = readquartet(a, b, c, d);
                    countquartet(&st, a, b, c, d, code);
                    if (code == 7 && show_optn && unresfp != nullptr)
                        writeunresolved(unresfp, a, b, c, d);
                }
    setrunquartstats(&st);
}

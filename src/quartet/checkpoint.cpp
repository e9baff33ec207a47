// Checkpoints of the quartet passes: fingerprints, the checkpoint file and
// the continuation of a pass.
//
// The file: the line "VORRAN CHECKPOINT", then in the machine's byte order
// the format number, the kind of pass, the seed, the number of streams, the
// four fingerprints, the quartets of the pass and those done, per stream its
// length and hash, the random stream's state (17 lags and 7 integers), the
// length of the pass's data and the data, and last the hash of everything
// before it.
#include "quartet/checkpoint.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "alignment/patterns.h"
#include "alignment/reader.h"
#include "likelihood/distances.h"
#include "model/eigen.h"
#include "model/rates.h"
#include "util/datatype.h"
#include "util/exit.h"
#include "util/ranks.h"
#include "util/settingdefaults.h"

int resume_optn = DEFAULTS.resume_optn;
char outckpname[FILENAMELENGTH];

namespace {

const char MAGIC[] = "VORRAN CHECKPOINT\n";
const size_t MAGICLEN = sizeof MAGIC - 1;
const uint32_t FORMAT = 1;
const double DEFAULTINTERVAL = 60.0;
// The checkpoint's name with ".tmp" appended.
const size_t TMPNAMELENGTH = FILENAMELENGTH + 8;

// A growing byte buffer.
struct ckpbuf {
    unsigned char *data;
    size_t size, cap;
};

void putbytes(ckpbuf *b, const void *p, size_t n) {
    if (b->size + n > b->cap) {
        size_t cap = b->cap * 2 > b->size + n ? b->cap * 2 : b->size + n + 1024;
        unsigned char *grown = static_cast<unsigned char *>(realloc(b->data, cap));
        if (grown == nullptr) maerror("checkpoint buffer");
        b->data = grown;
        b->cap = cap;
    }
    if (n > 0) memcpy(b->data + b->size, p, n);
    b->size += n;
}

void put32(ckpbuf *b, uint32_t v) {
    putbytes(b, &v, sizeof v);
}

void put64(ckpbuf *b, uint64_t v) {
    putbytes(b, &v, sizeof v);
}

// Reading a checkpoint held in memory: every read past the end fails.
struct ckpin {
    const unsigned char *data;
    size_t size, pos;
    bool ok;
};

void getbytes(ckpin *r, void *p, size_t n) {
    if (!r->ok || r->size - r->pos < n) {
        r->ok = false;
        memset(p, 0, n);
        return;
    }
    memcpy(p, r->data + r->pos, n);
    r->pos += n;
}

uint32_t get32(ckpin *r) {
    uint32_t v;
    getbytes(r, &v, sizeof v);
    return v;
}

uint64_t get64(ckpin *r) {
    uint64_t v;
    getbytes(r, &v, sizeof v);
    return v;
}

void putrng(ckpbuf *b, const rngen *g) {
    for (uint64_t lag : g->lags) put64(b, lag);
    const int ints[7] = {g->hptr,      g->lval,          g->kval,    g->seed,
                         g->init_seed, g->stream_number, g->nstreams};
    for (int v : ints) put32(b, (uint32_t)v);
}

void getrng(ckpin *r, rngen *g) {
    for (uint64_t &lag : g->lags) lag = get64(r);
    int *ints[7] = {&g->hptr,      &g->lval,          &g->kval,    &g->seed,
                    &g->init_seed, &g->stream_number, &g->nstreams};
    for (int *v : ints) *v = (int)get32(r);
}

// "Unable to proceed (<before><name><after>)" and the end of the run.
[[noreturn]] void refuse(const char *before, const char *name, const char *after) {
    fprintf(stdout, "\n\n\nUnable to proceed (%s%s%s)\n\n\n", before, name, after);
    vr_exit(1, nullptr, 0, __FILE__, __LINE__, exit_wait_optn);
}

// The whole file into memory (freed by the caller); null when it cannot be
// opened or read.
unsigned char *readwhole(const char *name, size_t *size) {
    FILE *fp = fopen(name, "rb");
    if (fp == nullptr) return nullptr;
    struct stat st;
    if (fstat(fileno(fp), &st) != 0 || st.st_size < 0) {
        fclose(fp);
        return nullptr;
    }
    *size = (size_t)st.st_size;
    unsigned char *data = static_cast<unsigned char *>(malloc(*size > 0 ? *size : 1));
    if (data == nullptr) maerror("checkpoint buffer");
    const size_t got = fread(data, 1, *size, fp);
    fclose(fp);
    if (got != *size) {
        free(data);
        return nullptr;
    }
    return data;
}

// The checkpoint file read and its frame checked: the magic line, the final
// hash over all that precedes it. Ends the run when the file is missing or
// damaged; on return r reads the fields after the magic line.
unsigned char *readcheckpointfile(const char *name, ckpin *r) {
    size_t size = 0;
    unsigned char *data = readwhole(name, &size);
    if (data == nullptr) refuse("no checkpoint ", name, " to resume from");
    bool ok = size >= MAGICLEN + 8 && memcmp(data, MAGIC, MAGICLEN) == 0;
    if (ok) {
        uint64_t stored;
        memcpy(&stored, data + size - 8, 8);
        ok = stored == ckphash(CKPHASHSTART, data, size - 8);
    }
    if (!ok) {
        free(data);
        refuse("checkpoint ", name, " is damaged");
    }
    *r = {data, size - 8, MAGICLEN, true};
    return data;
}

// The hash h continued over bytes from .. to - 1 of the file; false when
// the file cannot be read that far.
bool hashfilerange(const char *name, uint64_t from, uint64_t to, uint64_t *h) {
    if (to == from) return true;
    FILE *fp = fopen(name, "rb");
    if (fp == nullptr) return false;
    bool ok = fseeko(fp, (off_t)from, SEEK_SET) == 0;
    unsigned char buf[65536];
    for (uint64_t left = to - from; ok && left > 0;) {
        const size_t want = left < sizeof buf ? (size_t)left : sizeof buf;
        const size_t got = fread(buf, 1, want, fp);
        if (got != want) ok = false;
        *h = ckphash(*h, buf, got);
        left -= got;
    }
    fclose(fp);
    return ok;
}

uint64_t alignmentfingerprint() {
    uint64_t h = CKPHASHSTART;
    h = ckphashint(h, Maxspc);
    h = ckphashint(h, data_optn);
    h = ckphashint(h, tpmradix);
    h = ckphashint(h, Numptrn);
    for (int i = 0; i < Maxspc; i++) {
        h = ckphash(h, seqname(i), strlen(seqname(i)) + 1);
        h = ckphash(h, Seqpat[i], (size_t)Numptrn);
    }
    h = ckphash(h, Weight, (size_t)Numptrn * sizeof(int));
    h = ckphash(h, constpat, (size_t)Numptrn * sizeof(int));
    return h;
}

uint64_t modelfingerprint() {
    const size_t states = (size_t)tpmradix;
    uint64_t h = CKPHASHSTART;
    h = ckphash(h, Freqtpm, states * sizeof(double));
    h = ckphash(h, Runmodel.eval, states * sizeof(double));
    h = ckphash(h, Runmodel.evec[0], states * states * sizeof(double));
    h = ckphash(h, Runmodel.ievc[0], states * states * sizeof(double));
    h = ckphashint(h, rhetmode);
    h = ckphashint(h, numcats);
    h = ckphash(h, Runmodel.rates, (size_t)numcats * sizeof(double));
    h = ckphash(h, &fracinv, sizeof fracinv);
    h = ckphash(h, Distanmat[0], (size_t)Maxspc * (size_t)Maxspc * sizeof(double));
    return h;
}

// The stream now, with the values drawn ahead and not yet used.
uint64_t randomfingerprint() {
    ckpbuf b = {nullptr, 0, 0};
    if (randstream != nullptr) putrng(&b, randstream);
    put64(&b, (uint64_t)drawnahead());
    const uint64_t h = ckphash(CKPHASHSTART, b.data, b.size);
    free(b.data);
    return h;
}

void tmpname(char *buf, const char *name) {
    snprintf(buf, TMPNAMELENGTH, "%s.tmp", name);
}

// Writes the bytes to name through name.tmp: written, flushed to the disk,
// renamed. False on any failure (the old file then stays).
bool replacefile(const char *name, const unsigned char *data, size_t size) {
    char tmp[TMPNAMELENGTH];
    tmpname(tmp, name);
    FILE *fp = fopen(tmp, "wb");
    if (fp == nullptr) return false;
    bool ok = fwrite(data, 1, size, fp) == size;
    ok = fflush(fp) == 0 && ok;
    ok = fsync(fileno(fp)) == 0 && ok;
    ok = fclose(fp) == 0 && ok;
    if (ok) ok = rename(tmp, name) == 0;
    if (!ok) remove(tmp);
    return ok;
}

} // namespace

void resetcheckpointcontext() {
    resume_optn = DEFAULTS.resume_optn;
    outckpname[0] = '\0';
}

uint64_t ckphash(uint64_t h, const void *data, size_t n) {
    const unsigned char *p = static_cast<const unsigned char *>(data);
    for (size_t i = 0; i < n; i++) {
        h ^= p[i];
        h *= 0x100000001b3ull;
    }
    return h;
}

uint64_t ckphashint(uint64_t h, int64_t v) {
    return ckphash(h, &v, sizeof v);
}

double checkpointinterval() {
    const char *text = getenv("VORRAN_CKP_SECONDS");
    if (text == nullptr || *text == '\0') return DEFAULTINTERVAL;
    char *end = nullptr;
    const double v = strtod(text, &end);
    if (end == text || *end != '\0' || !(v >= 0.0)) return DEFAULTINTERVAL;
    return v;
}

void startcheckpoint(passcheckpoint *ck, int kind, uint64_t total, uint64_t settings) {
    ck->kind = kind;
    ck->seed = randstream != nullptr ? randstream->init_seed : 0;
    ck->alignmenthash = alignmentfingerprint();
    ck->modelhash = modelfingerprint();
    ck->settingshash = settings;
    ck->randomhash = randomfingerprint();
    ck->total = total;
    ck->nstreams = 0;
    ck->interval = checkpointinterval();
    ck->last = time(nullptr);
    ck->failed = 0;
}

void addcheckpointstream(passcheckpoint *ck, FILE **fp, const char *name) {
    if (ck->nstreams >= CKPMAXSTREAMS) return;
    ck->streams[ck->nstreams++] = {fp, name, 0, CKPHASHSTART};
}

void refusecheckpoint(const char *why) {
    char after[256];
    snprintf(after, sizeof after, " %s", why);
    refuse("checkpoint ", outckpname, after);
}

namespace {

// resumecheckpoint on rank 0 (or the one process).
uint64_t resumehere(passcheckpoint *ck, unsigned char *payload, size_t capacity, size_t *length,
                    rngen *rng) {
    ckpin r;
    unsigned char *data = readcheckpointfile(outckpname, &r);
    const uint32_t format = get32(&r), kind = get32(&r);
    const int seed = (int)get32(&r);
    const uint32_t nstreams = get32(&r);
    const uint64_t alignment = get64(&r), model = get64(&r), settings = get64(&r);
    const uint64_t random = get64(&r), total = get64(&r), done = get64(&r);
    uint64_t offsets[CKPMAXSTREAMS], hashes[CKPMAXSTREAMS];
    for (uint32_t i = 0; i < nstreams && i < CKPMAXSTREAMS; i++) {
        offsets[i] = get64(&r);
        hashes[i] = get64(&r);
    }
    getrng(&r, rng);
    const uint64_t bytes = get64(&r);
    const bool fits = r.ok && format == FORMAT && nstreams <= CKPMAXSTREAMS && done <= total &&
                      bytes == r.size - r.pos && bytes <= capacity;
    if (fits) getbytes(&r, payload, (size_t)bytes);
    free(data);
    if (!fits) refusecheckpoint("is damaged");
    if ((int)kind != ck->kind) refusecheckpoint("belongs to another analysis");
    if (alignment != ck->alignmenthash || total != ck->total)
        refusecheckpoint("belongs to another alignment");
    if (model != ck->modelhash)
        refusecheckpoint("was written with another model or other model parameters");
    if (settings != ck->settingshash || (int)nstreams != ck->nstreams)
        refusecheckpoint("was written with other quartet settings or output files");
    if (random != ck->randomhash) {
        char why[128];
        snprintf(why, sizeof why,
                 "was written by a run with random seed %d: resume with -randseed=%d", seed, seed);
        refusecheckpoint(why);
    }
    for (int i = 0; i < ck->nstreams; i++) {
        ckpstream *s = &ck->streams[i];
        uint64_t h = CKPHASHSTART;
        if (!hashfilerange(s->name, 0, offsets[i], &h) || h != hashes[i])
            refuse("file ", s->name, " does not match the checkpoint");
        FILE *fp = fopen(s->name, "r+");
        if (fp == nullptr || ftruncate(fileno(fp), (off_t)offsets[i]) != 0 ||
            fseeko(fp, 0, SEEK_END) != 0)
            refuse("cannot continue file ", s->name, "");
        *s->fp = fp;
        s->offset = offsets[i];
        s->hash = hashes[i];
    }
    *length = (size_t)bytes;
    fprintf(stdout, "Resuming from checkpoint %s: %llu of %llu quartets done\n", outckpname,
            (unsigned long long)done, (unsigned long long)total);
    fflush(stdout);
    return done;
}

} // namespace

uint64_t resumecheckpoint(passcheckpoint *ck, unsigned char *payload, size_t capacity,
                          size_t *length, rngen *rng) {
    if (rankcount() == 1) return resumehere(ck, payload, capacity, length, rng);
    // Rank 0 alone reads the checkpoint and continues the files; a refusal
    // there ends every rank. The others get what it read.
    uint64_t done = 0, bytes = 0;
    if (rankroot()) {
        size_t got = 0;
        done = resumehere(ck, payload, capacity, &got, rng);
        bytes = got;
    }
    done = rankbcastu64(done);
    bytes = rankbcastu64(bytes);
    rankbcast(payload, (size_t)bytes);
    rankbcast(rng, sizeof *rng);
    if (!rankroot()) {
        // The files of the pass are written by rank 0: here the null device.
        for (int i = 0; i < ck->nstreams; i++) {
            *ck->streams[i].fp = fopen("/dev/null", "w");
            if (*ck->streams[i].fp == nullptr)
                refuse("cannot continue file ", ck->streams[i].name, "");
        }
    }
    *length = (size_t)bytes;
    return done;
}

int checkpointdue(const passcheckpoint *ck) {
    return !ck->failed && difftime(time(nullptr), ck->last) >= ck->interval;
}

void writecheckpoint(passcheckpoint *ck, uint64_t done, const unsigned char *payload, size_t length,
                     const rngen *rng) {
    // With several ranks the checkpoint is rank 0's.
    if (ck->failed || !rankroot()) return;
    bool ok = true;
    for (int i = 0; i < ck->nstreams && ok; i++) {
        ckpstream *s = &ck->streams[i];
        FILE *fp = *s->fp;
        if (fp == nullptr || fflush(fp) != 0) {
            ok = false;
            break;
        }
        const off_t end = ftello(fp);
        if (end < 0 || (uint64_t)end < s->offset) {
            ok = false;
            break;
        }
        uint64_t h = s->hash;
        if (!hashfilerange(s->name, s->offset, (uint64_t)end, &h)) {
            ok = false;
            break;
        }
        s->offset = (uint64_t)end;
        s->hash = h;
    }
    if (ok) {
        ckpbuf b = {nullptr, 0, 0};
        putbytes(&b, MAGIC, MAGICLEN);
        put32(&b, FORMAT);
        put32(&b, (uint32_t)ck->kind);
        put32(&b, (uint32_t)ck->seed);
        put32(&b, (uint32_t)ck->nstreams);
        put64(&b, ck->alignmenthash);
        put64(&b, ck->modelhash);
        put64(&b, ck->settingshash);
        put64(&b, ck->randomhash);
        put64(&b, ck->total);
        put64(&b, done);
        for (int i = 0; i < ck->nstreams; i++) {
            put64(&b, ck->streams[i].offset);
            put64(&b, ck->streams[i].hash);
        }
        putrng(&b, rng);
        put64(&b, (uint64_t)length);
        putbytes(&b, payload, length);
        put64(&b, ckphash(CKPHASHSTART, b.data, b.size));
        ok = replacefile(outckpname, b.data, b.size);
        free(b.data);
    }
    if (!ok) {
        fprintf(stdout, "WARNING: cannot write checkpoint %s, continuing without checkpoints\n",
                outckpname);
        fflush(stdout);
        ck->failed = 1;
    }
    ck->last = time(nullptr);
}

void finishcheckpoint(passcheckpoint *ck) {
    ck->nstreams = 0;
    if (!rankroot()) return;
    char tmp[TMPNAMELENGTH];
    tmpname(tmp, outckpname);
    remove(tmp);
    remove(outckpname);
}

int checkpointseed(const char *name) {
    // Rank 0 reads the checkpoint; every rank takes its seed.
    int seed = 0;
    if (rankroot()) {
        ckpin r;
        unsigned char *data = readcheckpointfile(name, &r);
        get32(&r); // format
        get32(&r); // kind
        seed = (int)get32(&r);
        free(data);
        if (!r.ok) refuse("checkpoint ", name, " is damaged");
    }
    return rankbcastint(seed);
}

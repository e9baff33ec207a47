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
char outstepckpname[FILENAMELENGTH];

namespace {

const char MAGIC[] = "VORRAN CHECKPOINT\n";
const size_t MAGICLEN = sizeof MAGIC - 1;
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

// No checkpoint is larger: the codes of all quartets of 257 sequences take
// 178 MB.
const uint64_t MAXCKPBYTES = 1ull << 30;

// The whole file into memory (freed by the caller); null when it cannot be
// opened or read. A file larger than any checkpoint ends the run as damaged.
unsigned char *readwhole(const char *name, size_t *size) {
    FILE *fp = fopen(name, "rb");
    if (fp == nullptr) return nullptr;
    struct stat st;
    if (fstat(fileno(fp), &st) != 0 || st.st_size < 0) {
        fclose(fp);
        return nullptr;
    }
    if ((uint64_t)st.st_size > MAXCKPBYTES) {
        fclose(fp);
        refuse("checkpoint ", name, " is damaged");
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

// The hash h continued over bytes from .. to - 1 of the file, and the line
// ends among them added to *lines and the last byte in *last (when given);
// false when the file cannot be read that far.
bool hashfilerange(const char *name, uint64_t from, uint64_t to, uint64_t *h,
                   uint64_t *lines = nullptr, int *last = nullptr) {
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
        if (lines != nullptr)
            for (size_t i = 0; i < got; i++) *lines += buf[i] == '\n';
        if (last != nullptr && got > 0) *last = buf[got - 1];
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

// The stream now, as far as its values have been consumed (values drawn
// ahead are still to come).
uint64_t randomfingerprint() {
    ckpbuf b = {nullptr, 0, 0};
    if (randstream != nullptr) {
        rngen consumed;
        consumedstream(&consumed);
        putrng(&b, &consumed);
    }
    const uint64_t h = ckphash(CKPHASHSTART, b.data, b.size);
    free(b.data);
    return h;
}

// The checkpoint whose refusal refusecheckpoint reports.
const char *refusedname = outckpname;

// The data of the checkpoint being resumed from, when their size only the
// checkpoint knows (resumecheckpointdata): held here until released, so
// that a refusal leaves nothing behind.
unsigned char *resumeddata = nullptr;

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

unsigned char *encodecheckpoint(const ckpimage *img, size_t *size) {
    ckpbuf b = {nullptr, 0, 0};
    putbytes(&b, MAGIC, MAGICLEN);
    put32(&b, img->format);
    put32(&b, img->kind);
    put32(&b, (uint32_t)img->seed);
    put32(&b, img->nstreams);
    put64(&b, img->alignmenthash);
    put64(&b, img->modelhash);
    put64(&b, img->settingshash);
    put64(&b, img->randomhash);
    put64(&b, img->total);
    put64(&b, img->done);
    for (uint32_t i = 0; i < img->nstreams && i < CKPMAXSTREAMS; i++) {
        put64(&b, img->offsets[i]);
        put64(&b, img->hashes[i]);
    }
    putrng(&b, &img->rng);
    put64(&b, img->length);
    putbytes(&b, img->payload, (size_t)img->length);
    put64(&b, ckphash(CKPHASHSTART, b.data, b.size));
    *size = b.size;
    return b.data;
}

bool decodecheckpoint(const unsigned char *data, size_t size, ckpimage *img) {
    memset(img, 0, sizeof *img);
    if (size < MAGICLEN + 8 || memcmp(data, MAGIC, MAGICLEN) != 0) return false;
    uint64_t stored;
    memcpy(&stored, data + size - 8, 8);
    if (stored != ckphash(CKPHASHSTART, data, size - 8)) return false;
    ckpin r = {data, size - 8, MAGICLEN, true};
    img->format = get32(&r);
    img->kind = get32(&r);
    img->seed = (int32_t)get32(&r);
    img->nstreams = get32(&r);
    img->alignmenthash = get64(&r);
    img->modelhash = get64(&r);
    img->settingshash = get64(&r);
    img->randomhash = get64(&r);
    img->total = get64(&r);
    img->done = get64(&r);
    if (img->nstreams > CKPMAXSTREAMS) return false;
    for (uint32_t i = 0; i < img->nstreams; i++) {
        img->offsets[i] = get64(&r);
        img->hashes[i] = get64(&r);
    }
    getrng(&r, &img->rng);
    img->length = get64(&r);
    if (!r.ok || img->format != CKPFORMAT || img->length != r.size - r.pos) return false;
    img->payload = data + r.pos;
    return true;
}

void resetcheckpointcontext() {
    resume_optn = DEFAULTS.resume_optn;
    outckpname[0] = '\0';
    outstepckpname[0] = '\0';
    refusedname = outckpname;
    releasecheckpointdata();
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

void startcheckpoint(passcheckpoint *ck, int kind, uint64_t total, uint64_t settings,
                     ckpcheck check) {
    ck->kind = kind;
    ck->name = kind == CKPSTEPS ? outstepckpname : outckpname;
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
    ck->check = check;
    ck->resumed = 0;
    ck->resumeddone = 0;
}

void addcheckpointstream(passcheckpoint *ck, FILE **fp, const char *name) {
    if (ck->nstreams >= CKPMAXSTREAMS) return;
    ckpstream *s = &ck->streams[ck->nstreams++];
    s->fp = fp;
    s->name = name;
    temporaryname(name, s->path, sizeof s->path);
    s->offset = 0;
    s->hash = CKPHASHSTART;
    s->lines = 0;
    s->lastbyte = -1;
}

void refusecheckpoint(const char *why) {
    char after[256];
    snprintf(after, sizeof after, " %s", why);
    refuse("checkpoint ", refusedname, after);
}

namespace {

// "checkpoint NAME <format with its values>".
[[noreturn]] void refusef(const char *format, unsigned long long a, unsigned long long b) {
    char why[256];
    snprintf(why, sizeof why, format, a, b);
    refusecheckpoint(why);
}

// resumecheckpoint on rank 0 (or the one process). Nothing read is used
// before it has been checked; the files of the pass are touched last. The
// data go to payload (at most capacity bytes) or, when payload is null, to a
// new buffer in *owned.
uint64_t resumehere(passcheckpoint *ck, unsigned char *payload, size_t capacity,
                    unsigned char **owned, size_t *length, rngen *rng) {
    refusedname = ck->name;
    size_t size = 0;
    unsigned char *data = readwhole(ck->name, &size);
    if (data == nullptr) refuse("no checkpoint ", ck->name, " to resume from");
    ckpimage img;
    if (!decodecheckpoint(data, size, &img)) {
        free(data);
        refusecheckpoint("is damaged");
    }
    const bool steps = ck->kind == CKPSTEPS;
    const uint32_t kind = img.kind, nstreams = img.nstreams;
    const int seed = img.seed;
    const uint64_t total = img.total, done = img.done, bytes = img.length;
    const rngen stored = img.rng;
    // Whose checkpoint it is.
    const char *other = nullptr;
    char why[160];
    if ((int)kind != ck->kind) {
        other = "belongs to another analysis";
    } else if (img.alignmenthash != ck->alignmenthash || (!steps && total != ck->total)) {
        other = "belongs to another alignment";
    } else if (img.modelhash != ck->modelhash) {
        other = "was written with another model or other model parameters";
    } else if (steps && total != ck->total) {
        snprintf(why, sizeof why, "was written for %llu puzzling steps, the run has %llu",
                 (unsigned long long)total, (unsigned long long)ck->total);
        other = why;
    } else if (img.settingshash != ck->settingshash || (int)nstreams != ck->nstreams) {
        other = steps ? "was written with other puzzling-step settings or output files"
                      : "was written with other quartet settings or output files";
    }
    if (other != nullptr) {
        free(data);
        refusecheckpoint(other);
    }
    if (img.randomhash != ck->randomhash) {
        free(data);
        snprintf(why, sizeof why,
                 "was written by a run with random seed %d: resume with -randseed=%d", seed, seed);
        refusecheckpoint(why);
    }
    // What it holds, against what the pass can hold. The all-quartet pass
    // also leaves the checkpoint of all its quartets, which the puzzling
    // steps go on from.
    const bool whole = ck->kind == CKPQUARTETS && done == total;
    if (done >= total && !whole) {
        free(data);
        refusef(steps ? "counts %llu puzzling steps done of the run's %llu"
                      : "counts %llu quartets done of the pass's %llu",
                (unsigned long long)done, (unsigned long long)total);
    }
    if (bytes > capacity) {
        free(data);
        refusef(steps ? "holds %llu bytes of puzzling-step data, more than %llu"
                      : "holds %llu bytes of quartet data, the pass has %llu",
                (unsigned long long)bytes, (unsigned long long)capacity);
    }
    if (!validstream(&stored)) {
        free(data);
        refusecheckpoint("holds a state of the random stream that the generator cannot be in");
    }
    if (payload == nullptr) {
        payload = static_cast<unsigned char *>(malloc(bytes > 0 ? (size_t)bytes : 1));
        if (payload == nullptr) {
            free(data);
            maerror("checkpoint data");
        }
        *owned = resumeddata = payload;
    }
    if (bytes > 0) memcpy(payload, img.payload, (size_t)bytes);
    free(data);
    for (int i = 0; i < ck->nstreams; i++) {
        ckpstream *s = &ck->streams[i];
        uint64_t h = CKPHASHSTART, lines = 0;
        int last = -1;
        if (!hashfilerange(s->path, 0, img.offsets[i], &h, &lines, &last) || h != img.hashes[i])
            refuse("file ", s->name, " does not match the checkpoint");
        s->offset = img.offsets[i];
        s->hash = img.hashes[i];
        s->lines = lines;
        s->lastbyte = last;
    }
    if (ck->check != nullptr) {
        char reason[256];
        const char *wrong =
            ck->check(ck, done, payload, (size_t)bytes, &stored, reason, sizeof reason);
        if (wrong != nullptr) refusecheckpoint(wrong);
    }
    // All fits: the files of the pass continue from the checkpoint.
    for (int i = 0; i < ck->nstreams; i++) {
        ckpstream *s = &ck->streams[i];
        if (!openfiletocontinue(s->fp, s->name, s->offset))
            refuse("cannot continue file ", s->name, "");
    }
    *rng = stored;
    *length = (size_t)bytes;
    fprintf(stdout, "Resuming from checkpoint %s: %llu of %llu %s done\n", ck->name,
            (unsigned long long)done, (unsigned long long)total,
            steps ? "puzzling steps" : "quartets");
    fflush(stdout);
    return done;
}

// resumecheckpoint and resumecheckpointdata: with several ranks rank 0
// alone reads the checkpoint and continues the files; a refusal there ends
// every rank. The others get what it read.
uint64_t resumeranks(passcheckpoint *ck, unsigned char *payload, size_t capacity,
                     unsigned char **owned, size_t *length, rngen *rng) {
    uint64_t done = 0, bytes = 0;
    if (rankcount() == 1) {
        done = resumehere(ck, payload, capacity, owned, length, rng);
    } else {
        if (rankroot()) {
            size_t got = 0;
            done = resumehere(ck, payload, capacity, owned, &got, rng);
            bytes = got;
        }
        done = rankbcastu64(done);
        bytes = rankbcastu64(bytes);
        if (payload == nullptr) {
            if (!rankroot()) {
                *owned = resumeddata =
                    static_cast<unsigned char *>(malloc(bytes > 0 ? (size_t)bytes : 1));
                if (*owned == nullptr) maerror("checkpoint data");
            }
            payload = *owned;
        }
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
    }
    ck->resumed = 1;
    ck->resumeddone = done;
    return done;
}

} // namespace

uint64_t resumecheckpoint(passcheckpoint *ck, unsigned char *payload, size_t capacity,
                          size_t *length, rngen *rng) {
    return resumeranks(ck, payload, capacity, nullptr, length, rng);
}

const unsigned char *resumecheckpointdata(passcheckpoint *ck, size_t *length, rngen *rng,
                                          uint64_t *done) {
    releasecheckpointdata();
    unsigned char *data = nullptr;
    *done = resumeranks(ck, nullptr, (size_t)MAXCKPBYTES, &data, length, rng);
    return data;
}

int checkpointdue(const passcheckpoint *ck) {
    return !ck->failed && difftime(time(nullptr), ck->last) >= ck->interval;
}

void writecheckpoint(passcheckpoint *ck, uint64_t done, const unsigned char *payload, size_t length,
                     const rngen *rng) {
    // With several ranks the checkpoint is rank 0's. Without a name (a run
    // set up without file names) there is none.
    if (ck->failed || !rankroot()) return;
    if (ck->name == nullptr || ck->name[0] == '\0') {
        ck->failed = 1;
        return;
    }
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
        if (!hashfilerange(s->path, s->offset, (uint64_t)end, &h)) {
            ok = false;
            break;
        }
        s->offset = (uint64_t)end;
        s->hash = h;
    }
    if (ok) {
        ckpimage img;
        memset(&img, 0, sizeof img);
        img.format = CKPFORMAT;
        img.kind = (uint32_t)ck->kind;
        img.seed = ck->seed;
        img.nstreams = (uint32_t)ck->nstreams;
        img.alignmenthash = ck->alignmenthash;
        img.modelhash = ck->modelhash;
        img.settingshash = ck->settingshash;
        img.randomhash = ck->randomhash;
        img.total = ck->total;
        img.done = done;
        for (int i = 0; i < ck->nstreams; i++) {
            img.offsets[i] = ck->streams[i].offset;
            img.hashes[i] = ck->streams[i].hash;
        }
        img.rng = *rng;
        img.length = length;
        img.payload = payload;
        size_t size = 0;
        unsigned char *bytes = encodecheckpoint(&img, &size);
        ok = size <= MAXCKPBYTES && replacefile(ck->name, bytes, size);
        free(bytes);
        // The files the checkpoint names stay for a resume if the run fails.
        if (ok)
            for (int i = 0; i < ck->nstreams; i++) setresumable(ck->streams[i].name, 1);
    }
    if (!ok) {
        fprintf(stdout, "WARNING: cannot write checkpoint %s, continuing without checkpoints\n",
                ck->name);
        fflush(stdout);
        ck->failed = 1;
    }
    ck->last = time(nullptr);
}

void finishcheckpoint(passcheckpoint *ck) {
    for (int i = 0; i < ck->nstreams; i++) setresumable(ck->streams[i].name, 0);
    ck->nstreams = 0;
    removecheckpointfile(ck->name);
}

void releasecheckpointdata() {
    free(resumeddata);
    resumeddata = nullptr;
}

void removecheckpointfile(const char *name) {
    if (!rankroot() || name[0] == '\0') return;
    char tmp[TMPNAMELENGTH];
    tmpname(tmp, name);
    remove(tmp);
    remove(name);
}

int checkpointseed(const char *name) {
    // Rank 0 reads the checkpoint; every rank takes its seed.
    int seed = 0;
    if (rankroot()) {
        size_t size = 0;
        unsigned char *data = readwhole(name, &size);
        if (data == nullptr) refuse("no checkpoint ", name, " to resume from");
        ckpimage img;
        const bool ok = decodecheckpoint(data, size, &img) && img.seed >= 0;
        free(data);
        if (!ok) refuse("checkpoint ", name, " is damaged");
        seed = img.seed;
    }
    return rankbcastint(seed);
}

// The run's single random stream: a multiplicative lagged Fibonacci generator
// on 64-bit odd integers (lags 17 and 5), seeded through a 64-bit shift
// register, plus the integer and subset draws built on it.
#include "random/rng.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "util/containers.h"
#include "util/ranks.h"
#include "util/settingdefaults.h"

int randseed = DEFAULTS.randseed;

rngen *randstream = nullptr;

namespace {

// Varies the clock seeds of successive calls of make_new_seed.
const unsigned int FIRSTSEEDCOUNTER = 57569;
unsigned int seedcounter = FIRSTSEEDCOUNTER;

const int LONGLAG = 17;
const int SHORTLAG = 5;
const int FIRSTODD = 10;              // lag entry forced odd in the exponent table
const uint32_t SEEDMASK = 0x372f05ac; // scrambles the given seed
const uint32_t NEGATEMASK = 0x5a38;   // bit b set: lag entry b is negated

int parity(uint32_t x) {
    x ^= x >> 16;
    x ^= x >> 8;
    x ^= x >> 4;
    x ^= x >> 2;
    x ^= x >> 1;
    return (int)(x & 1u);
}

// One step of the seeding register R = (r1:r0).
void advancereg(uint32_t *r0, uint32_t *r1) {
    static const uint32_t maskhi[4][2] = {
        {0xb0000000u, 0x1bu}, {0x60000000u, 0x2du}, {0xc0000000u, 0x5au}, {0x80000000u, 0xafu}};
    uint32_t nlo = 0, nhi = 0;
    uint32_t t = 0x1bu << 27;
    for (int i = 27; i >= 0; i--) {
        nlo = (nlo << 1) | (uint32_t)parity(*r0 & t);
        nhi = (nhi << 1) | (uint32_t)parity(*r1 & t);
        t >>= 1;
    }
    for (int i = 28; i < 32; i++) {
        uint32_t lo = (uint32_t)(parity(*r0 & (0x1bu << i)) ^ parity(*r1 & (0x1bu >> (32 - i))));
        uint32_t hi = (uint32_t)(parity(*r0 & maskhi[i - 28][0]) ^ parity(*r1 & maskhi[i - 28][1]));
        nlo |= lo << i;
        nhi |= hi << i;
    }
    *r0 = nlo;
    *r1 = nhi;
}

// base^e modulo 2^64 (unsigned arithmetic wraps), using the low 63 bits of e.
uint64_t powmod64(uint64_t base, uint64_t e) {
    e &= 0x7fffffffffffffffull;
    uint64_t result = 1;
    while (e != 0) {
        if (e & 1u) result *= base;
        base *= base;
        e >>= 1;
    }
    return result;
}

// Values of the run's stream generated ahead, entries first .. last - 1.
randomstream runstream = {nullptr, nullptr, 0, 0, 0};

// The stream the calling thread draws from: its own when it has chosen one
// (usestream), else the run's.
thread_local randomstream *threadstream = nullptr;

inline randomstream *current() {
    if (threadstream != nullptr) return threadstream;
    runstream.gen = randstream;
    return &runstream;
}

// The values the calling thread has consumed, from whichever stream.
thread_local uint64_t takencount = 0;

double nextrunvalue() {
    randomstream *s = current();
    takencount++;
    if (s->first < s->last) return s->ahead[s->first++];
    return get_rn_dbl(s->gen);
}

// Advances the generator by one step and returns the new lag entry.
uint64_t genstep(rngen *gen) {
    gen->hptr--;
    if (gen->hptr < 0) gen->hptr = gen->lval - 1;
    int lptr = gen->hptr + gen->kval;
    if (lptr >= gen->lval) lptr -= gen->lval;
    gen->lags[gen->hptr] *= gen->lags[lptr];
    return gen->lags[gen->hptr];
}

// count values of the stream at once, exactly those of count calls of
// get_rn_dbl: the lag table laid out as the last 17 values in order, each new
// value the product of those 17 and 5 before it, the table written back.
const double ONEBELOW = 0x1.fffffffffffffp-1; // the largest double below 1

void generatevalues(rngen *gen, double *out, size_t count) {
    const int L = gen->lval, K = gen->kval;
    if (L != LONGLAG || K != SHORTLAG) {
        for (size_t i = 0; i < count; i++) out[i] = get_rn_dbl(gen);
        return;
    }
    const size_t BLOCK = 256;
    uint64_t h[LONGLAG + BLOCK];
    // h[i] is the value written 17 - i steps ago.
    for (int i = 0; i < LONGLAG; i++) h[i] = gen->lags[(gen->hptr + LONGLAG - 1 - i) % LONGLAG];
    while (count > 0) {
        const size_t m = count < BLOCK ? count : BLOCK;
        for (size_t i = 0; i < m; i++) h[i + LONGLAG] = h[i] * h[i + LONGLAG - SHORTLAG];
        // The sum of get_rn_dbl, without a branch (a branch on the random
        // top bit would be mispredicted for every other value): both words
        // convert exactly, the sum rounds once, and a value rounded up to 1
        // becomes the largest double below 1 (nothing lies between the two).
        for (size_t i = 0; i < m; i++) {
            const uint64_t x = h[i + LONGLAG];
            const double u = (double)(uint32_t)(x >> 32) * 0x1p-32 + (double)(uint32_t)x * 0x1p-64;
            out[i] = u < ONEBELOW ? u : ONEBELOW;
        }
        for (int i = 0; i < LONGLAG; i++) h[i] = h[m + (size_t)i];
        out += m;
        count -= m;
        gen->hptr = (int)(((size_t)gen->hptr + LONGLAG * BLOCK - m) % LONGLAG);
    }
    for (int i = 0; i < LONGLAG; i++) gen->lags[(gen->hptr + LONGLAG - 1 - i) % LONGLAG] = h[i];
}

} // namespace

void seedstream(rngen *gen, int seedvalue) {
    uint32_t s0 = (uint32_t)seedvalue & 0x7fffffffu;
    uint32_t s = s0 ^ SEEDMASK;
    gen->init_seed = (int)s0;
    gen->seed = (int)s;
    gen->lval = LONGLAG;
    gen->kval = SHORTLAG;
    gen->stream_number = 0;
    gen->nstreams = 1;

    uint32_t r0 = (s != 0) ? s : SEEDMASK;
    uint32_t r1 = 0;
    advancereg(&r0, &r1);
    advancereg(&r0, &r1);

    uint64_t exps[LONGLAG];
    exps[0] = 0;
    for (int i = 1; i < LONGLAG - 1; i++) {
        advancereg(&r0, &r1);
        exps[i] = ((((uint64_t)(r1 & 0x1fffffffu)) << 32) | (uint64_t)r0) << 1;
    }
    exps[LONGLAG - 1] = 0;
    exps[FIRSTODD] |= 1u;

    for (int b = 0; b < LONGLAG; b++) {
        uint64_t v = powmod64(3u, exps[b]);
        if ((NEGATEMASK >> b) & 1u) v = (uint64_t)0 - v;
        gen->lags[b] = v;
    }

    gen->hptr = 0;
    for (int i = 0; i < 4 * LONGLAG; i++) genstep(gen);
}

bool validstream(const rngen *gen) {
    if (gen->lval != LONGLAG || gen->kval != SHORTLAG) return false;
    if (gen->hptr < 0 || gen->hptr >= LONGLAG) return false;
    if (gen->stream_number != 0 || gen->nstreams != 1) return false;
    if (gen->init_seed < 0 || (uint32_t)gen->seed != ((uint32_t)gen->init_seed ^ SEEDMASK))
        return false;
    // Seeded odd, and the product of odd numbers stays odd.
    for (uint64_t lag : gen->lags)
        if ((lag & 1u) == 0) return false;
    return true;
}

bool samestream(const rngen *a, const rngen *b) {
    return memcmp(a->lags, b->lags, sizeof a->lags) == 0 && a->hptr == b->hptr &&
           a->lval == b->lval && a->kval == b->kval && a->seed == b->seed &&
           a->init_seed == b->init_seed && a->stream_number == b->stream_number &&
           a->nstreams == b->nstreams;
}

namespace {

// The inverse of an odd number modulo 2^64 (Newton's iteration doubles the
// correct low bits: 3, 6, 12, 24, 48, 96).
uint64_t oddinverse(uint64_t a) {
    uint64_t x = a;
    for (int i = 0; i < 5; i++) x *= 2 - a * x;
    return x;
}

// Undoes one generator step (genstep).
void genunstep(rngen *gen) {
    int lptr = gen->hptr + gen->kval;
    if (lptr >= gen->lval) lptr -= gen->lval;
    gen->lags[gen->hptr] *= oddinverse(gen->lags[lptr]);
    gen->hptr++;
    if (gen->hptr >= gen->lval) gen->hptr = 0;
}

} // namespace

void consumedstream(rngen *out) {
    memset(out, 0, sizeof *out);
    if (randstream == nullptr) return;
    *out = *randstream;
    const size_t ahead = runstream.last - runstream.first;
    for (size_t i = 0; i < ahead; i++) genunstep(out);
}

void setrunstream(const rngen *gen) {
    setrunstream(gen, nullptr, 0);
}

double get_rn_dbl(rngen *gen) {
    uint64_t x = genstep(gen);
    double u = (double)(uint32_t)(x >> 32) * 0x1p-32 + (double)(uint32_t)x * 0x1p-64;
    // Rounding can carry a value just below 1 up to 1 itself.
    if (u >= 1.0) u = std::nextafter(1.0, 0.0);
    return u;
}

int make_new_seed() {
    time_t now = time(nullptr);
    struct tm *lt = localtime(&now);
    uint32_t ticks = (uint32_t)clock();
    uint32_t a = 0, b = 0;
    if (lt != nullptr) {
        a = ((uint32_t)lt->tm_sec << 26) + ((uint32_t)lt->tm_min << 20) +
            ((uint32_t)lt->tm_hour << 15) + ((uint32_t)lt->tm_mday << 10) +
            ((uint32_t)lt->tm_mon << 6);
        b = ((uint32_t)lt->tm_year << 13) + ((uint32_t)lt->tm_wday << 10) +
            ((uint32_t)lt->tm_yday << 1) + (uint32_t)lt->tm_isdst;
    }
    uint32_t x = a ^ ticks ^ b;
    seedcounter = (unsigned int)(((uint64_t)seedcounter * 61166u) % 65535u);
    x ^= (uint32_t)seedcounter << 16;
    seedcounter = (unsigned int)(((uint64_t)seedcounter * 44782u) % 65535u);
    x ^= (uint32_t)seedcounter;
    return (int)(x & 0x7fffffffu);
}

void resetrandomcontext() {
    free(runstream.ahead);
    runstream.ahead = nullptr;
    runstream.cap = runstream.first = runstream.last = 0;
    randseed = DEFAULTS.randseed;
    seedcounter = FIRSTSEEDCOUNTER;
    free(randstream);
    randstream = nullptr;
}

int initrandom(int seed) {
    // Every rank of the run takes the seed of rank 0.
    if (seed < 0) seed = make_new_seed();
    seed = rankbcastint(seed);
    fprintf(stdout, "Random numbers: multiplicative lagged Fibonacci generator\n");
    if (randstream == nullptr) {
        randstream = static_cast<rngen *>(calloc(1, sizeof(rngen)));
        if (randstream == nullptr) maerror("random number generator");
    }
    seedstream(randstream, seed);
    runstream.first = runstream.last = 0;
    return seed;
}

int randominteger(int n) {
    return scaledrandom(nextrunvalue(), n);
}

namespace {

// Room for count values in the buffer of s (which holds none).
void drawnaheadreserve(randomstream *s, size_t count) {
    if (s->cap >= count) return;
    double *grown = static_cast<double *>(realloc(s->ahead, count * sizeof(double)));
    if (grown == nullptr) maerror("random values drawn ahead");
    s->ahead = grown;
    s->cap = count;
}

} // namespace

void drawahead(size_t count) {
    randomstream *s = current();
    if (s->first == s->last) s->first = s->last = 0;
    if (s->cap - s->last < count && s->first > 0) {
        memmove(s->ahead, s->ahead + s->first, (s->last - s->first) * sizeof(double));
        s->last -= s->first;
        s->first = 0;
    }
    if (s->cap - s->last < count) {
        size_t cap = s->cap * 2 > s->last + count ? s->cap * 2 : s->last + count;
        double *grown = static_cast<double *>(realloc(s->ahead, cap * sizeof(double)));
        if (grown == nullptr) maerror("random values drawn ahead");
        s->ahead = grown;
        s->cap = cap;
    }
    generatevalues(s->gen, s->ahead + s->last, count);
    s->last += count;
}

size_t drawnahead() {
    const randomstream *s = current();
    return s->last - s->first;
}

const double *takerandom(size_t count) {
    if (drawnahead() < count) drawahead(count - drawnahead());
    randomstream *s = current();
    const double *values = s->ahead + s->first;
    s->first += count;
    takencount += count;
    return values;
}

const double *peekrandom(size_t count) {
    if (drawnahead() < count) drawahead(count - drawnahead());
    randomstream *s = current();
    return s->ahead + s->first;
}

void droprandom(size_t used) {
    randomstream *s = current();
    const size_t dropped = used < s->last - s->first ? used : s->last - s->first;
    s->first += dropped;
    takencount += dropped;
}

uint64_t valuestaken() {
    return takencount;
}

namespace {

// a b modulo x^17 - x^12 - 1 (the polynomial of the lag recurrence: each
// value is the product of those 17 and 5 before it), coefficients modulo
// 2^64, lowest first.
void mulmodlags(const uint64_t *a, const uint64_t *b, uint64_t *out) {
    uint64_t p[2 * LONGLAG - 1] = {0};
    for (int i = 0; i < LONGLAG; i++)
        for (int j = 0; j < LONGLAG; j++) p[i + j] += a[i] * b[j];
    // x^d = x^(d - 17) (x^12 + 1)
    for (int d = 2 * LONGLAG - 2; d >= LONGLAG; d--) {
        p[d - SHORTLAG] += p[d];
        p[d - LONGLAG] += p[d];
        p[d] = 0;
    }
    for (int i = 0; i < LONGLAG; i++) out[i] = p[i];
}

} // namespace

void jumpstream(rngen *gen, uint64_t count) {
    if (count < 4096) {
        for (uint64_t i = 0; i < count; i++) genstep(gen);
        return;
    }
    // The values w[0 .. 16] of the table, oldest first, and the 16 after
    // them; in the exponents of the multiplicative group the recurrence is
    // linear, so if x^count = sum c_j x^j modulo its polynomial, the value
    // count steps after w[i] is the product of w[i + j]^c_j.
    uint64_t w[2 * LONGLAG - 1];
    for (int i = 0; i < LONGLAG; i++) w[i] = gen->lags[(gen->hptr + LONGLAG - 1 - i) % LONGLAG];
    for (int i = LONGLAG; i < 2 * LONGLAG - 1; i++) w[i] = w[i - LONGLAG] * w[i - SHORTLAG];
    uint64_t c[LONGLAG] = {1}, base[LONGLAG] = {0, 1};
    for (uint64_t e = count; e != 0; e >>= 1) {
        if (e & 1) mulmodlags(c, base, c);
        mulmodlags(base, base, base);
    }
    uint64_t next[LONGLAG];
    for (int i = 0; i < LONGLAG; i++) {
        uint64_t v = 1;
        for (int j = 0; j < LONGLAG; j++) {
            // w^c by squaring (all 64 bits of c count: the group's order divides 2^64).
            uint64_t r = 1, b = w[i + j];
            for (uint64_t e = c[j]; e != 0; e >>= 1) {
                if (e & 1) r *= b;
                b *= b;
            }
            v *= r;
        }
        next[i] = v;
    }
    gen->hptr = (int)(((uint64_t)gen->hptr + LONGLAG - count % LONGLAG) % LONGLAG);
    for (int i = 0; i < LONGLAG; i++) gen->lags[(gen->hptr + LONGLAG - 1 - i) % LONGLAG] = next[i];
}

void setrunstream(const rngen *gen, const double *ahead, size_t count) {
    if (randstream == nullptr) {
        randstream = static_cast<rngen *>(calloc(1, sizeof(rngen)));
        if (randstream == nullptr) maerror("random number generator");
    }
    *randstream = *gen;
    runstream.gen = randstream;
    runstream.first = runstream.last = 0;
    if (count > 0) {
        drawnaheadreserve(&runstream, count);
        for (size_t i = 0; i < count; i++) runstream.ahead[i] = ahead[i];
        runstream.last = count;
    }
}

void openstepstream(randomstream *s, int seed, uint64_t step) {
    if (s->gen == nullptr) {
        s->gen = static_cast<rngen *>(calloc(1, sizeof(rngen)));
        if (s->gen == nullptr) maerror("random number generator of a step");
    }
    // The seed and the step number mixed into one 31-bit seed (the
    // finaliser of a 64-bit mixing generator).
    uint64_t z = ((uint64_t)(uint32_t)seed << 32 | (step & 0xffffffffu)) + 0x9e3779b97f4a7c15ull;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    z ^= z >> 31;
    seedstream(s->gen, (int)(z & 0x7fffffffu));
    s->first = s->last = 0;
}

void usestream(randomstream *s) {
    threadstream = s;
}

void freestream(randomstream *s) {
    free(s->gen);
    free(s->ahead);
    s->gen = nullptr;
    s->ahead = nullptr;
    s->cap = s->first = s->last = 0;
}

void chooser(int t, int s, ivector slist) {
    ivector list = new_ivector(t);
    for (int i = 0; i < t; i++) list[i] = i;
    int n = 0;
    for (int i = t; i > t - s; i--) {
        int k = randominteger(i);
        slist[n++] = list[k];
        list[k] = list[i - 1];
    }
    free_ivector(list);
}

void fixedchooser(int s, ivector slist) {
    for (int i = 0; i < s; i++) slist[i] = i;
}

void syncrandomstream() {
    if (rankcount() == 1) return;
    randomstream *s = current();
    const uint64_t waiting = rankbcastu64((uint64_t)(s->last - s->first));
    if (!rankroot()) {
        // Room for the values waiting on rank 0 (overwritten below).
        s->first = s->last = 0;
        drawahead((size_t)waiting);
    }
    rankbcast(randstream, sizeof *randstream);
    if (waiting > 0) rankbcast(s->ahead + s->first, (size_t)waiting * sizeof(double));
}

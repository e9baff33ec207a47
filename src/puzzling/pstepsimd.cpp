// The vote loop and the gather of the slice on the vector units: a block of
// pairs (l, r) of one row u, or of sorted positions of one gather run, at a
// time in the lanes of one register (16 with AVX-512, 8 with AVX2).
//
// A lane of the vote loop compares the positions of l and r with u's, adds
// the three terms of the slice number chosen by the comparisons, reads the
// slice entry (a gather of four bytes at the number, of which the first is
// the entry) and compares the rank it names with those of u and l. The
// fully resolved quartets are counted in the lanes (the bonus of l or r and
// the missing of the unresolved ones in packed counters per pair, those of u
// as a count of mask bits); the others are packed into the list of deferred
// quartets in lane order (a compress), so that the list is in loop order as
// on one quartet at a time.
//
// A lane of the gather adds a sorted position's term to the run's base,
// reads the aligned four bytes of the store that hold the quartet's code,
// shifts the code out and turns it into the answer by a table in a
// register; the answers go to the slice as bytes. A block whose four bytes
// would reach past the store's last whole word is read one code at a time.
//
// PSTEPSIMD (from the build: 2 AVX-512 and AVX2, 1 AVX2, undefined none)
// says which versions are compiled; the processor says which can run.
#include "puzzling/pstepsimd.h"

#include <cstring>

#include "quartet/quarteval.h"
#include "quartet/quartstore.h"

#if defined(PSTEPSIMD) && defined(__x86_64__)
// The compiler's own intrinsics start registers from undefined values (the
// lanes that the operation then sets), which it reports as uninitialised.
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <immintrin.h>
#define TARGET512 __attribute__((target("avx512f,avx512bw,avx512vl,avx512dq,popcnt")))
#define TARGET256 __attribute__((target("avx2,popcnt")))
#endif

namespace {

// The whole aligned four-byte words of the store of n taxa.
inline uli storewords(int n) {
    const uint64_t q =
        n < 4 ? 0 : (uint64_t)n * (uint64_t)(n - 1) * (uint64_t)(n - 2) * (uint64_t)(n - 3) / 24;
    return (uli)(((q + 1) / 2) / 4);
}

// One entry of the slice as the loop of one code at a time makes it.
inline unsigned char sliceentry(const unsigned char *store, uli q, const unsigned char *rel) {
    return rel[(store[q >> 1] >> ((q & 1) << 2)) & 15];
}

// The row's counts into the branch above the vertex and the subtree counts.
inline void addrow(ONEEDGE *e, int u, uli np, uli ub, uli um, votecounts *out) {
    const uli pen = np - ub - um;
    out->ub += ub;
    out->up += pen;
    out->um += um;
    e->pbonusarr[u] += ub;
    e->ppenaltyarr[u] += pen;
    e->pmissingarr[u] += um;
}

} // namespace

#if defined(PSTEPSIMD) && defined(__x86_64__)

namespace {

// For the AVX2 compress: the lanes set in an 8-bit mask, in order, three
// bits each.
struct lanelists {
    uint32_t packed[256];
    lanelists() {
        for (int m = 0; m < 256; m++) {
            uint32_t p = 0;
            int c = 0;
            for (int i = 0; i < 8; i++)
                if (m >> i & 1) p |= (uint32_t)i << (3 * c++);
            packed[m] = p;
        }
    }
};

const lanelists LANELISTS;

#if PSTEPSIMD >= 2
// The slice entries at the numbers of the live lanes (0 elsewhere): one byte
// load per lane, which this processor family does faster than a gather.
TARGET512 inline __m512i sliceanswers512(const unsigned char *slice, __m512i q, __mmask16 live) {
    alignas(64) uint32_t at[PAIRLANES];
    alignas(16) unsigned char got[PAIRLANES];
    _mm512_store_si512(at, _mm512_maskz_mov_epi32(live, q));
    for (int c = 0; c < PAIRLANES; c++) got[c] = slice[at[c]];
    return _mm512_maskz_mov_epi32(live, _mm512_cvtepu8_epi32(_mm_load_si128((const __m128i *)got)));
}
#endif

} // namespace

int pstepvectoravailable() {
    __builtin_cpu_init();
#if PSTEPSIMD >= 2
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
        __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512dq") &&
        __builtin_cpu_supports("popcnt"))
        return 2;
#endif
    if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt")) return 1;
    return 0;
}

#if PSTEPSIMD >= 2

// The rows of a vertex with at most PAIRLANES / 2 pairs, several rows to a
// register: lane c holds pair c % np of row c / np (the rows' data moved into
// the lanes by a permutation), so that the lanes are mostly used.
TARGET512 bool countpackedrows512(const votetables *t, const pairblock *pairs, uint32_t *acc,
                                  ONEEDGE *e, int iu0, int iu1, uint32_t *deferred,
                                  size_t *ndeferred, size_t *draws, votecounts *out) {
    const int np = e->downleft->downsize * e->downright->downsize;
    const int rows = PAIRLANES / np, used = rows * np;
    alignas(64) int32_t rowof[PAIRLANES], tag[PAIRLANES];
    pairblock pk;
    for (int c = 0; c < PAIRLANES; c++) {
        const int j = c < used ? c % np : 0;
        rowof[c] = c < used ? c / np : 0;
        tag[c] = c < used ? (rowof[c] << 23 | j << 9) : 0;
        pk.pl[c] = pairs->pl[j];
        pk.pr[c] = pairs->pr[j];
        pk.l0[c] = pairs->l0[j];
        pk.l1[c] = pairs->l1[j];
        pk.r0[c] = pairs->r0[j];
        pk.r1[c] = pairs->r1[j];
        pk.rl[c] = pairs->rl[j];
    }
    // The rows' terms, with room for a whole register after the last (a
    // share has at most 255 rows: the upper set of a vertex of 257 taxa).
    alignas(64) int32_t up[256 + PAIRLANES], u1[256 + PAIRLANES], u2[256 + PAIRLANES];
    for (int iu = iu0; iu < iu1; iu++) {
        const uli *tu = t->terms + 4 * e->split[iu];
        up[iu - iu0] = (int32_t)tu[0];
        u1[iu - iu0] = (int32_t)tu[1];
        u2[iu - iu0] = (int32_t)tu[2];
    }
    for (int i = iu1 - iu0; i < iu1 - iu0 + PAIRLANES; i++) up[i] = u1[i] = u2[i] = 0;
    const __m512i zero = _mm512_setzero_si512(), one = _mm512_set1_epi32(1);
    const __m512i rbonus = _mm512_set1_epi32(1 << 10), missing = _mm512_set1_epi32(1 << 20);
    const __m512i kindbits = _mm512_set1_epi32(0x30), rankbits = _mm512_set1_epi32(3);
    const __m512i lowanswer = _mm512_set1_epi32(0x1f);
    const __m512i randomkind = _mm512_set1_epi32(PAIRRANDOM << 4);
    const __m512i errorkind = _mm512_set1_epi32(PAIRERROR << 4);
    const __m512i rowv = _mm512_load_si512(rowof), tagv = _mm512_load_si512(tag);
    const __m512i pl = _mm512_loadu_si512(pk.pl), pr = _mm512_loadu_si512(pk.pr);
    const __m512i l0 = _mm512_loadu_si512(pk.l0), l1 = _mm512_loadu_si512(pk.l1);
    const __m512i r0 = _mm512_loadu_si512(pk.r0), r1 = _mm512_loadu_si512(pk.r1);
    const __m512i rlabove = _mm512_loadu_si512(pk.rl);
    const unsigned segment = (1u << np) - 1;
    const unsigned char *slice = t->slice;
    __m512i lanesacc = zero;
    uint32_t *dp = deferred;
    size_t ndraws = 0;
    __mmask16 bad = 0;
    for (int iu = iu0; iu < iu1; iu += rows) {
        const int here = iu1 - iu < rows ? iu1 - iu : rows;
        const __mmask16 live = (__mmask16)((1u << (here * np)) - 1);
        const __m512i pu = _mm512_permutexvar_epi32(rowv, _mm512_loadu_si512(up + (iu - iu0)));
        const __m512i t1 = _mm512_permutexvar_epi32(rowv, _mm512_loadu_si512(u1 + (iu - iu0)));
        const __m512i t2 = _mm512_permutexvar_epi32(rowv, _mm512_loadu_si512(u2 + (iu - iu0)));
        const __mmask16 bl = _mm512_cmplt_epi32_mask(pl, pu);
        const __mmask16 br = _mm512_cmplt_epi32_mask(pr, pu);
        __m512i q = _mm512_add_epi32(_mm512_mask_blend_epi32(bl, l0, l1),
                                     _mm512_mask_blend_epi32(br, r0, r1));
        __m512i tuv = _mm512_mask_blend_epi32((__mmask16)(bl | br), pu, t1);
        tuv = _mm512_mask_mov_epi32(tuv, (__mmask16)(bl & br), t2);
        q = _mm512_add_epi32(q, tuv);
        const __m512i a = sliceanswers512(slice, q, live);
        const __m512i kind = _mm512_and_si512(a, kindbits);
        const __mmask16 fixed = _mm512_mask_testn_epi32_mask(live, a, kindbits);
        const __m512i rank = _mm512_and_si512(a, rankbits);
        const __m512i ru = _mm512_mask_add_epi32(_mm512_maskz_mov_epi32(bl, one), br,
                                                 _mm512_maskz_mov_epi32(bl, one), one);
        const __m512i rl = _mm512_mask_sub_epi32(rlabove, bl, rlabove, one);
        const __mmask16 tou = _mm512_mask_cmpeq_epi32_mask(fixed, rank, ru);
        const __mmask16 tol = _mm512_mask_cmpeq_epi32_mask(fixed, rank, rl);
        const __mmask16 tor = (__mmask16)(fixed & ~(tou | tol));
        const __mmask16 kept = (__mmask16)(live & ~fixed);
        const __mmask16 random = _mm512_mask_cmpeq_epi32_mask(kept, kind, randomkind);
        bad = (__mmask16)(bad | _mm512_mask_cmpeq_epi32_mask(kept, kind, errorkind));
        for (int r = 0; r < here; r++)
            addrow(e, e->split[iu + r], (uli)np,
                   (uli)__builtin_popcount((unsigned)tou >> (r * np) & segment),
                   (uli)__builtin_popcount((unsigned)random >> (r * np) & segment), out);
        __m512i inc = _mm512_maskz_mov_epi32(tol, one);
        inc = _mm512_mask_mov_epi32(inc, tor, rbonus);
        inc = _mm512_mask_mov_epi32(inc, random, missing);
        lanesacc = _mm512_add_epi32(lanesacc, inc);
        if (kept != 0) {
            const __m512i rec = _mm512_or_si512(
                _mm512_add_epi32(tagv, _mm512_set1_epi32((iu - iu0) << 23)),
                _mm512_or_si512(_mm512_slli_epi32(_mm512_and_si512(a, lowanswer), 4),
                                _mm512_or_si512(_mm512_slli_epi32(ru, 2), rl)));
            _mm512_storeu_si512(dp, _mm512_maskz_compress_epi32(kept, rec));
            const int c = __builtin_popcount(kept);
            dp += c;
            ndraws += (size_t)(2 * c - __builtin_popcount(random));
        }
    }
    alignas(64) uint32_t lanes[PAIRLANES];
    _mm512_store_si512(lanes, lanesacc);
    for (int j = 0; j < PAIRLANES; j++) acc[j] = 0;
    for (int c = 0; c < used; c++) acc[c % np] += lanes[c];
    *ndeferred = (size_t)(dp - deferred);
    *draws = ndraws;
    return bad == 0;
}

TARGET512 bool countrows512(const votetables *t, const pairblock *pairs, uint32_t *acc, ONEEDGE *e,
                            int iu0, int iu1, uint32_t *deferred, size_t *ndeferred, size_t *draws,
                            votecounts *out) {
    const int np = e->downleft->downsize * e->downright->downsize;
    if (np <= PAIRLANES / 2 && iu1 - iu0 <= 256)
        return countpackedrows512(t, pairs, acc, e, iu0, iu1, deferred, ndeferred, draws, out);
    const int nb = (int)pairblocks((size_t)np);
    const __mmask16 last = (__mmask16)(np % 16 != 0 ? (1u << (np % 16)) - 1 : 0xffffu);
    const __m512i zero = _mm512_setzero_si512(), one = _mm512_set1_epi32(1);
    const __m512i rbonus = _mm512_set1_epi32(1 << 10), missing = _mm512_set1_epi32(1 << 20);
    const __m512i kindbits = _mm512_set1_epi32(0x30), rankbits = _mm512_set1_epi32(3);
    const __m512i lowanswer = _mm512_set1_epi32(0x1f);
    const __m512i randomkind = _mm512_set1_epi32(PAIRRANDOM << 4);
    const __m512i errorkind = _mm512_set1_epi32(PAIRERROR << 4);
    const __m512i lanepairs = _mm512_slli_epi32(
        _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15), 9);
    const uli *terms = t->terms;
    const unsigned char *slice = t->slice;
    for (int b = 0; b < nb; b++) _mm512_storeu_si512(acc + PAIRLANES * b, zero);
    uint32_t *dp = deferred;
    size_t ndraws = 0;
    __mmask16 bad = 0;
    for (int iu = iu0; iu < iu1; iu++) {
        const int u = e->split[iu];
        const uli *tu = terms + 4 * u;
        const __m512i pu = _mm512_set1_epi32((int)tu[0]);
        const __m512i t1 = _mm512_set1_epi32((int)tu[1]), t2 = _mm512_set1_epi32((int)tu[2]);
        const __m512i row = _mm512_set1_epi32((iu - iu0) << 23);
        unsigned ub = 0, um = 0;
        for (int b = 0; b < nb; b++) {
            const pairblock *pb = pairs + b;
            const __mmask16 live = b < nb - 1 ? (__mmask16)0xffff : last;
            const __m512i pl = _mm512_loadu_si512(pb->pl), pr = _mm512_loadu_si512(pb->pr);
            // Which of l and r lie below u.
            const __mmask16 bl = _mm512_cmplt_epi32_mask(pl, pu);
            const __mmask16 br = _mm512_cmplt_epi32_mask(pr, pu);
            __m512i q = _mm512_add_epi32(
                _mm512_mask_blend_epi32(bl, _mm512_loadu_si512(pb->l0), _mm512_loadu_si512(pb->l1)),
                _mm512_mask_blend_epi32(br, _mm512_loadu_si512(pb->r0),
                                        _mm512_loadu_si512(pb->r1)));
            __m512i tuv = _mm512_mask_blend_epi32((__mmask16)(bl | br), pu, t1);
            tuv = _mm512_mask_mov_epi32(tuv, (__mmask16)(bl & br), t2);
            q = _mm512_add_epi32(q, tuv);
            const __m512i a = sliceanswers512(slice, q, live);
            const __m512i kind = _mm512_and_si512(a, kindbits);
            const __mmask16 fixed = _mm512_mask_testn_epi32_mask(live, a, kindbits);
            // The ranks of u and of l among the three.
            const __m512i rank = _mm512_and_si512(a, rankbits);
            const __m512i ru = _mm512_mask_add_epi32(_mm512_maskz_mov_epi32(bl, one), br,
                                                     _mm512_maskz_mov_epi32(bl, one), one);
            const __m512i rlabove = _mm512_loadu_si512(pb->rl);
            const __m512i rl = _mm512_mask_sub_epi32(rlabove, bl, rlabove, one);
            const __mmask16 tou = _mm512_mask_cmpeq_epi32_mask(fixed, rank, ru);
            const __mmask16 tol = _mm512_mask_cmpeq_epi32_mask(fixed, rank, rl);
            const __mmask16 tor = (__mmask16)(fixed & ~(tou | tol));
            const __mmask16 kept = (__mmask16)(live & ~fixed);
            const __mmask16 random = _mm512_mask_cmpeq_epi32_mask(kept, kind, randomkind);
            bad = (__mmask16)(bad | _mm512_mask_cmpeq_epi32_mask(kept, kind, errorkind));
            ub += (unsigned)__builtin_popcount(tou);
            um += (unsigned)__builtin_popcount(random);
            __m512i inc = _mm512_maskz_mov_epi32(tol, one);
            inc = _mm512_mask_mov_epi32(inc, tor, rbonus);
            inc = _mm512_mask_mov_epi32(inc, random, missing);
            uint32_t *ab = acc + PAIRLANES * b;
            _mm512_storeu_si512(ab, _mm512_add_epi32(_mm512_loadu_si512(ab), inc));
            if (kept != 0) {
                const __m512i rec = _mm512_or_si512(
                    _mm512_or_si512(row, _mm512_add_epi32(lanepairs, _mm512_set1_epi32(b << 13))),
                    _mm512_or_si512(_mm512_slli_epi32(_mm512_and_si512(a, lowanswer), 4),
                                    _mm512_or_si512(_mm512_slli_epi32(ru, 2), rl)));
                _mm512_storeu_si512(dp, _mm512_maskz_compress_epi32(kept, rec));
                const int c = __builtin_popcount(kept);
                dp += c;
                ndraws += (size_t)(2 * c - __builtin_popcount(random));
            }
        }
        addrow(e, u, (uli)np, ub, um, out);
    }
    *ndeferred = (size_t)(dp - deferred);
    *draws = ndraws;
    return bad == 0;
}

// The entries of the positions i0 .. i1 - 1 of one run of the gather from
// the codes `from` (the store or its copy by smallest taxon): entry i at
// the code of above + terms[i] with the answers rabove, for the positions
// below `split` below + terms[i] with rbelow.
TARGET512 inline unsigned char *gatherrun512(unsigned char *out, const unsigned char *from,
                                             const uli *terms, int i0, int i1, int split, uli above,
                                             uli below, const unsigned char *rabove,
                                             const unsigned char *rbelow, __m512i tabove,
                                             __m512i tbelow, __m512i words) {
    const __m512i seven = _mm512_set1_epi32(7), fifteen = _mm512_set1_epi32(15);
    const __m512i va = _mm512_set1_epi32((int)above), vb = _mm512_set1_epi32((int)below);
    for (int i = i0; i < i1; i += 16) {
        const int cnt = i1 - i < 16 ? i1 - i : 16;
        const int low = split - i < 0 ? 0 : (split - i > 16 ? 16 : split - i);
        const __mmask16 mk = (__mmask16)((1u << cnt) - 1);
        const __mmask16 lowlanes = (__mmask16)((1u << low) - 1);
        const __m512i q = _mm512_add_epi32(_mm512_maskz_loadu_epi32(mk, terms + i),
                                           _mm512_mask_blend_epi32(lowlanes, va, vb));
        const __m512i word = _mm512_srli_epi32(q, 3);
        if (_mm512_mask_cmpge_epu32_mask(mk, word, words) != 0) {
            for (int c = 0; c < cnt; c++)
                out[c] = i + c < split ? sliceentry(from, below + terms[i + c], rbelow)
                                       : sliceentry(from, above + terms[i + c], rabove);
            out += cnt;
            continue;
        }
        const __m512i shift = _mm512_slli_epi32(_mm512_and_si512(q, seven), 2);
        const __m512i g = _mm512_mask_i32gather_epi32(_mm512_setzero_si512(), mk,
                                                      _mm512_slli_epi32(word, 2), from, 1);
        const __m512i code = _mm512_and_si512(_mm512_srlv_epi32(g, shift), fifteen);
        const __m512i ans = _mm512_mask_permutexvar_epi32(_mm512_permutexvar_epi32(code, tabove),
                                                          lowlanes, code, tbelow);
        _mm512_mask_cvtepi32_storeu_epi8(out, mk, ans);
        out += cnt;
    }
    return out;
}

TARGET512 void gatherslice512(const votetables *t, int h0, int h1, unsigned char *out) {
    const int m = t->nbelow, k = t->k;
    const uli *A1 = t->storeterms, *A2 = A1 + k, *A3 = A2 + k;
    const uli *C1 = t->copyterms, *C2 = C1 + k, *C3 = C2 + k;
    const unsigned char *store = quartetinfo;
    const __m512i words = _mm512_set1_epi32((int)storewords(t->n));
    __m512i rel[4];
    for (int r = 0; r < 4; r++)
        rel[r] = _mm512_cvtepu8_epi32(_mm_loadu_si128((const __m128i *)t->relanswers[r]));
    for (int h = h0; h < h1; h++)
        for (int j = 1; j < h; j++) {
            // The run of the triples (i, j, h), i < j: the positions below
            // split lie below x as well, which raises x's rank by one.
            const uli base = A3[h] + A2[j];
            const int rho = (j < m) + (h < m);
            const int split = j < m ? j : m;
            const uli above = base + t->xterm[rho], below = base + t->xterm[rho + 1];
            if (rho == 0 && t->bysmallest != nullptr) {
                // Where x is the smallest, from x's block of the copy.
                out = gatherrun512(out, store, A1, 0, m, m, above, below, t->relanswers[0],
                                   t->relanswers[1], rel[0], rel[1], words);
                out = gatherrun512(out, t->bysmallest, C1, m, j, m, t->copybase + C3[h] + C2[j], 0,
                                   t->relanswers[0], t->relanswers[1], rel[0], rel[1], words);
                continue;
            }
            out = gatherrun512(out, store, A1, 0, j, split, above, below, t->relanswers[rho],
                               t->relanswers[rho + 1], rel[rho], rel[rho + 1], words);
        }
}

#else

bool countrows512(const votetables *, const pairblock *, uint32_t *, ONEEDGE *, int, int,
                  uint32_t *, size_t *, size_t *, votecounts *) {
    return false;
}

void gatherslice512(const votetables *, int, int, unsigned char *) {}

#endif

TARGET256 bool countrows256(const votetables *t, const pairblock *pairs, uint32_t *acc, ONEEDGE *e,
                            int iu0, int iu1, uint32_t *deferred, size_t *ndeferred, size_t *draws,
                            votecounts *out) {
    const int np = e->downleft->downsize * e->downright->downsize;
    const int nb = (int)pairblocks((size_t)np);
    const __m256i zero = _mm256_setzero_si256(), one = _mm256_set1_epi32(1);
    const __m256i rbonus = _mm256_set1_epi32(1 << 10), missing = _mm256_set1_epi32(1 << 20);
    const __m256i kindbits = _mm256_set1_epi32(0x30), rankbits = _mm256_set1_epi32(3);
    const __m256i entry = _mm256_set1_epi32(0xff), lowanswer = _mm256_set1_epi32(0x1f);
    const __m256i randomkind = _mm256_set1_epi32(PAIRRANDOM << 4);
    const __m256i errorkind = _mm256_set1_epi32(PAIRERROR << 4);
    const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    const __m256i lanepairs = _mm256_slli_epi32(lanes, 9);
    const __m256i listshifts = _mm256_setr_epi32(0, 3, 6, 9, 12, 15, 18, 21);
    const uli *terms = t->terms;
    const unsigned char *slice = t->slice;
    for (int b = 0; b < nb * PAIRLANES; b += 8) _mm256_storeu_si256((__m256i *)(acc + b), zero);
    uint32_t *dp = deferred;
    size_t ndraws = 0;
    __m256i bad = zero;
    for (int iu = iu0; iu < iu1; iu++) {
        const int u = e->split[iu];
        const uli *tu = terms + 4 * u;
        const __m256i pu = _mm256_set1_epi32((int)tu[0]);
        const __m256i t1 = _mm256_set1_epi32((int)tu[1]), t2 = _mm256_set1_epi32((int)tu[2]);
        const __m256i row = _mm256_set1_epi32((iu - iu0) << 23);
        unsigned ub = 0, um = 0;
        for (int first = 0; first < np; first += 8) {
            const pairblock *pb = pairs + first / PAIRLANES;
            const int c0 = first % PAIRLANES;
            const __m256i live = _mm256_cmpgt_epi32(_mm256_set1_epi32(np - first), lanes);
            const __m256i pl = _mm256_loadu_si256((const __m256i *)(pb->pl + c0));
            const __m256i pr = _mm256_loadu_si256((const __m256i *)(pb->pr + c0));
            const __m256i bl = _mm256_cmpgt_epi32(pu, pl), br = _mm256_cmpgt_epi32(pu, pr);
            __m256i q = _mm256_add_epi32(
                _mm256_blendv_epi8(_mm256_loadu_si256((const __m256i *)(pb->l0 + c0)),
                                   _mm256_loadu_si256((const __m256i *)(pb->l1 + c0)), bl),
                _mm256_blendv_epi8(_mm256_loadu_si256((const __m256i *)(pb->r0 + c0)),
                                   _mm256_loadu_si256((const __m256i *)(pb->r1 + c0)), br));
            __m256i tuv = _mm256_blendv_epi8(pu, t1, _mm256_or_si256(bl, br));
            tuv = _mm256_blendv_epi8(tuv, t2, _mm256_and_si256(bl, br));
            q = _mm256_add_epi32(q, tuv);
            const __m256i a = _mm256_and_si256(
                _mm256_mask_i32gather_epi32(zero, (const int *)slice, q, live, 1), entry);
            const __m256i kind = _mm256_and_si256(a, kindbits);
            const __m256i fixed = _mm256_and_si256(_mm256_cmpeq_epi32(kind, zero), live);
            const __m256i rank = _mm256_and_si256(a, rankbits);
            // The masks are -1 where set: the rank of u is the number of
            // the pair's taxa below it, that of l one less when l is below u.
            const __m256i ru = _mm256_sub_epi32(zero, _mm256_add_epi32(bl, br));
            const __m256i rl =
                _mm256_add_epi32(_mm256_loadu_si256((const __m256i *)(pb->rl + c0)), bl);
            const __m256i tou = _mm256_and_si256(_mm256_cmpeq_epi32(rank, ru), fixed);
            const __m256i tol = _mm256_and_si256(_mm256_cmpeq_epi32(rank, rl), fixed);
            const __m256i tor = _mm256_andnot_si256(_mm256_or_si256(tou, tol), fixed);
            const __m256i kept = _mm256_andnot_si256(fixed, live);
            const __m256i random = _mm256_and_si256(_mm256_cmpeq_epi32(kind, randomkind), kept);
            bad = _mm256_or_si256(bad, _mm256_and_si256(_mm256_cmpeq_epi32(kind, errorkind), kept));
            const int mrandom = _mm256_movemask_ps(_mm256_castsi256_ps(random));
            ub += (unsigned)__builtin_popcount(_mm256_movemask_ps(_mm256_castsi256_ps(tou)));
            um += (unsigned)__builtin_popcount(mrandom);
            const __m256i inc = _mm256_or_si256(
                _mm256_or_si256(_mm256_and_si256(tol, one), _mm256_and_si256(tor, rbonus)),
                _mm256_and_si256(random, missing));
            __m256i *ab = (__m256i *)(acc + first);
            _mm256_storeu_si256(ab, _mm256_add_epi32(_mm256_loadu_si256(ab), inc));
            const int mkept = _mm256_movemask_ps(_mm256_castsi256_ps(kept));
            if (mkept != 0) {
                const __m256i rec = _mm256_or_si256(
                    _mm256_or_si256(row,
                                    _mm256_add_epi32(lanepairs, _mm256_set1_epi32(first << 9))),
                    _mm256_or_si256(_mm256_slli_epi32(_mm256_and_si256(a, lowanswer), 4),
                                    _mm256_or_si256(_mm256_slli_epi32(ru, 2), rl)));
                const __m256i order = _mm256_and_si256(
                    _mm256_srlv_epi32(_mm256_set1_epi32((int)LANELISTS.packed[mkept]), listshifts),
                    _mm256_set1_epi32(7));
                _mm256_storeu_si256((__m256i *)dp, _mm256_permutevar8x32_epi32(rec, order));
                const int c = __builtin_popcount(mkept);
                dp += c;
                ndraws += (size_t)(2 * c - __builtin_popcount(mrandom));
            }
        }
        addrow(e, u, (uli)np, ub, um, out);
    }
    *ndeferred = (size_t)(dp - deferred);
    *draws = ndraws;
    return _mm256_testz_si256(bad, bad) != 0;
}

// One run of the AVX2 gather, as gatherrun512.
TARGET256 inline unsigned char *gatherrun256(unsigned char *out, const unsigned char *from,
                                             const uli *terms, int i0, int i1, int split, uli above,
                                             uli below, const unsigned char *rabove,
                                             const unsigned char *rbelow, const __m256i *tabove,
                                             const __m256i *tbelow, __m256i lastword) {
    const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    const __m256i seven = _mm256_set1_epi32(7), fifteen = _mm256_set1_epi32(15);
    // (Unsigned comparisons as signed ones with the sign bit flipped.)
    const __m256i flip = _mm256_set1_epi32((int)0x80000000u);
    const __m256i va = _mm256_set1_epi32((int)above), vb = _mm256_set1_epi32((int)below);
    for (int i = i0; i < i1; i += 8) {
        const int cnt = i1 - i < 8 ? i1 - i : 8;
        const __m256i mk = _mm256_cmpgt_epi32(_mm256_set1_epi32(cnt), lanes);
        const __m256i lowlanes = _mm256_cmpgt_epi32(_mm256_set1_epi32(split - i), lanes);
        const __m256i q = _mm256_add_epi32(_mm256_maskload_epi32((const int *)(terms + i), mk),
                                           _mm256_blendv_epi8(va, vb, lowlanes));
        const __m256i word = _mm256_srli_epi32(q, 3);
        const __m256i beyond =
            _mm256_and_si256(_mm256_cmpgt_epi32(_mm256_xor_si256(word, flip), lastword), mk);
        if (!_mm256_testz_si256(beyond, beyond)) {
            for (int c = 0; c < cnt; c++)
                out[c] = i + c < split ? sliceentry(from, below + terms[i + c], rbelow)
                                       : sliceentry(from, above + terms[i + c], rabove);
            out += cnt;
            continue;
        }
        const __m256i shift = _mm256_slli_epi32(_mm256_and_si256(q, seven), 2);
        const __m256i g = _mm256_mask_i32gather_epi32(_mm256_setzero_si256(), (const int *)from,
                                                      _mm256_slli_epi32(word, 2), mk, 1);
        const __m256i code = _mm256_and_si256(_mm256_srlv_epi32(g, shift), fifteen);
        const __m256 high = _mm256_castsi256_ps(_mm256_slli_epi32(code, 28));
        const __m256i ansabove = _mm256_castps_si256(_mm256_blendv_ps(
            _mm256_castsi256_ps(_mm256_permutevar8x32_epi32(tabove[0], code)),
            _mm256_castsi256_ps(_mm256_permutevar8x32_epi32(tabove[1], code)), high));
        const __m256i ansbelow = _mm256_castps_si256(_mm256_blendv_ps(
            _mm256_castsi256_ps(_mm256_permutevar8x32_epi32(tbelow[0], code)),
            _mm256_castsi256_ps(_mm256_permutevar8x32_epi32(tbelow[1], code)), high));
        const __m256i ans = _mm256_blendv_epi8(ansabove, ansbelow, lowlanes);
        const __m256i w16 = _mm256_packus_epi32(ans, ans);
        const __m256i w8 = _mm256_packus_epi16(w16, w16);
        const __m128i bytes =
            _mm_unpacklo_epi32(_mm256_castsi256_si128(w8), _mm256_extracti128_si256(w8, 1));
        if (cnt == 8) {
            _mm_storel_epi64((__m128i *)out, bytes);
        } else {
            unsigned char tmp[16];
            _mm_storeu_si128((__m128i *)tmp, bytes);
            memcpy(out, tmp, (size_t)cnt);
        }
        out += cnt;
    }
    return out;
}

TARGET256 void gatherslice256(const votetables *t, int h0, int h1, unsigned char *out) {
    const int m = t->nbelow, k = t->k;
    const uli *A1 = t->storeterms, *A2 = A1 + k, *A3 = A2 + k;
    const uli *C1 = t->copyterms, *C2 = C1 + k, *C3 = C2 + k;
    const unsigned char *store = quartetinfo;
    const __m256i lastword = _mm256_xor_si256(_mm256_set1_epi32((int)storewords(t->n) - 1),
                                              _mm256_set1_epi32((int)0x80000000u));
    // The answers of codes 0 .. 7 and 8 .. 15 of each rank of x.
    __m256i rel[4][2];
    for (int r = 0; r < 4; r++) {
        rel[r][0] = _mm256_cvtepu8_epi32(_mm_loadl_epi64((const __m128i *)t->relanswers[r]));
        rel[r][1] = _mm256_cvtepu8_epi32(_mm_loadl_epi64((const __m128i *)(t->relanswers[r] + 8)));
    }
    for (int h = h0; h < h1; h++)
        for (int j = 1; j < h; j++) {
            const uli base = A3[h] + A2[j];
            const int rho = (j < m) + (h < m);
            const int split = j < m ? j : m;
            const uli above = base + t->xterm[rho], below = base + t->xterm[rho + 1];
            if (rho == 0 && t->bysmallest != nullptr) {
                out = gatherrun256(out, store, A1, 0, m, m, above, below, t->relanswers[0],
                                   t->relanswers[1], rel[0], rel[1], lastword);
                out = gatherrun256(out, t->bysmallest, C1, m, j, m, t->copybase + C3[h] + C2[j], 0,
                                   t->relanswers[0], t->relanswers[1], rel[0], rel[1], lastword);
                continue;
            }
            out = gatherrun256(out, store, A1, 0, j, split, above, below, t->relanswers[rho],
                               t->relanswers[rho + 1], rel[rho], rel[rho + 1], lastword);
        }
}

#else

int pstepvectoravailable() {
    return 0;
}

bool countrows512(const votetables *, const pairblock *, uint32_t *, ONEEDGE *, int, int,
                  uint32_t *, size_t *, size_t *, votecounts *) {
    return false;
}

bool countrows256(const votetables *, const pairblock *, uint32_t *, ONEEDGE *, int, int,
                  uint32_t *, size_t *, size_t *, votecounts *) {
    return false;
}

void gatherslice512(const votetables *, int, int, unsigned char *) {}

void gatherslice256(const votetables *, int, int, unsigned char *) {}

#endif

// The vote count of one insertion as one tight loop over the quartets of the
// new taxon: no call per quartet, the quartet number built from per-taxon
// terms, the answer of each stored code read from the new taxon's slice.
//
// For the new taxon x and the three tree taxa u, l, r of a quartet, the
// slice holds the answer of every triple of sorted positions a < b < c at
// a + C(b, 2) + C(c, 3), in terms of the triple's ranks: the rank of x's
// partner (fully resolved), the ranks of its two candidates (partly
// resolved), or a random pairing. A tree taxon's rank among u, l, r is the
// number of the other two below it, so its term in the slice number is one
// of two values per pair (l, r) and row u, chosen by the comparisons of l and
// r with u; the partner of a fully resolved quartet is u, l or r as its rank
// is that of u, of l or neither. The loop runs over the pairs of a row in
// blocks (pairblock), so that the vector units take a block at once
// (pstepsimd.cpp). The quartets that take stream values are kept in loop
// order and settled afterwards with the stream's values in loop order
// (peekrandom), so that the draws are exactly those of checkquartet asked
// one quartet at a time.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "puzzling/pstep.h"
#include "puzzling/pstepcount.h"
#include "puzzling/pstepsimd.h"
#include "quartet/quarteval.h"
#include "quartet/quartstore.h"
#include "random/rng.h"
#include "subsets/subsets.h"
#include "util/exit.h"

namespace {

inline const int *lowerset(const ONEEDGE *e, int n) {
    return e->split + (n - e->downsize);
}

inline bool isleafedge(const ONEEDGE *e) {
    return e->downleft == nullptr || e->downright == nullptr;
}

// The answers of a stored code in terms of the sorted tree taxa a < b < c of
// the quartet (positions 0, 1, 2), for x at rank rho (0 .. 3) among the four:
// relanswers[subsetmode][rho][code], in the format of codepairing with
// positions in place of the argument order.
struct answertables {
    unsigned char relanswers[2][4][16];
    answertables() {
        for (int m = 0; m < 2; m++)
            for (int rho = 0; rho < 4; rho++)
                for (int code = 0; code < 16; code++)
                    relanswers[m][rho][code] =
                        codepairing(1, 3, 5, 2 * rho, (unsigned char)code, m);
    }
};

const answertables &theanswers() {
    static const answertables tables;
    return tables;
}

inline uli binom(uli v, int k) {
    switch (k) {
    case 1:
        return v;
    case 2:
        return v * (v - 1) / 2;
    case 3:
        return v * (v - 1) * (v - 2) / 6;
    default:
        return v < 4 ? 0 : (v - 1) * (v - 2) * v * (v - 3) / 24;
    }
}

// The slice of x's quartets in the order of the sorted tree taxa: entries of
// the triples of ranks i < j < h at i + C(j, 2) + C(h, 3) for h in h0 .. h1 -
// 1. The quartet numbers grow along the loop, so the store is read from front
// to back.
template <bool ROOTQ> void gatherrange(const votetables *t, int h0, int h1) {
    const int m = t->nbelow;
    const uli *A1 = t->storeterms, *A2 = A1 + t->k, *A3 = A2 + t->k;
    const uli *C1 = t->copyterms, *C2 = C1 + t->k, *C3 = C2 + t->k;
    const unsigned char *store = quartetinfo;
    const unsigned char(*rel)[16] = t->relanswers;
    const int *S = t->sorted;
    const int og = outgroup;
    unsigned char *out = t->slice + binom((uli)h0, 3);
    for (int h = h0; h < h1; h++)
        for (int j = 1; j < h; j++) {
            const uli base = A3[h] + A2[j];
            const int rho = (j < m) + (h < m);
            const int split = j < m ? j : m;
            const bool jhout = ROOTQ && (S[j] == og || S[h] == og);
            for (int seg = 0; seg < 2; seg++) {
                const int i0 = seg == 0 ? 0 : split, i1 = seg == 0 ? split : j;
                const int r = rho + (seg == 0 ? 1 : 0);
                // x the smallest: from x's block of the copy.
                const bool copy = r == 0 && t->bysmallest != nullptr;
                const uli b = copy ? t->copybase + C3[h] + C2[j] : base + t->xterm[r];
                const uli *terms = copy ? C1 : A1;
                const unsigned char *from = copy ? t->bysmallest : store;
                const unsigned char *relr = rel[r];
                for (int i = i0; i < i1; i++) {
                    if (ROOTQ && !jhout && S[i] != og) {
                        *out++ = PAIRRANDOM << 4;
                        continue;
                    }
                    const uli q = b + terms[i];
                    *out++ = relr[(from[q >> 1] >> ((q & 1) << 2)) & 15];
                }
            }
        }
}

} // namespace

int pstepcopymin = 128;
// The largest copy of the store by smallest taxon that a run makes.
constexpr uli PSTEPCOPYMAXBYTES = (uli)512 << 20;

namespace {

// The copy of the store by smallest taxon, shared by the work records.
struct quartetcopy {
    std::mutex lock;
    unsigned char *codes = nullptr;
    int users = 0;
};

quartetcopy &thecopy() {
    static quartetcopy copy;
    return copy;
}

} // namespace

uli quartetcopyblock(int maxspc, int a) {
    // The blocks of the taxa before a: C(n, 4) - C(n - a, 4) quartets.
    return binom((uli)maxspc, 4) - binom((uli)(maxspc - a), 4);
}

const unsigned char *acquirequartetcopy(int maxspc) {
    if (maxspc < 4 || maxspc < pstepcopymin || quartetinfo == nullptr) return nullptr;
    // The copy doubles the memory of the codes: beyond PSTEPCOPYMAXBYTES
    // (about 400 taxa) the gather reads the store itself.
    if (binom((uli)maxspc, 4) / 2 + 8 > PSTEPCOPYMAXBYTES) return nullptr;
    quartetcopy &c = thecopy();
    std::lock_guard<std::mutex> g(c.lock);
    if (c.users++ > 0) return c.codes;
    const int n = maxspc;
    const uli quartets = binom((uli)n, 4);
    // (Four bytes of room for the four-byte reads of the gather.)
    c.codes = static_cast<unsigned char *>(calloc((size_t)quartets / 2 + 8, 1));
    if (c.codes == nullptr) {
        // Without the memory for it the gather reads the store itself.
        c.users = 0;
        return nullptr;
    }
    // The store read from front to back (a fastest): for the largest taxon
    // d, the quartets of each a go to one run of its block (b fastest within
    // c), so that the writes are as many streams as there are values of a.
    // next[a]: where the next quartet of a goes.
    std::vector<uli> next((size_t)n, 0);
    uli q = 0;
    for (int d = 3; d < n; d++) {
        for (int a = 0; a < d - 2; a++)
            next[(size_t)a] = quartetcopyblock(n, a) + binom((uli)(d - a - 1), 3);
        for (int cc = 2; cc < d; cc++)
            for (int b = 1; b < cc; b++)
                for (int a = 0; a < b; a++, q++) {
                    const unsigned char code =
                        (unsigned char)((quartetinfo[q >> 1] >> ((q & 1) << 2)) & 15);
                    const uli at = next[(size_t)a]++;
                    c.codes[at >> 1] |= (unsigned char)(code << ((at & 1) << 2));
                }
    }
    return c.codes;
}

void releasequartetcopy(const unsigned char *copy) {
    if (copy == nullptr) return;
    quartetcopy &c = thecopy();
    std::lock_guard<std::mutex> g(c.lock);
    if (--c.users == 0) {
        free(c.codes);
        c.codes = nullptr;
    }
}

void newvotetables(votetables *t, int maxspc) {
    const size_t n = (size_t)maxspc;
    t->n = maxspc;
    t->terms = static_cast<uli *>(calloc(4 * n, sizeof(uli)));
    t->storeterms = static_cast<uli *>(calloc(3 * n, sizeof(uli)));
    t->copyterms = static_cast<uli *>(calloc(3 * n, sizeof(uli)));
    t->sorted = static_cast<int *>(calloc(n, sizeof(int)));
    t->present = static_cast<unsigned char *>(calloc(n, 1));
    // A vertex has at most (n / 2)^2 pairs below it.
    const size_t maxpairs = (n / 2 + 1) * (n / 2 + 1);
    t->pairs = static_cast<pairblock *>(calloc(pairblocks(maxpairs), sizeof(pairblock)));
    t->pairacc =
        static_cast<uint32_t *>(calloc(pairblocks(maxpairs) * PAIRLANES, sizeof(uint32_t)));
    // The quartets kept for later: the rows of a vertex are counted in
    // shares of about DEFERRED quartets (at least one row).
    const size_t DEFERRED = 1 << 15;
    t->deferredcap = (maxpairs > DEFERRED ? maxpairs : DEFERRED) + PAIRLANES;
    t->deferred = static_cast<uint32_t *>(calloc(t->deferredcap, sizeof(uint32_t)));
    t->positions = static_cast<uli *>(calloc(3 * n + 3, sizeof(uli)));
    // The vector loop reads four bytes at every entry of the slice.
    const size_t slice = n >= 4 ? (size_t)binom((uli)(n - 1), 3) : 1;
    t->slice = static_cast<unsigned char *>(calloc(slice + 64, 1));
    if (t->terms == nullptr || t->storeterms == nullptr || t->copyterms == nullptr ||
        t->sorted == nullptr || t->present == nullptr || t->pairs == nullptr ||
        t->pairacc == nullptr || t->deferred == nullptr || t->positions == nullptr ||
        t->slice == nullptr)
        maerror("vote tables of the puzzling step");
    t->relanswers = theanswers().relanswers[0];
    t->bysmallest = acquirequartetcopy(maxspc);
    t->copybase = 0;
    t->x = -1;
    t->k = 0;
    t->nbelow = 0;
}

void freevotetables(votetables *t) {
    free(t->terms);
    free(t->storeterms);
    free(t->copyterms);
    releasequartetcopy(t->bysmallest);
    t->bysmallest = nullptr;
    t->copyterms = nullptr;
    free(t->sorted);
    free(t->present);
    free(t->pairs);
    free(t->pairacc);
    free(t->deferred);
    free(t->positions);
    free(t->slice);
    t->terms = t->storeterms = nullptr;
    t->sorted = nullptr;
    t->present = t->slice = nullptr;
    t->pairs = nullptr;
    t->pairacc = nullptr;
    t->deferred = nullptr;
    t->deferredcap = 0;
    t->positions = nullptr;
}

void setvotetables(votetables *t, int maxspc, const int *permut, int k, int subsetmode,
                   int rootquartsonly) {
    const int x = permut[k];
    t->x = x;
    t->k = k;
    for (int a = 0; a < k; a++) t->present[permut[a]] = 1;
    int i = 0, m = 0;
    for (int v = 0; v < maxspc; v++)
        if (t->present[v]) {
            t->present[v] = 0;
            t->sorted[i++] = v;
            m += v < x;
        }
    t->nbelow = m;
    uli *A1 = t->storeterms, *A2 = A1 + k, *A3 = A2 + k;
    uli *C1 = t->copyterms, *C2 = C1 + k, *C3 = C2 + k;
    if (t->bysmallest != nullptr) t->copybase = quartetcopyblock(maxspc, x);
    for (int r = 0; r < k; r++) {
        const uli v = (uli)t->sorted[r];
        const int above = r >= m ? 1 : 0;
        A1[r] = binom(v, 1 + above);
        A2[r] = binom(v, 2 + above);
        A3[r] = binom(v, 3 + above);
        if (above) {
            // Taxon v in x's block of the copy.
            const uli w = v - (uli)x - 1;
            C1[r] = w;
            C2[r] = binom(w, 2);
            C3[r] = binom(w, 3);
        }
        uli *tr = t->terms + 4 * v;
        tr[0] = (uli)r;
        tr[1] = binom((uli)r, 2);
        tr[2] = binom((uli)r, 3);
    }
    for (int rho = 0; rho < 4; rho++) t->xterm[rho] = binom((uli)x, rho + 1);
    t->relanswers = theanswers().relanswers[subsetmode ? 1 : 0];
    // With rootquartsonly a quartet without the outgroup is paired at random
    // without being read; when x is the outgroup every quartet is read.
    t->rootquartsonly = rootquartsonly && x != outgroup;
}

void gatherslice(const votetables *t, int h0, int h1) {
    if (h0 >= h1) return;
    const int level = t->rootquartsonly ? 0 : pstepvectorlevel();
    if (level == 2)
        gatherslice512(t, h0, h1, t->slice + binom((uli)h0, 3));
    else if (level == 1)
        gatherslice256(t, h0, h1, t->slice + binom((uli)h0, 3));
    else if (t->rootquartsonly)
        gatherrange<true>(t, h0, h1);
    else
        gatherrange<false>(t, h0, h1);
}

namespace {

// Values of the stream each answer kind consumes.
const int KINDDRAWS[4] = {0, 2, 1, 0};

// Stream value u in 0 .. 1 scaled to 0 .. n - 1 (the rounding down of
// scaledrandom for values that are never negative).
inline int scaled(double u, int n) {
    const int k = (int)(u * (double)n);
    return k < n ? k : n - 1;
}

// The rows iu0 .. iu1 - 1 of the vertex below e one quartet at a time: the
// votes of the fully resolved quartets, the unresolved ones as missing, the
// others kept for later (countvertexrows). The counters of a pair: bonus of
// l (bits 0 .. 9), bonus of r (10 .. 19), missing (20 .. 29). With PAIRS the
// pair not joined with x is counted in nm for the fully resolved quartets.
template <bool PAIRS>
bool countrowsscalar(const votetables *t, const pairblock *pairs, uint32_t *acc, ONEEDGE *e,
                     int iu0, int iu1, ulimatrix nm, uint32_t *deferred, size_t *ndeferred,
                     size_t *draws, votecounts *out) {
    const ONEEDGE *L = e->downleft, *R = e->downright;
    const int *lset = lowerset(L, t->n), *rset = lowerset(R, t->n);
    const int nr = R->downsize, np = L->downsize * nr;
    const int nb = (int)pairblocks((size_t)np);
    const uli *terms = t->terms;
    const unsigned char *slice = t->slice;
    for (int j = 0; j < nb * PAIRLANES; j++) acc[j] = 0;
    size_t ndraws = 0;
    int bad = 0;
    uint32_t *dp = deferred;
    for (int iu = iu0; iu < iu1; iu++) {
        const int u = e->split[iu];
        const uli *tu = terms + 4 * u;
        const int pu = (int)tu[0];
        uli ub = 0, um = 0;
        for (int b = 0; b < nb; b++) {
            const pairblock &pb = pairs[b];
            const int lanes = b < nb - 1 ? PAIRLANES : np - b * PAIRLANES;
            for (int c = 0; c < lanes; c++) {
                const int j = b * PAIRLANES + c;
                const int bl = pb.pl[c] < pu, br = pb.pr[c] < pu;
                const uli q =
                    (uli)(bl ? pb.l1[c] : pb.l0[c]) + (uli)(br ? pb.r1[c] : pb.r0[c]) + tu[bl + br];
                const unsigned char a = slice[q];
                const int kind = a >> 4;
                if (kind == PAIRFIXED) {
                    const int p0 = a & 3;
                    if (p0 == bl + br) {
                        ub++;
                        if (PAIRS) nm[lset[pb.ilr[c] >> 8]][rset[pb.ilr[c] & 255]]++;
                    } else if (p0 == pb.rl[c] - bl) {
                        acc[j] += 1;
                        if (PAIRS) nm[u][rset[pb.ilr[c] & 255]]++;
                    } else {
                        acc[j] += 1 << 10;
                        if (PAIRS) nm[u][lset[pb.ilr[c] >> 8]]++;
                    }
                    continue;
                }
                *dp++ = deferredquartet(iu - iu0, j, a, bl + br, pb.rl[c] - bl);
                ndraws += (size_t)KINDDRAWS[kind];
                bad |= kind == PAIRERROR;
                if (kind == PAIRRANDOM) {
                    um++;
                    acc[j] += 1 << 20;
                }
            }
        }
        const uli pen = (uli)np - ub - um;
        out->ub += ub;
        out->up += pen;
        out->um += um;
        e->pbonusarr[u] += ub;
        e->ppenaltyarr[u] += pen;
        e->pmissingarr[u] += um;
    }
    *draws = ndraws;
    *ndeferred = (size_t)(dp - deferred);
    return bad == 0;
}

// The per-position counts of the children from the counters of the pairs
// over `rows` rows; what is neither bonus nor missing is penalty.
void addpaircounts(const uint32_t *acc, int nl, int nr, uli rows, uli *lpos, uli *rpos,
                   votecounts *out) {
    for (int il = 0; il < nl; il++) {
        uli b = 0, m = 0;
        for (int ir = 0; ir < nr; ir++) {
            const uint32_t c = acc[il * nr + ir];
            b += c & 1023;
            m += (c >> 20) & 1023;
        }
        const uli pen = rows * (uli)nr - b - m;
        lpos[il] += b;
        lpos[nl + il] += pen;
        lpos[2 * nl + il] += m;
        out->lb += b;
        out->lp += pen;
        out->lm += m;
    }
    for (int ir = 0; ir < nr; ir++) {
        uli b = 0, m = 0;
        for (int il = 0; il < nl; il++) {
            const uint32_t c = acc[il * nr + ir];
            b += (c >> 10) & 1023;
            m += (c >> 20) & 1023;
        }
        const uli pen = rows * (uli)nl - b - m;
        rpos[ir] += b;
        rpos[nr + ir] += pen;
        rpos[2 * nr + ir] += m;
        out->rb += b;
        out->rp += pen;
        out->rm += m;
    }
}

// The quartets kept for later, with their values in loop order: a partly
// resolved one becomes a bonus of the taxon its second value pairs with x
// (it was counted as a penalty of all three); an unresolved one only takes
// its value. With PAIRS the pair not joined with x is counted in nm. Without
// a branch on the values or the kinds (both are random): each quartet adds
// one to the count of the row, of the l or of the r it moves to (or to a
// count that is not used), and the counts are applied at the end.
template <bool PAIRS>
void settle(const votetables *t, const pairblock *pairs, ONEEDGE *e, int iu0, int iu1,
            const uint32_t *deferred, size_t ndeferred, const double *values, ulimatrix nm,
            uli *lpos, uli *rpos, votecounts *out) {
    const int *lset = lowerset(e->downleft, t->n), *rset = lowerset(e->downright, t->n);
    const int nl = e->downleft->downsize, nr = e->downright->downsize, rows = iu1 - iu0;
    // (A vertex of at most 257 taxa: rows + nl + nr <= 255.)
    uli moved[512];
    const int unused = rows + nl + nr;
    for (int i = 0; i <= unused; i++) moved[i] = 0;
    const double *vp = values;
    for (size_t i = 0; i < ndeferred; i++) {
        const uint32_t d = deferred[i];
        const unsigned choice = d >> 8 & 1;
        // A partly resolved quartet decides by its second value.
        const double v = vp[choice];
        vp += 1 + choice;
        // (Arithmetic in place of choices, which the compiler would turn
        // into branches.)
        const unsigned smaller = v >= 0.5;
        const unsigned rank = d >> (6 - 2 * smaller) & 3;
        const int j = (int)(d >> 9 & 0x3fff), row = (int)(d >> 23);
        const int ilr = pairs[j / PAIRLANES].ilr[j % PAIRLANES];
        const int il = ilr >> 8, ir = ilr & 255;
        const int tou = rank == (d >> 2 & 3), tol = rank == (d & 3);
        const int partner = (1 - tou) * (2 - tol);
        const int targets[3] = {row, rows + il, rows + nl + ir};
        moved[unused + (int)choice * (targets[partner] - unused)]++;
        if (PAIRS) {
            const int u = e->split[iu0 + row], l = lset[il], r = rset[ir];
            const int p = choice ? partner : scaled(v, 3);
            if (p == 0)
                nm[l][r]++;
            else if (p == 1)
                nm[u][r]++;
            else
                nm[u][l]++;
        }
    }
    uli sums[3] = {0, 0, 0};
    for (int r = 0; r < rows; r++) {
        const int u = e->split[iu0 + r];
        e->pbonusarr[u] += moved[r];
        e->ppenaltyarr[u] -= moved[r];
        sums[0] += moved[r];
    }
    for (int il = 0; il < nl; il++) {
        lpos[il] += moved[rows + il];
        lpos[nl + il] -= moved[rows + il];
        sums[1] += moved[rows + il];
    }
    for (int ir = 0; ir < nr; ir++) {
        rpos[ir] += moved[rows + nl + ir];
        rpos[nr + ir] -= moved[rows + nl + ir];
        sums[2] += moved[rows + nl + ir];
    }
    out->ub += sums[0];
    out->up -= sums[0];
    out->lb += sums[1];
    out->lp -= sums[1];
    out->rb += sums[2];
    out->rp -= sums[2];
}

} // namespace

int pstepvectormax = 2;

int pstepvectorlevel() {
    static const int available = pstepvectoravailable();
    return available < pstepvectormax ? available : pstepvectormax;
}

void vertexpairs(const votetables *t, const ONEEDGE *e, int n, pairblock *pairs) {
    const ONEEDGE *L = e->downleft, *R = e->downright;
    const int *lset = lowerset(L, n), *rset = lowerset(R, n);
    const int nl = L->downsize, nr = R->downsize, np = nl * nr;
    const uli *terms = t->terms;
    int j = 0;
    for (int il = 0; il < nl; il++) {
        const int l = lset[il];
        const uli *tl = terms + 4 * l;
        for (int ir = 0; ir < nr; ir++, j++) {
            const int r = rset[ir];
            const uli *tr = terms + 4 * r;
            const int lr = l < r;
            pairblock &pb = pairs[j / PAIRLANES];
            const int c = j % PAIRLANES;
            pb.pl[c] = (int32_t)tl[0];
            pb.pr[c] = (int32_t)tr[0];
            // Above u, l is the largest unless r is larger; below u, the
            // smallest unless r is smaller; and the other way round for r.
            pb.l0[c] = (int32_t)tl[2 - lr];
            pb.l1[c] = (int32_t)tl[1 - lr];
            pb.r0[c] = (int32_t)tr[1 + lr];
            pb.r1[c] = (int32_t)tr[lr];
            pb.rl[c] = 2 - lr;
            pb.ilr[c] = il << 8 | ir;
        }
    }
    // The padding of the last block reads entry 0 of the slice.
    for (; j < (int)pairblocks((size_t)np) * PAIRLANES; j++) {
        pairblock &pb = pairs[j / PAIRLANES];
        const int c = j % PAIRLANES;
        pb.pl[c] = pb.pr[c] = pb.l0[c] = pb.l1[c] = pb.r0[c] = pb.r1[c] = pb.rl[c] = pb.ilr[c] = 0;
    }
}

bool countvertexrows(const votetables *t, const pairblock *pairs, uint32_t *acc, ONEEDGE *e,
                     int iu0, int iu1, uint32_t *deferred, size_t *ndeferred, size_t *draws,
                     uli *lpos, uli *rpos, votecounts *out) {
    const int level = pstepvectorlevel();
    bool good;
    if (level == 2)
        good = countrows512(t, pairs, acc, e, iu0, iu1, deferred, ndeferred, draws, out);
    else if (level == 1)
        good = countrows256(t, pairs, acc, e, iu0, iu1, deferred, ndeferred, draws, out);
    else
        good = countrowsscalar<false>(t, pairs, acc, e, iu0, iu1, nullptr, deferred, ndeferred,
                                      draws, out);
    addpaircounts(acc, e->downleft->downsize, e->downright->downsize, (uli)(iu1 - iu0), lpos, rpos,
                  out);
    return good;
}

void settledeferred(const votetables *t, const pairblock *pairs, ONEEDGE *e, int iu0, int iu1,
                    const uint32_t *deferred, size_t ndeferred, const double *values, uli *lpos,
                    uli *rpos, votecounts *out) {
    settle<false>(t, pairs, e, iu0, iu1, deferred, ndeferred, values, nullptr, lpos, rpos, out);
}

// The first quartet of the vertex below e that checkquartet refuses, asked
// again of checkquartet, which ends the run with its message.
[[noreturn]] void refusedvertex(const votetables *t, const ONEEDGE *e, int n, int rootquartsonly) {
    const ONEEDGE *L = e->downleft, *R = e->downright;
    for (int iu = 0; iu < e->upsize; iu++)
        for (int il = 0; il < L->downsize; il++)
            for (int ir = 0; ir < R->downsize; ir++) {
                int chooseX, chooseY, neighb, status;
                checkquartet(e->split[iu], lowerset(L, n)[il], lowerset(R, n)[ir], t->x, &chooseX,
                             &chooseY, &neighb, &status, rootquartsonly, readsubset_optn);
            }
    fputs("\n\n\nHALT: PLEASE REPORT ERROR K3 TO DEVELOPERS\n\n\n", stdout);
    vr_exit(1, nullptr, 0, __FILE__, __LINE__, exit_wait_optn);
}

void countvotes_tripl(ONEEDGE *tmpedge, int nextedge, int maxspc, ulimatrix neighbormatr,
                      votetables *t, const int *permut, int k, int rootquartsonly) {
    clearedgecounts(tmpedge, nextedge);
    setvotetables(t, maxspc, permut, k, readsubset_optn, rootquartsonly);
    gatherslice(t, 2, k);
    const int n = maxspc;
    for (int i = 0; i < nextedge; i++) {
        ONEEDGE *e = &tmpedge[i];
        if (isleafedge(e)) {
            if (e->taxon < 0 || e->taxon >= maxspc)
                fprintf(stdout, "\n\n\nHALT: PLEASE REPORT ERROR HSTBP3 TO DEVELOPERS\n");
            continue;
        }
        const int nl = e->downleft->downsize, nr = e->downright->downsize, np = nl * nr;
        vertexpairs(t, e, n, t->pairs);
        uli *lpos = t->positions, *rpos = lpos + 3 * nl;
        for (int i2 = 0; i2 < 3 * (nl + nr); i2++) lpos[i2] = 0;
        votecounts c = {0, 0, 0, 0, 0, 0, 0, 0, 0};
        // The rows in shares that the room for the deferred quartets holds.
        const int rows = (int)((t->deferredcap - PAIRLANES) / (size_t)np);
        for (int iu0 = 0; iu0 < e->upsize; iu0 += rows) {
            const int iu1 = iu0 + rows < e->upsize ? iu0 + rows : e->upsize;
            size_t ndeferred = 0, draws = 0;
            bool good;
            if (neighbormatr != nullptr) {
                good = countrowsscalar<true>(t, t->pairs, t->pairacc, e, iu0, iu1, neighbormatr,
                                             t->deferred, &ndeferred, &draws, &c);
                addpaircounts(t->pairacc, nl, nr, (uli)(iu1 - iu0), lpos, rpos, &c);
            } else {
                good = countvertexrows(t, t->pairs, t->pairacc, e, iu0, iu1, t->deferred,
                                       &ndeferred, &draws, lpos, rpos, &c);
            }
            if (!good) refusedvertex(t, e, maxspc, rootquartsonly);
            if (ndeferred == 0) continue;
            const double *values = peekrandom(draws);
            if (neighbormatr != nullptr)
                settle<true>(t, t->pairs, e, iu0, iu1, t->deferred, ndeferred, values, neighbormatr,
                             lpos, rpos, &c);
            else
                settle<false>(t, t->pairs, e, iu0, iu1, t->deferred, ndeferred, values, nullptr,
                              lpos, rpos, &c);
            droprandom(draws);
        }
        addvertexcounts(e, n, lpos, rpos, &c);
    }
}

void addvertexcounts(ONEEDGE *e, int n, const uli *lpos, const uli *rpos, const votecounts *c) {
    ONEEDGE *L = e->downleft, *R = e->downright;
    const int *lset = lowerset(L, n), *rset = lowerset(R, n);
    const int nl = L->downsize, nr = R->downsize;
    for (int il = 0; il < nl; il++) {
        const int l = lset[il];
        L->pbonusarr[l] += lpos[il];
        L->ppenaltyarr[l] += lpos[nl + il];
        L->pmissingarr[l] += lpos[2 * nl + il];
    }
    for (int ir = 0; ir < nr; ir++) {
        const int r = rset[ir];
        R->pbonusarr[r] += rpos[ir];
        R->ppenaltyarr[r] += rpos[nr + ir];
        R->pmissingarr[r] += rpos[2 * nr + ir];
    }
    e->up_stbonus += c->ub;
    e->up_stpenalty += c->up;
    e->up_stmissing += c->um;
    L->down_stbonus += c->lb;
    L->down_stpenalty += c->lp;
    L->down_stmissing += c->lm;
    R->down_stbonus += c->rb;
    R->down_stpenalty += c->rp;
    R->down_stmissing += c->rm;
}

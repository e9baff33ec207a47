// The vote count of one insertion as one tight loop over the quartets of the
// new taxon: no call per quartet, the quartet number built from per-taxon
// terms, the answer of each stored code read from one table.
//
// For the new taxon x and the three tree taxa u, l, r of a quartet, the
// number of the sorted quartet is the sum of C(t, i + 1) over its taxa t at
// sorted position i. A tree taxon's position is its rank among u, l, r plus 1
// when it is above x, so its term is one of three values fixed for the
// insertion (terms[4 t + rank]); x's term is C(x, 1 + the number of u, l, r
// below x). Within a row (u and l fixed) the terms of u, l and x are each one
// of two values chosen by the comparisons of r with u, l and x; those three
// comparisons and the stored code then select the answer in a table made
// once from codepairing (quartet layer): the partner of x among u, l, r and
// how many values of the random stream the quartet takes. The draws are
// read from the stream's values in loop order (peekrandom), exactly as
// checkquartet draws them.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "puzzling/pstep.h"
#include "puzzling/pstepcount.h"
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
// positions in place of the argument order. rolemaps[key << 6 | answer]
// turns such an answer into the argument order u, l, r of the vote loop,
// where key = (l < u) | (r < u) << 1 | (l < r) << 2; orders that cannot occur
// answer PAIRERROR.
struct answertables {
    unsigned char relanswers[2][4][16];
    unsigned char rolemaps[512];
    answertables() {
        for (int m = 0; m < 2; m++)
            for (int rho = 0; rho < 4; rho++)
                for (int code = 0; code < 16; code++)
                    relanswers[m][rho][code] =
                        codepairing(1, 3, 5, 2 * rho, (unsigned char)code, m);
        for (int i = 0; i < 512; i++) rolemaps[i] = PAIRERROR << 4;
        for (int key = 0; key < 8; key++) {
            const int bl = key & 1, br = (key >> 1) & 1, lr = (key >> 2) & 1;
            const int ru = bl + br, rl = 2 - bl - lr, rr = 1 - br + lr;
            if (ru == rl || ru == rr || rl == rr) continue;
            int role[3];
            role[ru] = 0;
            role[rl] = 1;
            role[rr] = 2;
            for (int a = 0; a < 64; a++) {
                const int kind = a >> 4, p0 = a & 3, p1 = (a >> 2) & 3;
                unsigned char out = (unsigned char)(kind << 4);
                if (kind == PAIRFIXED && p0 < 3)
                    out |= (unsigned char)role[p0];
                else if (kind == PAIRCHOICE && p0 < 3 && p1 < 3)
                    out |= (unsigned char)(role[p0] | role[p1] << 2);
                else if (kind != PAIRRANDOM)
                    out = PAIRERROR << 4;
                rolemaps[(key << 6) | a] = out;
            }
        }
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
                const uli b = base + t->xterm[r];
                const unsigned char *relr = rel[r];
                for (int i = i0; i < i1; i++) {
                    if (ROOTQ && !jhout && S[i] != og) {
                        *out++ = PAIRRANDOM << 4;
                        continue;
                    }
                    const uli q = b + A1[i];
                    *out++ = relr[(store[q >> 1] >> ((q & 1) << 2)) & 15];
                }
            }
        }
}

} // namespace

void newvotetables(votetables *t, int maxspc) {
    const size_t n = (size_t)maxspc;
    t->terms = static_cast<uli *>(calloc(4 * n, sizeof(uli)));
    t->storeterms = static_cast<uli *>(calloc(3 * n, sizeof(uli)));
    t->sorted = static_cast<int *>(calloc(n, sizeof(int)));
    t->present = static_cast<unsigned char *>(calloc(n, 1));
    // A vertex has at most (n / 2)^2 pairs below it.
    const size_t maxpairs = (n / 2 + 1) * (n / 2 + 1);
    t->pairs = static_cast<pairrec *>(calloc(maxpairs, sizeof(pairrec)));
    t->pairacc = static_cast<uint64_t *>(calloc(maxpairs, sizeof(uint64_t)));
    t->positions = static_cast<uli *>(calloc(3 * n + 3, sizeof(uli)));
    const size_t slice = n >= 4 ? (size_t)binom((uli)(n - 1), 3) : 1;
    t->slice = static_cast<unsigned char *>(malloc(slice > 0 ? slice : 1));
    if (t->terms == nullptr || t->storeterms == nullptr || t->sorted == nullptr ||
        t->present == nullptr || t->pairs == nullptr || t->pairacc == nullptr ||
        t->positions == nullptr || t->slice == nullptr)
        maerror("vote tables of the puzzling step");
    t->relanswers = theanswers().relanswers[0];
    t->rolemaps = theanswers().rolemaps;
    t->x = -1;
    t->k = 0;
    t->nbelow = 0;
}

void freevotetables(votetables *t) {
    free(t->terms);
    free(t->storeterms);
    free(t->sorted);
    free(t->present);
    free(t->pairs);
    free(t->pairacc);
    free(t->positions);
    free(t->slice);
    t->terms = t->storeterms = nullptr;
    t->sorted = nullptr;
    t->present = t->slice = nullptr;
    t->pairs = nullptr;
    t->pairacc = nullptr;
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
    for (int r = 0; r < k; r++) {
        const uli v = (uli)t->sorted[r];
        const int above = r >= m ? 1 : 0;
        A1[r] = binom(v, 1 + above);
        A2[r] = binom(v, 2 + above);
        A3[r] = binom(v, 3 + above);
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
    if (t->rootquartsonly)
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

// The pairing of a quartet: the partner of x (0 u, 1 l, 2 r), plus 3 when
// the quartet does not vote (paired at random). Its counts in fields of 16
// bits: bonus of l, bonus of r, missing, bonus of u.
const uint64_t PAIRINGCOUNT[6] = {(uint64_t)1 << 48, 1,
                                  (uint64_t)1 << 16, (uint64_t)1 << 32,
                                  (uint64_t)1 << 32, (uint64_t)1 << 32};

inline uli field(uint64_t v, int f) {
    return (uli)((v >> (16 * f)) & 0xffff);
}

enum { FUSED, DEFER };

// A quartet left for later by DEFER: its row (from the first row of the
// piece), the positions of l and r, and its answer.
inline uint32_t deferral(int row, const pairrec &pr, unsigned char p) {
    return (uint32_t)row << 22 | (uint32_t)pr.il << 14 | (uint32_t)pr.ir << 6 | p;
}

// The rows iu0 .. iu1 - 1 of the vertex below e, whose pairs (l, r) are
// pairs[0 .. nl nr - 1] in loop order. FUSED: the answer of each quartet
// from the slice, its draws from vp on, and its counts; ANSWERS: only the
// answers, into answers[] in loop order, and the number of stream values they
// take into *draws; FROMANSWERS: the draws and counts of the answers in
// answers[]. The per-position counts of l and r go into lpos and rpos (bonus,
// penalty, missing, nl and nr entries each), the subtree counts into out; the
// per-leaf counts of the rows' taxa straight into e. With PAIRS the pair not
// joined with x is counted in nm. acc holds nl nr counters. refill(vp, need)
// makes sure that at least need values follow vp. Returns false on a code
// that checkquartet refuses.
template <int MODE, bool PAIRS, typename Refill>
bool countrows(const votetables *t, const pairrec *pairs, uint64_t *acc, ONEEDGE *e, int iu0,
               int iu1, ulimatrix nm, const double *&vp, Refill refill, uint32_t *deferred,
               size_t *ndeferred, size_t *draws, uli *lpos, uli *rpos, votecounts *out) {
    ONEEDGE *L = e->downleft, *R = e->downright;
    const int *uset = e->split;
    const int nl = L->downsize, nr = R->downsize, np = nl * nr;
    const uli *rankterms = t->terms;
    const unsigned char *slice = t->slice, *rolemaps = t->rolemaps;
    for (int j = 0; j < np; j++) acc[j] = 0;
    size_t ndraws = 0;
    int bad = 0;
    uint32_t *dp = deferred;
    for (int iu = iu0; iu < iu1; iu++) {
        const int u = uset[iu];
        const uli *tu = rankterms + 4 * u;
        // The term of u by mu: its rank among the three is the number of
        // the pair's taxa below it.
        const uli tuu[4] = {tu[0], tu[1], tu[1], tu[2]};
        uint64_t row = 0;
        if (MODE == FUSED) refill(vp, 2 * (size_t)np + 2);
        for (int j = 0; j < np; j++) {
            const pairrec &pr = pairs[j];
            const int mu = (pr.l < u) | (pr.r < u) << 1;
            const uint32_t w = pr.w[mu];
            const uli q = (w & ((1u << PAIRTERMBITS) - 1)) + tuu[mu];
            const unsigned char p = rolemaps[(w >> PAIRTERMBITS) + slice[q]];
            int pairing = p & 3;
            if (MODE == DEFER && (p >> 4) != PAIRFIXED) {
                // Counted as a penalty of all three for now (settledeferred
                // moves it where its draw puts it).
                *dp++ = deferral(iu - iu0, pr, p);
                ndraws += (size_t)KINDDRAWS[p >> 4];
                bad |= (p >> 4) == PAIRERROR;
                continue;
            }
            if ((p >> 4) != PAIRFIXED) {
                const int kind = p >> 4;
                const double v = vp[kind == PAIRCHOICE];
                if (kind == PAIRCHOICE)
                    pairing = v >= 0.5 ? (p & 3) : ((p >> 2) & 3);
                else
                    pairing = 3 + scaled(v, 3);
                vp += KINDDRAWS[kind];
                bad |= kind == PAIRERROR;
            }
            const uint64_t c = PAIRINGCOUNT[pairing];
            row += c;
            acc[j] += c;
            if (PAIRS) {
                const int partner = pairing % 3;
                if (partner == 0)
                    nm[pr.l][pr.r]++;
                else if (partner == 1)
                    nm[u][pr.r]++;
                else
                    nm[u][pr.l]++;
            }
        }
        const uli ub = field(row, 3), miss = field(row, 2);
        out->ub += ub;
        out->up += (uli)np - ub - miss;
        out->um += miss;
        e->pbonusarr[u] += ub;
        e->ppenaltyarr[u] += (uli)np - ub - miss;
        e->pmissingarr[u] += miss;
    }
    if (MODE == DEFER) {
        *draws = ndraws;
        *ndeferred = (size_t)(dp - deferred);
    }
    if (bad) return false;
    // Every l and every r met each row's u once per taxon on the other side.
    const uli rows = (uli)(iu1 - iu0);
    for (int il = 0; il < nl; il++) {
        uli b = 0, m = 0;
        for (int ir = 0; ir < nr; ir++) {
            b += field(acc[il * nr + ir], 0);
            m += field(acc[il * nr + ir], 2);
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
            b += field(acc[il * nr + ir], 1);
            m += field(acc[il * nr + ir], 2);
        }
        const uli pen = rows * (uli)nl - b - m;
        rpos[ir] += b;
        rpos[nr + ir] += pen;
        rpos[2 * nr + ir] += m;
        out->rb += b;
        out->rp += pen;
        out->rm += m;
    }
    return true;
}

} // namespace

void vertexpairs(const votetables *t, const ONEEDGE *e, int n, pairrec *pairs) {
    const ONEEDGE *L = e->downleft, *R = e->downright;
    const int *lset = lowerset(L, n), *rset = lowerset(R, n);
    const int nl = L->downsize, nr = R->downsize;
    const uli *rankterms = t->terms;
    for (int il = 0; il < nl; il++) {
        const int l = lset[il];
        for (int ir = 0; ir < nr; ir++) {
            const int r = rset[ir];
            const int lr = l < r;
            pairrec &pr = pairs[il * nr + ir];
            pr.l = l;
            pr.r = r;
            pr.il = (uint16_t)il;
            pr.ir = (uint16_t)ir;
            pr.pad = 0;
            // By mu = (l < u) | (r < u) << 1: the ranks of l and r among the
            // three tree taxa, and the order of the three.
            for (int mu = 0; mu < 4; mu++) {
                const int bl = mu & 1, br = mu >> 1;
                const uli term = rankterms[4 * l + 2 - bl - lr] + rankterms[4 * r + 1 - br + lr];
                pr.w[mu] = (uint32_t)term | (uint32_t)((lr << 8) | (mu << 6)) << PAIRTERMBITS;
            }
        }
    }
}

bool countvertexrows(const votetables *t, const pairrec *pairs, uint64_t *acc, ONEEDGE *e, int iu0,
                     int iu1, uint32_t *deferred, size_t *ndeferred, size_t *draws, uli *lpos,
                     uli *rpos, votecounts *out) {
    const double *vp = nullptr;
    auto norefill = [](const double *&, size_t) {};
    return countrows<DEFER, false>(t, pairs, acc, e, iu0, iu1, nullptr, vp, norefill, deferred,
                                   ndeferred, draws, lpos, rpos, out);
}

void settledeferred(ONEEDGE *e, int iu0, const uint32_t *deferred, size_t ndeferred,
                    const double *values, uli *lpos, uli *rpos, votecounts *out) {
    const int nl = e->downleft->downsize, nr = e->downright->downsize;
    const double *vp = values;
    for (size_t i = 0; i < ndeferred; i++) {
        const uint32_t d = deferred[i];
        const unsigned char p = (unsigned char)(d & 63);
        const int u = e->split[iu0 + (int)(d >> 22)];
        const int il = (int)((d >> 14) & 255), ir = (int)((d >> 6) & 255);
        const int kind = p >> 4;
        const double v = vp[kind == PAIRCHOICE];
        const int pairing =
            kind == PAIRCHOICE ? (v >= 0.5 ? (p & 3) : ((p >> 2) & 3)) : 3 + scaled(v, 3);
        vp += KINDDRAWS[kind];
        // The quartet was counted as a penalty of u, l and r.
        if (pairing == 0) {
            e->pbonusarr[u]++;
            e->ppenaltyarr[u]--;
            out->ub++;
            out->up--;
        } else if (pairing == 1) {
            lpos[il]++;
            lpos[nl + il]--;
            out->lb++;
            out->lp--;
        } else if (pairing == 2) {
            rpos[ir]++;
            rpos[nr + ir]--;
            out->rb++;
            out->rp--;
        } else {
            e->pmissingarr[u]++;
            e->ppenaltyarr[u]--;
            lpos[2 * nl + il]++;
            lpos[nl + il]--;
            rpos[2 * nr + ir]++;
            rpos[nr + ir]--;
            out->um++;
            out->up--;
            out->lm++;
            out->lp--;
            out->rm++;
            out->rp--;
        }
    }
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
    // The stream values in windows: a row needs at most two per quartet.
    const size_t WINDOW = 4096;
    const double *base = peekrandom(WINDOW), *end = base + WINDOW;
    const double *vp = base;
    auto refill = [&](const double *&p, size_t need) {
        if ((size_t)(end - p) >= need) return;
        droprandom((size_t)(p - base));
        const size_t want = need > WINDOW ? need : WINDOW;
        base = p = peekrandom(want);
        end = base + want;
    };
    const int n = maxspc;
    for (int i = 0; i < nextedge; i++) {
        ONEEDGE *e = &tmpedge[i];
        if (isleafedge(e)) {
            if (e->taxon < 0 || e->taxon >= maxspc)
                fprintf(stdout, "\n\n\nHALT: PLEASE REPORT ERROR HSTBP3 TO DEVELOPERS\n");
            continue;
        }
        ONEEDGE *L = e->downleft, *R = e->downright;
        const int nl = L->downsize, nr = R->downsize;
        vertexpairs(t, e, n, t->pairs);
        uli *lpos = t->positions, *rpos = lpos + 3 * nl;
        for (int i2 = 0; i2 < 3 * (nl + nr); i2++) lpos[i2] = 0;
        votecounts c = {0, 0, 0, 0, 0, 0, 0, 0, 0};
        const bool good =
            neighbormatr != nullptr
                ? countrows<FUSED, true>(t, t->pairs, t->pairacc, e, 0, e->upsize, neighbormatr, vp,
                                         refill, nullptr, nullptr, nullptr, lpos, rpos, &c)
                : countrows<FUSED, false>(t, t->pairs, t->pairacc, e, 0, e->upsize, nullptr, vp,
                                          refill, nullptr, nullptr, nullptr, lpos, rpos, &c);
        if (!good) refusedvertex(t, e, maxspc, rootquartsonly);
        addvertexcounts(e, n, lpos, rpos, &c);
    }
    droprandom((size_t)(vp - base));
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

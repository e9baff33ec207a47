// The vote count of one insertion as one tight loop (pstepcount.cpp): the
// per-insertion tables it reads and the counts of a share of a vertex's rows.
#pragma once

#include <cstddef>
#include <cstdint>

#include "tree/steptree.h"
#include "util/containers.h"

// The pairs (l, r) below the two children of a vertex in loop order (pair
// j = il nr + ir), in blocks of PAIRLANES pairs, each block a structure of
// arrays so that the vote loop reads the pairs of a block one field at a
// time; the last block of a vertex is padded. The terms are those of l and
// r in the slice number when the taxon lies above u (0) or below it (1): a
// tree taxon's rank among the three is the number of the other two below it.
#define PAIRLANES 16
typedef struct {
    int32_t pl[PAIRLANES], pr[PAIRLANES]; // sorted positions of l and r
    int32_t l0[PAIRLANES], l1[PAIRLANES], r0[PAIRLANES], r1[PAIRLANES];
    int32_t rl[PAIRLANES];  // the rank of l when it lies above u: 2 - (l < r)
    int32_t ilr[PAIRLANES]; // il << 8 | ir, their positions in the two lower sets
} pairblock;

inline size_t pairblocks(size_t npairs) {
    return (npairs + PAIRLANES - 1) / PAIRLANES;
}

// A quartet of the vote loop that takes stream values, kept for later in loop
// order: its row (from the first row of the share, bits 23 ..), its pair (9
// .. 22), whether it is partly resolved (8; else unresolved or missing), the
// ranks of its two candidates from the slice's answer (the one of the
// smaller taxon in 4 .. 5, the other in 6 .. 7), and the ranks of u (2 .. 3)
// and l (0 .. 1) among the three tree taxa.
inline uint32_t deferredquartet(int row, int pair, unsigned char answer, int ru, int rl) {
    return (uint32_t)row << 23 | (uint32_t)pair << 9 | (uint32_t)(answer & 0x1f) << 4 |
           (uint32_t)ru << 2 | (uint32_t)rl;
}

// What the loop reads besides the tree, set for each new taxon x
// (setvotetables): the k inserted taxa sorted (sorted, nbelow of them below
// x); per taxon t its sorted position and the terms of its number in the
// slice at rank 0, 1, 2 among the three tree taxa of a quartet (terms[4 t ..
// 4 t + 2], the first being the position itself); per sorted position the
// terms of the store's quartet numbers (storeterms, 3 k) and x's term by its
// rank (xterm); the answer tables; the slice of x's quartets (one answer per
// triple of sorted positions, gatherslice; a few bytes of padding after it);
// room for the pairs of one vertex, their counters, the quartets kept for
// later and the per-position counts of its children.
typedef struct {
    int n; // taxa of the run
    int x, k, nbelow;
    int rootquartsonly; // set only when x is not the outgroup
    uli xterm[4];
    uli *terms, *storeterms;
    // The store's codes by their smallest taxon (acquirequartetcopy; null
    // when not used): the quartets in which x is the smallest are read from
    // x's block there, at copybase plus the terms of the positions above x
    // (copyterms, 3 k, in the store's order of terms).
    const unsigned char *bysmallest;
    uli copybase;
    uli *copyterms;
    int *sorted;
    unsigned char *present;
    const unsigned char (*relanswers)[16];
    unsigned char *slice;
    // The pairs of one vertex, their counters, and the per-position counts of
    // its two children.
    pairblock *pairs;
    uint32_t *pairacc;
    uint32_t *deferred;
    size_t deferredcap;
    uli *positions;
} votetables;

// The subtree counts of one vertex e (rows of the taxa above e): up counts of
// e, down counts of its left (l) and right (r) child.
typedef struct {
    uli ub, up, um, lb, lp, lm, rb, rp, rm;
} votecounts;

void newvotetables(votetables *t, int maxspc);
void freevotetables(votetables *t);
// The tables for the insertion of permut[k] after permut[0 .. k-1].
void setvotetables(votetables *t, int maxspc, const int *permut, int k, int subsetmode,
                   int rootquartsonly);
// The answers of the triples of sorted positions i < j < h for h0 <= h < h1
// into the slice.
void gatherslice(const votetables *t, int h0, int h1);

// The pairs (l, r) below the two children of the vertex below e in loop
// order, in pairblocks(nl nr) blocks.
void vertexpairs(const votetables *t, const ONEEDGE *e, int n, pairblock *pairs);

// The votes of the rows iu0 .. iu1 - 1 (positions in e's upper set) of the
// vertex below e, as the count on one thread makes them, except for the
// partly resolved quartets: the per-leaf counts of the rows' taxa raised in
// e, the per-position counts of e's children added to lpos and rpos (bonus,
// penalty, missing; nl and nr entries each), the subtree counts to out. The
// quartets that take stream values are left in deferred[] in loop order
// (*ndeferred of them, taking *draws values; deferred needs room for all
// quartets of the rows and PAIRLANES more) for settledeferred: the
// unresolved ones are already counted as missing, the partly resolved ones
// as penalties of all three taxa. acc has room for the counters of
// pairblocks(nl nr) blocks. Reads only the tables and the tree besides what
// it writes. Returns false on a code that checkquartet refuses.
bool countvertexrows(const votetables *t, const pairblock *pairs, uint32_t *acc, ONEEDGE *e,
                     int iu0, int iu1, uint32_t *deferred, size_t *ndeferred, size_t *draws,
                     uli *lpos, uli *rpos, votecounts *out);
// The deferred quartets of those rows with their stream values (in loop
// order, from values on): each partly resolved quartet moved from the
// penalties to the bonus of the taxon its draw pairs with x.
void settledeferred(const votetables *t, const pairblock *pairs, ONEEDGE *e, int iu0, int iu1,
                    const uint32_t *deferred, size_t ndeferred, const double *values, uli *lpos,
                    uli *rpos, votecounts *out);

// The codes of the quartet store ordered by their smallest taxon: the block
// of taxon a holds the quartets a < b < c < d at (b - a - 1) + C(c - a - 1, 2)
// + C(d - a - 1, 3), the blocks in the order of a. So the quartets in which
// a new taxon is the smallest (which lie far apart in the store, one cache
// line each once the store is larger than the caches) are read from one
// place. Made from the store at the first acquire for runs of at least
// pstepcopymin taxa, up to a copy of 512 MiB (about 400 taxa; else, or when
// its memory cannot be had, null), and shared by all work records until the
// last release; the store must not change in between.
const unsigned char *acquirequartetcopy(int maxspc);
void releasequartetcopy(const unsigned char *copy);
extern int pstepcopymin;
// The first quartet of taxon a's block.
uli quartetcopyblock(int maxspc, int a);

// The instruction sets of the vote loop and the gather, the widest the
// processor has unless the caller asks for less: 0 none (one quartet at a
// time), 1 AVX2, 2 AVX-512. All give the same counts.
int pstepvectorlevel();
// The widest level used (2 by default; tests set it lower to compare).
extern int pstepvectormax;
// The per-position and subtree counts of a vertex added to its branches.
void addvertexcounts(ONEEDGE *e, int n, const uli *lpos, const uli *rpos, const votecounts *c);

// The first quartet of the vertex below e that checkquartet refuses, asked of
// checkquartet again, which ends the run with its message.
[[noreturn]] void refusedvertex(const votetables *t, const ONEEDGE *e, int n, int rootquartsonly);

// The vote count of one insertion as one tight loop (pstepcount.cpp): the
// per-insertion tables it reads and the counts of a share of a vertex's rows.
#pragma once

#include <cstddef>
#include <cstdint>

#include "tree/steptree.h"
#include "util/containers.h"

// A pair of taxa l, r below the two children of a vertex: by mu = (l < u) |
// (r < u) << 1 for the third taxon u, the sum of their terms in the slice
// number (low PAIRTERMBITS bits) and the offset in the role table of the
// order of u, l, r (the bits above).
#define PAIRTERMBITS 22
typedef struct {
    uint32_t w[4];
    int l, r;
    uint16_t il, ir; // their positions in the two lower sets
    int pad;
} pairrec;

// What the loop reads besides the tree, set for each new taxon x
// (setvotetables): the k inserted taxa sorted (sorted, nbelow of them below
// x); per taxon t the terms of its number in the slice at rank 0, 1, 2 among
// the three tree taxa of a quartet (terms[4 t .. 4 t + 2]); per sorted
// position the terms of the store's quartet numbers (storeterms, 3 k) and
// x's term by its rank (xterm); the answer tables; the slice of x's quartets
// (one answer per triple of sorted positions, gatherslice); room for the
// pairs of one vertex, their counters and the per-position counts of its
// children.
typedef struct {
    int x, k, nbelow;
    int rootquartsonly; // set only when x is not the outgroup
    uli xterm[4];
    uli *terms, *storeterms;
    int *sorted;
    unsigned char *present;
    const unsigned char (*relanswers)[16];
    const unsigned char *rolemaps;
    unsigned char *slice;
    // The pairs of one vertex, their counters, and the per-position counts of
    // its two children.
    pairrec *pairs;
    uint64_t *pairacc;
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
// order (nl nr of them).
void vertexpairs(const votetables *t, const ONEEDGE *e, int n, pairrec *pairs);

// The votes of the rows iu0 .. iu1 - 1 (positions in e's upper set) of the
// vertex below e whose quartets are fully resolved, as the count on one
// thread makes them: the per-leaf counts of the rows' taxa raised in e, the
// per-position counts of e's children added to lpos and rpos (bonus,
// penalty, missing; nl and nr entries each), the subtree counts to out. The
// quartets that take stream values are counted as penalties of all three
// taxa and left in deferred[] in loop order (*ndeferred of them, taking
// *draws values) for settledeferred. acc has room for nl nr counters. Reads
// only the tables and the tree besides what it writes. Returns false on a
// code that checkquartet refuses.
bool countvertexrows(const votetables *t, const pairrec *pairs, uint64_t *acc, ONEEDGE *e, int iu0,
                     int iu1, uint32_t *deferred, size_t *ndeferred, size_t *draws, uli *lpos,
                     uli *rpos, votecounts *out);
// The deferred quartets of those rows with their stream values (in loop
// order, from values on), moved from the penalties to where their draws put
// them.
void settledeferred(ONEEDGE *e, int iu0, const uint32_t *deferred, size_t ndeferred,
                    const double *values, uli *lpos, uli *rpos, votecounts *out);
// The per-position and subtree counts of a vertex added to its branches.
void addvertexcounts(ONEEDGE *e, int n, const uli *lpos, const uli *rpos, const votecounts *c);

// The first quartet of the vertex below e that checkquartet refuses, asked of
// checkquartet again, which ends the run with its message.
[[noreturn]] void refusedvertex(const votetables *t, const ONEEDGE *e, int n, int rootquartsonly);

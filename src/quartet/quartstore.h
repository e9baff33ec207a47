// Quartet numbering and the packed store of 4-bit quartet codes.
//
// The four taxa a < b < c < d are quartet a + C(b,2) + C(c,3) + C(d,4); its
// code sits in byte q/2 of quartetinfo, the low half for an even q and the
// high half for an odd q. Writing a code rewrites its whole byte, so two
// threads may write codes at the same time only when they never share a
// byte: a parallel pass hands out ranges of quartet numbers that start on an
// even number (and end before an even number, except for the last range), so
// that every byte belongs to exactly one range. Reading while nobody writes
// is always safe.
#pragma once

#include <cstdint>

#include "util/containers.h"

extern uli Numquartets;
extern unsigned char *quartetinfo;
// Topology weights and orders of the quartet under evaluation.
extern dvector qweight, sqdiff;
extern ivector qworder, sqorder;

uli quart2num(int a, int b, int c, int d);
// The taxa a < b < c < d of quartet number q (q < C(257, 4)).
void num2quart(uli q, int *a, int *b, int *c, int *d);
// The quartet after a < b < c < d in number order.
inline void nextquart(int *a, int *b, int *c, int *d) {
    if (++*a < *b) return;
    *a = 0;
    if (++*b < *c) return;
    *b = 1;
    if (++*c < *d) return;
    *c = 2;
    ++*d;
}
// C(maxspc, 4), held at the largest uli when it does not fit.
uli numquarts(int maxspc);
// A count that does not fit into a uli is held at the largest uli.
uli saturateuli(uint64_t n);
unsigned char *callocquartets(int taxa);
void freequartets();
unsigned char readquartet(int a, int b, int c, int d);
// The byte that holds the code of the four different taxa in any order, for
// reading ahead (prefetching).
inline const unsigned char *quartetbyte(int w, int x, int y, int z) {
    // A sorting network of five exchanges.
    auto order = [](int &p, int &q) {
        int lo = p < q ? p : q, hi = p < q ? q : p;
        p = lo;
        q = hi;
    };
    order(w, x);
    order(y, z);
    order(w, y);
    order(x, z);
    order(x, y);
    const uli a = (uli)w, b = (uli)x, c = (uli)y, d = (uli)z;
    const uli q =
        a + b * (b - 1) / 2 + c * (c - 1) * (c - 2) / 6 + (d - 1) * (d - 2) * d * (d - 3) / 24;
    return &quartetinfo[q / 2];
}

// The code of a < b < c < d without readquartet's check of the order.
inline unsigned char storedcode(int a, int b, int c, int d) {
    const uli ua = (uli)a, ub = (uli)b, uc = (uli)c, ud = (uli)d;
    const uli q = ua + ub * (ub - 1) / 2 + uc * (uc - 1) * (uc - 2) / 6 +
                  (ud - 1) * (ud - 2) * ud * (ud - 3) / 24;
    const unsigned char byte = quartetinfo[q / 2];
    return (q % 2 == 0) ? (unsigned char)(byte & 0x0F) : (unsigned char)(byte >> 4);
}
void writequartet(int a, int b, int c, int d, unsigned char info);

// Quartet numbering and the packed store of 4-bit quartet codes.
#include "quartet/quartstore.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

uli Numquartets = 0;
unsigned char *quartetinfo = nullptr;
dvector qweight = nullptr, sqdiff = nullptr;
ivector qworder = nullptr, sqorder = nullptr;

namespace {

// Index of the sorted quartet a < b < c < d without any check. The terms are
// evaluated in 32-bit unsigned arithmetic; (d-1)(d-2)d(d-3) fits for d <= 257.
uli quartindex(int a, int b, int c, int d) {
    uli ua = (uli)a, ub = (uli)b, uc = (uli)c, ud = (uli)d;
    return ua + ub * (ub - 1) / 2 + uc * (uc - 1) * (uc - 2) / 6 +
           (ud - 1) * (ud - 2) * ud * (ud - 3) / 24;
}

} // namespace

uli saturateuli(uint64_t n) {
    return n > UINT32_MAX ? (uli)UINT32_MAX : (uli)n;
}

uli quart2num(int a, int b, int c, int d) {
    if (a > b || b > c || c > d) {
        fprintf(stderr, "Error PP5 not (%d <= %d <= %d <= %d) !!!\n", a, b, c, d);
        vr_exit(1, nullptr, 0, __FILE__, __LINE__, exit_wait_optn);
    }
    return quartindex(a, b, c, d);
}

void num2quart(uli q, int *a, int *b, int *c, int *d) {
    // Each taxon is the largest whose binomial term still fits into the rest.
    uint64_t rest = q;
    auto largest = [&rest](int low, int k) {
        int t = low;
        for (;;) {
            uint64_t next = 1, x = (uint64_t)(t + 1);
            for (int i = 0; i < k; i++) next = next * (x - (uint64_t)i) / (uint64_t)(i + 1);
            if (next > rest) break;
            t++;
        }
        uint64_t term = 1, x = (uint64_t)t;
        for (int i = 0; i < k; i++) term = term * (x - (uint64_t)i) / (uint64_t)(i + 1);
        rest -= term;
        return t;
    };
    *d = largest(3, 4);
    *c = largest(2, 3);
    *b = largest(1, 2);
    *a = (int)rest;
}

uli numquarts(int maxspc) {
    if (maxspc < 4) return 0;
    // 64-bit product: exact far beyond the 257 taxa of the quartet store, so
    // that likelihood mapping of larger data sets still gets a true count.
    uint64_t n = (uint64_t)maxspc;
    return saturateuli(n * (n - 1) / 2 * (n - 2) / 3 * (n - 3) / 4);
}

unsigned char *callocquartets(int taxa) {
    Numquartets = numquarts(taxa);
    size_t nbytes = ((size_t)Numquartets + 1) / 2;
    unsigned char *store = (unsigned char *)calloc(nbytes > 0 ? nbytes : 1, 1);
    if (store == nullptr) maerror("quartetinfo in callocquartets");
    return store;
}

void freequartets() {
    free(quartetinfo);
    quartetinfo = nullptr;
}

unsigned char readquartet(int a, int b, int c, int d) {
    if (!(a < b && b < c && c < d)) {
        fprintf(stderr, "\n\n\nHALT: PLEASE REPORT ERROR HS2 TO DEVELOPERS! (%d,%d,%d,%d)\n", a, b,
                c, d);
        vr_exit(999, nullptr, 0, __FILE__, __LINE__, exit_wait_optn);
    }
    uli q = quartindex(a, b, c, d);
    unsigned char byte = quartetinfo[q / 2];
    return (q % 2 == 0) ? (unsigned char)(byte & 0x0F) : (unsigned char)(byte >> 4);
}

void writequartet(int a, int b, int c, int d, unsigned char info) {
    uli q = quartindex(a, b, c, d);
    unsigned char *byte = &quartetinfo[q / 2];
    if (q % 2 == 0)
        *byte = (unsigned char)((*byte & 0xF0) | (info & 0x0F));
    else
        *byte = (unsigned char)((*byte & 0x0F) | ((info & 0x0F) << 4));
}

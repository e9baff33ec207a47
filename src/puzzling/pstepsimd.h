// The vote loop and the gather of the slice on the vector units
// (pstepsimd.cpp): the same results as the loops of one quartet at a time in
// pstepcount.cpp, compiled for AVX2 and AVX-512 where the build allows and
// chosen by pstepvectorlevel.
#pragma once

#include <cstddef>
#include <cstdint>

#include "puzzling/pstepcount.h"

// The widest level the build and the processor have: 0 none, 1 AVX2, 2
// AVX-512 (foundation, byte and word, double and quad word instructions).
int pstepvectoravailable();

// The rows iu0 .. iu1 - 1 of the vertex below e as countvertexrows counts
// them, except for the sums of the pairs' counters (left in acc).
bool countrows512(const votetables *t, const pairblock *pairs, uint32_t *acc, ONEEDGE *e, int iu0,
                  int iu1, uint32_t *deferred, size_t *ndeferred, size_t *draws, votecounts *out);
bool countrows256(const votetables *t, const pairblock *pairs, uint32_t *acc, ONEEDGE *e, int iu0,
                  int iu1, uint32_t *deferred, size_t *ndeferred, size_t *draws, votecounts *out);

// The entries of the slice for the sorted positions h0 .. h1 - 1 (the last
// of the triple), written from out on (without -rootqonly's pairing).
void gatherslice512(const votetables *t, int h0, int h1, unsigned char *out);
void gatherslice256(const votetables *t, int h0, int h1, unsigned char *out);

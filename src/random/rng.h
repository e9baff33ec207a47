// The run's single random stream: a multiplicative lagged Fibonacci generator.
#pragma once

#include <cstddef>
#include <cstdint>

#include "util/containers.h"

// The seed given by -randseed, or -1 for a seed from the clock.
extern int randseed;

typedef struct {
    uint64_t lags[17];
    int hptr;
    int lval, kval;
    int seed, init_seed;
    int stream_number, nstreams;
} rngen;

extern rngen *randstream;

// Returns randseed and the seed counter to their initial values and frees
// the run's stream.
void resetrandomcontext();

int initrandom(int seed);
// True when gen is a state the generator can be in: the lags of the run's
// parameter set (17 and 5), the index within the lag table, every lag odd,
// the seed fields of one 31-bit seed and the one stream of the run. A state
// read from a file (a checkpoint) is used only when it passes.
bool validstream(const rngen *gen);
// True when a and b are the same state (every field).
bool samestream(const rngen *a, const rngen *b);
// Seeds one generator record (only the low 31 bits of seed count); initrandom
// uses it for the run's stream.
void seedstream(rngen *gen, int seed);
int make_new_seed();
double get_rn_dbl(rngen *gen);
// An integer 0 .. n-1 from the next value of the run's stream.
int randominteger(int n);
// The integer that randominteger makes of the stream value u.
inline int scaledrandom(double u, int n) {
    int k = (int)__builtin_floor(u * (double)n);
    if (k >= n && n > 0) k = n - 1;
    return k;
}

// Values of the run's stream may be generated before they are needed: they
// wait in order and every draw (randominteger, chooser) takes them first, so
// the stream is used exactly as without them. drawahead generates count more
// values; takerandom returns the next count values of the stream as consumed
// (generating what is missing), valid until the next call of drawahead or
// takerandom. Used by the puzzling steps, whose workers read the values of
// their share of the vote loop from there.
void drawahead(size_t count);
size_t drawnahead();
const double *takerandom(size_t count);
// The stream of rank 0, with its values drawn ahead, on every rank (a
// collective call; nothing to do with one rank): after a part of the run
// that drew on rank 0 alone, every rank goes on with the same values.
void syncrandomstream();
void chooser(int t, int s, ivector slist);
void fixedchooser(int s, ivector slist);

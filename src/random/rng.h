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

// A stream with its values generated ahead (entries first .. last - 1 of
// ahead). The run's stream is randstream with values of its own; a step of
// the whole-step puzzling mode has one of these.
typedef struct {
    rngen *gen;
    double *ahead;
    size_t cap, first, last;
} randomstream;

// Seeds s (allocating its generator the first time) as the stream of
// puzzling step `step` of a run with seed `seed`: a seed mixed from the two,
// so that each step's stream depends on nothing else. A stream other than
// the run's.
void openstepstream(randomstream *s, int seed, uint64_t step);
// The calling thread draws from s from now on (nullptr: from the run's
// stream again). Every draw below (randominteger, chooser, drawahead,
// takerandom, peekrandom) goes to the stream of the calling thread.
void usestream(randomstream *s);
void freestream(randomstream *s);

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
// The state of the run's stream as far as its values have been consumed:
// the generator moved back over the values drawn ahead and not yet used
// (drawahead), so that a stream continued from it gives exactly the values
// still to come. Every lag is odd and so has an inverse modulo 2^64, which
// undoes a step.
void consumedstream(rngen *out);
// The run's stream continues from gen (a state that passed validstream),
// with no values drawn ahead.
void setrunstream(const rngen *gen);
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
// The next count values of the stream without consuming them (generated as
// needed), valid until the next call of drawahead, peekrandom or takerandom;
// droprandom(used) then consumes the first used of them.
const double *peekrandom(size_t count);
void droprandom(size_t used);
// The stream of rank 0, with its values drawn ahead, on every rank (a
// collective call; nothing to do with one rank): after a part of the run
// that drew on rank 0 alone, every rank goes on with the same values.
void syncrandomstream();
// The number of values the calling thread has consumed so far, from
// whichever stream it draws (every draw, taken and dropped value counts).
uint64_t valuestaken();
// Advances gen by count values: the state that count calls of get_rn_dbl
// would leave (in a few thousand multiplications however large count is).
void jumpstream(rngen *gen, uint64_t count);
// The run's stream from now on: the generator state gen, with the count
// values ahead[] to be consumed before it (the values drawn ahead; the
// one-argument form above: none).
void setrunstream(const rngen *gen, const double *ahead, size_t count);
void chooser(int t, int s, ivector slist);
void fixedchooser(int s, ivector slist);

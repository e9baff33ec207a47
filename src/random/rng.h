// The run's single random stream: a multiplicative lagged Fibonacci generator.
#pragma once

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
// Seeds one generator record (only the low 31 bits of seed count); initrandom
// uses it for the run's stream.
void seedstream(rngen *gen, int seed);
int make_new_seed();
double get_rn_dbl(rngen *gen);
int randominteger(int n);
void chooser(int t, int s, ivector slist);
void fixedchooser(int s, ivector slist);

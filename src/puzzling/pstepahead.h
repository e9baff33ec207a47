// The puzzling steps of the run's single stream on several threads
// (pstepahead.cpp): whole steps computed ahead, each on one thread, and
// taken in step order with exactly the orders, trees and stream of the steps
// one after the other.
#pragma once

#include "puzzling/pstep.h"
#include "tree/steptree.h"
#include "util/containers.h"

typedef struct stepahead stepahead;

// Whether the steps of a run with nworkers workers go ahead (more than one
// worker and one rank; the quartet store holds no code that the pairing
// question refuses, so that any step that stops the run is the first).
bool stepsahead(int nworkers, int maxspc, int rootquartsonly);

// The steps 1 .. numtrial over maxspc taxa, on nworkers threads of their
// own (the calling thread takes the steps and sleeps while it waits).
// order(arg, worker, permut) draws a step's taxon order from the calling
// thread's stream; worker (0 .. nworkers - 1) is the calling worker, so
// that each can have its own scratch. Starts the threads.
stepahead *newstepahead(int nworkers, int maxspc, uli numtrial, int rootquartsonly,
                        void (*order)(void *arg, int worker, int *permut), void *orderarg);
// Step `step` (1, 2, ... in this order): its taxon order (permut, maxspc
// entries) and its tree, exactly as the step on one thread after the steps
// before it makes them; the run's stream is left where that step leaves it.
// Release the tree with freetree_tripl.
void takestep(stepahead *a, uli step, int *permut, ONEEDGE **edge, ivector *edgeofleaf,
              int *rootleaf);
// Ends the threads and frees the engine, adding its counts to these: the
// steps begun (once per start, again when run again) and the steps taken,
// of all engines of the process (for the benchmarks).
void freestepahead(stepahead *a);
extern uli aheadbegun, aheadtaken;

// The values of the stream that the quartets of one step take (partly
// resolved two, unresolved and not read one each), whatever the order; and
// whether a code that the pairing question refuses is read.
uint64_t stepquartetdraws(int maxspc, int rootquartsonly, bool *refused);

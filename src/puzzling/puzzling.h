// The settings of the puzzling steps.
#pragma once

#include "util/containers.h"

extern uli Numtrial;            // number of puzzling steps
extern int usebestq_optn;       // vote with the best topology of each quartet only
extern int fixedorder_optn;     // insert the taxa in input order (-zarik)
extern int rootstart_optn;      // start every step with the outgroup (-rootstart)
extern int rootquartsonly_optn; // only quartets with the outgroup (-rootqonly)
// Whole puzzling steps in parallel, each on a random stream of its own made
// from the seed and the step number (-parallelsteps): the same results at
// any number of threads and ranks, but not those of the run's single stream.
extern int parallelsteps_optn;

// Returns the settings of the steps (and the voting scheme) to their initial values.
void resetpuzzlingcontext();

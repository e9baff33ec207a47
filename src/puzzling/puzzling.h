// The settings of the puzzling steps.
#pragma once

#include "util/containers.h"

extern uli Numtrial;            // number of puzzling steps
extern int usebestq_optn;       // vote with the best topology of each quartet only
extern int fixedorder_optn;     // insert the taxa in input order (-zarik)
extern int rootstart_optn;      // start every step with the outgroup (-rootstart)
extern int rootquartsonly_optn; // only quartets with the outgroup (-rootqonly)

// Returns the settings of the steps (and the voting scheme) to their initial values.
void resetpuzzlingcontext();

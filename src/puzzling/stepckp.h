// Checkpoints of the puzzling steps (-resume), so that a run killed during
// the steps goes on after the last whole step with the files of a run that
// was never interrupted.
//
// Between two steps, at most once per interval (as the quartet pass), the
// checkpoint PREFIX.stepckp is written in the layout of the pass's
// checkpoints (quartet/checkpoint.h, kind CKPSTEPS): the steps done, the
// random stream as consumed after them, the step files (the chronological
// list PREFIX.pstep, the trees of all steps PREFIX.ptall, the split
// occurrences PREFIX.splitoccur) with their lengths and hashes, and as data
// a hash of the quartet codes the steps go on from, the split counts and
// the list of distinct trees. The quartet codes themselves are kept by the
// checkpoint of the whole all-quartet pass (PREFIX.ckp), or come from the
// quartet file of -rqf. A checkpoint is input: all of it is checked before
// anything is used.
#pragma once

#include <cstdio>

#include "quartet/checkpoint.h"
#include "random/rng.h"
#include "util/containers.h"

typedef struct {
    passcheckpoint ck;  // first, so that the check of its contents can reach the rest
    int on;             // checkpoints are written
    int wholesteps;     // each step on a stream of its own (-parallelsteps)
    uint64_t storehash; // the quartet codes of the run
    rngen stream;       // the run's stream at the start of the steps, consumed state
} stepcheckpoint;

// Sets up the checkpoints of numtrial steps (written only when on): the
// fingerprints of the run, the settings that change the steps or their
// files, and the step files in a fixed order: the chronological list
// (qptlist), *ptallfp, splitoccurfp, those that the run writes.
void beginstepcheckpoint(stepcheckpoint *sc, uli numtrial, int on, FILE **ptallfp);
// Continues the steps from the checkpoint (with several ranks on every
// rank): reads and checks it (a checkpoint that does not fit ends the run
// with a message), then sets the split counts, the list of distinct trees
// and the random stream and continues the step files cut to their lengths
// at the checkpoint. Returns the number of steps done.
uli resumestepcheckpoint(stepcheckpoint *sc);
// After done steps: writes the checkpoint when the interval has passed, or
// at once with now.
void writestepcheckpoint(stepcheckpoint *sc, uli done, bool now);
// The steps have ended: the checkpoint is removed.
void finishstepcheckpoint(stepcheckpoint *sc);

// Called after each checkpoint of the steps has been written, with the
// number of steps done (null in the program): lets a harness copy the
// checkpoint and its files as they are then.
extern void (*stepcheckpointhook)(uli done);

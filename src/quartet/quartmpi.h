// The all-quartet pass of a run on several ranks.
#pragma once

#include "quartet/checkpoint.h"

// The pass of computeallquartets shared among the ranks of the run (every
// rank calls it at the same point): blocks of quartets are handed out to the
// ranks as they ask, each rank evaluates its blocks on all its threads, rank
// 0 collects the codes, writes the all-quartet likelihood file in quartet
// order and sends the whole store to every rank, where the quartet
// statistics are counted from it (and the unresolved list written). The
// store and the files are those of computeallquartets on one process, and
// so is keep.
void computeallquartetsranks(int usebestq, passcheckpoint *keep = nullptr);

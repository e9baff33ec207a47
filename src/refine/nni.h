// The hill-climbing by nearest-neighbour interchanges.
#pragma once

#include "refine/rtree.h"

// Improves the resolved tree t (its vectors set) by nearest-neighbour
// interchanges until none raises the log-likelihood by more than a small
// tolerance: each round fits every interchange on all workers (the five
// branches around it, a few passes), applies the improving ones that share
// no branch in the order of their gain, and fits every branch once. Returns
// the interchanges made and the rounds in *rounds. The vectors are set at
// the end.
int nnisearch(rtree *t, int *rounds);

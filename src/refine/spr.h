// Subtree prune-and-regraft moves within a small radius.
#pragma once

#include "refine/rtree.h"

// The farthest a pruned subtree goes: branches this many steps from where
// it was (1: the interchanges of its neighbours).
#define SPRRADIUS 5

// One round on the resolved tree t (its vectors set, log-likelihood *lkl):
// every subtree is pruned and tried, on all workers, on every branch within
// SPRRADIUS of its place, with the three branches at the new vertex fitted;
// the best move that raises the log-likelihood by more than a small
// tolerance is made (the first in the order of the walk on a tie). Returns
// 1 with the vectors set again and the new log-likelihood in *lkl, or 0 when
// no move is better.
int sprround(rtree *t, double *lkl);

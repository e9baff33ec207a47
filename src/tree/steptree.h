// The light tree that one puzzling step builds: one record per branch, all
// 2n - 3 records of a tree in one array, used in index order as the tree
// grows. The tree is rooted at a leaf (the root leaf) that hangs above the
// root branch. Puzzling builds these trees; the tree list and the split
// counts of the consensus read them.
#pragma once

#include "util/containers.h"

typedef struct oneedge {
    struct oneedge *up;        // the branch above (null for the root branch)
    struct oneedge *downleft;  // the two branches below the lower vertex
    struct oneedge *downright; // (null for a leaf branch)
    int numedge;               // index of the record in the array
    // The leaf at the lower end of a leaf branch; the root leaf for the root
    // branch; -1 for an inner branch.
    int taxon;
    uli edgeinfo;       // quartets whose non-partner pair this branch separates (consistency check)
    uli penalty, bonus; // not used by the voting
    uli stpenalty, stbonus, stmissing; // subtree counts of the current insertion
    uli stmax;                         // stpenalty + stbonus + stmissing
    uli ppenalty, pbonus, pmissing;    // path counts of the current insertion
    uli pmax;                          // ppenalty + pbonus + pmissing
    // Pending subtree counts still to be passed to the branches on the root
    // side (up) or below (down).
    uli up_stpenalty, down_stpenalty, up_stbonus, down_stbonus, up_stmissing, down_stmissing;
    // Pending path counts per leaf: entry t is still to be added to every
    // branch on the way from here to leaf t.
    ulivector ppenaltyarr, pbonusarr, pmissingarr;
    // Taxa above the branch in entries 0 .. upsize - 1, taxa below it in
    // entries n - downsize .. n - 1.
    ivector split;
    int upsize, downsize;
    uli submatrsum, allsum; // sums for the consistency check
} ONEEDGE;

// The settings and files of the puzzling-step tree lists, the splits and the
// consensus tree, and the run-wide state of the tree list and the consensus.
#pragma once

#include <cstdio>

#include "util/containers.h"
#include "util/fileio.h"

extern int consensus_optn;   // consensus of user trees
extern int conssub50_optn;   // also list the splits below 50 %
extern int qsupport_optn;    // quartet support of the consensus splits
extern int listqptrees_optn; // 0 none, 1 unique, 2 unique + chronological, 3 chronological
extern int saveptall_optn;   // all step trees (-wpall)
extern int saveptsplitsfile_optn, savesplitoccurfile_optn;
extern int psteptreestrlen; // space reserved for one puzzling-step tree string

// NEXUS output: one joint file, or separate files for the step trees and splits.
extern int savenexus_optn, savenexusjoin_optn, savenexusptorder_optn, savenexusptsplits_optn;

extern FILE *qptorder, *qptlist, *splitoccurfp;
extern char outpstepname[FILENAMELENGTH], outptordername[FILENAMELENGTH];
extern char outptallname[FILENAMELENGTH], ptsplitsfilename[FILENAMELENGTH];
extern char splitoccurfilename[FILENAMELENGTH];
extern char nexallname[FILENAMELENGTH], nexptordername[FILENAMELENGTH];
extern char nexptsplitsname[FILENAMELENGTH];

// One distinct puzzling-step topology. The items form a list in ascending
// string order (pred/succ); sortnext/sortlast chain them by decreasing count
// for output.
typedef struct treelistitemtype {
    struct treelistitemtype *pred, *succ;
    struct treelistitemtype *sortnext, *sortlast;
    char *tree; // canonical tree string, owned by the item
    int count;  // number of trees with this topology
    int id;     // rank of first appearance, from 0
    int idx;    // serial number over all items of the run (itemcount)
} treelistitemtype;

// The distinct puzzling-step trees: head of the list (null when empty), the
// number of distinct trees, the number of trees added, and the serial counter
// of list items.
extern treelistitemtype *psteptreelist;
extern int psteptreenum, psteptreesum;
extern int itemcount;

// Quartet support of one consensus split: quartets a1 a2 | b1 b2 across the
// split whose stored topologies agree with it (pro) or not (con).
typedef struct {
    uli fullres_pro, fullres_con; // one topology: the implied one / another one
    uli partres_pro, partres_con; // two topologies: including / excluding the implied one
    uli unres, missing;           // all three topologies / none
    uli qsum;                     // quartets examined
} qsupportarr_t;

// Open-addressing index of the distinct splits by packed pattern, so that a
// lookup costs one hash and (almost always) one comparison. slot[h] holds the
// split number + 1, 0 for an empty slot; size is a power of two (or 0).
typedef struct {
    uli *slot;
    uli size;
} splithash;

// Split patterns of the current tree: Maxspc - 3 rows of Maxspc characters,
// '.' in the cluster (the side away from the outgroup), '*' on the outgroup side.
extern cmatrix biparts;
extern int splitlength;         // words per packed pattern
extern ulivector splitcomptemp; // the pattern being looked up
extern splithash splitindex;    // lookup of the distinct splits
// The distinct splits in order of first appearance: packed patterns
// (splitlength words each, bit b of word w for sequence 32 w + b, set for the
// cluster), cluster sizes, and (count, split number) pairs that the consensus
// sorts by count.
extern ulivector splitpatterns;
extern ivector splitsizes;
extern ulivector splitfreqs;
extern uli numbiparts, maxbiparts;

// The consensus: one row per chosen split plus the whole-tree row at index
// consincluded, zero-terminated, Maxspc + 1 wide. Position k: '1' sequence k
// a direct member, '2' row k a direct child, '3' both, '0' neither.
extern cmatrix consbiparts;
extern ivector consconfid; // support of each row in percent
extern ivector conssizes;  // (cluster size, row) pairs, sorted by size
extern int consfifty;      // splits in more than half of the trees
extern int conscongruent;  // leading compatible splits after tie trimming
extern int consincluded;   // splits in the consensus tree
extern qsupportarr_t *qsupportarr;

// The splits of user trees and their majority-rule consensus.
#pragma once

#include <cstdio>

#include "tree/tree.h"
#include "util/containers.h"

// Rows of bip (already all '*') for the inner branches of the current tree
// Ctree, oriented by the displayed outgroup: '.' for the sequences on the
// side away from it. *numsp is the number of rows written (Maxspc - 3 for a
// binary tree, fewer with multifurcations).
void tree2bipart(cmatrix bip, int *numsp);
// The worker of tree2bipart: the vertex entered through np at the given
// depth (1 next to the outgroup) appends the sequences below it to leafset
// (*setsize of them so far) and, from depth 2 on, writes its split.
void subtree2bipart(int depth, cmatrix bip, int *numsp, ivector leafset, int *setsize, Node *np);

// Reads the next numtrees trees of the user-tree file into the current tree,
// counts the splits of each (tree number 1 ... numtrees, with the split
// occurrence file when it is requested) and builds their majority-rule
// consensus (makeconsensus, without quartet support).
void usertreesplits(FILE *usertreefp, int numtrees);

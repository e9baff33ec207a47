// Canonical strings of puzzling-step trees and the list of distinct trees.
//
// A ctree is an int array of 8 x Maxspc entries: 2 x Maxspc nodes of four
// ints each, three edge slots and one sort key. Node n occupies entries
// 4n .. 4n+3; an edge slot holds the address (node x 4 + slot) of the slot at
// the other end of the edge, -1 for no edge. Leaves are nodes 0 .. Maxspc - 1
// and use slot 0 only (a negative slot 1 marks a leaf); their key is the
// taxon. Inner nodes follow from Maxspc on; after sorting their key is the
// smallest taxon of the subtree away from taxon 0. Entered through slot k, a
// node's children are the slots k+1 and k+2 (modulo 3), in that order.
#pragma once

#include <cstdio>

#include "consensus/consensus.h"
#include "tree/steptree.h"
#include "util/containers.h"

// A new ctree with every entry -1; freectree frees it and nulls the pointer.
ivector initctree();
void freectree(ivector *snodes);
// Copies a puzzling-step tree (its branch records, the branch of each taxon
// and the root leaf) over numleaves taxa into a fresh ctree.
void copytree(ivector ctree, ONEEDGE *edgeset, ivector edgeofleaf, int rootleaf, int numleaves);
// Orders the children of every inner node by their smallest taxon, seen from
// taxon 0, and sets the keys; returns the node of taxon 0 (-1 if absent).
int sortctree(ivector ctree);
// The canonical string, e.g. "(1,(2,(3,4)));", in a new zero-filled buffer
// of strglen characters (freed with free_cvector).
cvector sprintfctree(ivector ctree, int strglen);

// Counts the string *tree numtrees times in the list: takes the string over
// (and nulls *tree) and returns the item that now holds the topology.
treelistitemtype *addtree2list(char **tree, int numtrees, treelistitemtype **list, int *numitems,
                               int *numsum);
void freetreelist(treelistitemtype **list, int *numitems, int *numsum);
// The list of distinct trees counted before (a checkpoint of the puzzling
// steps) in place of the run's list: num items in string order, each with
// its string (taken over), count and identifier.
void settreelist(char **trees, const int *counts, const int *ids, int num);

// Reads a canonical tree string over n sequences as sprintfctree writes it
// (every sequence once, every inner node with two children, the children in
// order of their smallest sequence, nothing after the final ";") and puts
// its n - 3 splits into patterns as makenewsplitentries packs them: words
// words each, the bits of the side without outgrp set, in the order of the
// inner nodes in the string. False when the string is not such a tree.
bool canonicalsplits(const char *tree, int n, int outgrp, int words, uli *patterns);
// Chains the items by decreasing count (ties in string order) over
// sortnext/sortlast; returns the head of that chain and stores it in *sortlist.
treelistitemtype *sortbynum(treelistitemtype *list, treelistitemtype **sortlist);
// Writes the list in frequency order: ftype 3 the plain list, 4 the NEXUS
// trees block; only trees with at least cutoff percent (all when 0).
void fprintfsortedpstrees(FILE *output, treelistitemtype *list, int itemnum, int itemsum, int ftype,
                          float cutoff);
// Writes a tree string with every sequence number replaced by the name.
void fprintffullpstree(FILE *outf, const char *treestr);

// Splits of trees, their counts over all trees, the majority-rule consensus
// and the split listings. Every split is oriented by the displayed outgroup:
// its cluster is the side without the outgroup.
#pragma once

#include <cstdio>

#include "consensus/consensus.h"
#include "tree/steptree.h"
#include "util/containers.h"

// Allocates biparts and splitcomptemp, sets splitlength and empties the
// split counts. Called once before the trees are counted.
void initconsensus();
// Frees the counting scratch (biparts, splitcomptemp, the split index) once
// every tree is counted.
void freesplitscratch();
// Frees the split counts and the consensus tables.
void freeconsensus();

// One row of bip per inner branch of a puzzling-step tree (maxspc - 3 rows):
// '.' for the cluster, '*' for the outgroup side.
void computebiparts(ONEEDGE *edge, ivector edgeofleaf, int psteprootleaf, cmatrix bip, int outgrp,
                    int maxspc);
// Counts the first numspl rows of bip as the splits of tree number treenum
// (from 1); with savesplitoccur one line per row goes to the split
// occurrence file (into splitoccurfp when the caller holds it open, else
// opened for appending and closed again).
void makenewsplitentries(cmatrix bip, int numspl, ulivector *in_splitpatterns,
                         ivector *in_splitsizes, ulivector *in_splitfreqs, uli *in_numbiparts,
                         uli *in_maxbiparts, splithash *index, int treenum, int maxspc,
                         int savesplitoccur);

// The split counts of trees counted before (a checkpoint of the puzzling
// steps) in place of those so far: num distinct splits in order of first
// appearance, their packed patterns (splitlength words each) and their
// counts, all different patterns.
void setsplitcounts(const uli *patterns, const uli *counts, uli num);

// Sorts the splits by count and builds the consensus of maxnumtrees trees;
// with qsupp_optn also the quartet support of its splits.
void makeconsensus(uli maxnumtrees, int qsupp_optn);
// Quartet support of a consensus row of '0' (outgroup side) and '1' (cluster).
void quartsupport(const char *row, int maxspc, qsupportarr_t *support);
// The consensus tree string, e.g. "(A,(C,D)100,B);\n".
void writeconsensustree(FILE *treefile);

// Pattern number n: '.' for the cluster, '*' for the outgroup side; with
// printsep a blank before sequences 11, 21, ...
void fprintfsplit(FILE *fp, uli n, ulivector patterns, int plength, int maxspc, int printsep);
// The splits file: one line per distinct split in sorted order, the pattern
// and its frequency among numtrees trees.
void fprintfsplitsfile(FILE *fp, uli numsplits, uli numtrees, ulivector freqs, ulivector patterns,
                       int plength, int maxspc);
// The NEXUS splits block: the trivial splits, then every distinct split
// seen in at least cutoff percent of the trees (all with cutoff 0).
void fprintfsplitblocknexus(FILE *nfp, uli numsplits, uli numtrees, float cutoff, ulivector freqs,
                            ulivector patterns, int plength, int nfifty, int ncongruent,
                            int nincluded, int maxspc);

// Returns the settings and files of the tree lists, splits and consensus to
// their initial values and frees the list of distinct trees, the split counts
// and the consensus tables.
void resetconsensuscontext();

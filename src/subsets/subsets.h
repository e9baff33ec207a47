// Missing-data subsets: the subset matrix file (-rssm) that says which taxa
// belong to which gene or taxon subset, the overlap graph of the subsets, and
// the taxon orders of the puzzling steps that grow through overlapping
// subsets.
#pragma once

#include <cstdio>

#include "util/containers.h"
#include "util/fileio.h"

extern int readsubset_optn;
extern char insubsetmatrname[FILENAMELENGTH];

// The tables of the subset file, Maxsubset subsets over Maxspc taxa:
// ss_matrix[s][t] 1 when taxon t belongs to subset s; ss_list[s] the taxa of
// subset s in taxon order, ss_listsize[s] their number; ss_setoverlaps[a][b]
// the number of taxa subsets a and b share (symmetric, the diagonal holds the
// subset's size); ss_setovlgraph[a][b] that number where it is 3 or more,
// else 0 (the overlap graph); ss_setovllist[s] the neighbours of subset s in
// the graph in the order found, ss_setovllistsize[s] their number.
extern int Maxsubset;
extern imatrix ss_matrix, ss_list, ss_setoverlaps, ss_setovlgraph, ss_setovllist;
extern ivector ss_listsize, ss_setovllistsize;

// Reads the subset file (PHYLIP layout: number of taxa and of subsets, then
// per taxon its name and one character per subset, "1"/"X" member, "0"/"-"
// not; strict, or relaxed PHYLIP where the strict layout fails or cannot
// hold the names) and builds all tables. The taxa must be the alignment's
// (namestr, the full names, in the same order) and every taxon must belong
// to a subset; every other
// deviation ends the run with its message and exit code 1.
void readsubsetfile(FILE *fp, int maxspc, cmatrix namestr, int *maxsubset, imatrix *setovlgraph,
                    imatrix *setoverlaps, imatrix *setovllist, ivector *setovllistsize,
                    imatrix *matrix, imatrix *list, ivector *listsize);

// Ends the run (exit code 1, the listing on standard error) unless the
// overlap graph of the subsets is connected.
void checkss(int maxsubset, imatrix setoverlaps);

// Work space of permutetaxa_ss, allocated once for many orders.
typedef struct {
    ivector subsetstatus; // per subset: 0 new, 1 candidate, 2 used
    ivector taxonstatus;  // per taxon: the same
    ivector candsubsets;  // the candidate subsets
    ivector candtaxa;     // the candidate taxa
} sspermwork;

sspermwork newsspermwork(int maxspc, int maxsubset);
void freesspermwork(sspermwork *work);

// One random taxon order (a permutation of 0 .. maxspc-1 into permutation)
// that starts with the taxa of a random subset and opens one overlapping
// subset after the other, so that every taxon shares a subset with a taxon
// placed before it. The draws come from the run's random stream.
void permutetaxa_ss(int maxspc, ivector permutation, int maxsubset, imatrix setovllist,
                    ivector setovllistsize, imatrix list, ivector listsize, sspermwork *work);

// Frees the seven subset tables and sets Maxsubset to 0.
void freesubsets();

// Returns the subset setting, the file name and the tables to their initial
// values, freeing the tables.
void resetsubsetscontext();

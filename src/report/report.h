// The main report file: first phase (settings, data, model, distances, rates)
// and second phase (results), and one section per user tree.
#pragma once

#include <cstdio>

#include "treetest/usertree.h"
#include "util/fileio.h"

// The report file.
extern FILE *ofp;
extern char outfilename[FILENAMELENGTH];

extern double tstvratio, yrtsratio; // expected ratios of the nucleotide/doublet model

// Returns the run-wide values of the report layer (report, distance and
// pair-statistics files, informativeness statistics) to their initial values.
void resetreportcontext();

void computeexpectations();
// The report's first (part 1), second (2) or both phases (0); result is the
// evaluated result tree of the run (the consensus tree of quartet puzzling
// or of the user trees), null when there is none.
void writeoutputfile(FILE *fp, int part, const treeeval *result);
// The section of user tree number num (from 1), as evaluated in t.
void writecutree(FILE *fp, const treeeval *t, int num);

// The two phases of writeoutputfile.
void writereportfirstphase(FILE *fp);
void writereportsecondphase(FILE *fp, const treeeval *result);
// The quartet statistics per sequence of a quartet puzzling run (second phase).
void putquartetstatistics(FILE *fp);
// The consensus tree of quartet puzzling or of the user trees: drawing, tree
// string, bipartitions, split files and maximum-likelihood branch lengths.
void putconsensustree(FILE *fp, const treeeval *result);
// Root position lines and molecular-clock likelihood ratio test of the tree
// evaluated in t. forusertree / usertreenum > 0 select the wording of a
// user-tree section; 0 the wording of the consensus-tree section.
void writerootlines(FILE *fp, const treeeval *t, int forusertree);
void writeclocktest(FILE *fp, const treeeval *t, int usertreenum);
// The likelihood-mapping section of the second phase (reportlmap.cpp).
void writelmapsection(FILE *fp);

// The main report file: first phase (settings, data, model, distances, rates)
// and second phase (results), and one section per user tree.
#pragma once

#include <cstdio>
#include "util/fileio.h"

// The report file.
extern FILE *ofp;
extern char outfilename[FILENAMELENGTH];

extern double tstvratio, yrtsratio; // expected ratios of the nucleotide/doublet model

// Returns the run-wide values of the report layer (report, distance and
// pair-statistics files, informativeness statistics) to their initial values.
void resetreportcontext();

void computeexpectations();
void writeoutputfile(FILE *fp, int part);
void writecutree(FILE *fp, int num);

// The two phases of writeoutputfile.
void writereportfirstphase(FILE *fp);
void writereportsecondphase(FILE *fp);
// The quartet statistics per sequence of a quartet puzzling run (second phase).
void putquartetstatistics(FILE *fp);
// The consensus tree of quartet puzzling or of the user trees: drawing, tree
// string, bipartitions, split files and maximum-likelihood branch lengths.
void putconsensustree(FILE *fp);
// Root position lines and molecular-clock likelihood ratio test of the current
// tree. forusertree / usertreenum > 0 select the wording of a user-tree section;
// 0 the wording of the consensus-tree section.
void writerootlines(FILE *fp, int forusertree);
void writeclocktest(FILE *fp, int usertreenum);
// The likelihood-mapping section of the second phase (reportlmap.cpp).
void writelmapsection(FILE *fp);

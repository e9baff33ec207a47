// The main report file: first phase (settings, data, model, distances, rates)
// and second phase (results), and one section per user tree.
#pragma once

#include <cstdio>

extern double tstvratio, yrtsratio;  // expected ratios of the nucleotide/doublet model

void computeexpectations();
void writeoutputfile(FILE *ofp, int part);
void writecutree(FILE *ofp, int num);

// The quartet file (the packed codes, so that a later run can skip the
// all-quartet pass) and the all-quartet likelihood file.
#pragma once

#include <cstdio>

#include "quartet/quarteval.h"

// Header kinds of writevrqfheader: 0 the quartet file; 3/4 log-likelihoods
// binary/text, 5/6 with the inner branch lengths binary/text (1, 2, 7 and 8
// are defined but not written by the program). quartlhkind gives the kind of
// all-quartet likelihood file for the two settings.
int quartlhkind(int binary, int withlengths);
// Writes the header of the given kind for nspec taxa, the taxon names and,
// for the binary kinds (0, 1, 3, 5), the check value.
void writevrqfheader(int nspec, FILE *ofp, int flag);
// The 8-byte check value that frames binary data.
void writecheckvalue(FILE *ofp);
// One record of the all-quartet likelihood file.
void writequartlh(FILE *ofp, int a, int b, int c, int d, const quartresult_t *res, int binary,
                  int withlengths);

// The quartet file of nspec taxa: header, check value, the packed codes,
// check value.
void writeallquarts(int nspec, char *filename, const unsigned char *qinfo);
// Reads a quartet file into qinfo (room for the codes of nspec taxa), after
// checking that it belongs to these taxa; every mismatch, and a code that
// stands for nothing (9 to 14), ends the run.
void readallquarts(int nspec, char *filename, unsigned char *qinfo);
// Ends the run when the quartet file read into qinfo holds missing quartets
// (codes 0, 8, 15): only a subset matrix tells the puzzling steps what to do
// with them.
void refusemissingquartets(int nspec, const char *filename, const unsigned char *qinfo);

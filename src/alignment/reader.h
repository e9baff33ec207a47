// The PHYLIP alignment reader and the name store.
#pragma once

#include <cstdio>

#include "util/containers.h"
#include "util/fileio.h"

extern FILE *seqfp;                     // the alignment file
extern char infilename[FILENAMELENGTH]; // its name

extern int Maxspc;       // number of sequences
extern int Maxseqc;      // characters per sequence as read
extern cmatrix Identif;  // Maxspc x 10, names padded with blanks, not terminated
extern cmatrix Namestr;  // Maxspc x 11, names without trailing blanks, terminated
extern cmatrix Seqchars; // Maxspc x Maxseqc, upper-cased characters
// 0 quartet methods available, 1 exactly 3 sequences, 2 more than 257 sequences.
extern int seqnumcheck;

// Returns the run-wide values of the alignment layer (reader, coding and
// patterns) to their initial values and frees the names, the characters, the
// codes, the compositions and the pattern tables.
void resetalignmentcontext();

void readsequencefile(FILE *infp, int *maxspc, int *maxseqc, cmatrix *identif, cmatrix *namestr,
                      cmatrix *seqchars);
void getsizesites(FILE *infp, int *maxspc, int *maxseqc);
void initid(int t, cmatrix *identif, cmatrix *namestr);
void getseqs(FILE *infp, int maxspc, int maxseqc, cmatrix *seqchars, cmatrix identif);
// The same layout as getseqs, but every character is kept exactly as read (no
// upper-casing, "." copies nothing): for files whose characters are not
// sequence states, such as the subset matrix.
void getseqsraw(FILE *infp, int maxspc, int maxseqc, cmatrix *seqchars, cmatrix identif);
void readid(FILE *infp, int t, cmatrix identif);
void identif2namestr(int num, cmatrix identif, cmatrix namestr);
void skipcntrl(FILE *infp, int notu, int nsite);
void skiprestofline(FILE *infp, int notu, int nsite);
int readnextcharacter(FILE *infp, int notu, int nsite);

void fputid10(FILE *ofp, int t);
int fputid(FILE *ofp, int t);

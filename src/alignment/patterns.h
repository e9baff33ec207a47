// Site patterns, constant sites, state frequencies and doublet symmetrisation.
#pragma once

#include "util/containers.h"
#include "util/datatype.h"
#include "util/fileio.h"
#include "cstdio"

// The character frequencies per site file (-wsitefreqs).
extern int savesitefreqs_optn;
extern FILE *sitefreqsfp;
extern char outsitefreqsname[FILENAMELENGTH];

extern imatrix Basecomp; // Maxspc x tpmradix state counts per sequence
extern int Frequ_optn;   // 1: frequencies estimated from the data
extern int sym_optn;     // symmetrise doublet frequencies
extern cmatrix Seqpat;   // Maxspc x Numptrn
extern ivector Weight;   // sites per pattern
extern ivector Alias;    // pattern of each site (Maxsite)
extern int Numptrn;
extern ivector constpat; // 1 for constant patterns
extern int Numconst, Numconstpat;
extern double fracconst, fracconstpat;

// The site patterns as one record, read by every likelihood computation
// (through its workspace): the taxa, the patterns, their weights, the coded
// rows and the constant patterns.
typedef struct lkpatterns {
    int numspc;                // taxa (rows)
    int numptrn;               // patterns (columns)
    int maxsite;               // sites
    const int *weight;         // sites per pattern
    const char *const *seqpat; // numspc x numptrn state codes; the code tpmradix is unknown
    const int *constpat;       // 1: the pattern is constant (its state: seqpat[0])
} lkpatterns;

// The patterns of the run: a view of Seqpat, Weight and constpat, made by
// patternrecord after evaluateseqs.
extern lkpatterns Runpatterns;
void patternrecord(lkpatterns *p);
// An empty record (every byte 0).
void clearpatternrecord(lkpatterns *p);

void estimatebasefreqs();
void evaluateseqs();
void convfreq(dvector freqemp);
void vr_radixsort(cmatrix seqchar, ivector ali, int maxspc, int maxsite, int *numptrn);
void condenceseq(cmatrix seqchar, ivector ali, cmatrix seqconint, ivector weight, int maxspc,
                 int maxsite, int numptrn);
void countconstantsites(cmatrix seqpat, ivector weight, int maxspc, int numptrn, int *numconst,
                        int *numconstpat);
void symdoublets();

// Character coding, the data-type guess, codon/doublet selection and the
// amino-acid model guess.
#pragma once

#include "util/containers.h"

extern int data_optn;   // 0 nucleotides, 1 amino acids, 2 binary
extern int nuc_optn;    // nucleotides coded as single sites
extern int SH_optn;     // nucleotides coded as doublets (16 states)
extern int SHcodon;     // doublets from codon positions 1+2 (else consecutive pairs)
extern int codon_optn;  // 0 all, 1/2/3 only that position, 4 positions 1 and 2
extern int tpmradix;    // number of states; the code tpmradix means unknown
extern int Maxsite;     // coded sites
extern cmatrix Seqchar; // Maxspc x Maxsite state codes
extern ivector Seqgapchar, Seqotherchar;

// Data-type and amino-acid model guesses, remembered so the menu can return to them.
extern int auto_datatype, guessdata_optn, auto_aamodel, guessauto_aamodel;
extern int guessDayhf_optn, guessJtt_optn, guessmtrev_optn, guesscprev_optn;
extern int guessblosum62_optn, guessvtmv_optn, guesswag_optn, guesslg_optn;

int code2int(cvector c, int *numgaps, int *others);
const char *int2code(int s);
int guessdatatype(cmatrix seqchars, int maxspc, int maxseqc);
void translatedataset(int maxspc, int maxseqc, int *maxsite, cmatrix seqchars, cmatrix *seqchar,
                      ivector *seqgapchar, ivector *seqotherchar);
void guessmodel();
// Remembers the guessed data type and amino-acid model (auto_datatype,
// auto_aamodel and the guess*_optn flags) so that the menu can return to them.
void rememberguesses();

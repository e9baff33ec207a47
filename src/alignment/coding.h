// Character coding, the data-type guess and codon/doublet selection. The data
// type itself (data_optn, tpmradix, ...) is declared in util/datatype.h.
#pragma once

#include "util/containers.h"
#include "util/datatype.h"

extern int SHcodon;     // doublets from codon positions 1+2 (else consecutive pairs)
extern int codon_optn;  // 0 all, 1/2/3 only that position, 4 positions 1 and 2
extern int Maxsite;     // coded sites
extern cmatrix Seqchar; // Maxspc x Maxsite state codes
extern ivector Seqgapchar, Seqotherchar;

int code2int(cvector c, int *numgaps, int *others);
// The data type of the characters (0 nucleotides, 1 amino acids, 2 binary):
// the one the file gives (Inputdatatype), else guessed from their shares.
int guessdatatype(cmatrix seqchars, int maxspc, int maxseqc);
void translatedataset(int maxspc, int maxseqc, int *maxsite, cmatrix seqchars, cmatrix *seqchar,
                      ivector *seqgapchar, ivector *seqotherchar);

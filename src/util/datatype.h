// The data type of the run and its state space: what the alignment layer
// codes and the model layer builds its matrices for. Both read these values,
// so they live below both.
#pragma once

#include "util/containers.h"

extern int data_optn;   // 0 nucleotides, 1 amino acids, 2 binary
extern int nuc_optn;    // nucleotides coded as single sites
extern int SH_optn;     // nucleotides coded as doublets (16 states)
extern int tpmradix;    // number of states; the code tpmradix means unknown
extern dvector Freqtpm; // tpmradix state frequencies

// The number of states of the current data type and coding (4, 16, 20 or 2;
// 1 for nucleotides coded neither as single sites nor as doublets).
int gettpmradix();
// The text of state code s ("A", "AC", "W", "1", ...); codes out of range
// give the unknown character ("?" or "??").
const char *int2code(int s);

// Parsimony informativeness of the alignment columns, the window profiles and
// the Tarnvik statistics file.
#pragma once

#include <cstdio>

#include "util/containers.h"

extern uli inform, fullinform, partinform, noninform, varnoninform, constant, constantgaps;

void countinformativesites(uli *inform, uli *fullinform, uli *partinform, uli *noninform,
                           uli *varnoninform, uli *constant, uli *constantgaps, ivector *siteinform,
                           ivector *gapvec, ulivector *taxinform, ulivector *taxnoninform);
void writealipelmorainformativesites(FILE *ofp, FILE *nofp, ivector siteinform, ivector gapvec,
                                     int stepsize, int winsize);
void writetvstatsalignment(FILE *fp, ulivector taxinform, ulivector taxnoninform);

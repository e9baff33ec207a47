// The settings and files of the quartet analyses, and the counts of the
// quartets by class that the all-quartet pass fills.
#pragma once

#include <cstdio>

#include "util/containers.h"
#include "util/fileio.h"

// Quartet evaluation: 0 approximate ML, 1 exact ML, 2 MP, 3 ME, 4 NJ.
extern int quartcrit_optn, approxqp_optn;
extern int show_optn; // list the unresolved quartets

// The quartet file (-wqf, -rqf) and the all-quartet likelihood files
// (-wqlb, -wqla, -wqltb, -wqlta).
extern int savequart_optn, readquart_optn;
extern int savequartlh_optn, saveqlhblen_optn, saveqlhbin_optn;
extern FILE *unresfp;
extern char outqlistname[FILENAMELENGTH], outallquartname[FILENAMELENGTH];
extern char outallquartlhname[FILENAMELENGTH];

// Quartets by class (fully, partly resolved, unresolved, missing) and the
// unresolved ones again (badqs); per taxon, the quartets with code k = 0..7
// that contain it (qinfomatr row k, 9 x Maxspc) and all that contain it
// (row 8), and the unresolved quartets that contain it (badtaxon, Maxspc).
extern uli fullresqs, partresqs, unresqs, missingqs, badqs;
extern ulimatrix qinfomatr;
extern ulivector badtaxon;

// Returns the quartet settings, files, counters and tables (the store and
// the per-taxon tables included) to their initial values, freeing the tables.
void resetquartetcontext();

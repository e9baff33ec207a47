// Missing-data subsets: the subset matrix file (-rssm).
#pragma once

#include "util/fileio.h"

extern int readsubset_optn;
extern char insubsetmatrname[FILENAMELENGTH];

// Returns the subset setting and file name to their initial values.
void resetsubsetscontext();

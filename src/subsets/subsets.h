// Missing-data subsets: the subset matrix file (-rssm).
#pragma once

#include "util/fileio.h"

extern int readsubset_optn;
extern char insubsetmatrname[FILENAMELENGTH];

// The subset-matrix setting and file name.
#include "subsets/subsets.h"

int readsubset_optn = 0;
char insubsetmatrname[FILENAMELENGTH];

void resetsubsetscontext() {
    readsubset_optn = 0;
    insubsetmatrname[0] = '\0';
}

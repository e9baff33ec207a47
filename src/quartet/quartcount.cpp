/*
 * Storage for the class counters shared between files, zero at program start.
 */
#include "quartet/quartcount.h"

uli fullresqs = 0, partresqs = 0, unresqs = 0, missingqs = 0, badqs = 0;

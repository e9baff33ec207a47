// The site log-likelihood file ("-wsl"): one row per evaluated tree.
#pragma once

#include <cstdio>

#include "util/containers.h"

// The header " rows sites", then the rows "tr1", "tr2", ... of allslkl and,
// with clock, the rows "ctr1", ... of allslklc; each row holds the
// log-likelihood of the pattern of every site (Alias) for numsite sites.
void writesitelklmatrixphy(FILE *outf, int numut, int numsite, dmatrix allslkl, dmatrix allslklc,
                           int clock);
// One row: the name, then the value of every site; a failed write ends the run.
void writesitelklvectorphy(FILE *outf, const char *name, int numsite, double *aslkl);

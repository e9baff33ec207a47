// The eight empirical amino-acid models: exchangeabilities above the diagonal
// (row < column) and equilibrium frequencies, state order ARNDCQEGHILKMFPSTWYV.
#pragma once

#include "util/containers.h"

void dyhfdata(dmatrix q, double *f);
void jttdata(dmatrix q, double *f);
void blosum62data(dmatrix q, double *f);
void mtrevdata(dmatrix q, double *f);
void cprev45data(dmatrix q, double *f);
void vtmvdata(dmatrix q, double *f);
void wagdata(dmatrix q, double *f);
void lgdata(dmatrix q, double *f);

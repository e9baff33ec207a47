// Distance matrix writers, identical sequences and pair statistics files.
#pragma once

#include <cstdio>

#include "util/containers.h"

void putdistance(FILE *fp);
void putdistancenexus(FILE *fp);
void averagedist(int maxspc, dmatrix distanmat, double *meandist, double *mindist, double *maxdist,
                 double *stddevdist, double *vardist);
void findidenticals(FILE *fp);
void puttstv();
void puteditdist();

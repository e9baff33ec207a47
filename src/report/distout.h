// Distance matrix writers, identical sequences and pair statistics files.
#pragma once

#include <cstdio>

#include "util/containers.h"
#include "util/fileio.h"

// The distance file and the pair-statistics files (-wtstv, -weditdist).
extern int savetstv_optn, saveeditdist_optn;
extern FILE *dfp, *tstvfp, *editdistfp;
extern char outdistname[FILENAMELENGTH], outtstvname[FILENAMELENGTH];
extern char outeditdistname[FILENAMELENGTH];

void putdistance(FILE *fp);
void putdistancenexus(FILE *fp);
void averagedist(int maxspc, dmatrix distanmat, double *meandist, double *mindist, double *maxdist,
                 double *stddevdist, double *vardist);
void findidenticals(FILE *fp);
void puttstv();
void puteditdist();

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
// The distance file: putdistance with the names for other programs
// (fputidphylip: full names where a name is longer than 10 characters).
void putdistancefile(FILE *fp);
void putdistancenexus(FILE *fp);
void averagedist(int maxspc, dmatrix distanmat, double *meandist, double *mindist, double *maxdist,
                 double *stddevdist, double *vardist);
void findidenticals(FILE *fp);
void puttstv();
void puteditdist();

// Neighbour joining and the most probable rate category of each site.
#pragma once

#include <cstdio>

#include "tree/tree.h"
#include "util/fileio.h"

// The site rate categories files (-wsr, -wsrb).
extern int savesiterate_optn, savesiterateb_optn;
extern char outsiteratename[FILENAMELENGTH], outsiteratebname[FILENAMELENGTH];

extern ivector bestrate; // per pattern: 0 invariable, k = Gamma category k
extern int bestratefound;

// Builds the neighbour-joining tree of the distances (units of 0.01) into
// the current full tree and writes its string to fp.
void njtree(FILE *fp, dmatrix distanmat);
void njdistantree(Tree *tr, dmatrix distanmat);
void findbestratecombination();
void printbestratecombination(FILE *fp);
void printbestratecombinationtofile(FILE *fp, int rhettype);

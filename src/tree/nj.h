// Neighbour joining and the most probable rate category of each site.
#pragma once

#include <cstdio>

#include "alignment/patterns.h"
#include "model/lkmodel.h"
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
// The most probable rate category of every pattern p of the tree tr (its
// category likelihoods as the last fit left them) under model m, into
// bestrate.
void findbestratecombination(const Tree *tr, const lkmodel *m, const lkpatterns *p);
void printbestratecombination(FILE *fp);
void printbestratecombinationtofile(FILE *fp, int rhettype);

// Likelihood mapping: settings, taxon clusters and output files.
#pragma once

#include <cstdio>

#include "util/containers.h"
#include "util/fileio.h"

extern int numclust; // likelihood-mapping clusters (1 = none)
extern uli lmqts;    // random quartets for likelihood mapping (0 = all)

extern ivector clusterA, clusterB, clusterC, clusterD; // members, 0-based
extern int clustA, clustB, clustC, clustD;             // cluster sizes

// The diagrams (EPS, SVG) and the table file (-wlmaptab).
extern int lmapeps_optn, lmapsvg_optn, lmapcol_optn, savelmaptab_optn;
extern FILE *triepsfp, *trisvgfp, *lmaptabfp;
extern char outlmepsname[FILENAMELENGTH], outlmsvgname[FILENAMELENGTH];
extern char outlmaptabname[FILENAMELENGTH];

// Returns the settings, clusters and file values of likelihood mapping to
// their initial values and frees the cluster tables.
void resetlmapcontext();

// Sets Numquartets to the number of quartets the analysis uses: the sample
// size lmqts when set, else all quartets of the clusters, else of all taxa.
void compnumqts();

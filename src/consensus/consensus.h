// The settings and files of the puzzling-step tree lists, the splits and the
// consensus tree.
#pragma once

#include <cstdio>

#include "util/fileio.h"

extern int consensus_optn;   // consensus of user trees
extern int conssub50_optn;   // also list the splits below 50 %
extern int qsupport_optn;    // quartet support of the consensus splits
extern int listqptrees_optn; // 0 none, 1 unique, 2 unique + chronological, 3 chronological
extern int saveptall_optn;   // all step trees (-wpall)
extern int saveptsplitsfile_optn, savesplitoccurfile_optn;
extern int psteptreestrlen; // space reserved for one puzzling-step tree string

// NEXUS output: one joint file, or separate files for the step trees and splits.
extern int savenexus_optn, savenexusjoin_optn, savenexusptorder_optn, savenexusptsplits_optn;

extern FILE *qptorder, *qptlist, *splitoccurfp;
extern char outpstepname[FILENAMELENGTH], outptordername[FILENAMELENGTH];
extern char outptallname[FILENAMELENGTH], ptsplitsfilename[FILENAMELENGTH];
extern char splitoccurfilename[FILENAMELENGTH];
extern char nexallname[FILENAMELENGTH], nexptordername[FILENAMELENGTH];
extern char nexptsplitsname[FILENAMELENGTH];

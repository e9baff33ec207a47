// Parsimony informativeness of the alignment columns, the window profiles and
// the Tarnvik statistics file.
#pragma once

#include <cstdio>

#include "util/containers.h"
#include "util/fileio.h"

// The informativeness profiles (-aliinfo, -aliinfonum, window and step size)
// and the statistics file (-wtvsf); -statsonly stops after the statistics.
extern int savealiinfofile_optn, savealiinfonumfile_optn, savetvstatsfile_optn;
extern int stopafteralistats_optn;
extern int aliinfo_ws, aliinfo_ss;
extern FILE *aliinfofp, *aliinfonumfp;
extern char aliinfofilename[FILENAMELENGTH], aliinfonumfilename[FILENAMELENGTH];
extern char tvstatsfilename[FILENAMELENGTH];

extern uli inform, fullinform, partinform, noninform, varnoninform, constant, constantgaps;

void countinformativesites(uli *ninform, uli *nfullinform, uli *npartinform, uli *nnoninform,
                           uli *nvarnoninform, uli *nconstant, uli *nconstantgaps,
                           ivector *siteinform, ivector *gapvec, ulivector *taxinform,
                           ulivector *taxnoninform);
void writealipelmorainformativesites(FILE *fp, FILE *nofp, ivector siteinform, ivector gapvec,
                                     int stepsize, int winsize);
void writetvstatsalignment(FILE *fp, ulivector taxinform, ulivector taxnoninform);

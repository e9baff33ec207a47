// The program driver: run flow, the single exit point, clean-up, and the
// analysis selection and open streams of the run context.
#pragma once

#include <cstdio>

#include "util/containers.h"

// The program's version string, shown in the banner, the report and by -V.
extern const char *const VORRAN_VERSION;

// typ_optn: 0 tree reconstruction, 1 likelihood mapping. vorranmode (tree
// reconstruction only): 0 quartet puzzling, 1 user-tree evaluation,
// 2 user-tree consensus, 3 pairwise distances only.
extern int typ_optn;
extern int vorranmode;

// Open streams of the run. stdinput_fp is where every interactive answer
// comes from: standard input or the parameter file.
extern FILE *seqfp, *utfp, *ofp, *tfp, *dfp, *tmpfp, *qptorder, *qptlist, *stdinput_fp;
extern FILE *tstvfp, *editdistfp, *sitefreqsfp, *triepsfp, *trisvgfp, *lmaptabfp, *unresfp;
extern FILE *aliinfofp, *aliinfonumfp, *splitoccurfp;

extern int Maxbrnch;        // 2 Maxspc - 3
extern int numutrees;       // trees in the user-tree file
extern int psteptreestrlen; // space reserved for one puzzling-step tree string

// Ends the process. exitstr (if given) goes to the error stream, followed by
// " (file:line)" when printline is set; with dowait the user must press return.
[[noreturn]] void vr_exit(int exitcode, const char *exitstr, int printline, const char *fname,
                          int fline, int dowait);

// Library-sort orderings: ulicmp sorts descending, intcmp ascending.
int ulicmp(const void *a, const void *b);
int intcmp(const void *a, const void *b);

void inputandinit(int *argc, char ***argv);
// Codes the characters read into Seqchars for the guessed data type,
// estimates the frequencies and guesses the model (input steps after reading).
void preparealignment();
void memcleanup();
int vorran_main(int argc, char **argv);

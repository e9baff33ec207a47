// The program driver: run flow and clean-up.
#pragma once

#include <cstdio>

#include "util/containers.h"
#include "util/run.h"

// The anonymous temporary file through which trees pass.
extern FILE *tmpfp;
extern int Maxbrnch; // 2 Maxspc - 3

void inputandinit(int *argc, char ***argv);
// Codes the characters read into Seqchars for the guessed data type,
// estimates the frequencies and guesses the model (input steps after reading).
void preparealignment();
void memcleanup();
int vorran_main(int argc, char **argv);

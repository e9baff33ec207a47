// The program driver: run flow and clean-up.
#pragma once

#include <cstdio>

#include "likelihood/lkwork.h"
#include "treetest/usertree.h"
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
// The consensus of the user trees: counts the trees of the user-tree file,
// counts their splits, builds the majority-rule consensus and writes it to
// the output tree file, with maximum-likelihood branch lengths (and the
// clock tree, fitted in the tree workspace w) when tree likelihoods are
// enabled; the evaluation goes to t (a record of currenttreeeval). Closes
// the user-tree file and outfp.
void usertreeconsensus(lkwork *w, treeeval *t, FILE *usertreefp, FILE *outfp);
// Returns the values of run control (driver, command line, defaults, menu
// guesses, time marks) to their initial values.
void resetcontrolcontext();
// Returns the whole run context, every subsystem's run-wide values, to the
// state before a run and frees what the subsystems allocated, so that one
// process can run one analysis after another. Open streams are forgotten,
// not closed: they belong to whoever opened them.
void resetruncontext();
int vorran_main(int argc, char **argv);

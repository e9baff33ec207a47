// Evaluation of one tree (user tree or consensus tree): ML branch lengths,
// optional clock tree, per-site log-likelihoods and the output tree file.
#pragma once

#include <cstdio>

#include "likelihood/lkwork.h"
#include "util/containers.h"
#include "util/fileio.h"

extern int numutrees;       // trees in the user-tree file
extern int dotreetest_optn; // compare several user trees (KH, SH, ELW)
extern int dotreelh_optn;   // fit ML branch lengths to the result tree
// The output tree file and the site log-likelihood files (-wsl, -wslb).
extern int savesitelh_optn, savesitelhb_optn;
extern FILE *tfp;
extern char outtreename[FILENAMELENGTH], outsitelhname[FILENAMELENGTH];
extern char outsitelhbname[FILENAMELENGTH];

extern dvector ulkl, ulklc;         // log-likelihood per user tree without / with clock
extern dmatrix allsites, allsitesc; // per tree, per-pattern log-likelihoods
// 0 root as given, 1 found by the root search, 2 outgroup used instead of an invalid branch.
extern int rootsearch;

// Returns the run-wide values of the tree evaluation to their initial values
// and frees the per-tree log-likelihood tables.
void resettreetestcontext();

// Reads the next tree of intreefp as the current tree and evaluates it in the
// tree workspace w: pmode 0 the result tree of the run, 1 user tree number
// utreenum of maxutree.
void evaluatetree(lkwork *w, FILE *intreefp, FILE *outtreefp, int pmode, int utreenum, int maxutree,
                  int *oldlocroot);

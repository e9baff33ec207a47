// Evaluation of one tree (user tree or consensus tree): ML branch lengths,
// optional clock tree, per-site log-likelihoods and the output tree file.
#pragma once

#include <cstdio>

#include "util/containers.h"

extern dvector ulkl, ulklc;         // log-likelihood per user tree without / with clock
extern dmatrix allsites, allsitesc; // per tree, per-pattern log-likelihoods
// 0 root as given, 1 found by the root search, 2 outgroup used instead of an invalid branch.
extern int rootsearch;

void evaluatetree(FILE *intreefp, FILE *outtreefp, int pmode, int utreenum, int maxutree,
                  int *oldlocroot);

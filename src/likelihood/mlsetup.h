// Set-up and release of the likelihood machinery, and the likelihood entry
// points through which every analysis obtains a likelihood.
#pragma once

#include "likelihood/lkwork.h"

void mlstart();
void mlfinish();
// Returns the run-wide values of the likelihood layer (distances, tree
// likelihood, parameter estimation, clock) to their initial values and frees
// the distance matrix. The tables that mlstart allocates for other layers
// are reset by their owners.
void resetlikelihoodcontext();
// Puts taxa a, b, c, d on the leaves of the quartet tree of w (a quartet
// workspace) and their distances into w->distanvec.
void make_quartet(lkwork *w, int a, int b, int c, int d);
// The log-likelihood of the quartet ab|cd in the quartet workspace w, with
// all lengths optimised or (alklhd) on least-squares lengths: the fit reads
// only the model, the site patterns and Distanmat, and writes only w (the
// result also goes to w->lklhd, the inner length to *iblen and w->iblen).
double quartet_lklhd(lkwork *w, int a, int b, int c, int d, double *iblen);
double quartet_alklhd(lkwork *w, int a, int b, int c, int d, double *iblen);
// The log-likelihood of the tree of w (a tree workspace, settree), with the
// lengths of the tree file (usebranch) or least-squares lengths, optimised
// (lklhd) or not (alklhd); also stored in the tree's lklhd.
double usertree_lklhd(lkwork *w, int usebranch);
double usertree_alklhd(lkwork *w, int usebranch);
// The six distances among a, b, c, d in Distanmat refitted, each from its
// own start, in the workspaces of ws (at once when there are several).
void distupdate(const lkworkers *ws, int a, int b, int c, int d);

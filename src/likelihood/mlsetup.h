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
// Puts taxa a, b, c, d on the leaves of the quartet tree Ctree and their
// distances into Distanvec.
void make_quartet(int a, int b, int c, int d);
double quartet_lklhd(int a, int b, int c, int d, double *iblen);
double quartet_alklhd(int a, int b, int c, int d, double *iblen);
// The same in workspace w, on its own quartet tree and distances: the fit
// reads only the model, the site patterns and Distanmat, and writes only w
// (the result also goes to w->lklhd and w->iblen). On the current workspace
// they are quartet_lklhd and quartet_alklhd.
void make_quartet_ws(lkwork *w, int a, int b, int c, int d);
double quartet_lklhd_ws(lkwork *w, int a, int b, int c, int d, double *iblen);
double quartet_alklhd_ws(lkwork *w, int a, int b, int c, int d, double *iblen);
double usertree_lklhd(int usebranch);
double usertree_alklhd(int usebranch);
void distupdate(int a, int b, int c, int d);

// Set-up and release of the likelihood machinery, and the likelihood entry
// points through which every analysis obtains a likelihood.
#pragma once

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
double usertree_lklhd(int usebranch);
double usertree_alklhd(int usebranch);
void distupdate(int a, int b, int c, int d);

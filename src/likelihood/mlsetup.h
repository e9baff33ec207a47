// Set-up and release of the likelihood machinery, and the likelihood entry
// points through which every analysis obtains a likelihood.
#pragma once

void mlstart();
void mlfinish();
// Puts taxa a, b, c, d on the leaves of the quartet tree Ctree and their
// distances into Distanvec.
void make_quartet(int a, int b, int c, int d);
double quartet_lklhd(int a, int b, int c, int d, double *iblen);
double quartet_alklhd(int a, int b, int c, int d, double *iblen);
double usertree_lklhd(int usebranch);
double usertree_alklhd(int usebranch);
void distupdate(int a, int b, int c, int d);

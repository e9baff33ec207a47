// Set-up and release of the likelihood machinery, and the likelihood entry
// points through which every analysis obtains a likelihood.
#pragma once

void mlstart();
void mlfinish();
double quartet_lklhd(int a, int b, int c, int d, double *iblen);
double quartet_alklhd(int a, int b, int c, int d, double *iblen);
double usertree_lklhd(int usebranch, int parallel);
double usertree_alklhd(int usebranch, int parallel);
void distupdate(int a, int b, int c, int d);

// Rate heterogeneity (invariable sites, discrete Gamma) and the gamma and
// chi-square functions.
#pragma once

#include "util/containers.h"

extern int rhetmode;   // 0 uniform, 1 Gamma, 2 invariable + 1 variable, 3 invariable + Gamma
extern int numcats;    // rate categories
extern double Geta;    // the Gamma shape as 1/(alpha+1) (the model records hold alpha)
extern double fracinv; // fraction of invariable sites
extern int grate_optim, fracinv_optim;
extern int chi2fail;

void YangDiscreteGamma(double shape, int c, double *x);
double icdfGamma(double y, double shape);
double LnGamma(double alpha);
double IncompleteGamma(double x, double alpha, double ln_gamma_alpha);
double IncompleteGammaQ(double a, double x);
double chi2prob(int deg, double chi2);
double chi2test(double *ef, int *of, int numcat, double *chi2value, int *failed);

// Estimation of the substitution and rate-heterogeneity parameters.
#pragma once

extern int qcalg_optn;   // substitution parameters from quartet sampling
extern int approxp_optn; // approximate parameter estimation
extern int utree_optn;   // parameter estimation on the first user tree

extern double tserr, yrerr, fierr, geerr; // standard errors
extern double tsmean, yrmean;
extern int qca, qcb, qcc, qcd; // quartet under evaluation

void estimateparametersnotree();
void estimateparameterstree();
void optimseqevolparamsquart();
void optimseqevolparamstree();
void optimrateparams();
double opttst(double x);
double optyrt(double x);
double optfi(double x);
double optge(double x);
double opttsq(double x);
double optyrq(double x);
double quartetml(int a, int b, int c, int d);
void computestat(double *data, int n, double *mean, double *err);

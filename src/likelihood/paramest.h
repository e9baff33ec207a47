// Estimation of the substitution and rate-heterogeneity parameters.
#pragma once

extern int qcalg_optn;   // substitution parameters from quartet sampling
extern int approxp_optn; // approximate parameter estimation
extern int utree_optn;   // parameter estimation on the first user tree

extern double tserr, yrerr, fierr, geerr; // standard errors
extern double tsmean, yrmean;
extern int qca, qcb, qcc, qcd; // quartet under evaluation

// Whether the estimation changes any parameter (the model, and with it the
// distances, stay as they are otherwise).
bool estimatesparameters();
void estimateparametersnotree();
void estimateparameterstree();
void optimseqevolparamsquart();
void optimseqevolparamstree();
void optimrateparams();
// Targets of the parameter estimation; they change the model and need no
// context, except the quartet targets, which get the four taxa (int[4]).
double opttst(double x, void *ctx);
double optyrt(double x, void *ctx);
double optfi(double x, void *ctx);
double optge(double x, void *ctx);
double opttsq(double x, void *ctx);
double optyrq(double x, void *ctx);
double quartetml(int a, int b, int c, int d);
void computestat(double *data, int n, double *mean, double *err);

// Estimation of the substitution and rate-heterogeneity parameters.
#pragma once

#include "likelihood/lkwork.h"

extern int qcalg_optn;   // substitution parameters from quartet sampling
extern int approxp_optn; // approximate parameter estimation
extern int utree_optn;   // parameter estimation on the first user tree

extern double tserr, yrerr, fierr, geerr; // standard errors
extern double tsmean, yrmean;
extern int qca, qcb, qcc, qcd; // quartet under evaluation

// Whether the estimation changes any parameter (the model, and with it the
// distances, stay as they are otherwise).
bool estimatesparameters();
// The estimation in the tree workspace w: on neighbour-joining trees it
// builds (notree), or on the tree w fits (tree: the first user tree).
void estimateparametersnotree(lkwork *w);
void estimateparameterstree(lkwork *w);
void optimseqevolparamsquart(lkwork *w);
void optimseqevolparamstree(lkwork *w);
void optimrateparams(lkwork *w);
// Targets of the parameter estimation; they change the model. The tree
// targets get the tree workspace, the quartet targets the sampled quartet.
double opttst(double x, void *ctx);
double optyrt(double x, void *ctx);
double optfi(double x, void *ctx);
double optge(double x, void *ctx);
double opttsq(double x, void *ctx);
double optyrq(double x, void *ctx);
// The largest log-likelihood of the three topologies of a, b, c, d in the
// quartet workspace w.
double quartetml(lkwork *w, int a, int b, int c, int d);
void computestat(double *data, int n, double *mean, double *err);

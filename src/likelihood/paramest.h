// Estimation of the substitution and rate-heterogeneity parameters.
#pragma once

#include "likelihood/lkwork.h"
#include "model/lkmodel.h"

extern int qcalg_optn;   // substitution parameters from quartet sampling
extern int approxp_optn; // approximate parameter estimation
extern int utree_optn;   // parameter estimation on the first user tree

extern double tserr, yrerr, fierr, geerr; // standard errors
// Standard errors of the GTR rates A-C ... G-T when they are estimated; the
// G-T rate is the reference, fixed to 1, and has none (0).
extern double gtrerr[6];
// The bounds of an estimated GTR rate (the G-T rate being 1).
inline constexpr double GTRESTIMATEMIN = 0.0001, GTRESTIMATEMAX = 1000.0;
extern double tsmean, yrmean;
extern int qca, qcb, qcc, qcd; // quartet under evaluation

// One estimation. It works on a copy of the run's parameters: the targets
// put a trial value into a parameter record of their own and build the
// scratch model `trial` from it; `model` is the model of the estimates so
// far. Nothing of the run's model or settings changes before
// endestimation, which assigns the estimates once.
typedef struct estimation {
    const lkpatterns *pat;
    modelparams par; // the estimates so far (alpha follows eta)
    double eta;      // the Gamma shape as it is minimised: 1 / (alpha + 1)
    double tserr, yrerr, fierr, geerr, tsmean, yrmean;
    double gtrerr[6];
    lkmodel model;      // the model of par
    lkmodel trial;      // the model of a trial value
    lkwork *tree;       // the tree targets' workspace (model trial): fits the current tree
    lkworkers pairs;    // the distances' workspaces (model trial), one per worker
    lkwork *quartet[3]; // the quartet targets' workspaces (model trial), one per topology
    int taxa[4];        // the sampled quartet
} estimation;

// Starts an estimation from the settings and the run's model `run` on the
// patterns pat (the current tree, if there is one, is the tree of the tree
// targets); endestimation puts the estimates into the settings (TSparam,
// YRparam, the GTR rates, fracinv, Geta, the standard errors) and the model
// into run, and frees what the estimation made.
void beginestimation(estimation *e, const lkmodel *run, const lkpatterns *pat);
void endestimation(estimation *e, lkmodel *run);

// Whether the estimation changes any parameter (the model, and with it the
// distances, stay as they are otherwise).
bool estimatesparameters();
// The whole estimation of the run, on neighbour-joining trees it builds
// (notree) or on the current tree (tree: the first user tree); the run's
// model becomes that of the estimates.
void estimateparametersnotree(lkmodel *run, const lkpatterns *pat);
void estimateparameterstree(lkmodel *run, const lkpatterns *pat);
// One group of e: the substitution parameters on quartet samples or on the
// current tree (the GTR rates by cyclic coordinate descent, G-T fixed to 1,
// until a pass gains less than 0.01 in log-likelihood), or the
// rate-heterogeneity parameters on the current tree.
void optimseqevolparamsquart(estimation *e);
void optimseqevolparamstree(estimation *e);
void optimrateparams(estimation *e);
// Targets of the parameter estimation (ctx: the estimation): a trial value
// of one parameter, minus the log-likelihood of the current tree (t) or of
// the sampled quartet (q) under it.
double opttst(double x, void *ctx);
double optyrt(double x, void *ctx);
// The GTR rate k (0 A-C ... 4 C-T) of the estimation e at trial value x.
typedef struct gtrcoordinate {
    estimation *e;
    int k;
} gtrcoordinate;
double optgtrt(double x, void *ctx); // ctx: a gtrcoordinate
double optfi(double x, void *ctx);
double optge(double x, void *ctx);
double opttsq(double x, void *ctx);
double optyrq(double x, void *ctx);
// The largest log-likelihood of the three topologies of a, b, c, d, each
// fitted in its own quartet workspace w[t] (at once on several workers).
double quartetml(lkwork *const w[3], int a, int b, int c, int d);
void computestat(double *data, int n, double *mean, double *err);

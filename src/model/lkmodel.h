// The two model records: the parameters a model is built from, and the
// built model that every likelihood computation reads.
//
// A likelihood computation sees the model only through an lkmodel (held by
// its workspace, likelihood/lkwork.h): states, categories, invariable
// fraction, frequencies, category rates and the eigen system of the rate
// matrix. An lkmodel is built from a modelparams, a value that the settings
// fill (settingsparams) and that the parameter estimation changes on copies
// of its own, so that a trial value never touches the settings or the
// model of the run.
#pragma once

#include "util/containers.h"

// The most states of any data type (amino acids).
#define MODELMAXSTATES 20

typedef struct modelparams {
    int states;      // tpmradix
    int datatype;    // 0 nucleotides (single sites or doublets), 1 amino acids, else binary
    int nucleotides; // four-state nucleotides (HKY, TN or GTR)
    int doublets;    // SH doublets
    int gtr;         // GTR: the rates as given; else HKY/TN through tsparam and yrparam
    int aamodel;     // the row of the amino-acid table (model/aamodels.h)
    double tsparam, yrparam;
    // AC, AG, AT, CG, CT, GT exchangeabilities; under HKY and TN the
    // decomposition writes the equivalent rates here.
    double gtrrates[6];
    double freqs[MODELMAXSTATES]; // equilibrium frequencies
    int numcats;
    double fracinv; // fraction of invariable sites
    double alpha;   // Gamma shape; infinite: every category has rate 1
} modelparams;

typedef struct lkmodel {
    int tpmradix, numcats;
    double fracinv;
    dvector freqs; // tpmradix equilibrium frequencies
    dvector rates; // numcats relative category rates
    dvector eval;  // eigenvalues of the one-PAM rate matrix Q (real parts)
    dmatrix evec;  // its right eigenvectors, one per column
    dmatrix ievc;  // the inverse of evec
} lkmodel;

// The model of the run: built by the likelihood set-up from the settings,
// rebuilt by the parameter estimation with the estimates; freed by
// mlfinish.
extern lkmodel Runmodel;

// The arrays of a model of `states` states and `ncat` categories (zero
// filled), and their release (the record is cleared).
void new_lkmodel(lkmodel *m, int states, int ncat);
void free_lkmodel(lkmodel *m);
// dst = src; both of the same sizes.
void copylkmodel(lkmodel *dst, const lkmodel *src);

// The parameters of the present settings: data type and model flags,
// TSparam, YRparam, the GTR rates, Freqtpm, numcats, fracinv and the Gamma
// shape alpha = (1 - Geta) / Geta.
modelparams settingsparams();

// The rate matrix of p, its decomposition and the frequencies into m
// (model/eigen.cpp), and the category rates with the invariable fraction
// (model/rates.cpp); buildmodel does both.
void tranprobmat(lkmodel *m, modelparams *p);
void updaterates(lkmodel *m, const modelparams *p);
void buildmodel(lkmodel *m, modelparams *p);

// m (allocated afresh when its sizes differ from tpmradix and numcats) built
// from the settings; the equivalent rates of an HKY or TN model go to the
// GTR rate settings, so that the report can show them.
void modelfromsettings(lkmodel *m);
// The GTR rate settings from p (after a decomposition).
void setgtrrates(const modelparams *p);

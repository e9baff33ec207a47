// Nucleotide, doublet and binary models, and the model selection flags.
#pragma once

#include "model/aamodels.h"
#include "model/lkmodel.h"
#include "util/containers.h"
#include "util/settingdefaults.h"

extern int HKY_optn, TN_optn, GTR_optn, print_GTR_optn;
extern double TSparam, YRparam;
extern double GTR_ACrate, GTR_AGrate, GTR_ATrate, GTR_CGrate, GTR_CTrate, GTR_GTrate;
extern double tstvf84;   // F84 ratio; 0 = no F84 constraint
extern int optim_optn;   // estimate the substitution parameters
extern int aamodel_optn; // the amino-acid model: its row of aamodels (aamodels.h)
// The row of the default amino-acid model (the guess's start).
inline constexpr int DEFAULTAAMODEL = findaamodel(DEFAULTS.aamodel);
static_assert(DEFAULTAAMODEL >= 0, "the default amino-acid model is in the table");

// Returns the model settings and parameters of this layer (also those of
// eigen.h and rates.h) to their initial values and frees Runmodel.
void resetmodelcontext();

// Upper triangle of the exchangeabilities of p, completed to a symmetric
// matrix with zero diagonal, and the model's own frequencies; under HKY and
// TN the equivalent rates go to p->gtrrates.
void rtfdata(modelparams *p, dmatrix q, double *f);
void makeF84model();
// Guesses the model from the data type and, for amino acids, from the
// distance of the empirical frequencies to those of each candidate of the
// amino-acid table; prints the guess.
void guessmodel();

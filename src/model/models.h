// Nucleotide, doublet and binary models, and the model selection flags.
#pragma once

#include "model/lkmodel.h"
#include "util/containers.h"

extern int HKY_optn, TN_optn, GTR_optn, print_GTR_optn;
extern double TSparam, YRparam;
extern double GTR_ACrate, GTR_AGrate, GTR_ATrate, GTR_CGrate, GTR_CTrate, GTR_GTrate;
extern double tstvf84; // F84 ratio; 0 = no F84 constraint
extern int optim_optn; // estimate the substitution parameters
extern int Dayhf_optn, Jtt_optn, blosum62_optn, mtrev_optn, cprev_optn, vtmv_optn, wag_optn,
    lg_optn;

// Switches every amino-acid model off; the caller then selects one. Kept in
// the header so that programs which define the flags themselves can use it.
inline void clearaamodels() {
    Dayhf_optn = Jtt_optn = blosum62_optn = mtrev_optn = cprev_optn = vtmv_optn = wag_optn =
        lg_optn = 0;
}

// Returns the model settings and parameters of this layer (also those of
// eigen.h and rates.h) to their initial values and frees the decomposition,
// the transition matrices and the category rates.
void resetmodelcontext();

// Upper triangle of the exchangeabilities of p, completed to a symmetric
// matrix with zero diagonal, and the model's own frequencies; under HKY and
// TN the equivalent rates go to p->gtrrates.
void rtfdata(modelparams *p, dmatrix q, double *f);
void makeF84model();
// Guesses the model from the data type and, for amino acids, from the
// distance of the empirical frequencies to each model's; prints the guess.
void guessmodel();

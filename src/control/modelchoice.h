// The substitution model of the -m option, written as users of other ML
// programs write it: a model name with optional values in braces, followed by
// +I, +G and +F terms, e.g. "HKY{3.5}+G4{0.45}" or "WAG+I+G".
#pragma once

#include <cstddef>

// The model families of this program.
enum modelfamily {
    MODEL_HKY,    // four-state nucleotides, one transition/transversion rate ratio
    MODEL_TN,     // four-state nucleotides, two transition rates
    MODEL_GTR,    // four-state nucleotides, six exchangeabilities
    MODEL_SH,     // doublets of nucleotides
    MODEL_BINARY, // two states
    MODEL_AMINO   // an empirical amino-acid matrix
};

// Where the equilibrium frequencies come from.
enum modelfreqs {
    FREQ_COUNTED, // counted in the data (+F, and the default of the nucleotide models)
    FREQ_EQUAL,   // equal (+FQ, and JC, K80, JC2)
    FREQ_GIVEN,   // the values in braces of +F{...}
    FREQ_MODEL    // the amino-acid matrix's own (the default of the amino-acid models)
};

// The largest number of states a model has (amino acids).
#define MODELMAXSTATES 20

// One parsed model. Rates and shape parameters hold the values as written
// (kappa is the rate ratio of transitions to transversions); what is not
// given is estimated.
struct modelchoice {
    char name[24]; // the model name as written, for messages
    int family;    // modelfamily
    int datatype;  // the data type it is for, as data_optn: 0 nucleotides, 1 amino acids, 2 binary
    int aamodel;   // the amino-acid matrix (modelnameid MN_DAYHOFF ... MN_LG)
    int nstates;   // 4, 16, 20 or 2
    bool ratesgiven; // the values in braces after the name
    double kappa;    // HKY and SH: transition/transversion rate ratio
    double kappar;   // TN: A-G (purine) rate, the transversions being 1
    double kappay;   // TN: C-T (pyrimidine) rate
    double gtr[6];   // GTR: A-C, A-G, A-T, C-G, C-T, G-T
    // GTR without rates in braces: the exchangeabilities are estimated.
    bool estimategtrrates;
    int freqs;                   // modelfreqs
    double freq[MODELMAXSTATES]; // FREQ_GIVEN: the values, normalised to sum 1
    bool invariable, pinvgiven;  // +I, +I{p}
    double pinv;                 // fraction of invariable sites
    bool gamma, alphagiven;      // +G, +G{alpha}
    int ncat;                    // Gamma categories (+Gn), 4 without a number
    double alpha;                // Gamma shape
};

// Parses text into choice. Returns true, or false with the reason (without
// the option's name) in why.
bool parsemodelchoice(const char *text, modelchoice *choice, char *why, size_t whylen);

// True when the six exchangeabilities (A-C, A-G, A-T, C-G, C-T, G-T) that
// are positive connect all four nucleotides.
bool gtrratesconnected(const double rates[6]);

// The transition/transversion parameter of this program's HKY and SH models
// for a rate ratio kappa, and the two parameters of its TN model for the
// purine and pyrimidine transition rates.
double tsparamofkappa(double kappa);
void tnparamsofrates(double kappar, double kappay, double *tsparam, double *yrparam);

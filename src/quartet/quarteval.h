// Evaluation of one quartet: the three topology log-likelihoods, the 4-bit
// support code derived from them, and the pairing question that a puzzling
// step asks of a stored code.
//
// Topologies of the quartet a, b, c, d: 1 = ab|cd, 2 = ac|bd, 3 = ad|bc; code
// bit 1, 2 and 4 says that topology 1, 2 or 3 is supported. Codes 1, 2, 4 are
// fully resolved, 3, 5, 6 partly resolved, 7 unresolved; 0 (and 8, 15) means
// no information.
#pragma once

#include "likelihood/lkwork.h"
#include "util/containers.h"

// Log-likelihoods of ab|cd, ac|bd and ad|bc with their inner branch lengths,
// fitted in the quartet workspace ws (new_lkwork). approx = 1: least-squares
// lengths without optimisation; else all five lengths optimised. The result
// depends on the quartet and the workspace's records alone, so quartets can
// be evaluated at the same time in workspaces of their own.
void compute_quartlklhds(lkwork *ws, int a, int b, int c, int d, double *d1, double *d2, double *d3,
                         double *iblen1, double *iblen2, double *iblen3, int approx);

// Ranks three values: order[0] is the index of the largest, order[2] of the
// smallest, ties broken by a fixed decision tree (three equal values give 1, 2, 0).
void sort3doubles(const double *num, int *order);

// Normalised Bayesian weights of the three topologies (in topology order):
// exp(lnL - best lnL), 0 when that difference is below -40, divided by their sum.
void quartweights(double d1, double d2, double d3, double *w);

// The support code of three log-likelihoods: the nearest of the fully
// resolved, partly resolved and unresolved ideal weight points, or with
// usebestq the best topology (with every topology tied with it).
unsigned char loglkl2weight(double d1, double d2, double d3, int usebestq);

// Reads the stored code of {A, B, C, I} and tells with which of A, B, C the
// taxon I pairs (neighb) and the two others (chooseX, chooseY); status 3
// fully resolved, 2 partly resolved, 1 unresolved, 0 missing or not used.
// Draws from the run's random stream exactly as the code demands. rootquartsonly:
// quartets without the outgroup are not read but paired at random. subsetmode:
// missing quartets are expected (taxon subsets) and paired at random; without
// it a missing quartet is a fatal error. Returns the code read (0 when not read).
unsigned char checkquartet(int A, int B, int C, int I, int *chooseX, int *chooseY, int *neighb,
                           int *status, int rootquartsonly, int subsetmode);

// The answer of checkquartet before its draws, in one byte: which of A, B,
// C (0, 1, 2) pairs with I, and how many values of the random stream the
// question consumes. Kind PAIRFIXED (code fully resolved): the partner in
// the low two bits, no value. Kind PAIRCHOICE (partly resolved): two values,
// the first unused; when scaledrandom(second, 2) is non-zero the partner is
// the one in the low two bits (the candidate with the smaller taxon number),
// else the one in bits 2-3. Kind PAIRRANDOM (unresolved, missing in subset
// mode, or not read with rootquartsonly): one value v, the partner
// scaledrandom(v, 3). Only fully and partly resolved quartets vote. Kind
// PAIRERROR: a code that checkquartet refuses (it ends the run).
#define PAIRFIXED 0
#define PAIRCHOICE 1
#define PAIRRANDOM 2
#define PAIRERROR 3
inline int pairkind(unsigned char pairing) {
    return pairing >> 4;
}
inline int pairdraws(unsigned char pairing) {
    static const int DRAWS[4] = {0, 2, 1, 0};
    return DRAWS[pairing >> 4];
}
unsigned char quartetpairing(int A, int B, int C, int I, int rootquartsonly, int subsetmode);
// The same answer for the stored code `code` of {A, B, C, I}.
unsigned char codepairing(int A, int B, int C, int I, unsigned char code, int subsetmode);

// What the evaluation of a quartet depends on besides the quartet itself.
typedef struct {
    lkwork *ws;   // the likelihood workspace the three fits run in
    int approx;   // 1: approximate likelihoods
    int usebestq; // 1: best topology instead of Bayesian weights
} quartetctx_t;

// The outcome of one quartet evaluation.
typedef struct {
    double lklhd[3]; // log-likelihoods of topologies 1, 2, 3
    double iblen[3]; // their inner branch lengths (internal units)
    unsigned char code;
} quartresult_t;

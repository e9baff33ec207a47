// Pairwise maximum-likelihood distances.
#pragma once

#include "likelihood/lkwork.h"
#include "util/containers.h"

extern dmatrix Distanmat; // Maxspc x Maxspc, units of 0.01 substitutions per site

// The starting distances of the patterns p with `states` states into Distanmat.
void initdistan(const lkpatterns *p, int states);
// The ML distance of sequences i and j from the start init, fitted in w
// under its model (the pair's table is left in w).
double mldistance(lkwork *w, int i, int j, double init);
// Every distance of Distanmat refitted in w, from the present values.
void computedistan(lkwork *w);
// Target of the pair whose table mldistance has put into workspace ctx
// (w->seqchi, w->seqchj name its rows).
double pairlkl(double arc, void *ctx);
// The log-likelihood of sequences i and j at distance dist (the pair's table
// built in w first).
double pairloglkl(lkwork *w, int i, int j, double dist);

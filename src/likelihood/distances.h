// Pairwise maximum-likelihood distances.
#pragma once

#include "likelihood/lkwork.h"
#include "util/containers.h"

extern dmatrix Distanmat; // Maxspc x Maxspc, units of 0.01 substitutions per site

// The starting distances of the patterns p with `states` states into Distanmat.
void initdistan(const lkpatterns *p, int states);
// ML distance of sequences i and j in the current workspace, or in w.
double mldistance(int i, int j, double init);
double mldistance_ws(lkwork *w, int i, int j, double init);
void computedistan();
// Target of the pair whose table mldistance_ws has put into workspace ctx
// (w->seqchi, w->seqchj name its rows).
double pairlkl(double arc, void *ctx);
// The log-likelihood of sequences i and j at distance dist (the pair's table
// built in w first).
double pairloglkl_ws(lkwork *w, int i, int j, double dist);

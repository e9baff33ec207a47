// Pairwise maximum-likelihood distances.
#pragma once

#include "util/containers.h"

extern dmatrix Distanmat;      // Maxspc x Maxspc, units of 0.01 substitutions per site
extern cvector seqchi, seqchj; // pattern columns of the pair (or leaf) under evaluation

void initdistan();
double mldistance(int i, int j, double init);
void computedistan();
double pairlkl(double arc, void *ctx);

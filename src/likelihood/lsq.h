// Least-squares branch lengths and the linear solver behind them.
#pragma once

#include "tree/tree.h"

void lslength(Tree *tr, dvector distanvec, int numspc, int numibrnch, dvector brnlength, int clock);
void setextlength(Tree *tr, int numspc, int numibrnch, dvector brnlength, int clock);
void luequation(dmatrix amat, dvector yvec, int size);

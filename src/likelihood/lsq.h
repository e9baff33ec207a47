// Least-squares branch lengths and the linear solver behind them.
#pragma once

#include "tree/tree.h"

void lslength(Tree *tr, dvector distanvec, int numspc, int numibrnch, dvector Brnlength,
              int clockmode);
void setextlength(Tree *tr, int numspc, int numibrnch, dvector Brnlength, int clockmode);
void luequation(dmatrix amat, dvector yvec, int size);

// Least-squares branch lengths and the linear solver behind them.
#pragma once

#include "likelihood/lkwork.h"
#include "tree/tree.h"

void lslength(Tree *tr, dvector distanvec, int numspc, int numibrnch, dvector brnlength, int clock);
// The same for the tree of workspace w on w->distanvec into w->brnlength,
// solved in the workspace's scratch when the tree fits it (a quartet).
void lslength_ws(lkwork *w, int clock);
void setextlength(Tree *tr, int numspc, int numibrnch, dvector brnlength, int clock);
void luequation(dmatrix amat, dvector yvec, int size);

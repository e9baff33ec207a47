// Least-squares branch lengths and the linear solver behind them.
#pragma once

#include "likelihood/lkwork.h"
#include "tree/tree.h"

// Least-squares lengths of the tree of workspace w from w->distanvec, into
// the tree (clock lengths with clock) and w->brnlength; the residual goes to
// the tree's rssleast. Solved in the workspace's scratch when the tree fits
// it (a quartet); a larger tree keeps the factors of its normal equations
// in w for the next fit of the same shape, and shares the fit among the
// workers of the run (parctx).
void lslength(lkwork *w, int clock);
// The factors kept by lslength (part of free_lkwork).
void free_lsfactor(lsfactor *f);
void setextlength(Tree *tr, int numspc, int numibrnch, dvector brnlength, int clock);
void luequation(dmatrix amat, dvector yvec, int size);

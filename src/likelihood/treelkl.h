// Tree likelihood by partial likelihoods and branch-length optimisation.
#pragma once

#include <cstdio>

#include "tree/tree.h"

extern dcube partiali, partialj; // the two sides of the branch under optimisation

// Optimises every branch length of tr; the passes and whether they converged
// go to tr->numit and tr->converg.
double optlkl(Tree *tr);
double treelkl(Tree *tr, int clockmode);
double comptotloglkl(dmatrix cdl);
void allsitelkl(dmatrix cdl, double *aslkl);
void writesitelklmatrixphy(FILE *outf, int numut, int numsite, dmatrix allslkl, dmatrix allslklc,
                           int clock);
void writesitelklvectorphy(FILE *outf, const char *name, int numsite, double *aslkl);

void initpartials(Tree *tr, int clockmode);
void productpartials(Node *op);
void partialsinternal(Node *op, int clockmode);
void partialsexternal(Node *op, int clockmode);
void optinternalbranch(Node *op);
void optexternalbranch(Node *op);
void finishlkl(Node *op);
double intlkl(double arc, void *ctx);
double extlkl(double arc, void *ctx);

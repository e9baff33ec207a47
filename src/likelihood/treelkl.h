// Tree likelihood by partial likelihoods and branch-length optimisation.
//
// The _ws functions compute on the tree of a workspace (likelihood/lkwork.h)
// and write nothing else; the functions without the suffix do the same in the
// current workspace, on the tree passed or on Ctree.
#pragma once

#include <cstdio>

#include "likelihood/lkwork.h"
#include "tree/tree.h"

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
// Branch targets; ctx is the workspace whose branch is being optimised
// (intlkl works on the eigen-space coefficients that optinternalbranch
// prepares from the two sides of the branch).
double intlkl(double arc, void *ctx);
double extlkl(double arc, void *ctx);

// The same on the tree of workspace w. optlkl_ws also puts the passes and
// convergence into w; both put the log-likelihood into w->lklhd.
double optlkl_ws(lkwork *w);
double treelkl_ws(lkwork *w, int clockmode);
// treelkl_ws of the workspace's quartet tree (without clock), to the last bit,
// computed once per pair of leaf states instead of once per pattern; the
// partial likelihoods of the tree's records are left as they were.
double quartettreelkl_ws(lkwork *w);
double comptotloglkl_ws(lkwork *w, dmatrix cdl);
void allsitelkl_ws(lkwork *w, dmatrix cdl, double *aslkl);
void initpartials_ws(lkwork *w, int clockmode);
void productpartials_ws(lkwork *w, Node *op);
void partialsinternal_ws(lkwork *w, Node *op, int clockmode);
void partialsexternal_ws(lkwork *w, Node *op, int clockmode);
void optinternalbranch_ws(lkwork *w, Node *op);
void optexternalbranch_ws(lkwork *w, Node *op);
void finishlkl_ws(lkwork *w, Node *op);

// Writers of the current tree: drawing, tree strings, branch-length table.
#pragma once

#include <cstdio>

#include "tree/tree.h"

extern double Proportion; // characters per unit of branch length in the drawing
extern int numtc;         // column count of the rooted tree writer

void prtopology(FILE *outfp, int clockmode);
void getproportion(double *proportion, dvector distanvec, int numspc);
void prbranch(Node *up, int depth, int m, int maxm, ivector umbrella, ivector column, FILE *outfp,
              int clockmode);
void fputphylogeny(FILE *fp, int clockmode, int dofoldlines);
void resulttree(FILE *outfp, int usebranch, int clockmode);
void fputsubstree(FILE *fp, Node *ip, int dofoldlines);
// Line folding of the tree strings: with dofoldlines, a newline once the
// column count *col passes 60, after which the count restarts at `restart`.
void foldline(FILE *fp, int dofoldlines, int *col, int restart);
int checkedge(int e);

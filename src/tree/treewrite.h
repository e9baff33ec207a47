// Writers of a tree: drawing, tree strings, branch-length table. Each takes
// the tree it writes and changes nothing.
#pragma once

#include <cstdio>

#include "tree/tree.h"

// The drawing of tr, scaled by the largest of the distances among its taxa
// (distanvec, the lower triangle).
void prtopology(FILE *outfp, const Tree *tr, const double *distanvec, int clockmode);
// The characters per unit of branch length in the drawing.
void getproportion(double *proportion, const double *distanvec, int numspc);
void prbranch(const Node *up, int depth, int m, int maxm, ivector umbrella, ivector column,
              FILE *outfp, int clockmode, double proportion, int numspc);
void fputphylogeny(FILE *fp, const Tree *tr, int clockmode, int dofoldlines);
void resulttree(FILE *outfp, const Tree *tr, int usebranch, int clockmode);
// The subtree below ip of the rooted clock tree string; *col is the column
// count of the line folding.
void fputsubstree(FILE *fp, const Node *ip, int dofoldlines, int *col);
// Line folding of the tree strings: with dofoldlines, a newline once the
// column count *col passes 60, after which the count restarts at `restart`.
void foldline(FILE *fp, int dofoldlines, int *col, int restart);
// Whether e is a branch of tr (external branches first).
int checkedge(const Tree *tr, int e);

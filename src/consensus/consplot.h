// The text drawing of the consensus tree, rooted at the outgroup on the
// bottom line, with the support of every internal branch and the names in a
// column at the right edge.
#pragma once

#include <cstdio>

#include "util/containers.h"

// The coordinates and the character grid of one drawing. Per consensus row:
// its column (counted from the right edge while the coordinates are
// computed, from the left afterwards), its row, and the highest and lowest
// rows of its direct children and members. Per sequence: the row of its name.
typedef struct {
    ivector xcor, ycor, ycormax, ycormin;
    ivector ycortax;
    int ytaxcounter;  // next free name row
    int xsize;        // grid width
    cmatrix treepict; // xsize columns x (2 Maxspc - 1) rows; row 0 is the bottom line
} consplotstate;

// Computes, paints and prints the drawing of the consensus into plotfp.
void plotconsensustree(FILE *plotfp);
// The coordinates of cluster `node` and everything below it.
void nodecoordinates(consplotstate *pl, int node);
// Paints cluster `node`, hanging from column xold.
void drawnode(consplotstate *pl, int node, int xold);

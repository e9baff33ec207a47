// Molecular clock: root placement, node heights and root search.
#pragma once

#include <cstdio>

#include "likelihood/lkwork.h"
#include "tree/tree.h"

extern int compclock; // also compute clock-like branch lengths
extern int locroot;   // root branch of the clock tree, negative = automatic search

extern Node *rootbr; // lower end of the root branch
extern double hroot, varhroot, maxhroot;
extern int Numhts;
extern Node *chep; // vertex being optimised
extern int numbestroot;

// The fits on the tree of the tree workspace w, rooted on branch e: all
// heights optimised (clock_lklhd) or the starting heights only
// (clock_alklhd); the branch whose starting heights give the largest
// likelihood (findrootedge).
double clock_lklhd(lkwork *w, int e);
double clock_alklhd(lkwork *w, int e);
int findrootedge(lkwork *w);
void initclock(lkwork *w, int e);
void findheights(Node *ip);
void optheight(lkwork *w, Node *c);
void optrheight(lkwork *w);
// Clock targets: the root height (ctx: the workspace), and the height of one
// vertex (ctx: the workspace and the vertex's entry record).
double heightlkl(double ht, void *ctx);
double rheightlkl(double ht, void *ctx);
void resultheights(FILE *fp);
// Writes the clock tree rooted on branch e (external branches first).
void fputrooted(FILE *fp, int e, int dofoldlines);

// Molecular clock: root placement, node heights and root search.
#pragma once

#include <cstdio>

#include "tree/tree.h"

extern int compclock; // also compute clock-like branch lengths
extern int locroot;   // root branch of the clock tree, negative = automatic search

extern Node *rootbr; // lower end of the root branch
extern double hroot, varhroot, maxhroot;
extern int Numhts;
extern Node *chep; // vertex being optimised
extern int numbestroot;

double clock_lklhd(int e);
double clock_alklhd(int e);
int findrootedge();
void initclock(int e);
void findheights(Node *ip);
void optheight(Node *c);
void optrheight();
// Clock targets: the root height, and the height of the vertex entered
// through the record ctx.
double heightlkl(double ht, void *ctx);
double rheightlkl(double ht, void *ctx);
void resultheights(FILE *fp);
// Writes the clock tree rooted on branch e (external branches first).
void fputrooted(FILE *fp, int e, int dofoldlines);

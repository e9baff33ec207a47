// Molecular clock: root placement, node heights and root search.
#pragma once

#include <cstdio>

#include "likelihood/lkwork.h"
#include "tree/tree.h"

extern int compclock; // also compute clock-like branch lengths
extern int locroot;   // root branch of the clock tree, negative = automatic search

// The clock's parametrisation of one tree: the root branch, the heights of
// the root and of the inner vertices, and what the last root search found.
// A fit writes it and the records of its tree; several trees, each with a
// clock of its own, can be fitted at once.
typedef struct clockstate {
    Node *rootbr; // lower end of the root branch
    double hroot, varhroot, maxhroot;
    Node **heights; // the inner vertices in post-order (their entry records)
    int numhts;
    int numbestroot;  // branches that tie for the best root in the last root search
    dvector savedfit; // during a root search: the least-squares clock lengths
} clockstate;

// A clock for trees of up to numspc taxa, and its release.
void new_clockstate(clockstate *c, int numspc);
void free_clockstate(clockstate *c);

// The fits on the tree of the tree workspace w with its clock k, rooted on
// branch e: all heights optimised (clock_lklhd) or the starting heights
// only (clock_alklhd); the branch whose starting heights give the largest
// likelihood (findrootedge: the branches are shared among the workers of
// the run, each on a copy of the tree; ties go to the first, and their
// number to k->numbestroot).
double clock_lklhd(lkwork *w, clockstate *k, int e);
double clock_alklhd(lkwork *w, clockstate *k, int e);
int findrootedge(lkwork *w, clockstate *k);
void initclock(lkwork *w, clockstate *k, int e);
void findheights(clockstate *k, Node *ip);
void optheight(lkwork *w, clockstate *k, Node *c);
void optrheight(lkwork *w, clockstate *k);
// The context of the clock targets: the workspace, its clock and, for
// heightlkl, the entry record of the vertex being optimised.
typedef struct clockfit {
    lkwork *w;
    clockstate *c;
    Node *vertex;
} clockfit;
double heightlkl(double ht, void *ctx);
double rheightlkl(double ht, void *ctx);
// The heights table of tree tr with clock k rooted on branch root.
void resultheights(FILE *fp, const Tree *tr, const clockstate *k, int root);
// Writes the clock tree tr rooted on branch e (external branches first).
void fputrooted(FILE *fp, const Tree *tr, const clockstate *k, int e, int dofoldlines);

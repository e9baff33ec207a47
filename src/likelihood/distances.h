// Pairwise maximum-likelihood distances.
#pragma once

#include "likelihood/lkwork.h"
#include "util/containers.h"

extern dmatrix Distanmat; // Maxspc x Maxspc, units of 0.01 substitutions per site

// The starting distances of the patterns p with `states` states into
// Distanmat; doublets (the SH model's data) start from the uncorrected
// share of differences.
void initdistan(const lkpatterns *p, int states, int doublets);
// The ML distance of sequences i and j from the start init, fitted in w
// under its model (the pair's table is left in w).
double mldistance(lkwork *w, int i, int j, double init);
// Every distance of Distanmat refitted from the present values, the rows
// shared among the workspaces of ws (one per worker); the values are those
// of one worker. Row i holds the pairs i <= j; each pair is fitted on its
// own, from its own start, so the order of the rows changes nothing.
void computedistan(const lkworkers *ws);
// On several ranks (util/ranks.h) each rank fits a share of the rows and
// every rank then holds the whole matrix.
//
// The loop behind it: row(w, i, arg) for every row i of the pairs i <= j
// that falls to this rank (rankpairrows), on ws->count workers at once,
// each in its own workspace w; what names the step on the progress line of
// a large matrix (null: none).
void forallpairrows(const lkworkers *ws, const char *what, void (*row)(lkwork *w, int i, void *arg),
                    void *arg);
// The rows [first, end) of the n x n matrix that fall to rank `rank` of
// `ranks`, by their number of pairs.
void rankpairrows(int n, int rank, int ranks, int *first, int *end);
// The rows of Distanmat fitted by each rank to every rank, and the lower
// triangle mirrored from the upper one.
void sharedistanrows(int n);
// Target of the pair whose table mldistance has put into workspace ctx
// (w->seqchi, w->seqchj name its rows).
double pairlkl(double arc, void *ctx);
// The log-likelihood of sequences i and j at distance dist (the pair's table
// built in w first).
double pairloglkl(lkwork *w, int i, int j, double dist);

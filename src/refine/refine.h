// The maximum-likelihood refinement of the quartet puzzling tree: its
// multifurcations resolved by the splits of the puzzling steps and by
// likelihood, then nearest-neighbour interchanges while they raise the
// log-likelihood, then every branch length fitted.
#pragma once

#include <cstdio>

#include "refine/rtree.h"
#include "util/containers.h"
#include "util/fileio.h"

extern int mlrefine_optn;                  // refine the quartet puzzling tree (-mlrefine)
extern char outmltreename[FILENAMELENGTH]; // the refined tree, PREFIX.mltree
extern int mlrefined;                      // the refinement ran and wrote its tree
extern double refineseconds;               // wall-clock seconds the refinement took

// What a refinement did.
typedef struct {
    int bysplits;     // branches added from the splits of the puzzling steps (by the caller)
    int bylikelihood; // branches added by likelihood
    int moves;        // interchanges made
    int rounds;       // rounds with an interchange
    int sprmoves;     // subtrees moved
    double lnl;       // log-likelihood of the refined tree, every length fitted
} refinestats;

// The refinement from the ncl compatible clusters (as in buildrtree) in t:
// least-squares starting lengths fitted by the engine, the multifurcations
// resolved by likelihood, the interchanges, every length fitted by the
// engine (optlkl on t->fitw, whose tree's condlkl then holds the per-pattern
// likelihoods). Returns the log-likelihood; the counts go to *st.
double refinetree(rtree *t, const uli *clusters, int ncl, int words, refinestats *st);

// The refinement of a quartet-puzzling run, after the report's result
// sections (the consensus tree evaluated as the current tree, its
// per-pattern log-likelihoods in row 0 of allsites): the consensus splits
// and then the most frequent compatible splits of the steps, refinetree on
// all workers, the tree file PREFIX.mltree, and a section of the report in
// ofp with the comparison of the two trees and their tests. Without the
// consensus tree's branch lengths (-notreelh) it only warns.
void mlrefinement(FILE *ofp);

// The settings and run-wide values of the refinement to their initial values.
void resetrefinecontext();

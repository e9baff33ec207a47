// The maximum-likelihood refinement of the quartet puzzling tree: climbs
// from the tree with its multifurcations resolved by the splits of the
// puzzling steps, from the tree resolved by likelihood alone and from the
// neighbour-joining tree (interchanges and subtree moves while they raise
// the log-likelihood, then every branch length fitted), the best kept.
#pragma once

#include <cstdio>
#include <vector>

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
    int climbed;      // 1: climbed to the end; 0: stopped at a tree an earlier climb reached
    double lnl;       // log-likelihood of the refined tree, every length fitted
} refinestats;

// The refinement from the ncl compatible clusters (as in buildrtree) in t:
// least-squares starting lengths fitted by the engine, the multifurcations
// resolved by likelihood, the interchanges, every length fitted by the
// engine (optlkl on t->fitw, whose tree's condlkl then holds the per-pattern
// likelihoods). Returns the log-likelihood; the counts go to *st.
double refinetree(rtree *t, const uli *clusters, int ncl, int words, refinestats *st);

// A start tree of the climb: compatible clusters (as in buildrtree), where
// it comes from, and how many of its branches came from the splits of the
// puzzling steps beyond the consensus.
enum {
    STARTSTEPS = 0, // the consensus, resolved by the most frequent splits of the steps that fit
    STARTLIKELIHOOD = 1, // the consensus alone, resolved by likelihood
    STARTNJ = 2          // the neighbour-joining tree of the distances
};
typedef struct {
    std::vector<uli> clusters;
    int kind;
    int bysplits;
} refinestart;

// A later start's tree replaces the one kept only when its log-likelihood
// is higher by more than this.
#define STARTTOLERANCE 0.001

// The climb of refinetree from every start in turn, the first one's tree
// kept unless a later one's log-likelihood is higher by more than
// STARTTOLERANCE (then that one's, and so on). A climb whose tree after
// the interchanges is one that an earlier climb reached (after its
// interchanges or after one of its subtree moves) stops there, since it
// would go on as that one went. The tree kept is left in t as refinetree
// leaves it (built again with its lengths and every length fitted once
// more when a later climb followed). The counts of every start go to
// perstart (its size that of starts; lnl only for a climb to the end);
// returns the start kept.
int refinebest(rtree *t, const std::vector<refinestart> &starts, int words,
               std::vector<refinestats> *perstart);

// The refinement of a quartet-puzzling run, after the report's result
// sections (the consensus tree evaluated as the current tree, its
// per-pattern log-likelihoods in row 0 of allsites): refinebest on all
// workers from the three starts (the same start only once), on the records
// of the current tree, which it leaves linked as the refined tree; the tree
// file PREFIX.mltree, and a section of the report in ofp with the
// comparison of the two trees and their tests. Without the consensus
// tree's branch lengths (-notreelh) it only warns.
void mlrefinement(FILE *ofp);

// The settings and run-wide values of the refinement to their initial values.
void resetrefinecontext();

// The pass over all quartets, the quartet statistics and the list of
// unresolved quartets.
#pragma once

#include <cstdio>

#include "quartet/checkpoint.h"
#include "quartet/quarteval.h"
#include "util/containers.h"

// Quartet statistics of a set of quartets: the class counts and the per-taxon
// counters (see quartet.h). The pass keeps one record whose tables are the
// run's qinfomatr and badtaxon; a record of its own (newquartstats) can
// collect a part of the quartets, and the parts are added up with
// addquartstats in a fixed order.
typedef struct {
    uli fullresqs, partresqs, unresqs, missingqs, badqs;
    ulimatrix qinfomatr; // 9 x nspec
    ulivector badtaxon;  // nspec
} quartstats_t;

// The run's per-taxon tables qinfomatr (9 x nspec) and badtaxon (nspec),
// zeroed; tables allocated before are released. The pass and the walk over
// the store allocate them themselves when this has not been done.
void newquartettables(int nspec);
void freequartettables();

quartstats_t newquartstats(int nspec);
void freequartstats(quartstats_t *st);
void clearquartstats(quartstats_t *st, int nspec);
// Counts the quartet a < b < c < d with the given code (8..15 count as 0).
void countquartet(quartstats_t *st, int a, int b, int c, int d, unsigned char code);
void addquartstats(quartstats_t *sum, const quartstats_t *part, int nspec);

// Evaluates the quartet a < b < c < d: the three fits, the code into the
// store (writequartet) and into the statistics. Apart from the likelihood
// engine's own working state nothing else is changed.
unsigned char evaluatequartet(const quartetctx_t *ctx, int a, int b, int c, int d,
                              quartresult_t *res, quartstats_t *st);

// The unresolved-quartet list (show_optn): opened with its heading into
// unresfp, one line per quartet, closed.
void openunresolvedlist();
void closeunresolvedlist();
// One line of the list: the quartet a < b < c < d.
void writeunresolved(FILE *fp, int a, int b, int c, int d);

// Begins the all-quartet pass over the nquart quartets of n taxa: sets up
// its checkpoint (the fingerprints, the settings that change its codes and
// files, and its files in a fixed order: the unresolved list, the quartet
// likelihoods *lhfp, the same for the pass of one process and that of
// several ranks, so that either resumes the checkpoint of the other) and
// opens its files, or with -resume continues them and reads the codes of the
// checkpoint into quartetinfo. Returns the number of quartets done.
uli beginquartetpass(passcheckpoint *ck, int n, uli nquart, int usebestq, FILE **lhfp, int lhbinary,
                     int lhlengths);

// Evaluates every quartet of the Maxspc taxa into quartetinfo (allocated by
// the caller with callocquartets) and sets the run's quartet statistics,
// writing the all-quartet likelihood file and the unresolved list when asked
// for. usebestq: codes from the best topology instead of Bayesian weights.
// With keep (the puzzling steps follow) the pass ends with the checkpoint of
// all its quartets (endquartetpass), which stays; its record goes to *keep,
// for finishcheckpoint once the steps have ended.
void computeallquartets(int usebestq, passcheckpoint *keep = nullptr);
// The end of the checkpoints of the pass, while its files are still open
// (the binary likelihood file complete with its closing check value): with
// keep the checkpoint of all nquart quartets is written (unless the pass
// was resumed from it) and the record copied to *keep; else the checkpoint
// is removed.
void endquartetpass(passcheckpoint *ck, uli nquart, passcheckpoint *keep);

// The run's quartet statistics recomputed from the codes in quartetinfo (after
// reading a quartet file); writes the unresolved list into unresfp when
// show_optn is set and the list is open.
void quartetstatsfromstore(int nspec);

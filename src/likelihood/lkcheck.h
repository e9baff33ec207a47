// The log-likelihoods that reach a result must be finite numbers. A model
// that cannot describe the data (a rate matrix that leaves states without
// substitutions, rates so large that the scaling overflows, ...) ends the
// run with a message instead of putting -inf or nan into a result.
#pragma once

#include "likelihood/lkwork.h"

// Ends the run with "Unable to proceed (the log-likelihood of <what> is not
// a finite number: the model cannot describe the data)" unless lkl is
// finite. Safe to call from several threads: the first one ends the run.
void checkfinitelkl(double lkl, const char *what);

// The same for the three log-likelihoods of the quartet a, b, c, d.
void checkquartetlkls(const double *lkl3, int a, int b, int c, int d);

// Evaluates the likelihood of every pair of sequences at its distance in
// Distanmat, the rows shared among the workspaces of ws (only they change),
// and ends the run at the first pair (in the order of the rows) whose
// log-likelihood is not finite.
void checkpairlkls(const lkworkers *ws);

// computedistan followed by checkpairlkls, in one pass: the likelihood of
// each pair at its new distance is taken from the pair's table that the
// distance was fitted on. The same distances, and the same end of the run at
// the first pair in the order of checkpairlkls (once all are fitted).
void computecheckeddistan(const lkworkers *ws);

// Lets a check end the run again (part of resetlikelihoodcontext, for a
// harness that goes on after a run ended).
void resetlkcheck();

// Steering and observation of the collaborator fakes in fallbacks.cpp.
#pragma once

namespace reportfakes {
extern double chi2prob_by_seq[64];        // probability returned for the n-th chi-square test
extern int chi2fail_by_seq[64];           // reliability flag returned for the n-th test
extern int chi2calls;                     // number of chi-square tests so far
extern int chi2lastnumcat;                // number of categories of the last test
extern double lastgammaq_a, lastgammaq_x; // arguments of the last IncompleteGammaQ
extern double gammaq_result;              // what IncompleteGammaQ returns
extern int findbestcalls;                 // calls of findbestratecombination
extern int lmaptabcalls;                  // calls of putlmaptab
extern ulimatrix lmaptabcounts;           // the counters of the last table call
extern int lmaptabqpcalls;                // calls of putlmaptabqp
extern uli lmaptabqpclasses[4];           // its fully, partly, unresolved, missing counts

// Returns the stand-in run-context variables and the steering values above to
// their initial values.
void resetfallbacks();
} // namespace reportfakes

// Comparison tests of several user trees (one-sided KH, SH, ELW, two-sided KH)
// by RELL resampling of the per-site log-likelihoods.
#pragma once

#include <cstdio>

#include "util/containers.h"

void printtreestats(FILE *ofp, dvector ulkl, dvector ulklc, int numutrees, dmatrix allsites,
                    dmatrix allsitesc, ivector Alias, int Maxsite, int Numptrn, ivector Weight,
                    int compclock);
// The same tests and table (without clock) for any trees with their
// log-likelihoods and per-pattern log-likelihoods, under the given heading.
void printtreecomparison(FILE *ofp, const char *heading, dvector lkl, dmatrix sites, int numtrees,
                         ivector Alias, int Maxsite, int Numptrn, ivector Weight);
void sh_test(ivector Alias, dmatrix allsites, int numutrees, int numsites, double siglevel,
             int numboots, int **sh_test_passed, double **sh_Pval);
void elw_test(ivector Alias, dmatrix allsites, int numutrees, int numsites, double siglevel,
              int numboots, int **elw_test_passed, double **elw_Support);

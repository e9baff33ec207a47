// Comparison tests of several user trees by RELL resampling: the one-sided KH
// test (as pairwise SH tests), the SH test, the expected-likelihood-weight
// confidence set and the two-sided KH test, and their table in the report.
//
// A RELL replicate draws as many sites as the alignment has, with
// replacement, and sums the drawn sites' log-likelihoods for every tree; the
// trees are not re-optimised. Each site draw is shared by all trees, so every
// replicate consumes exactly numsites values of the random stream.
#include "treetest/treestats.h"

#include <cmath>
#include <cstdio>

#include "random/rng.h"
#include "util/containers.h"

namespace {

const int RELLREPLICATES = 1000;
const double SIGNIFICANCE = 0.05;
// Log-likelihood differences below this are treated as ties.
const double MINDIFFERENCE = 0.005;
// Standard errors a difference must exceed to reject a tree in the two-sided KH test.
const double KH2SIGMAS = 1.96;

// The first tree with the largest value (strict comparison in tree order).
int firstbest(const double *values, int numutrees) {
    int best = 0;
    for (int t = 1; t < numutrees; t++)
        if (values[t] > values[best]) best = t;
    return best;
}

// Fills sums[t] with one RELL replicate: numsites random sites, drawn in site
// order and shared by all trees, each adding its log-likelihood in every tree.
void rellreplicate(ivector Alias, dmatrix allsites, int numutrees, int numsites, dvector sums) {
    for (int t = 0; t < numutrees; t++) sums[t] = 0.0;
    for (int s = 0; s < numsites; s++) {
        int pattern = Alias[randominteger(numsites)];
        for (int t = 0; t < numutrees; t++) sums[t] += allsites[t][pattern];
    }
}

// Standard error of the difference between the best tree and tree i, from the
// per-site differences around their mean difference/numsites.
double differencese(dmatrix sites, int best, int i, double difference, int numsites,
                    int numpatterns, ivector Weight) {
    // One site has no spread to estimate (and would divide by zero).
    if (numsites < 2) return 0.0;
    double n = (double)numsites;
    double meandiff = difference / n;
    double sumsq = 0.0;
    for (int p = 0; p < numpatterns; p++) {
        double dev = sites[best][p] - sites[i][p] - meandiff;
        sumsq += (double)Weight[p] * dev * dev;
    }
    return sqrt(fabs(n * sumsq / (n - 1.0)));
}

void fprinttestcolumn(FILE *ofp, double value, int passed) {
    if (passed)
        fprintf(ofp, "   %6.4f +", value);
    else
        fprintf(ofp, "   %6.4f -", value);
}

void fprintlegend(FILE *ofp) {
    fprintf(ofp, "\nThe columns show the results and p-values of the following tests:\n");
    fprintf(ofp, "1sKH - one sided KH test based on pairwise SH tests (Shimodaira & Hasegawa "
                 "(1999), Goldman et al. (2000), Kishino & Hasegawa (1989))\n");
    fprintf(ofp, "SH   - Shimodaira-Hasegawa test (Shimodaira & Hasegawa (1999))\n");
    fprintf(ofp, "ELW  - Expected Likelihood Weight (Syst. Biol. 51: 492-508 (2002))\n");
    fprintf(ofp, "2sKH - two sided Kishino-Hasegawa test (Kishino & Hasegawa (1989))\n");
    fprintf(ofp, "\n");
    fprintf(ofp, "Plus signs denote the confidence sets. Minus signs denote significant\n");
    fprintf(ofp, "exclusion. All tests used 5%% significance level. 1sKH, SH, and ELW\n");
    fprintf(ofp, "performed 1000 resamplings using the RELL method.\n");
    fprintf(ofp, "1sKH and 2sKH are correct to the 2nd position after the the decimal\n");
    fprintf(ofp, "point of the log-likelihoods.\n");
}

// Runs the three resampling tests on one set of trees (without or with clock)
// and writes the comparison table under its heading, with its legend.
void treestatstable(FILE *ofp, const char *heading, dvector lkl, dmatrix sites, int numutrees,
                    ivector Alias, int Maxsite, int Numptrn, ivector Weight, int withclock) {
    int best = firstbest(lkl, numutrees);

    // One-sided KH test: a two-tree SH test of the best tree against each
    // tree that is not tied with it.
    fprintf(stdout, withclock ? "Performing single sided KH test (clock).\n"
                              : "Performing single sided KH test.\n");
    fflush(stdout);
    dvector kh1pval = new_dvector(numutrees);
    ivector kh1passed = new_ivector(numutrees);
    for (int i = 0; i < numutrees; i++) {
        if (i == best || lkl[best] - lkl[i] < MINDIFFERENCE) {
            kh1pval[i] = 1.0;
            kh1passed[i] = 1;
            continue;
        }
        double *pair[2] = {sites[best], sites[i]};
        double *pairpval = nullptr;
        int *pairpassed = nullptr;
        sh_test(Alias, pair, 2, Maxsite, SIGNIFICANCE, RELLREPLICATES, &pairpassed, &pairpval);
        kh1pval[i] = pairpval[1];
        kh1passed[i] = pairpassed[1];
        free_dvector(pairpval);
        free_ivector(pairpassed);
    }

    fprintf(stdout, withclock ? "Performing ELW test (clock).\n" : "Performing ELW test.\n");
    fflush(stdout);
    double *elwsupport = nullptr;
    int *elwpassed = nullptr;
    elw_test(Alias, sites, numutrees, Maxsite, SIGNIFICANCE, RELLREPLICATES, &elwpassed,
             &elwsupport);

    fprintf(stdout, withclock ? "Performing SH test (clock).\n" : "Performing SH test.\n");
    fflush(stdout);
    double *shpval = nullptr;
    int *shpassed = nullptr;
    sh_test(Alias, sites, numutrees, Maxsite, SIGNIFICANCE, RELLREPLICATES, &shpassed, &shpval);

    fprintf(ofp, "%s", heading);
    fprintf(ofp, "Tree   log L   difference    S.E.      p-1sKH     p-SH       c-ELW      2sKH\n");
    for (int k = 0; k < 79; k++) fputc('-', ofp);
    fputc('\n', ofp);

    for (int i = 0; i < numutrees; i++) {
        double difference = lkl[best] - lkl[i];
        if (difference < MINDIFFERENCE) difference = 0.0;
        double se = 0.0;
        fprintf(ofp, "%2d %10.2f %8.2f ", i + 1, lkl[i], difference);
        if (i == best) {
            fprintf(ofp, " <---- best ");
        } else {
            se = differencese(sites, best, i, difference, Maxsite, Numptrn, Weight);
            fprintf(ofp, withclock ? "%11.2f " : "%11.4f ", se);
        }
        fprinttestcolumn(ofp, kh1pval[i], kh1passed[i]);
        fprinttestcolumn(ofp, shpval[i], shpassed[i]);
        fprinttestcolumn(ofp, elwsupport[i], elwpassed[i]);
        if (i == best) {
            fprintf(ofp, "    best");
        } else {
            // Two-sided KH test: rejected when the difference exceeds 1.96 S.E.
            fprintf(ofp, difference > KH2SIGMAS * se ? "       -" : "       +");
        }
        fprintf(ofp, "\n");
    }
    fprintlegend(ofp);

    free_dvector(kh1pval);
    free_ivector(kh1passed);
    free_dvector(elwsupport);
    free_ivector(elwpassed);
    free_dvector(shpval);
    free_ivector(shpassed);
}

} // namespace

void sh_test(ivector Alias, dmatrix allsites, int numutrees, int numsites, double siglevel,
             int numboots, int **sh_test_passed, double **sh_Pval) {
    if (*sh_Pval == nullptr)
        fprintf(stderr, "TTT1: sh_Pval/kh1_pval_tmp not used (%s:%d)\n", __FILE__, __LINE__);
    if (*sh_test_passed == nullptr)
        fprintf(stderr, "TTT1: sh_test_passed/kh1_test_res_tmp not used (%s:%d)\n", __FILE__,
                __LINE__);

    ivector passed = new_ivector(numutrees);
    dvector pval = new_dvector(numutrees);

    // Log-likelihood of each tree and its distance to the best one.
    dvector delta = new_dvector(numutrees);
    for (int t = 0; t < numutrees; t++)
        for (int s = 0; s < numsites; s++) delta[t] += allsites[t][Alias[s]];
    int best = firstbest(delta, numutrees);
    double bestlkl = delta[best];
    for (int t = 0; t < numutrees; t++) delta[t] = bestlkl - delta[t];

    // Replicate sums, one row per tree, one column per replicate.
    dmatrix rell = new_dmatrix(numutrees, numboots);
    dvector sums = new_dvector(numutrees);
    for (int j = 0; j < numboots; j++) {
        rellreplicate(Alias, allsites, numutrees, numsites, sums);
        for (int t = 0; t < numutrees; t++) rell[t][j] = sums[t];
    }

    // Centre every tree's replicates on their mean.
    for (int t = 0; t < numutrees; t++) {
        double mean = 0.0;
        for (int j = 0; j < numboots; j++) mean += rell[t][j];
        mean /= (double)numboots;
        for (int j = 0; j < numboots; j++) rell[t][j] -= mean;
    }

    // Count the replicates in which a tree's distance to the replicate's
    // maximum reaches its observed distance to the best tree.
    ivector count = new_ivector(numutrees);
    for (int j = 0; j < numboots; j++) {
        double maxrell = rell[0][j];
        for (int t = 1; t < numutrees; t++)
            if (rell[t][j] > maxrell) maxrell = rell[t][j];
        for (int t = 0; t < numutrees; t++)
            if (delta[t] <= maxrell - rell[t][j]) count[t]++;
    }
    for (int t = 0; t < numutrees; t++) {
        pval[t] = (double)count[t] / (double)numboots;
        passed[t] = pval[t] >= siglevel ? 1 : 0;
    }

    free_ivector(count);
    free_dvector(sums);
    free_dmatrix(rell);
    free_dvector(delta);

    *sh_test_passed = passed;
    *sh_Pval = pval;
}

void elw_test(ivector Alias, dmatrix allsites, int numutrees, int numsites, double siglevel,
              int numboots, int **elw_test_passed, double **elw_Support) {
    ivector passed = new_ivector(numutrees);
    dvector support = new_dvector(numutrees);
    dvector sums = new_dvector(numutrees);

    // Average over the replicates of each tree's likelihood share.
    for (int j = 0; j < numboots; j++) {
        rellreplicate(Alias, allsites, numutrees, numsites, sums);
        double maxsum = sums[0];
        for (int t = 1; t < numutrees; t++)
            if (sums[t] > maxsum) maxsum = sums[t];
        double total = 0.0;
        for (int t = 0; t < numutrees; t++) {
            sums[t] = exp(sums[t] - maxsum);
            total += sums[t];
        }
        for (int t = 0; t < numutrees; t++) support[t] += sums[t] / total;
    }
    for (int t = 0; t < numutrees; t++) support[t] /= (double)numboots;

    // Order by decreasing support; among equal supports the tree earlier in
    // the file comes first.
    ivector order = new_ivector(numutrees);
    for (int t = 0; t < numutrees; t++) order[t] = t;
    for (int i = 0; i < numutrees - 1; i++) {
        int pick = i;
        for (int k = i + 1; k < numutrees; k++) {
            double a = support[order[k]], b = support[order[pick]];
            if (a > b || (a == b && order[k] < order[pick])) pick = k;
        }
        int tmp = order[i];
        order[i] = order[pick];
        order[pick] = tmp;
    }

    // A tree joins the confidence set while the support of the trees before
    // it has not passed 1 - siglevel; the first tree always joins.
    double cumulative = 0.0;
    for (int i = 0; i < numutrees; i++) {
        int t = order[i];
        passed[t] = (i == 0 || cumulative <= 1.0 - siglevel) ? 1 : 0;
        cumulative += support[t];
    }

    free_ivector(order);
    free_dvector(sums);

    *elw_test_passed = passed;
    *elw_Support = support;
}

void printtreestats(FILE *ofp, dvector ulkl, dvector ulklc, int numutrees, dmatrix allsites,
                    dmatrix allsitesc, ivector Alias, int Maxsite, int Numptrn, ivector Weight,
                    int compclock) {
    treestatstable(ofp, "\n\nCOMPARISON OF USER TREES (NO CLOCK)\n\n", ulkl, allsites, numutrees,
                   Alias, Maxsite, Numptrn, Weight, 0);
    if (compclock)
        treestatstable(ofp, "\n\nCOMPARISON OF USER TREES (WITH CLOCK)\n\n", ulklc, allsitesc,
                       numutrees, Alias, Maxsite, Numptrn, Weight, 1);
}

void printtreecomparison(FILE *ofp, const char *heading, dvector lkl, dmatrix sites, int numtrees,
                         ivector Alias, int Maxsite, int Numptrn, ivector Weight) {
    treestatstable(ofp, heading, lkl, sites, numtrees, Alias, Maxsite, Numptrn, Weight, 0);
}

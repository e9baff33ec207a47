// The main report file, second phase: the most probable rate categories,
// the tree search, and the section of each evaluated user tree with its
// clock test.
#include <cmath>

#include "alignment/reader.h"
#include "likelihood/clock.h"
#include "likelihood/paramest.h"
#include "model/rates.h"
#include "puzzling/puzzling.h"
#include "quartet/quartet.h"
#include "quartet/quartstore.h"
#include "report/aliinfo.h"
#include "report/report.h"
#include "tree/nj.h"
#include "tree/tree.h"
#include "tree/treewrite.h"
#include "treetest/usertree.h"
#include "util/fileio.h"
#include "util/run.h"

// A. Most probable rate category of every site, and the site-rate file.
static void putratecombination(FILE *fp) {
    // Unless both conditions hold, neither the report text nor the site-rate file below is
    // produced.
    if (!(withclockoptions() && dotreelh_optn)) return;

    // A rhetmode of 0 skips the report text alone; the site-rate file further down is still
    // written, with rhetmode passed along.
    if (rhetmode != 0) {
        fprintf(fp, "\nCombination of categories that contributes");
        fprintf(fp, " the most to the likelihood\n");
        fprintf(fp, "(computation done without clock assumption assuming ");
        if (qpuzzling())
            fprintf(fp, "quartet-puzzling tree");
        else
            fprintf(fp, "%s", utree_optn ? "1st user tree" : "NJ tree");
        fprintf(fp, "):\n\n");
        // A missing combination is computed here from Ctree and the run's model and patterns, so
        // that the printing call below has a result to show. The message goes to stdout, so the
        // report itself carries no trace of it.
        if (!bestratefound) {
            fprintf(stdout, "ERROR: no rate combination computed before output!!!\n");
            findbestratecombination(Ctree, &Runmodel, &Runpatterns);
        }
        printbestratecombination(fp);
    }

    // This block stands outside the rhetmode test and depends on its own option. The file is
    // opened, filled and closed here, so no handle outlives the function.
    if (savesiterate_optn) {
        FILE *ratefp = nullptr;
        openfiletowrite(&ratefp, outsiteratename, "site rates", stdinput_fp);
        printbestratecombinationtofile(ratefp, rhetmode);
        closefile(ratefp);
    }
}

// Quartet summary appended to the Tarnvik statistics file.
static void puttvstatsquartsummary() {
    // The file is opened for appending because the summary goes behind statistics already in it.
    // The handle is local and closed at the end, separate from the report's own.
    FILE *tvfp = nullptr;
    openfiletoappend(&tvfp, tvstatsfilename, "Tarnvik Statistics file", stdinput_fp);
    // Common divisor of the three percentages below: 30 fully resolved quartets out of 120 print
    // as 25.0%.
    double nq = (double)Numquartets;
    fprintf(tvfp, "\n");
    fprintf(tvfp, "QUART Analysed quartets: %lu\n", (unsigned long)Numquartets);
    fprintf(tvfp, "QUART Fully resolved quartets: %lu (%.1f%%)\n", (unsigned long)fullresqs,
            fullresqs * 100.0 / nq);
    fprintf(tvfp, "QUART Partly resolved quartets: %lu (%.1f%%)\n", (unsigned long)partresqs,
            partresqs * 100.0 / nq);
    fprintf(tvfp, "QUART Unresolved quartets: %lu (%.1f%%)\n", (unsigned long)unresqs,
            unresqs * 100.0 / nq);
    closefile(tvfp);
}

// C. How the tree topologies were obtained.
static void puttreesearch(FILE *fp) {
    fprintf(fp, "\n\nTREE SEARCH\n\n");
    // The first condition that holds decides the text, so the order of the tests matters. When
    // none of them holds, the section consists of its heading.
    if (qpuzzling()) {
        double nq = (double)Numquartets;
        fprintf(fp, "Quartet puzzling is used to choose from the possible tree topologies\n");
        fprintf(fp, "and to simultaneously infer support values for internal branches.\n\n");
        fprintf(fp, "Number of puzzling steps: %lu\n", (unsigned long)Numtrial);
        if (parallelsteps_optn)
            fprintf(fp, "(steps in parallel, each with a random stream of its own)\n");
        fprintf(fp, "Analysed quartets: %lu\n", (unsigned long)Numquartets);
        fprintf(fp, "Fully resolved quartets:  %lu (= %.1f%%)\n", (unsigned long)fullresqs,
                fullresqs * 100.0 / nq);
        fprintf(fp, "Partly resolved quartets: %lu (= %.1f%%)\n", (unsigned long)partresqs,
                partresqs * 100.0 / nq);
        fprintf(fp, "Unresolved quartets:      %lu (= %.1f%%)\n", (unsigned long)unresqs,
                unresqs * 100.0 / nq);
        // Called in the puzzling branch because it reports the same quartet counters as the lines
        // above. It writes to its own file, so its place among these prints does not affect the
        // report text.
        if (savetvstatsfile_optn) puttvstatsquartsummary();
        fprintf(fp, "\nQuartet trees are based on %s maximum likelihood values\n",
                approxqp_optn ? "approximate" : "exact");
        fprintf(fp, "using the selected model of substitution and rate heterogeneity.\n");
    } else if (usertreeanalysis()) {
        fprintf(fp, "%d tree topologies were specified by the user.\n", numutrees);
    } else if (distancesonly()) {
        fprintf(fp, "No tree search performed (maximum likelihood distances only).\n");
    }
}

// The second phase of the report: the rate categories, for quartet puzzling
// the quartet statistics, the tree search, and for quartet puzzling and the
// consensus of user trees the consensus tree.
void writereportsecondphase(FILE *fp, const treeeval *result) {
    // Likelihood mapping replaces the whole tree part of this phase, hence the early return before
    // the tree sections.
    if (lmapping()) {
        writelmapsection(fp);
        return;
    }
    if (!treerecon()) return;
    putratecombination(fp);
    if (qpuzzling()) putquartetstatistics(fp);
    puttreesearch(fp);
    // This is the one place where result is used; the sections before it take their values from
    // the run-wide state.
    if (outgroupshown()) putconsensustree(fp, result);
}

// The root index and the way it was found both come from t; forusertree changes nothing but the
// advice given after an automatic search.
void writerootlines(FILE *fp, const treeeval *t, int forusertree) {
    const int root = t->locroot;
    fprintf(fp, "\nRoot located at branch: %d ", root + 1);
    // Branch indices count from 0 and are printed from 1. Those below Maxspc belong to sequences
    // and can be shown by name: with Maxspc 10, index 9 prints as branch 10 with its sequence
    // name, index 10 as branch 11, "internal branch".
    if (root < Maxspc) {
        fprintf(fp, "\"");
        fputid(fp, root);
        fprintf(fp, "\"  ");
    } else {
        fprintf(fp, "\"internal branch\"  ");
    }
    // The line begun above is still open here, and each case ends it with its own newlines.
    switch (t->rootsearch) {
    case 0:
        fprintf(fp, "(user specified)\n\n\n");
        break;
    case 1:
        fprintf(fp, "(automatic search)");
        // With several equally good positions, the branch printed above is just one of them, so
        // the reader is told how many there are.
        if (t->clock.numbestroot > 1)
            fprintf(fp, "- WARNING: %d best locations found! -", t->clock.numbestroot);
        fprintf(fp, "\n\n");
        fprintf(fp, "If the automatic search misplaces the root please rerun the analysis\n");
        // For a consensus tree the advice includes renaming the output tree, because it has to be
        // read back as an input tree before a root can be chosen for it.
        if (forusertree)
            fprintf(fp, "and select location of root manually!");
        else
            fprintf(fp, "(rename \"outtree\" to \"intree\") and select location of root manually!");
        fprintf(fp, "\n\n\n");
        break;
    case 2:
        fprintf(fp, "(displayed outgroup)\n\n\n");
        break;
    default:
        break;
    }
}

// Compares the two log-likelihoods stored in the tree, so both the estimate without clock and the
// one with clock must be in place before the call.
void writeclocktest(FILE *fp, const treeeval *t, int usertreenum) {
    const Tree *tr = t->tree;
    const int numspc = tr->numspc, numibrnch = tr->numibrnch, numhts = t->clock.numhts;
    double lkl = tr->lklhd, lklc = tr->lklhdc;
    if (usertreenum > 0)
        fprintf(fp, "\n\nMOLECULAR CLOCK LIKELIHOOD RATIO TEST FOR USER TREE # %d\n\n",
                usertreenum);
    else
        fprintf(fp, "\n\nMOLECULAR CLOCK LIKELIHOOD RATIO TEST\n\n");
    fprintf(fp, "log L without clock: %.2f (independent branch parameters: %d)\n", lkl,
            numspc + numibrnch);
    fprintf(fp, "log L with clock:    %.2f (independent branch parameters: %d)\n\n", lklc,
            numhts + 1);
    // Twice the log-likelihood difference; fabs keeps it non-negative even if the clock value
    // comes out slightly higher. Values of -1000.0 without and -1003.5 with clock give 7.00.
    double delta = fabs(2.0 * (lkl - lklc));
    fprintf(fp, "Likelihood ratio test statistic delta: %.2f\n", delta);
    // Difference of the two parameter counts printed above. With numspc 5, numibrnch 2 and numhts
    // 3 it is 7 - 4 = 3.
    int df = numspc + numibrnch - numhts - 1;
    if (usertreenum > 0)
        fprintf(fp, "Degrees of freedom of chi-square distribution: %d\n", df);
    else
        fprintf(fp, "Degress of freedom of chi-square distribution: %d\n", df);
    // Upper tail of the chi-square distribution, written as an incomplete gamma function with both
    // arguments halved. For df 3 and delta 7.0 it is about 0.072, printed as 7.19%, and the clock
    // is not rejected.
    double prob = IncompleteGammaQ(df / 2.0, delta / 2.0);
    fprintf(fp, "Critical significance level: %.2f%%\n\n", prob * 100.0);
    // A probability of exactly 0.05 counts as not rejected.
    if (prob >= 0.05) {
        fprintf(fp, "The simpler (clocklike) tree can not be rejected on a significance\n");
        fprintf(fp, "level of 5%%. The log-likelihood of the more complex (no clock) tree\n");
        fprintf(fp, "is not significantly increased.\n");
    } else {
        fprintf(fp, "The simpler (clocklike) tree is rejected on a significance level\n");
        fprintf(fp, "of 5%%. The log-likelihood of the more complex (no clock) tree is\n");
        fprintf(fp, "significantly increased.\n");
    }
    // The clock likelihood applies to one root position, so a misplaced root can change the
    // outcome of the test.
    fprintf(fp, "\nPlease take care that the correct root is used!\n");
}

// F. One evaluated user tree: branch lengths without clock and, when the
// clock is computed, the clock tree with its root and the likelihood ratio test.
void writecutree(FILE *fp, const treeeval *t, int num) {
    if (!usertreeevaluation()) return;
    const Tree *tr = t->tree;

    fprintf(fp, "\n\nMAXIMUM LIKELIHOOD BRANCH LENGTHS OF USER");
    fprintf(fp, " DEFINED TREE # %d (NO CLOCK)\n\nBranch lengths are computed using", num);
    fprintf(fp, " the selected model of\nsubstitution and rate heterogeneity.\n\n\n");
    // The last argument of prtopology and resulttree selects the variant: 0 here for free branch
    // lengths, 1 in the clock part below. Both parts work on the same tree object.
    prtopology(fp, tr, t->distanvec, 0);
    fprintf(fp, "\n");
    resulttree(fp, tr, usebranch_optn, 0);
    fprintf(fp, "\n\nUnrooted user defined tree with maximum likelihood branch lengths");
    fprintf(fp, "\n(in CLUSTAL W notation):\n\n");
    fputphylogeny(fp, tr, 0, 1);
    fflush(fp);

    // Everything from here on reads t->clock, t->locroot or the clock values of the tree, which is
    // why it depends on compclock.
    if (compclock) {
        fprintf(fp, "\n\nMAXIMUM LIKELIHOOD BRANCH LENGTHS OF USER");
        fprintf(fp, " DEFINED TREE # %d (WITH CLOCK)\n\nBranch lengths are computed using", num);
        fprintf(fp, " the selected model of\nsubstitution and rate heterogeneity.\n");
        writerootlines(fp, t, 1);
        prtopology(fp, tr, t->distanvec, 1);
        fprintf(fp, "\n");
        resulttree(fp, tr, usebranch_optn, 1);
        fprintf(fp, "\n");
        resultheights(fp, tr, &t->clock, t->locroot);
        fprintf(fp, "\n\nRooted user defined tree with clocklike ");
        fprintf(fp, "maximum likelihood branch lengths\n");
        fprintf(fp, "(in CLUSTAL W notation):\n\n");
        // The rooted tree string needs the clock data and the root position, unlike the unrooted
        // one written above.
        fputrooted(fp, tr, &t->clock, t->locroot, 1);
        fflush(fp);
        // num counts from 1, so it also selects the user-tree wording of the test.
        writeclocktest(fp, t, num);
    }
}

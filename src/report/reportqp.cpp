// The report sections of quartet puzzling: the quartet statistics per
// sequence (with their part of the Tarnvik statistics file and the
// likelihood-mapping table) and the consensus tree with its bipartitions and
// maximum-likelihood branch lengths.
#include "alignment/reader.h"
#include "consensus/consensus.h"
#include "consensus/consplot.h"
#include "consensus/splits.h"
#include "likelihood/clock.h"
#include "lmap/lmap.h"
#include "puzzling/puzzling.h"
#include "tree/tree.h"
#include "tree/treewrite.h"
#include "treetest/usertree.h"
#include "util/run.h"
#include "quartet/quartet.h"
#include "quartet/quartstore.h"
#include "report/aliinfo.h"
#include "report/report.h"
#include "util/fileio.h"

namespace {

// The quartets of sequence i by class: resolved (codes 1, 2, 4), partly
// resolved (3, 5, 6), unresolved (7) and all of them (row 8).
struct quartetrow {
    // The sum is stored on its own and need not equal the other three added up: overallrow also
    // counts missing quartets in it. It is the base of all three percentages.
    unsigned long resolved, partly, unresolved, sum;
};

// Reads column i of qinfomatr, where the row index is the quartet code. The sum is taken from row
// 8 and not added up here, so the percentages of a row are relative to what row 8 has counted.
quartetrow sequencerow(int i) {
    quartetrow r;
    // The class follows from the number of bits set in the code: one bit (1, 2, 4) stands for a
    // single supported topology, two bits (3 = 1+2, 5 = 1+4, 6 = 2+4) for two topologies, and 7
    // has all three set.
    r.resolved = (unsigned long)(qinfomatr[1][i] + qinfomatr[2][i] + qinfomatr[4][i]);
    r.partly = (unsigned long)(qinfomatr[3][i] + qinfomatr[5][i] + qinfomatr[6][i]);
    r.unresolved = (unsigned long)qinfomatr[7][i];
    r.sum = (unsigned long)qinfomatr[8][i];
    return r;
}

// An empty whole gives 0 instead of a division by zero, so a row without quartets still prints.
// For example, 30 of 120 gives 25.0.
double percent(unsigned long part, unsigned long whole) {
    return whole > 0 ? 100.0 * (double)part / (double)whole : 0.0;
}

// The three counts with their percentages and the sum, as in both tables.
void putcounts(FILE *fp, const quartetrow &r) {
    // Ends the line itself, unlike putoverall. The casts to long match the %ld conversions; the
    // column widths must stay in step with the headings that both callers print.
    fprintf(fp, "%7ld [%6.2f%%] %7ld [%6.2f%%] %7ld [%6.2f%%] %7ld\n", (long)r.resolved,
            percent(r.resolved, r.sum), (long)r.partly, percent(r.partly, r.sum),
            (long)r.unresolved, percent(r.unresolved, r.sum), (long)r.sum);
}

// The overall counts: every quartet once, missing ones included in the sum.
quartetrow overallrow() {
    quartetrow r;
    r.resolved = fullresqs;
    r.partly = partresqs;
    r.unresolved = unresqs;
    // Missing quartets have no column of their own, so the percentages can add up to less than
    // 100: with 70 resolved, 10 partly resolved, 10 unresolved and 10 missing, the sum is 100 and
    // the row shows 70, 10 and 10 %.
    r.sum = (unsigned long)fullresqs + partresqs + unresqs + missingqs;
    return r;
}

// Leaves the line open: the caller writes the line end, because the report and the statistics file
// put different spacing after this row.
void putoverall(FILE *fp, const quartetrow &r) {
    fprintf(fp, "%7ld [%6.2f%%] ", (long)r.resolved, percent(r.resolved, r.sum));
    fprintf(fp, "%7ld [%6.2f%%] ", (long)r.partly, percent(r.partly, r.sum));
    fprintf(fp, "%7ld [%6.2f%%] ", (long)r.unresolved, percent(r.unresolved, r.sum));
    fprintf(fp, "%7ld", (long)r.sum);
}

// The per-sequence quartet part of the Tarnvik statistics file.
void puttvstatsquarttaxa() {
    FILE *tvfp = nullptr;
    // Opened for appending, since this table is only one part of the statistics file and what was
    // written there before has to stay.
    openfiletoappend(&tvfp, tvstatsfilename, "Tarnvik Statistics file", stdinput_fp);
    fprintf(tvfp, "\n");
    fprintf(tvfp, "QUART TAX      name       | resolved        | partly resolved | unresolved      "
                  "| sum\n");
    // Sequences are numbered from 1 in the output but from 0 in the matrix. The name is padded to
    // ten characters, not cut, so a longer one shifts the columns of its row.
    for (int i = 0; i < Maxspc; i++) {
        fprintf(tvfp, "QUART TAX  %-3d %-10s  ", i + 1, seqname(i));
        putcounts(tvfp, sequencerow(i));
    }
    fprintf(tvfp, "QUART TAX      #quartets : ");
    putoverall(tvfp, overallrow());
    fprintf(tvfp, "\n");
    closefile(tvfp);
}

// One split line: the pattern with blanks every ten sequences and its count
// with the ratio to the number of trees.
void putsplitcount(FILE *fp, uli entry, uli numtrees) {
    fprintf(fp, " ");
    // splitfreqs holds two numbers per split: the count at 2 * entry and, right after it, the
    // number by which the pattern is found in splitpatterns. Entry 3 therefore uses elements 6 and
    // 7.
    fprintfsplit(fp, splitfreqs[2 * entry + 1], splitpatterns, splitlength, Maxspc, 1);
    // The line is left open so that the caller can add the quartet support or just the line end.
    // numtrees must not be 0; a split seen in 45 of 60 trees prints as "45 (0.750)".
    fprintf(fp, " : %5lu (%.3f)", (unsigned long)splitfreqs[2 * entry],
            (double)splitfreqs[2 * entry] / (double)numtrees);
}

// The quartet support of an included split as percentages of its quartets.
void putquartetsupport(FILE *fp, const qsupportarr_t &q, const char *lead) {
    // With no quartets counted the divisor becomes 1, so that zero counts print as 0 and not as
    // the result of 0/0.
    double sum = q.qsum > 0 ? (double)q.qsum : 1.0;
    fprintf(fp, "%sf+=%.0f|", lead, 100.0 * q.fullres_pro / sum);
    fprintf(fp, "p+=%.0f|", 100.0 * q.partres_pro / sum);
    fprintf(fp, "f-=%.0f|", 100.0 * q.fullres_con / sum);
    fprintf(fp, "p-=%.0f|", 100.0 * q.partres_con / sum);
    fprintf(fp, "ur=%.0f", 100.0 * q.unres / sum);
    // The field for missing quartets appears only when there are some, so a line has five or six
    // fields before the slash. Each is rounded separately and they may not add up to exactly 100.
    if (q.missing != 0) fprintf(fp, "|md=%.0f", 100.0 * q.missing / sum);
    // The line ends here, which is why the callers print a line end only when they skip this
    // function.
    fprintf(fp, "/%ld\n", (long)q.qsum);
}

void putlegend(FILE *fp) {
    fprintf(fp,
            "(bipartition with sequences in input order : number of times seen (and ratio))\n\n");
}

// The three lists of bipartitions: majority, congruent below 50 % and the
// incongruent ones (at most 20 of them).
void putbipartitions(FILE *fp, uli numtrees, bool qp) {
    // The lists are consecutive index ranges of one split table: 0 to consfifty - 1, consfifty to
    // conscongruent - 1, and conscongruent to numbiparts - 1. With the bounds 5, 8 and 40 these
    // are entries 0-4, 5-7 and 8-39. The code relies on the bounds ascending in this order.
    fprintf(fp, "\n\nBIPARTITIONS\n\n");
    fprintf(fp, "The following bipartitions occured at least once");
    if (qp) {
        fprintf(fp, " in all intermediate\ntrees that have been generated ");
        fprintf(fp, "in the %lu puzzling steps.\n", (unsigned long)Numtrial);
        fprintf(fp, "Bipartitions included in the quartet puzzling tree:\n");
    } else {
        fprintf(fp, " in the specified set\n of %d usertrees tree topologies.\n", numutrees);
        fprintf(fp, "Bipartitions included in the consensus tree:\n");
    }
    putlegend(fp);
    for (int i = 0; i < consfifty; i++) {
        putsplitcount(fp, (uli)i, numtrees);
        // The bound on i matters even in this first list: qsupportarr is read only for splits that
        // are part of the consensus tree.
        if (qsupport_optn && i < consincluded)
            putquartetsupport(fp, qsupportarr[i], "   ");
        else
            fprintf(fp, "\n");
    }
    if (consincluded == 0) fprintf(fp, " None (no bipartition included)\n");

    // The option changes only the heading here. The list below has the same entries either way,
    // and consincluded tells which of them are in the tree.
    if (conssub50_optn)
        fprintf(fp, "\nCongruent bipartitions occurred in 50%% or less, included in \nthe "
                    "consensus tree:\n");
    else
        fprintf(fp, "\nCongruent bipartitions occurred in 50%% or less, not included in \nthe "
                    "consensus tree:\n");
    putlegend(fp);
    // When every split is in the first list, nothing is left for the other two, so the function
    // returns before the heading of the incongruent list is printed.
    if ((uli)consfifty == numbiparts) {
        fprintf(fp, " None (all bipartitions are included)\n");
        return;
    }
    // Splits remain here, but all of them are incongruent; the third list still follows.
    if (consfifty >= conscongruent) {
        fprintf(fp, " None (No congruent split not included)\n");
    } else {
        for (int i = consfifty; i < conscongruent; i++) {
            putsplitcount(fp, (uli)i, numtrees);
            // Only the splits of the consensus tree have quartet support counts.
            if (qsupport_optn && i < consincluded)
                putquartetsupport(fp, qsupportarr[i], "");
            else
                fprintf(fp, "\n");
        }
    }

    fprintf(fp, "\nIncongruent bipartitions not included in the consensus tree:\n");
    putlegend(fp);
    uli shown = 0;
    // i and shown advance together, so the loop stops after 20 entries or at the end of the table,
    // whichever comes first.
    for (uli i = (uli)conscongruent; i < numbiparts && shown < 20; i++, shown++) {
        putsplitcount(fp, i, numtrees);
        fprintf(fp, "\n");
    }
    // The arithmetic is unsigned and must not go below 0. It cannot as long as conscongruent is at
    // most numbiparts, because the loop shows no more than what lies between them. With 40 splits,
    // 8 of them congruent and 20 shown, 12 are left.
    uli rest = numbiparts - (uli)conscongruent - shown;
    if (rest > 0)
        fprintf(fp, "\n(%lu other less frequent bipartitions not shown)\n", (unsigned long)rest);
}

// The splits file and the NEXUS splits block of the run.
void putsplitfiles(uli numtrees) {
    if (saveptsplitsfile_optn) {
        FILE *sfp = nullptr;
        openfiletowrite(&sfp, ptsplitsfilename, "splits file", stdinput_fp);
        fprintfsplitsfile(sfp, numbiparts, numtrees, splitfreqs, splitpatterns, splitlength,
                          Maxspc);
        closefile(sfp);
    }
    if (savenexusptsplits_optn) {
        FILE *nfp = nullptr;
        openfiletoappend(&nfp, nexptsplitsname, "nexus splits file", stdinput_fp);
        // The block also receives consfifty, conscongruent and consincluded, the bounds that
        // divide the lists of the report, so both describe the same grouping.
        fprintfsplitblocknexus(nfp, numbiparts, numtrees, 0.0f, splitfreqs, splitpatterns,
                               splitlength, consfifty, conscongruent, consincluded, Maxspc);
        closefile(nfp);
    }
}

// The maximum-likelihood branch lengths of the consensus tree, without and
// (when computed) with the clock.
void putconsensuslengths(FILE *fp, const treeeval *t) {
    // Without an evaluated tree the whole section is left out.
    if (t == nullptr) return;
    const Tree *tr = t->tree;
    fprintf(fp, "\n\nMAXIMUM LIKELIHOOD BRANCH LENGTHS ON CONSENSUS");
    fprintf(fp, " TREE (NO CLOCK)\n\nBranch lengths are computed using");
    fprintf(fp, " the selected model of\nsubstitution and rate heterogeneity.\n\n\n");
    prtopology(fp, tr, t->distanvec, 0);
    fprintf(fp, "\n");
    resulttree(fp, tr, 0, 0);
    fprintf(fp, "\n\nConsensus tree with maximum likelihood branch lengths");
    fprintf(fp, "\n(in CLUSTAL W notation):\n\n");
    fputphylogeny(fp, tr, 0, 1);
    // Everything above uses the lengths without clock. From here on the same tree is printed again
    // with the clock results, which are read only if compclock is set.
    if (!compclock) return;
    fprintf(fp, "\n\nMAXIMUM LIKELIHOOD BRANCH LENGTHS OF CONSENSUS");
    fprintf(fp, " TREE (WITH CLOCK)\n\nBranch lengths are computed using");
    fprintf(fp, " the selected model of\nsubstitution and rate heterogeneity.\n");
    writerootlines(fp, t, 0);
    prtopology(fp, tr, t->distanvec, 1);
    fprintf(fp, "\n");
    fprintf(fp, "\nTree drawn as unrooted tree for better ");
    fprintf(fp, "comparison with non-clock tree!\n");
    resulttree(fp, tr, usebranch_optn, 1);
    fprintf(fp, "\n");
    // The heights and the rooted tree below are both given t->locroot, so they refer to the same
    // root position.
    resultheights(fp, tr, &t->clock, t->locroot);
    fprintf(fp, "\n\nRooted consensus tree with clocklike");
    fprintf(fp, " maximum likelihood branch lengths\n");
    fprintf(fp, "(in CLUSTAL W notation):\n\n");
    fputrooted(fp, tr, &t->clock, t->locroot, 1);
    writeclocktest(fp, t, 0);
}

} // namespace

// Serves both quartet puzzling and the consensus of user trees; qp chooses the wording and the
// number of trees the split ratios are based on. The consensus and its split tables must have been
// computed before. result is used only when dotreelh_optn is set, and may be null.
void putconsensustree(FILE *fp, const treeeval *result) {
    const bool qp = qpuzzling();
    const uli numtrees = qp ? Numtrial : (uli)numutrees;
    // An unrooted tree of n sequences in which every inner vertex joins three branches has n - 3
    // internal branches, one for each included split. Ten sequences thus need 7 splits; fewer mean
    // that some vertex joins more than three branches.
    const bool resolved = Maxspc == consincluded + 3;
    if (qp) {
        fprintf(fp, "\n\nQUARTET PUZZLING TREE\n\n");
        fprintf(fp, "Support for the internal branches of the unrooted quartet puzzling\n");
        fprintf(fp, "tree topology is shown in percent.\n");
        fprintf(fp, resolved ? "\nThis quartet puzzling tree is completely resolved.\n"
                             : "\nThis quartet puzzling tree is not completely resolved!\n");
    } else {
        fprintf(fp, "\n\nCONSENSUS TREE\n\n");
        fprintf(fp, "Support for the internal branches of the unrooted consensus tree\n");
        fprintf(fp, "topology is shown in percent.\n");
        fprintf(fp, resolved ? "\nThis consensus tree is completely resolved.\n"
                             : "\nThis consensus tree is not completely resolved!\n");
    }
    fprintf(fp, "\n\n");
    plotconsensustree(fp);
    fprintf(fp, qp ? "\n\nQuartet puzzling tree (in CLUSTAL W notation):\n\n"
                   : "\n\nConsensus tree (in CLUSTAL W notation):\n\n");
    writeconsensustree(fp);
    if (qsupport_optn) writeconsensustree(fp);
    putbipartitions(fp, numtrees, qp);
    putsplitfiles(numtrees);
    if (dotreelh_optn) putconsensuslengths(fp, result);
}

// Prints one row per sequence and then the overall row. A quartet is counted in the rows of its
// four sequences but only once in the last row, so the columns do not add up to that row. The
// optional files at the end are written from the same counters.
void putquartetstatistics(FILE *fp) {
    fprintf(fp, "\n\nQUARTET STATISTICS (SEQUENCES IN INPUT ORDER)\n\n");
    fprintf(fp, "\n");
    fprintf(fp, "     name       | resolved        | partly resolved | unresolved      | sum\n");
    fprintf(fp,
            " ------------------------------------------------------------------------------\n");
    for (int i = 0; i < Maxspc; i++) {
        fprintf(fp, " %-3d %-10s  ", i + 1, Namestr[i]);
        putcounts(fp, sequencerow(i));
    }
    fprintf(fp, " --------------------------------------------------------------------------\n");
    fprintf(fp, "     #quartets : ");
    putoverall(fp, overallrow());
    fprintf(fp, "\n\n");
    fprintf(fp, "The table shows the occurrences of fully resolved, partially, and\n");
    fprintf(fp, "completely unresolved quartets for each sequence and their percentage\n");
    fprintf(fp, "relative to the number of times the sequence occurs in the list of \n");
    // Each quartet holds four sequences, so one sequence occurs in 4 * Numquartets / Maxspc of
    // them. Ten sequences have 210 quartets, and 840 / 10 gives 84, the number of ways to choose
    // the other three from nine. Multiplying first keeps the integer division exact.
    fprintf(fp, "quartets (i.e. %ld quartets out of %ld in total).\n",
            (long)((unsigned long)Numquartets * 4 / (unsigned long)Maxspc), (long)Numquartets);
    fprintf(fp, "In fully resolved quartet one single topology is supported, while for\n");
    fprintf(fp, "partially resolved quartets two and for completely unresolved quartets\n");
    fprintf(fp, "none of the topologies (AB||CD, AC||BD, AD||BC) are favoured.\n");
    fprintf(fp, "Note: Because 4 sequences are involved in one quartet numbers add up\n");
    fprintf(fp, "to a four-fold of the existing quartets.\n");
    fprintf(fp, "\n");
    fprintf(fp, "Hint: The overall numbers in the last row give information about the\n");
    fprintf(fp, "phylogenetic content of the dataset. The higher the percentage of partially\n");
    fprintf(fp, "and unresolved quartets, the lower the content of phylogenetic information.\n");
    fprintf(fp, "This can be visualized in more detail by likelihood mapping analysis.\n");
    fprintf(fp, "\n");
    if (savetvstatsfile_optn) puttvstatsquarttaxa();
    if (savelmaptab_optn) putlmaptabqp(qinfomatr, fullresqs, partresqs, unresqs, missingqs);
}

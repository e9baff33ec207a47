// The report sections of quartet puzzling: the quartet statistics per
// sequence (with their part of the Tarnvik statistics file and the
// likelihood-mapping table).
#include "alignment/reader.h"
#include "lmap/lmap.h"
#include "quartet/quartet.h"
#include "quartet/quartstore.h"
#include "report/aliinfo.h"
#include "report/report.h"
#include "util/fileio.h"

namespace {

// The quartets of sequence i by class: resolved (codes 1, 2, 4), partly
// resolved (3, 5, 6), unresolved (7) and all of them (row 8).
struct quartetrow {
    unsigned long resolved, partly, unresolved, sum;
};

quartetrow sequencerow(int i) {
    quartetrow r;
    r.resolved = (unsigned long)(qinfomatr[1][i] + qinfomatr[2][i] + qinfomatr[4][i]);
    r.partly = (unsigned long)(qinfomatr[3][i] + qinfomatr[5][i] + qinfomatr[6][i]);
    r.unresolved = (unsigned long)qinfomatr[7][i];
    r.sum = (unsigned long)qinfomatr[8][i];
    return r;
}

double percent(unsigned long part, unsigned long whole) {
    return whole > 0 ? 100.0 * (double)part / (double)whole : 0.0;
}

// The three counts with their percentages and the sum, as in both tables.
void putcounts(FILE *fp, const quartetrow &r) {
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
    r.sum = (unsigned long)fullresqs + partresqs + unresqs + missingqs;
    return r;
}

void putoverall(FILE *fp, const quartetrow &r) {
    fprintf(fp, "%7ld [%6.2f%%] ", (long)r.resolved, percent(r.resolved, r.sum));
    fprintf(fp, "%7ld [%6.2f%%] ", (long)r.partly, percent(r.partly, r.sum));
    fprintf(fp, "%7ld [%6.2f%%] ", (long)r.unresolved, percent(r.unresolved, r.sum));
    fprintf(fp, "%7ld", (long)r.sum);
}

// The per-sequence quartet part of the Tarnvik statistics file.
void puttvstatsquarttaxa() {
    FILE *tvfp = nullptr;
    openfiletoappend(&tvfp, tvstatsfilename, "Tarnvik Statistics file", stdinput_fp);
    fprintf(tvfp, "\n");
    fprintf(tvfp, "QUART TAX      name       | resolved        | partly resolved | unresolved      "
                  "| sum\n");
    for (int i = 0; i < Maxspc; i++) {
        fprintf(tvfp, "QUART TAX  %-3d %-10s  ", i + 1, Namestr[i]);
        putcounts(tvfp, sequencerow(i));
    }
    fprintf(tvfp, "QUART TAX      #quartets : ");
    putoverall(tvfp, overallrow());
    fprintf(tvfp, "\n");
    closefile(tvfp);
}

} // namespace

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

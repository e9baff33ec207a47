// The likelihood-mapping section of the report: the quartets and clusters
// used, the text figure of the regions and areas, the tables of quartet
// support per sequence and the overall resolution.
#include "alignment/reader.h"
#include "lmap/lmap.h"
#include "quartet/quartet.h"
#include "quartet/quartstore.h"
#include "report/report.h"

namespace {

// A share in per cent; a sequence in no quartet (excluded from every
// cluster) gets 0 instead of a division by zero.
double share(double part, double whole) {
    // For example, 3 out of 12 gives 25.0.
    return whole > 0.0 ? part * 100.0 / whole : 0.0;
}

// The callers choose the length to suit their table: 77 for three value columns, 145 for seven.
void putdashes(FILE *fp, int n) {
    for (int i = 0; i < n; i++) fputc('-', fp);
    fprintf(fp, "\n");
}

// members holds sequence indices, of which the first size entries are printed by name.
void putcluster(FILE *fp, char name, ivector members, int size) {
    // The clusters of a cluster file are named after their letter.
    int k = name - 'a';
    // Cluster 'a' maps to index 0, 'b' to 1 and so on. The bound is checked before the names are
    // read, so a letter beyond the clusters of the file falls back to the plain heading.
    if (clusterfilenames && k < lmclusterfile.n)
        fprintf(fp, "\nCluster %c (%s): %d sequences\n\n", name, lmclusterfile.names[k], size);
    else
        fprintf(fp, "\nCluster %c: %d sequences\n\n", name, size);
    for (int i = 0; i < size; i++) {
        fprintf(fp, " ");
        fputid(fp, members[i]);
        fprintf(fp, "\n");
    }
}

void putquartetsandclusters(FILE *fp) {
    fprintf(fp, "\n\nLIKELIHOOD MAPPING ANALYSIS\n\n");
    fprintf(fp, "Number of quartets: %lu", (unsigned long)Numquartets);
    // A nonzero lmqts marks a random sample; zero means that all possible quartets were used.
    fprintf(fp, lmqts != 0 ? " (random choice)\n" : " (all possible)\n");
    // The quartets are evaluated exactly only when the exact criterion is set.
    fprintf(fp, "\nQuartet trees are based on %s maximum likelihood values\n",
            quartcrit_optn == 1 ? "exact" : "approximate");
    fprintf(fp, "using the selected model of substitution and rate heterogeneity.\n\n\n");

    // A single cluster means no grouping, so the cluster lists and the drawing rule are left out.
    if (numclust == 1) {
        fprintf(fp, "Sequences are not grouped in clusters.\n");
        return;
    }
    fprintf(fp, "Sequences are grouped in %d clusters.\n", numclust);
    putcluster(fp, 'a', clusterA, clustA);
    putcluster(fp, 'b', clusterB, clustB);
    // Clusters a and b are listed for every grouping; c needs at least three clusters and d
    // exactly four.
    if (numclust > 2) putcluster(fp, 'c', clusterC, clustC);
    if (numclust == 4) putcluster(fp, 'd', clusterD, clustD);
    fprintf(fp, "\nQuartets of sequences used in the likelihood");
    fprintf(fp, " mapping analysis are generated\n");
    // A quartet needs four sequences, so with fewer than four clusters some must supply two: 2+2
    // for two clusters, 1+1+2 for three, 1+1+1+1 for four.
    if (numclust == 2)
        fprintf(fp, "by drawing two sequences from cluster a and two from cluster b.");
    else if (numclust == 3)
        fprintf(fp, "by drawing one sequence from clusters a and b and two from cluster c.");
    else
        fprintf(fp, "by drawing one sequence from each of the clusters a, b, c, and d.");
}

// Prints two triangles side by side, the three regions on the left and the seven areas on the
// right. The number of clusters affects the corner labels alone; the drawing is the same in each
// case.
void putfigure(FILE *fp) {
    fprintf(fp, "\n\nLIKELIHOOD MAPPING STATISTICS\n\n");
    if (numclust == 3)
        fprintf(fp, "           (a,b)-(c,c')                            (a,b)-(c,c')      \n");
    else if (numclust == 2)
        fprintf(fp, "          (a,a')-(b,b')                           (a,a')-(b,b')      \n");
    else
        fprintf(fp, "           (a,b)-(c,d)                             (a,b)-(c,d)       \n");
    // Each doubled backslash prints as one character, so the columns in these strings do not line
    // up in the source as they do in the output.
    fprintf(fp, "                /\\                                      /\\           \n");
    fprintf(fp, "               /  \\                                    /  \\          \n");
    fprintf(fp, "              /    \\                                  /  1 \\         \n");
    fprintf(fp, "             /  a1  \\                                / \\  / \\        \n");
    fprintf(fp, "            /\\      /\\                              /   \\/   \\       \n");
    fprintf(fp, "           /  \\    /  \\                            /    /\\    \\      \n");
    fprintf(fp, "          /    \\  /    \\                          / 6  /  \\  4 \\     \n");
    fprintf(fp, "         /      \\/      \\                        /\\   /  7 \\   /\\    \n");
    fprintf(fp, "        /        |       \\                      /  \\ /______\\ /  \\   \n");
    fprintf(fp, "       /   a3    |    a2  \\                    / 3  |    5   |  2 \\  \n");
    fprintf(fp, "      /__________|_________\\                  /_____|________|_____\\ \n");
    if (numclust == 3)
        fprintf(fp, "(a,c')-(b,c)          (a,c)-(b,c')      (a,c')-(b,c)          (a,c)-(b,c')\n");
    else if (numclust == 2)
        fprintf(fp, "(a,b')-(a',b)        (a,b)-(a',b')      (a,b')-(a',b)        (a,b)-(a',b')\n");
    else
        fprintf(fp, "(a,d)-(b,c)            (a,c)-(b,d)      (a,b)-(c,d)            (a,c)-(b,d)\n");
    fprintf(fp, "\n");
    fprintf(fp, "\n");
    fprintf(fp, "For more information about likelihood-mapping refer to\n");
    // The method and its generalisation to quartet mapping, cited by journal.
    fprintf(fp, "   Proc. Natl. Acad. Sci. USA 94: 6815-6819 (1997)\n");
    fprintf(fp, "and/or\n");
    fprintf(fp, "   quartet mapping, a generalization of the likelihood-mapping procedure:\n");
    fprintf(fp, "   Mol. Biol. Evol. 18: 1204-1219 (2001)\n");
    fprintf(fp, "\n");
    fprintf(fp, "\n");
    fprintf(fp, "\n");
    fflush(fp);
}

// One table: per sequence its quartets (columns 7..9 summed) and the counts
// of the given columns with their shares; then the sums over all sequences,
// each quartet counted once.
void putsupporttable(FILE *fp, ulimatrix countarr, int firstcol, int ncols) {
    // Indexed by the column number itself, not by its offset from firstcol, so the array spans all
    // columns and firstcol + ncols must not exceed LMCOLUMNS.
    double sums[LMCOLUMNS] = {0.0};
    double total = 0.0;
    for (int i = 0; i < Maxspc; i++) {
        const uli *c = countarr[i];
        // The base is taken from the region columns whichever columns are printed, so the tables
        // of regions and of areas use the same number of quartets per sequence. The cast on the
        // first term makes the whole sum a double.
        double n = (double)c[LMREGION1] + c[LMREGION1 + 1] + c[LMREGION1 + 2];
        fprintf(fp, "%3d %10s ", i + 1, Namestr[i]);
        fprintf(fp, "%9lu ", (unsigned long)n);
        for (int k = firstcol; k < firstcol + ncols; k++) {
            // The cell is 16 characters wide for counts of up to six digits, matching the heading
            // cells of the area table; a change of format here has to be carried over to them.
            fprintf(fp, "%6lu (%6.2f) ", (unsigned long)c[k], share(c[k], n));
            sums[k] += c[k];
        }
        fprintf(fp, "\n");
        total += n;
    }
    putdashes(fp, ncols == 3 ? 77 : 145);
    // Each quartet appears in the rows of its four sequences, hence the division. Five sequences
    // with all 5 quartets give 4 per row, a total of 20, and 20 / 4 = 5.
    double quartets = (double)((unsigned long)total / 4);
    fprintf(fp, "               ");
    fprintf(fp, "%9lu ", (unsigned long)quartets);
    // The factor 25 combines the 100 of the percentage with the division by four. A column sum of
    // 8 among 5 quartets prints as 2 and 40.00. The cast applies before the division, so the count
    // is divided as an integer.
    for (int k = firstcol; k < firstcol + ncols; k++)
        fprintf(fp, "%6lu (%6.2f) ", (unsigned long)sums[k] / 4,
                quartets > 0.0 ? 25.0 * sums[k] / quartets : 0.0);
    fprintf(fp, "\n\n\n");
    fflush(fp);
    fprintf(fp, "\n");
}

// Resolved (areas 1-3), partly resolved (areas 4-6) and unresolved (area 7)
// quartets per sequence and overall.
void putresolution(FILE *fp, ulimatrix countarr) {
    fprintf(fp, "Quartet resolution per sequence:\n");
    fprintf(fp, "\n");
    fprintf(fp, "\n");
    fprintf(fp, "\n");
    fprintf(fp, "     name       ");
    fprintf(fp, "#quartets ");
    fprintf(fp, "   resolved      ");
    fprintf(fp, "   partly        ");
    fprintf(fp, "   unresolved    \n");
    putdashes(fp, 77);
    // These totals stay in per-sequence counts, four per quartet, and serve both the last table
    // row and the overall figures at the end.
    double grand = 0.0, sum[3] = {0.0, 0.0, 0.0};
    for (int i = 0; i < Maxspc; i++) {
        const uli *c = countarr[i];
        // Columns 0 to 6 hold areas 1 to 7. Counts of 4, 3, 2, 1, 1, 0, 1 become 9, 2 and 1, so n
        // is 12 and the shares are 75.00, 16.67 and 8.33. Unlike putsupporttable, the base here is
        // the sum of the areas, not of the regions.
        double part[3] = {(double)c[0] + c[1] + c[2], (double)c[3] + c[4] + c[5], (double)c[6]};
        double n = part[0] + part[1] + part[2];
        fprintf(fp, "%3d %10s ", i + 1, Namestr[i]);
        fprintf(fp, "%9lu ", (unsigned long)n);
        for (int k = 0; k < 3; k++) {
            fprintf(fp, "%6lu (%6.2f) ", (unsigned long)part[k], share(part[k], n));
            sum[k] += part[k];
        }
        fprintf(fp, "\n");
        grand += n;
    }
    putdashes(fp, 77);
    fprintf(fp, "               ");
    fprintf(fp, "%9lu ", (unsigned long)grand / 4);
    // The printed counts are divided by four, the shares are not: numerator and denominator both
    // count each quartet four times, so the factor cancels.
    for (int k = 0; k < 3; k++)
        fprintf(fp, "%6lu (%6.2f) ", (unsigned long)sum[k] / 4, share(sum[k], grand));
    fprintf(fp, "\n\n\n");
    fflush(fp);
    fprintf(fp, "\n");

    fprintf(fp, "Overall quartet resolution:\n");
    fprintf(fp, "\n");
    // Repeats the totals of the table's last row with the same formulas, so the two must be
    // changed together.
    fprintf(fp, "Number of resolved        quartets (regions 1+2+3): %6lu (= %6.2f%%)\n",
            (unsigned long)sum[0] / 4, share(sum[0], grand));
    fprintf(fp, "Number of partly resolved quartets (regions 4+5+6): %6lu (= %6.2f%%)\n",
            (unsigned long)sum[1] / 4, share(sum[1], grand));
    fprintf(fp, "Number of unresolved      quartets (region 7):      %6lu (= %6.2f%%)\n",
            (unsigned long)sum[2] / 4, share(sum[2], grand));
}

} // namespace

// Reads the counts accumulated in qcountarray, so the quartets must have been evaluated before
// this call. The headings are printed here and the rows by the table functions, which makes the
// order of the calls the layout of the section.
void writelmapsection(FILE *fp) {
    ulimatrix countarr = qcountarray;
    putquartetsandclusters(fp);
    putfigure(fp);

    fprintf(fp, "\n");
    fprintf(fp, "Quartet support of regions a1, a2, a3:\n");
    fprintf(fp, "\n");
    fprintf(fp, "     name       ");
    fprintf(fp, "#quartets ");
    fprintf(fp, "   a1 (%% a1)    ");
    fprintf(fp, "   a2 (%% a2)    ");
    fprintf(fp, "   a3 (%% a3)  \n");
    putdashes(fp, 77);
    // Starts at the first region column and takes three, the counts for a1, a2 and a3.
    putsupporttable(fp, countarr, LMREGION1, 3);

    fprintf(fp, "Quartet support of areas 1-7:\n");
    fprintf(fp, "\n");
    // Group headings above the area numbers: "resolved" opens areas 1 to 3, "partly" areas 4 to 6,
    // and "unresolved" stands over area 7. The blank cells keep that alignment.
    fprintf(fp, "                ");
    fprintf(fp, "          ");
    fprintf(fp, "    resolved    ");
    fprintf(fp, "                ");
    fprintf(fp, "                ");
    fprintf(fp, "    partly      ");
    fprintf(fp, "                ");
    fprintf(fp, "                ");
    fprintf(fp, "    unresolved  \n");
    fprintf(fp, "     name       ");
    fprintf(fp, "#quartets ");
    // Area 7 is printed outside the loop because its cell ends the heading line.
    for (int k = 1; k <= 6; k++) fprintf(fp, "    %d (%% %d)     ", k, k);
    fprintf(fp, "    7 (%% 7)   \n");
    putdashes(fp, 145);
    // Area k sits in column k - 1, so the seven areas start at column 0.
    putsupporttable(fp, countarr, 0, 7);

    putresolution(fp, countarr);

    // The optional table is handed the counts but not fp, so it does not go through this report
    // handle.
    if (savelmaptab_optn) putlmaptab(countarr);
}

// The pairwise distances as PHYLIP matrix and NEXUS block, their summary,
// the groups of identical sequences, and the two pair-statistics files.
// Distanmat holds 100 x the distance; every writer divides by 100.
#include <cmath>

#include "alignment/coding.h"
#include "alignment/reader.h"
#include "likelihood/distances.h"
#include "util/containers.h"
#include "util/datatype.h"
#include "util/fileio.h"
#include "util/settingdefaults.h"

int savetstv_optn = DEFAULTS.savetstv_optn, saveeditdist_optn = DEFAULTS.saveeditdist_optn;
// The two pair-statistics writers below open their own stream and set it back to null once it is
// closed.
FILE *dfp = nullptr, *tstvfp = nullptr, *editdistfp = nullptr;
char outdistname[FILENAMELENGTH], outtstvname[FILENAMELENGTH];
char outeditdistname[FILENAMELENGTH];

// Writes the values of one row, seven to a line; continuation lines are
// indented by the width of a padded name.
static void putwrappedrow(FILE *fp, int n, const double *dvals, const uli *uvals) {
    // Takes the row from dvals when that is given, scaled down by 100, and otherwise from uvals
    // unscaled; the array not used may be null.
    for (int j = 0; j < n; j++) {
        if (dvals != nullptr)
            fprintf(fp, "  %.5f", dvals[j] / 100.0);
        else
            fprintf(fp, "  %7lu", (unsigned long)uvals[j]);
        // The second condition avoids an empty continuation line: 7 values fill one line, 14 fill
        // two, and neither leaves a break before the final newline.
        if ((j + 1) % 7 == 0 && j + 1 != n) fprintf(fp, "\n          ");
    }
    fprintf(fp, "\n");
}

// The square distance matrix; names in the report's 10-character field, or
// for other programs as fputidphylip writes them.
static void putdistancematrix(FILE *fp, bool forprograms) {
    fprintf(fp, "  %d\n", Maxspc);
    for (int i = 0; i < Maxspc; i++) {
        if (forprograms)
            fputidphylip(fp, i);
        else
            fputid10(fp, i);
        putwrappedrow(fp, Maxspc, Distanmat[i], nullptr);
    }
}

void putdistance(FILE *fp) {
    putdistancematrix(fp, false);
}

void putdistancefile(FILE *fp) {
    putdistancematrix(fp, true);
}

// Writes the full square with its diagonal, as the FORMAT line announces. Each row stays on one
// line, with the name in single quotes.
void putdistancenexus(FILE *fp) {
    fprintf(fp, "BEGIN Distances;\n");
    fprintf(fp, "  DIMENSIONS NTAX=%d;\n", Maxspc);
    fprintf(fp, "  FORMAT TRIANGLE=BOTH DIAGONAL LABELS;\n");
    fprintf(fp, "  MATRIX\n");
    for (int i = 0; i < Maxspc; i++) {
        fprintf(fp, "\t'");
        fputid(fp, i);
        fprintf(fp, "'\t");
        for (int j = 0; j < Maxspc; j++) fprintf(fp, "  %.5f", Distanmat[i][j] / 100.0);
        fprintf(fp, "\n");
    }
    fprintf(fp, "  ;\n");
    fprintf(fp, "  END; [Distances]\n");
}

// Summarises the upper triangle, each pair once and without the diagonal. The input is in units of
// 100 x distance; all five results are plain distances. At least two sequences are needed, since
// distanmat[0][1] is the starting value for minimum and maximum.
void averagedist(int maxspc, dmatrix distanmat, double *meandist, double *mindist, double *maxdist,
                 double *stddevdist, double *vardist) {
    // 4 sequences give 4 * 3 / 2 = 6 pairs.
    double npairs = maxspc * (maxspc - 1) / 2.0;
    double sum = 0.0;
    double lo = distanmat[0][1], hi = distanmat[0][1];
    for (int i = 0; i < maxspc - 1; i++) {
        for (int j = i + 1; j < maxspc; j++) {
            double d = distanmat[i][j];
            sum = sum + d;
            if (d < lo) lo = d;
            if (d > hi) hi = d;
        }
    }
    double mean = sum / npairs;

    double sqsum = 0.0;
    for (int i = 0; i < maxspc - 1; i++) {
        for (int j = i + 1; j < maxspc; j++) {
            // Both terms are scaled before squaring, so the variance needs no further factor,
            // unlike the mean, minimum and maximum below.
            double diff = mean / 100.0 - distanmat[i][j] / 100.0;
            sqsum += diff * diff;
        }
    }
    // The sample variance: the divisor is one less than the number of pairs, 5 for 4 sequences.
    double var = sqsum / (npairs - 1.0);

    *meandist = mean / 100.0;
    *mindist = lo / 100.0;
    *maxdist = hi / 100.0;
    *vardist = var;
    *stddevdist = sqrt(var);
}

// Lists each group on a line, headed by its first sequence in input order. Membership is decided
// by a distance of exactly zero to that first sequence; members are not compared with each other.
void findidenticals(FILE *fp) {
    int anyzero = 0;
    // The break below leaves only the inner loop, so the outer one tests anyzero as well.
    for (int i = 0; i < Maxspc - 1 && !anyzero; i++)
        for (int j = i + 1; j < Maxspc; j++)
            if (Distanmat[i][j] == 0.0) {
                anyzero = 1;
                break;
            }
    if (!anyzero) {
        fprintf(fp, " All sequences are unique.\n");
        return;
    }

    // Marks sequences already printed, so that a group 1, 3, 5 is not started again at 3. It is
    // read before it is set, which relies on new_ivector returning zeros.
    ivector grouped = new_ivector(Maxspc);
    for (int l = 0; l < Maxspc; l++) {
        if (grouped[l]) continue;
        int haslater = 0;
        // Looks ahead before anything is printed, because a sequence without a later partner must
        // not start a line.
        for (int m = l + 1; m < Maxspc; m++)
            if (Distanmat[l][m] == 0.0) haslater = 1;
        if (!haslater) continue;
        fputid(fp, l);
        grouped[l] = 1;
        for (int m = l + 1; m < Maxspc; m++) {
            if (Distanmat[l][m] == 0.0) {
                fprintf(fp, ", ");
                fputid(fp, m);
                grouped[m] = 1;
            }
        }
        fprintf(fp, ".\n");
    }
    free_ivector(grouped);
    fprintf(fp, "\nNote: Identical sequences are identified by zero distance.\n");
    fprintf(fp, "Hence, two 'identical' sequences might differ by gaps or\n");
    fprintf(fp, "ambiguous characters.\n");
}

// Codes of Seqchar at one position; values beyond the unknown code count as unknown.
static inline int seqcode(int seq, int site) {
    // The cast keeps codes above 127 from becoming negative indices where char is signed.
    int c = (unsigned char)Seqchar[seq][site];
    return c > tpmradix ? tpmradix : c;
}

// Writes one tab-separated line for each pair of sequences, derived from a table of how often each
// code of one meets each code of the other.
void puttstv() {
    int m = tpmradix; // codes 0..m-1 are states, m is gap or wildcard
    openfiletowrite(&tstvfp, outtstvname, "tstv", stdinput_fp);

    if (data_optn == 0)
        fprintf(tstvfp, "pair\tdistance\tts\ttv");
    else
        fprintf(tstvfp, "pair\tdistance");
    // The column titles follow the same i < j order as the counts written for each pair below; a
    // change to one loop must be made in the other.
    for (int i = 0; i < m; i++)
        for (int j = i + 1; j < m; j++) {
            fprintf(tstvfp, "\t%s", int2code(i));
            fprintf(tstvfp, "%s", int2code(j));
        }
    fprintf(tstvfp, "\teditdist\tpairsites\n");

    // Allocated once and cleared for every pair; row and column m take gaps and wildcards.
    ulimatrix count = new_ulimatrix(m + 1, m + 1);
    for (int s1 = 0; s1 < Maxspc - 1; s1++) {
        for (int s2 = s1 + 1; s2 < Maxspc; s2++) {
            for (int a = 0; a <= m; a++)
                for (int b = 0; b <= m; b++) count[a][b] = 0;
            uli editdist = 0, pairsites = 0;
            for (int site = 0; site < Maxsite; site++) {
                int a = seqcode(s1, site), b = seqcode(s2, site);
                count[a][b]++;
                // Only sites where both states are known enter pairsites, so editdist / pairsites
                // is the observed share of differences.
                if (a < m && b < m) {
                    pairsites++;
                    if (a != b) editdist++;
                }
            }
            fprintf(tstvfp, "%d-%d", s1 + 1, s2 + 1);
            fprintf(tstvfp, "\t%.6f", Distanmat[s1][s2] / 100.0);
            if (data_optn == 0) {
                // Codes 0..3 are A, C, G, T for single nucleotides: A<->G and C<->T
                // are the transitions, the other four pairs the transversions.
                uli ts = count[0][2] + count[2][0] + count[1][3] + count[3][1];
                uli tv = count[0][1] + count[1][0] + count[0][3] + count[3][0] + count[2][1] +
                         count[1][2] + count[2][3] + count[3][2];
                fprintf(tstvfp, "\t%lu", (unsigned long)ts);
                fprintf(tstvfp, "\t%lu", (unsigned long)tv);
            }
            // The table is directed (first sequence, second sequence), so both orders are added: 3
            // sites A/C and 2 sites C/A give 5 under AC.
            for (int i = 0; i < m; i++)
                for (int j = i + 1; j < m; j++)
                    fprintf(tstvfp, "\t%lu", (unsigned long)(count[i][j] + count[j][i]));
            fprintf(tstvfp, "\t%lu\t%lu", (unsigned long)editdist, (unsigned long)pairsites);
            fprintf(tstvfp, "\n");
        }
    }
    free_ulimatrix(count);
    closefile(tstvfp);
    tstvfp = nullptr;
}

// One edit-distance matrix in PHYLIP layout.
static void puteditmatrix(FILE *fp, ulimatrix mat) {
    fprintf(fp, "  %d\n", Maxspc);
    for (int i = 0; i < Maxspc; i++) {
        fputidphylip(fp, i);
        putwrappedrow(fp, Maxspc, nullptr, mat[i]);
    }
}

// Counts the differing sites of every pair in two ways and writes both matrices to one file, the
// stricter count first.
void puteditdist() {
    int m = tpmradix;
    openfiletowrite(&editdistfp, outeditdistname, "edit distances", stdinput_fp);

    // The loops fill both triangles but never the diagonal, which stays as new_ulimatrix left it.
    ulimatrix known = new_ulimatrix(Maxspc, Maxspc); // both states known and different
    ulimatrix all = new_ulimatrix(Maxspc, Maxspc);   // different, gap/wildcard as a state
    for (int s1 = 0; s1 < Maxspc - 1; s1++) {
        for (int s2 = s1 + 1; s2 < Maxspc; s2++) {
            uli nknown = 0, nall = 0;
            for (int site = 0; site < Maxsite; site++) {
                int a = seqcode(s1, site), b = seqcode(s2, site);
                // For AC-G against AT-- the C/T site counts in both matrices and the G/- site only
                // in the second; the gap pair has equal codes and counts in neither.
                if (a != b) {
                    nall++;
                    if (a < m && b < m) nknown++;
                }
            }
            known[s1][s2] = known[s2][s1] = nknown;
            all[s1][s2] = all[s2][s1] = nall;
        }
    }

    fprintf(editdistfp,
            "\n\nObserved pairwise edit distance (excl. columns with gaps+wildcards):\n");
    puteditmatrix(editdistfp, known);
    fprintf(editdistfp, "Pairwise edit distance (incl. gaps+wildcards as separate state):\n");
    puteditmatrix(editdistfp, all);

    free_ulimatrix(known);
    free_ulimatrix(all);
    closefile(editdistfp);
    editdistfp = nullptr;
}

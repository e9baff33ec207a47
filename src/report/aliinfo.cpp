/*
 * Classifies alignment columns by whether they can support a parsimony grouping, and turns the
 * classes into per-sequence counts, sliding-window profiles and statistics text.
 * countinformativesites makes the pass over Seqchar and allocates the four vectors it hands back.
 * The window writer then reads the class and gap vectors, while the statistics writer takes the
 * per-sequence counts as arguments and the seven site counters straight from the globals below.
 * The classification therefore has to run first, with the addresses of those globals as its
 * counter arguments.
 */
#include "alignment/coding.h"
#include "alignment/patterns.h"
#include "alignment/reader.h"
#include "report/report.h"
#include "util/containers.h"
#include "util/datatype.h"
#include "util/fileio.h"
#include "util/settingdefaults.h"
// Parsimony informativeness of the alignment columns: the per-site classes,
// the per-sequence counts, the sliding-window profiles and the alignment part
// of the Tarnvik statistics file.

int savealiinfofile_optn = DEFAULTS.savealiinfofile_optn;
int savealiinfonumfile_optn = DEFAULTS.savealiinfonumfile_optn;
int savetvstatsfile_optn = DEFAULTS.savetvstatsfile_optn;
int stopafteralistats_optn = DEFAULTS.stopafteralistats_optn;
// Window width (ws) and distance between window centres (ss), both in sites. The window writer
// takes the step first and the width second.
int aliinfo_ws = DEFAULTS.aliinfo_ws, aliinfo_ss = DEFAULTS.aliinfo_ss;
FILE *aliinfofp = nullptr, *aliinfonumfp = nullptr;
char aliinfofilename[FILENAMELENGTH], aliinfonumfilename[FILENAMELENGTH];
char tvstatsfilename[FILENAMELENGTH];

// The counters nest: inform is fullinform + partinform, noninform is varnoninform + constant +
// constantgaps, and inform + noninform is Maxsite.
uli inform, fullinform, partinform, noninform, varnoninform, constant, constantgaps;

// Classifies every site of Seqchar. The code tpmradix stands for gaps and
// wildcards; it never makes a site informative by itself, but at a partly
// informative site a sequence is counted as informative whenever its code,
// gap code included, occurs at least twice.
void countinformativesites(uli *ninform, uli *nfullinform, uli *npartinform, uli *nnoninform,
                           uli *nvarnoninform, uli *nconstant, uli *nconstantgaps,
                           ivector *siteinform, ivector *gapvec, ulivector *taxinform,
                           ulivector *taxnoninform) {
    int m = tpmradix;
    // One slot more than there are states: index m collects gaps and wildcards.
    ivector codecount = new_ivector(m + 1);

    *ninform = *nfullinform = *npartinform = 0;
    *nnoninform = *nvarnoninform = *nconstant = *nconstantgaps = 0;
    *siteinform = new_ivector(Maxsite);
    *gapvec = new_ivector(Maxsite);
    *taxinform = new_ulivector(Maxspc);
    *taxnoninform = new_ulivector(Maxspc);

    for (int site = 0; site < Maxsite; site++) {
        for (int c = 0; c <= m; c++) codecount[c] = 0;
        for (int seq = 0; seq < Maxspc; seq++) {
            // The cast matters where char is signed: a code above 127 would turn negative, slip
            // past the next check and index before the array.
            int code = (unsigned char)Seqchar[seq][site];
            if (code > m) code = m; // anything outside the state range is missing data
            codecount[code]++;
        }
        // Numbers of states seen at least twice and exactly once. The column A A C C G - gives
        // twotime 2, onetime 1 and one gap.
        int twotime = 0, onetime = 0;
        // Stops before m, so gaps add to neither number.
        for (int c = 0; c < m; c++) {
            if (codecount[c] >= 2)
                twotime++;
            else if (codecount[c] == 1)
                onetime++;
        }
        int gaps = codecount[m];
        (*gapvec)[site] = gaps;

        // Two states that each occur twice are the least that lets a column favour one grouping
        // over another.
        if (twotime >= 2) {
            (*ninform)++;
            // Here every sequence carries a state it shares with another, so the site counts as
            // informative for all of them.
            if (onetime == 0 && gaps == 0) {
                (*nfullinform)++;
                (*siteinform)[site] = 1;
                for (int seq = 0; seq < Maxspc; seq++) (*taxinform)[seq]++;
            } else {
                (*npartinform)++;
                (*siteinform)[site] = 2;
                // A second pass, because codecount is complete only after the whole column was
                // read. In A A C C G - the four A and C sequences gain an informative site, the G
                // and the single gap a non-informative one.
                for (int seq = 0; seq < Maxspc; seq++) {
                    int code = (unsigned char)Seqchar[seq][site];
                    if (code > m) code = m;
                    if (codecount[code] >= 2)
                        (*taxinform)[seq]++;
                    else
                        (*taxnoninform)[seq]++;
                }
            }
        } else {
            (*nnoninform)++;
            for (int seq = 0; seq < Maxspc; seq++) (*taxnoninform)[seq]++;
            // With at most one repeated state: A A A C has a single C and is class 3, A A A A is
            // class 4, and A A - - is class 5.
            if (onetime > 0 || twotime == 0) {
                (*nvarnoninform)++;
                (*siteinform)[site] = 3;
            } else if (gaps == 0) {
                (*nconstant)++;
                (*siteinform)[site] = 4;
            } else {
                (*nconstantgaps)++;
                (*siteinform)[site] = 5;
            }
        }
    }
    // Only the scratch counts are freed; the four vectors now belong to the caller.
    free_ivector(codecount);
}

// Adds (sign +1) or removes (sign -1) site number `site` (1-based) to/from the
// running window counts.
static void windowupdate(ulivector classcount, uli *gapsum, ivector siteinform, ivector gapvec,
                         int site, int sign) {
    // Site numbers start at 1 here, the vectors at 0.
    int cls = siteinform[site - 1];
    // Keeps the index inside classcount, whose used entries are 1 to 5.
    if (cls < 1 || cls > 5) return;
    if (sign > 0) {
        classcount[cls]++;
        *gapsum += (uli)gapvec[site - 1];
    } else {
        // The counts are unsigned, so a site may be removed only if it was added before; the
        // window loop checks this.
        classcount[cls]--;
        *gapsum -= (uli)gapvec[site - 1];
    }
}

// Slides one window along the alignment and updates its counts by the sites that leave and enter,
// instead of recounting each window. Either stream may be null, and its output is then skipped.
void writealipelmorainformativesites(FILE *fp, FILE *nofp, ivector siteinform, ivector gapvec,
                                     int stepsize, int winsize) {
    // A step below 1 would never leave the first window and a width below 1
    // would give empty windows; both are raised to 1.
    if (stepsize < 1) stepsize = 1;
    if (winsize < 1) winsize = 1;

    if (fp != nullptr) {
        fprintf(fp, "BEGIN INFSITES;\n");
        fprintf(fp, "   [ center  fullinf partlyinf  varnoninf complconst constgap  gaps ]\n");
    }
    if (nofp != nullptr) {
        fprintf(nofp, "center\tstart\tend\tinformative\tpartlyinformative\tnoninformative\t"
                      "completelyconstant\tconstant\tgaps\tnumspec\tlength\n");
    }

    // The counts are changed before they are ever set here, so this relies on new_ulivector
    // returning zeros.
    ulivector classcount = new_ulivector(6); // index 1..5 = site classes
    uli gapsum = 0;
    int winstart = 1, winend = 0; // current window: sites winstart..winend (empty at first)
    // The centre plus both halves make the full width: 10 gives 5 before and 4 after, 3 gives 1
    // and 1. Near the ends of the alignment the window is cut short.
    int halfbefore = winsize / 2;
    int halfafter = (winsize - 1) / 2;

    for (long centre = 1; centre <= Maxsite; centre += stepsize) {
        long start = centre - halfbefore;
        if (start < 1) start = 1;
        long end = centre + halfafter;
        if (end > Maxsite) end = Maxsite;

        // When the step exceeds the width, sites between two windows were never added and must not
        // be subtracted. With width 3 and step 10, the move from sites 1-2 to 10-12 removes 1 and
        // 2 and only skips 3 to 9.
        while (winstart < start) {
            if (winstart <= winend)
                windowupdate(classcount, &gapsum, siteinform, gapvec, winstart, -1);
            winstart++;
        }
        // After such a jump the window is empty and has to restart just before its new first site,
        // or the skipped sites would be added below.
        if (winend < winstart - 1) winend = winstart - 1;
        while (winend < end) {
            winend++;
            windowupdate(classcount, &gapsum, siteinform, gapvec, winend, +1);
        }

        uli length = (uli)(end - start + 1);
        // Classes are given as a share of the sites in the cut window, gaps as a share of its
        // cells (sites times sequences).
        if (fp != nullptr) {
            double len = (double)length;
            fprintf(fp, "INFORM %ld  %.3f %.3f  %.3f %.3f %.3f  %.3f;\n", centre,
                    100.0 * classcount[1] / len, 100.0 * classcount[2] / len,
                    100.0 * classcount[3] / len, 100.0 * classcount[4] / len,
                    100.0 * classcount[5] / len, gapsum * 100.0 / (len * Maxspc));
        }
        // Raw counts: the informative column includes the partly informative one, and the
        // non-informative column includes both constant ones.
        if (nofp != nullptr) {
            fprintf(nofp, "%lu\t%lu\t%lu\t%lu\t%lu\t%lu\t%lu\t%lu\t%lu\t%d\t%lu\n",
                    (unsigned long)centre, (unsigned long)start, (unsigned long)end,
                    (unsigned long)(classcount[1] + classcount[2]), (unsigned long)classcount[2],
                    (unsigned long)(classcount[3] + classcount[4] + classcount[5]),
                    (unsigned long)classcount[4], (unsigned long)classcount[5],
                    (unsigned long)gapsum, Maxspc, (unsigned long)length);
        }
    }
    if (fp != nullptr) fprintf(fp, "END; [INFSITES]\n");
    free_ulivector(classcount);
}

// Alignment part of the Tarnvik statistics file: the run's site counts and
// the per-sequence informativeness table. Uses the seven counters filled by
// countinformativesites.
void writetvstatsalignment(FILE *fp, ulivector taxinform, ulivector taxnoninform) {
    // A double, so that the divisions of the integer counts below keep their fractions.
    double sites = (double)Maxsite;
    fprintf(fp, "ALI sequences: %d\n", Maxspc);
    fprintf(fp, "ALI sites: %d\n", Maxsite);
    fprintf(fp, "ALI constant sites: %d (%.1f%%)\n", Numconst, fracconst * 100.0);
    fprintf(fp, "ALI site patterns: %d\n", Numptrn);
    fprintf(fp, "ALI constant site patterns: %d (%.1f%%)\n", Numconstpat, fracconstpat * 100.0);
    fprintf(fp, "ALI informative sites: %lu (%.1f%%)\n", (unsigned long)inform,
            inform / sites * 100.0);
    fprintf(fp, "ALI   fully informative sites: %lu (%.1f%%)\n", (unsigned long)fullinform,
            fullinform / sites * 100.0);
    fprintf(fp, "ALI   partly informative sites: %lu (%.1f%%)\n", (unsigned long)partinform,
            partinform / sites * 100.0);
    fprintf(fp, "ALI non-informative sites: %lu (%.1f%%)\n", (unsigned long)noninform,
            noninform / sites * 100.0);
    fprintf(fp, "ALI   variable but uninformative sites: %lu (%.1f%%)\n",
            (unsigned long)varnoninform, varnoninform / sites * 100.0);
    fprintf(fp, "ALI   completely constant sites: %lu (%.1f%%)\n", (unsigned long)constant,
            constant / sites * 100.0);
    fprintf(fp, "ALI   constant sites (plus gaps/wildcards): %lu (%.1f%%)\n",
            (unsigned long)constantgaps, constantgaps / sites * 100.0);
    fprintf(fp, "\n");
    fprintf(fp, "ALI TAX                    informative sites   non-informative sites\n");
    for (int i = 0; i < Maxspc; i++) {
        fprintf(fp, "ALI TAX %-3d ", i + 1);
        fputidfield(fp, i);
        fprintf(fp, "  ");
        fprintf(fp, "%10lu (%6.2f%%)    %10lu (%6.2f%%)\n", (unsigned long)taxinform[i],
                taxinform[i] / sites * 100.0, (unsigned long)taxnoninform[i],
                taxnoninform[i] / sites * 100.0);
    }
}

// Site patterns (identical alignment columns weighted by their number of
// sites), constant patterns, empirical state frequencies and the optional
// symmetrisation of doublet frequencies.
#include "alignment/patterns.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "alignment/coding.h"
#include "alignment/reader.h"
#include "util/containers.h"
#include "util/datatype.h"
#include "util/exit.h"
#include "util/fileio.h"
#include "util/settingdefaults.h"

// Turns the coded alignment in Seqchar into what a likelihood calculation needs: state
// frequencies, and distinct columns with weights. estimatebasefreqs counts states into Freqtpm and
// Basecomp and sets tpmradix, so it has to run before evaluateseqs and symdoublets, which use
// them. evaluateseqs then adjusts the frequencies, sorts the sites, merges equal columns, marks
// the constant ones and publishes the result in Runpatterns. The results live in globals that a
// later run frees and replaces.
int savesitefreqs_optn = DEFAULTS.savesitefreqs_optn;
FILE *sitefreqsfp = nullptr;
char outsitefreqsname[FILENAMELENGTH];

imatrix Basecomp = nullptr;
int Frequ_optn = 0;
int sym_optn = DEFAULTS.sym_optn;
cmatrix Seqpat = nullptr;
ivector Weight = nullptr;
// For each site, the index of its pattern in Seqpat and Weight.
ivector Alias = nullptr;
int Numptrn = 0;
ivector constpat = nullptr;
int Numconst = 0, Numconstpat = 0;
double fracconst = 0.0, fracconstpat = 0.0;
// Borrows the global arrays instead of owning copies, so it must be refilled whenever they are
// reallocated.
lkpatterns Runpatterns = {0, 0, 0, nullptr, nullptr, nullptr};

namespace {

// A code outside 0 ... tpmradix is treated as unknown, so that no counter
// table is ever indexed out of range.
int checkedcode(char c) {
    // The cast turns a negative char into 128 to 255, so the single upper bound check catches it
    // too.
    int code = (unsigned char)c;
    return code > tpmradix ? tpmradix : code;
}

// The two matrices may differ, which lets condenceseq compare a stored pattern with an alignment
// column.
bool samecolumn(cmatrix a, int ca, cmatrix b, int cb, int maxspc) {
    for (int i = 0; i < maxspc; i++)
        if (a[i][ca] != b[i][cb]) return false;
    return true;
}

} // namespace

void estimatebasefreqs() {
    tpmradix = gettpmradix();
    if (Freqtpm != nullptr) free_dvector(Freqtpm);
    if (Basecomp != nullptr) free_imatrix(Basecomp);
    Freqtpm = new_dvector(tpmradix);
    Basecomp = new_imatrix(Maxspc, tpmradix);

    if (savesitefreqs_optn) {
        openfiletowrite(&sitefreqsfp, outsitefreqsname, "site frequencies", stdinput_fp);
        fprintf(sitefreqsfp, "site");
        for (int k = 0; k < tpmradix; k++) fprintf(sitefreqsfp, "\t%s", int2code(k));
        fprintf(sitefreqsfp, "\tother\n");
    }

    // Totals over the whole alignment and counts of one site; the last entry
    // counts the unknown code.
    long long *gene = (long long *)calloc((size_t)tpmradix + 1, sizeof(long long));
    if (gene == nullptr) maerror("gene in estimatebasefreqs");
    long long *sitefreqs = (long long *)calloc((size_t)tpmradix + 1, sizeof(long long));
    if (sitefreqs == nullptr) maerror("sitefreqs in estimatebasefreqs");

    for (int j = 0; j < Maxsite; j++) {
        for (int k = 0; k <= tpmradix; k++) sitefreqs[k] = 0;
        for (int i = 0; i < Maxspc; i++) {
            int code = checkedcode(Seqchar[i][j]);
            gene[code]++;
            sitefreqs[code]++;
            // Basecomp has no column for the unknown code, so that code is counted only in the two
            // tables with the extra entry.
            if (code != tpmradix) Basecomp[i][code]++;
        }
        if (savesitefreqs_optn) {
            // Shares are taken over all sequences, unknown ones included, so a row including
            // "other" adds up to 1 before rounding.
            fprintf(sitefreqsfp, "%d", j + 1);
            for (int k = 0; k <= tpmradix; k++)
                fprintf(sitefreqsfp, "\t%.4f", (double)sitefreqs[k] / (double)Maxspc);
            fprintf(sitefreqsfp, "\n");
        }
    }

    // The cast comes before the product, so a large alignment does not overflow int.
    long long all = (long long)Maxsite * Maxspc;
    long long unknown = gene[tpmradix];
    for (int k = 0; k < tpmradix; k++) {
        // With no known character the divisor would be 0, so all states get equal shares.
        // Otherwise unknowns are left out: 40 characters with 4 unknown and 9 of state k give 9/36
        // = 0.25.
        if (all == unknown)
            Freqtpm[k] = 1.0 / (double)tpmradix;
        else
            Freqtpm[k] = (double)gene[k] / (double)(all - unknown);
    }

    if (savesitefreqs_optn) {
        closefile(sitefreqsfp);
        sitefreqsfp = nullptr;
    }
    Frequ_optn = 1;
    free(sitefreqs);
    free(gene);
}

// Raises each frequency to at least 0.0001, lets the largest absorb the change in the sum, then
// splits ties. For example 0.5, 0.5, 0, 0 sums to 1.0002 after raising, so the first becomes
// 0.4998; the two raised entries then become 0.00011 and 0.00009.
void convfreq(dvector freqemp) {
    // The largest entry as it was before raising; the first of equal maxima wins.
    int maxi = 0;
    double maxfreq = freqemp[0];
    double sum = 0.0;
    for (int i = 0; i < tpmradix; i++) {
        if (freqemp[i] > maxfreq) {
            maxfreq = freqemp[i];
            maxi = i;
        }
        if (freqemp[i] < 0.0001) freqemp[i] = 0.0001;
        sum += freqemp[i];
    }
    freqemp[maxi] += 1.0 - sum;

    // Equal frequencies are separated slightly.
    for (int i = 0; i < tpmradix - 1; i++) {
        for (int j = i + 1; j < tpmradix; j++) {
            if (freqemp[i] == freqemp[j]) {
                // Adding and subtracting the same amount keeps the sum unchanged.
                freqemp[i] += 0.00001;
                freqemp[j] -= 0.00001;
            }
        }
    }
}

void vr_radixsort(cmatrix seqchar, ivector ali, int maxspc, int maxsite, int *numptrn) {
    // Least significant key first: a stable counting sort per sequence, from
    // the last sequence to the first, orders the sites by their whole columns.
    // Codes index a table of 256 counters, so any byte value is safe.
    int counts[256];
    ivector sorted = new_ivector(maxsite);
    for (int s = 0; s < maxsite; s++) ali[s] = s;
    for (int i = maxspc - 1; i >= 0; i--) {
        const char *row = seqchar[i];
        for (int k = 0; k < 256; k++) counts[k] = 0;
        for (int s = 0; s < maxsite; s++) counts[(unsigned char)row[s]]++;
        int start = 0;
        // Turns counts into start positions: counts 2, 0, 3 become 0, 2, 2.
        for (int k = 0; k < 256; k++) {
            int n = counts[k];
            counts[k] = start;
            start += n;
        }
        // Walking the sites in their current order keeps ties in the order set by the later
        // sequences; without this stability the earlier passes would be lost.
        for (int s = 0; s < maxsite; s++) {
            int site = ali[s];
            sorted[counts[(unsigned char)row[site]]++] = site;
        }
        for (int s = 0; s < maxsite; s++) ali[s] = sorted[s];
    }
    free_ivector(sorted);

    // Equal columns are now neighbours, so each change between neighbours starts a pattern; an
    // empty alignment has none.
    int n = maxsite > 0 ? 1 : 0;
    for (int s = 1; s < maxsite; s++)
        if (!samecolumn(seqchar, ali[s - 1], seqchar, ali[s], maxspc)) n++;
    *numptrn = n;
}

// Needs ali sorted by vr_radixsort, since a column is compared only with the last pattern stored.
// Sorted columns X, X, Y give weights 2, 1 and pattern indices 0, 0, 1, which go to the global
// Alias under the original site numbers.
void condenceseq(cmatrix seqchar, ivector ali, cmatrix seqconint, ivector weight, int maxspc,
                 int maxsite, int numptrn) {
    int npat = 0;
    for (int s = 0; s < maxsite; s++) {
        int site = ali[s];
        if (npat == 0 || !samecolumn(seqconint, npat - 1, seqchar, site, maxspc)) {
            // A new pattern; more patterns than counted means the sort went wrong.
            if (npat == numptrn) {
                // Forces the mismatch that the check after the loop reports, before anything is
                // written beyond the counted columns.
                npat = numptrn + 1;
                break;
            }
            for (int i = 0; i < maxspc; i++) seqconint[i][npat] = seqchar[i][site];
            weight[npat] = 1;
            npat++;
        } else {
            weight[npat - 1]++;
        }
        Alias[site] = npat - 1;
    }
    if (npat != numptrn) {
        fprintf(stdout, "\n\n\nHALT: PLEASE REPORT ERROR A TO DEVELOPERS\n\n\n");
        vr_exit(1, nullptr, 0, __FILE__, __LINE__, exit_wait_optn);
    }
}

void countconstantsites(cmatrix seqpat, ivector weight, int maxspc, int numptrn, int *numconst,
                        int *numconstpat) {
    *numconst = 0;
    *numconstpat = 0;
    for (int p = 0; p < numptrn; p++) {
        constpat[p] = 0;
        char first = seqpat[0][p];
        // A column starting with an unknown is never constant, even if it is unknown throughout.
        // An unknown further down also rules it out, because it differs from the first code.
        if (checkedcode(first) == tpmradix) continue;
        bool constant = true;
        for (int i = 1; i < maxspc && constant; i++) constant = seqpat[i][p] == first;
        if (constant) {
            constpat[p] = 1;
            *numconst += weight[p];
            (*numconstpat)++;
        }
    }
}

void evaluateseqs() {
    convfreq(Freqtpm);

    if (Alias == nullptr) Alias = new_ivector(Maxsite);
    ivector ali = new_ivector(Maxsite);
    vr_radixsort(Seqchar, ali, Maxspc, Maxsite, &Numptrn);

    // The sort has to come first, as the new arrays are sized by the Numptrn it counts.
    if (Seqpat != nullptr) free_cmatrix(Seqpat);
    if (Weight != nullptr) free_ivector(Weight);
    if (constpat != nullptr) free_ivector(constpat);
    Seqpat = new_cmatrix(Maxspc, Numptrn);
    Weight = new_ivector(Numptrn);
    constpat = new_ivector(Numptrn);

    condenceseq(Seqchar, ali, Seqpat, Weight, Maxspc, Maxsite, Numptrn);
    free_ivector(ali);
    countconstantsites(Seqpat, Weight, Maxspc, Numptrn, &Numconst, &Numconstpat);

    // An alignment without coded sites (possible with doublets of a single
    // character) has no patterns; its fractions are 0.
    fracconstpat = Numptrn > 0 ? (double)Numconstpat / (double)Numptrn : 0.0;
    fracconst = Maxsite > 0 ? (double)Numconst / (double)Maxsite : 0.0;
    patternrecord(&Runpatterns);
}

// Only forgets the pointers; the arrays they refer to are not freed.
void clearpatternrecord(lkpatterns *p) {
    memset(p, 0, sizeof *p);
}

void patternrecord(lkpatterns *p) {
    p->numspc = Maxspc;
    p->numptrn = Numptrn;
    p->maxsite = Maxsite;
    p->weight = Weight;
    p->seqpat = Seqpat;
    p->constpat = constpat;
}

// Averages each doublet with its mirror image. With codes read as 4 * first + second, 1 is (0,1)
// and 4 is (1,0); the doublets 0, 5, 10 and 15 mirror themselves and stay as they are.
void symdoublets() {
    if (data_optn != 0 || !SH_optn || !sym_optn) return;
    if (tpmradix != 16) return; // frequencies not estimated for doublets
    static const int mirrors[6][2] = {{1, 4}, {2, 8}, {3, 12}, {6, 9}, {7, 13}, {11, 14}};
    for (int k = 0; k < 6; k++) {
        int a = mirrors[k][0], b = mirrors[k][1];
        // Giving both the mean leaves the sum of the pair, and so the total, unchanged: 0.10 and
        // 0.06 both become 0.08.
        double mean = (Freqtpm[a] + Freqtpm[b]) / 2.0;
        Freqtpm[a] = mean;
        Freqtpm[b] = mean;
        for (int i = 0; i < Maxspc; i++) {
            int half = (Basecomp[i][a] + Basecomp[i][b]) / 2;
            Basecomp[i][a] = half;
            Basecomp[i][b] = half;
        }
    }
}

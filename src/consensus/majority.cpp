// The majority-rule consensus of the counted splits, its quartet support and
// its tree string.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "alignment/reader.h"
#include "consensus/splits.h"
#include "quartet/quartstore.h"
#include "tree/tree.h"

namespace {

[[noreturn]] void conshalt(const char *code) {
    fprintf(stdout, "\n\n\nHALT: PLEASE REPORT ERROR %s TO DEVELOPERS\n\n\n", code);
    vr_exit(1, nullptr, 0, __FILE__, __LINE__, exit_wait_optn);
}

// Decreasing count; equal counts in order of first appearance.
int byfreqdesc(const void *a, const void *b) {
    const uli *x = (const uli *)a, *y = (const uli *)b;
    if (x[0] != y[0]) return x[0] > y[0] ? -1 : 1;
    return (x[1] > y[1]) - (x[1] < y[1]);
}

// Increasing cluster size; equal sizes by row.
int bysizeasc(const void *a, const void *b) {
    const int *x = (const int *)a, *y = (const int *)b;
    if (x[0] != y[0]) return (x[0] > y[0]) - (x[0] < y[0]);
    return (x[1] > y[1]) - (x[1] < y[1]);
}

inline uli freqof(uli li) {
    return splitfreqs[2 * li];
}

// Row `row` of consbiparts from sorted entry li, with its support and size.
void acceptsplit(int row, uli li, uli maxnumtrees) {
    const uli *p = splitpatterns + (size_t)splitfreqs[2 * li + 1] * (size_t)splitlength;
    char *r = consbiparts[row];
    for (int i = 0; i < Maxspc; i++) r[i] = ((p[i >> 5] >> (i & 31)) & 1u) ? '1' : '0';
    r[Maxspc] = '\0';
    consconfid[row] = (int)floor((double)freqof(li) * 100.0 / (double)maxnumtrees + 0.5);
    conssizes[2 * row] = splitsizes[splitfreqs[2 * li + 1]];
    conssizes[2 * row + 1] = row;
}

// Two splits are incompatible when all four intersections of their sides
// are occupied.
bool incompatible(const char *a, const char *b) {
    bool neither = false, both = false, onlya = false, onlyb = false;
    for (int i = 0; i < Maxspc; i++) {
        neither |= a[i] == '0' && b[i] == '0';
        both |= a[i] == '1' && b[i] == '1';
        onlya |= a[i] == '1' && b[i] == '0';
        onlyb |= a[i] == '0' && b[i] == '1';
    }
    return neither && both && onlya && onlyb;
}

// Row p is nested in the larger row t.
bool nested(const char *p, const char *t) {
    for (int k = 0; k < Maxspc; k++)
        if (p[k] != '0' && (t[k] == p[k] || t[k] == '3')) return true;
    return false;
}

// Attaches row p as a direct child of row t, taking p's members and children
// out of t.
void attach(int p, int t) {
    const char *rp = consbiparts[p];
    char *rt = consbiparts[t];
    for (int l = 0; l < Maxspc; l++) {
        if (rp[l] == '0') continue;
        if (rt[l] == rp[l]) {
            rt[l] = '0';
        } else {
            if (rt[l] != '3') conshalt("I");
            if (rp[l] == '1')
                rt[l] = '2';
            else if (rp[l] == '2')
                rt[l] = '1';
            else
                conshalt("H");
        }
    }
    if (rt[p] == '0')
        rt[p] = '2';
    else if (rt[p] == '1')
        rt[p] = '3';
    else
        conshalt("J");
}

// The column counter of the tree string: a line break before an item once
// the counter has passed 60.
void breakline(FILE *fp, int *column) {
    if (*column > 60) {
        fprintf(fp, "\n");
        *column = 2;
    }
}

void writenode(FILE *fp, int row, int *column) {
    const char *r = consbiparts[row];
    bool first = true;
    for (int k = 0; k < consincluded; k++) {
        if (r[k] != '2' && r[k] != '3') continue;
        if (!first) {
            fprintf(fp, ",");
            (*column)++;
        }
        first = false;
        breakline(fp, column);
        fprintf(fp, "(");
        (*column)++;
        writenode(fp, k, column);
        fprintf(fp, ")%d", consconfid[k]);
        *column += 1 + 3;
    }
    for (int k = 0; k < Maxspc; k++) {
        if (r[k] != '1' && r[k] != '3') continue;
        if (!first) {
            fprintf(fp, ",");
            (*column)++;
        }
        first = false;
        breakline(fp, column);
        *column += fputid(fp, k);
    }
}

} // namespace

void makeconsensus(uli maxnumtrees, int qsupp_optn) {
    int maxsplits = Maxspc > 3 ? Maxspc - 3 : 0;
    free_cmatrix(consbiparts);
    free_ivector(consconfid);
    free_ivector(conssizes);
    free(qsupportarr);
    consbiparts = new_cmatrix(maxsplits + 1, Maxspc + 1);
    consconfid = new_ivector(maxsplits + 1);
    conssizes = new_ivector(2 * (maxsplits + 1));

    if (numbiparts > 0) qsort(splitfreqs, numbiparts, 2 * sizeof(uli), byfreqdesc);

    // The splits of more than half of the trees. They are pairwise compatible
    // and so at most maxspc - 3; the bound only guards the rows.
    uli n = maxnumtrees;
    int s = 0;
    while (s < maxsplits && (uli)s < numbiparts && 2 * (uint64_t)freqof((uli)s) > (uint64_t)n) {
        acceptsplit(s, (uli)s, n);
        s++;
    }
    consfifty = s;

    // Below 50 %: further splits in frequency order up to the first one that
    // contradicts an accepted split.
    bool stoppedincompatible = false;
    while (s < maxsplits && (uli)s < numbiparts) {
        acceptsplit(s, (uli)s, n);
        for (int i = 0; i < s && !stoppedincompatible; i++)
            stoppedincompatible = incompatible(consbiparts[s], consbiparts[i]);
        if (stoppedincompatible) break;
        s++;
    }
    // A tie across the stopping point: leave out every split of that count.
    if (s > 0 && (uli)s < numbiparts && freqof((uli)s - 1) == freqof((uli)s) &&
        (stoppedincompatible ||
         ((uli)s + 1 < numbiparts && freqof((uli)s + 1) == freqof((uli)s)))) {
        uli tied = freqof((uli)s);
        while (s > consfifty && freqof((uli)s - 1) == tied) s--;
    }
    conscongruent = s;
    consincluded = conssub50_optn ? conscongruent : consfifty;

    // The whole tree: every sequence but the outgroup.
    char *whole = consbiparts[consincluded];
    for (int i = 0; i < Maxspc; i++) whole[i] = i == outgroup ? '0' : '1';
    whole[Maxspc] = '\0';
    consconfid[consincluded] = 100;
    conssizes[2 * consincluded] = Maxspc - 1;
    conssizes[2 * consincluded + 1] = consincluded;

    qsort(conssizes, (size_t)consincluded + 1, 2 * sizeof(int), bysizeasc);

    qsupportarr = (qsupportarr_t *)calloc((size_t)(consincluded > 0 ? consincluded : 1),
                                          sizeof(qsupportarr_t));
    if (qsupportarr == nullptr) maerror("qsupportarr in makeconsensus");
    if (qsupp_optn)
        for (int i = 0; i < consincluded; i++)
            quartsupport(consbiparts[i], Maxspc, &qsupportarr[i]);

    // Nesting: every cluster is attached to each larger cluster that holds
    // it, smallest first; attaching to an intermediate cluster takes it out
    // of the larger ones again, so each row keeps its direct members and
    // direct children only.
    for (int a = 0; a < consincluded; a++) {
        int p = conssizes[2 * a + 1];
        for (int b = a + 1; b <= consincluded; b++) {
            if (conssizes[2 * b] == conssizes[2 * a]) continue;
            int t = conssizes[2 * b + 1];
            if (nested(consbiparts[p], consbiparts[t])) attach(p, t);
        }
    }
}

void quartsupport(const char *row, int maxspc, qsupportarr_t *support) {
    ivector clusterA = (ivector)malloc((size_t)maxspc * sizeof(int));
    if (clusterA == nullptr) maerror("clusterA in quartsupport");
    ivector clusterB = (ivector)malloc((size_t)maxspc * sizeof(int));
    if (clusterB == nullptr) maerror("clusterB in quartsupport");
    int na = 0, nb = 0;
    for (int i = 0; i < maxspc; i++) {
        if (row[i] == '0') clusterA[na++] = i;
        if (row[i] == '1') clusterB[nb++] = i;
    }
    if (na < 2 || nb < 2) {
        fprintf(stdout, "\n\n\nHALT: PLEASE REPORT ERROR HS1 TO DEVELOPERS\n\n\n");
        vr_exit(1, nullptr, 0, __FILE__, __LINE__, exit_wait_optn);
    }
    qsupportarr_t q = {0, 0, 0, 0, 0, 0, 0};
    for (int i1 = 0; i1 < na - 1; i1++)
        for (int i2 = i1 + 1; i2 < na; i2++)
            for (int j1 = 0; j1 < nb - 1; j1++)
                for (int j2 = j1 + 1; j2 < nb; j2++) {
                    int a1 = clusterA[i1], a2 = clusterA[i2];
                    int b1 = clusterB[j1], b2 = clusterB[j2];
                    // The implied topology a1 a2 | b1 b2 among the sorted taxa
                    // s0 < s1 < s2 < s3: s0 pairs with s1 (code 1), s2 (2) or s3 (4).
                    int s[4] = {a1, a2, b1, b2};
                    for (int x = 1; x < 4; x++)
                        for (int y = x; y > 0 && s[y - 1] > s[y]; y--) {
                            int tmp = s[y];
                            s[y] = s[y - 1];
                            s[y - 1] = tmp;
                        }
                    int partner = (s[0] == a1 || s[0] == a2) ? (s[0] == a1 ? a2 : a1)
                                                             : (s[0] == b1 ? b2 : b1);
                    unsigned implied = partner == s[1] ? 1u : (partner == s[2] ? 2u : 4u);
                    unsigned code = readquartet(s[0], s[1], s[2], s[3]);
                    // Codes above 7 carry no topology (treated as missing).
                    if (code > 7) code = 0;
                    switch (__builtin_popcount(code)) {
                    case 1:
                        if (code == implied)
                            q.fullres_pro++;
                        else
                            q.fullres_con++;
                        break;
                    case 2:
                        if (code & implied)
                            q.partres_pro++;
                        else
                            q.partres_con++;
                        break;
                    case 3:
                        q.unres++;
                        break;
                    default:
                        q.missing++;
                        break;
                    }
                    q.qsum++;
                }
    *support = q;
    free(clusterA);
    free(clusterB);
}

void writeconsensustree(FILE *treefile) {
    fprintf(treefile, "(");
    int len = fputid(treefile, outgroup);
    fprintf(treefile, ",");
    int column = 1 + 2 + len;
    writenode(treefile, consincluded, &column);
    fprintf(treefile, ");\n");
}

// Evaluation of one quartet, the support code and the pairing question.
#include "quartet/quarteval.h"

#include <cmath>
#include <cstdio>

#include "likelihood/lkcheck.h"
#include "likelihood/mlsetup.h"
#include "quartet/quartstore.h"
#include "random/rng.h"
#include "tree/tree.h"
#include "util/exit.h"

namespace {

// Indexed by topology 0..2. The bits are distinct, so adding those of two different topologies
// combines them: topologies 0 and 2 give 1 + 4 = 5.
const unsigned char TOPOBIT[3] = {1, 2, 4};

// Weights more than this many log units below the best are taken as zero.
const double WEIGHTCUTOFF = -40.0;

// Position of the partner of position p (0..3 among the sorted taxa) in
// topology t (0: s0s1|s2s3, 1: s0s2|s1s3, 2: s0s3|s1s2).
const int PARTNER[3][4] = {{1, 0, 3, 2}, {2, 3, 0, 1}, {3, 2, 1, 0}};

// Pairing by a draw r in 0..2 over the argument order A, B, C.
void randompairing(int r, int A, int B, int C, int *chooseX, int *chooseY, int *neighb) {
    // The three results are a rotation of A, B, C that starts at the partner: r = 1 gives partner
    // B, then C and A. Any r other than 0 or 1 ends up at C.
    if (r == 0) {
        *neighb = A;
        *chooseX = B;
        *chooseY = C;
    } else if (r == 1) {
        *neighb = B;
        *chooseX = C;
        *chooseY = A;
    } else {
        *neighb = C;
        *chooseX = A;
        *chooseY = B;
    }
}

// Pairing of the sorted taxon at position p in topology t: its partner and the
// other pair in sorted order.
void topologypairing(const int *s, int p, int t, int *chooseX, int *chooseY, int *neighb) {
    // No position is its own partner, so q differs from p and the loop below finds exactly two
    // others. For p = 1 and t = 2 the partner is s[2] and the other pair is s[0], s[3].
    int q = PARTNER[t][p];
    *neighb = s[q];
    int k = 0;
    int other[2] = {0, 0};
    for (int i = 0; i < 4; i++)
        if (i != p && i != q) other[k++] = s[i];
    *chooseX = other[0];
    *chooseY = other[1];
}

} // namespace

void compute_quartlklhds(lkwork *ws, int a, int b, int c, int d, double *d1, double *d2, double *d3,
                         double *iblen1, double *iblen2, double *iblen3, int approx) {
    // The quartet tree joins its first two taxa: the three orders give the
    // three topologies.
    if (approx == 1) {
        *d1 = quartet_alklhd(ws, a, b, c, d, iblen1);
        *d2 = quartet_alklhd(ws, a, c, b, d, iblen2);
        *d3 = quartet_alklhd(ws, a, d, b, c, iblen3);
    } else {
        *d1 = quartet_lklhd(ws, a, b, c, d, iblen1);
        *d2 = quartet_lklhd(ws, a, c, b, d, iblen2);
        *d3 = quartet_lklhd(ws, a, d, b, c, iblen3);
    }
    const double lkl3[3] = {*d1, *d2, *d3};
    checkquartetlkls(lkl3, a, b, c, d);
}

// With equal values the outcome depends on which comparisons are strict: -10, -10, -12 fails x > y
// and z > y, then passes x > z, giving 1, 0, 2. loglkl2weight relies on this order to settle ties.
void sort3doubles(const double *num, int *order) {
    double x = num[0], y = num[1], z = num[2];
    if (x > y) {
        if (z > x) {
            order[0] = 2, order[1] = 0, order[2] = 1;
        } else if (y > z) {
            order[0] = 0, order[1] = 1, order[2] = 2;
        } else {
            order[0] = 0, order[1] = 2, order[2] = 1;
        }
    } else {
        if (z > y) {
            order[0] = 2, order[1] = 1, order[2] = 0;
        } else if (x > z) {
            order[0] = 1, order[1] = 0, order[2] = 2;
        } else {
            order[0] = 1, order[1] = 2, order[2] = 0;
        }
    }
}

void quartweights(double d1, double d2, double d3, double *w) {
    const double lkl[3] = {d1, d2, d3};
    int order[3];
    sort3doubles(lkl, order);
    double best = lkl[order[0]];
    w[order[0]] = 1.0;
    for (int k = 1; k < 3; k++) {
        double diff = lkl[order[k]] - best;
        // A difference of exactly -40 still gets its exponential, since the comparison is strict.
        w[order[k]] = diff < WEIGHTCUTOFF ? 0.0 : exp(diff);
    }
    double sum = w[0] + w[1] + w[2];
    for (int k = 0; k < 3; k++) w[k] /= sum;
}

unsigned char loglkl2weight(double d1, double d2, double d3, int usebestq) {
    const double lkl[3] = {d1, d2, d3};
    int order[3];
    sort3doubles(lkl, order);
    int best = order[0], second = order[1], third = order[2];

    if (usebestq) {
        // Ties are exact equalities of doubles. Because the values are ranked, comparing
        // neighbours is enough: -5, -5, -7 sets the bits of the first two topologies, code 3.
        if (lkl[best] != lkl[second]) return TOPOBIT[best];
        if (lkl[second] != lkl[third]) return (unsigned char)(TOPOBIT[best] + TOPOBIT[second]);
        return 7;
    }

    double w[3];
    quartweights(d1, d2, d3, w);
    double wb = w[best], ws = w[second], wt = w[third];
    const double third1 = 1.0 / 3.0;
    // Squared distances to the ideal points of the fully resolved, partly
    // resolved and unresolved class; the ranking puts the nearest last.
    double dist[3];
    // With weights 0.731, 0.269, 0 the distances are about 0.145, 0.107 and 0.273, so the partly
    // resolved class wins and the code combines the two best topologies.
    dist[0] = (1.0 - wb) * (1.0 - wb) + ws * ws + wt * wt;
    dist[1] = (0.5 - wb) * (0.5 - wb) + (0.5 - ws) * (0.5 - ws) + wt * wt;
    dist[2] = (third1 - wb) * (third1 - wb) + (third1 - ws) * (third1 - ws) +
              (third1 - wt) * (third1 - wt);
    int dorder[3];
    sort3doubles(dist, dorder);
    // When two distances tie for the smallest, the ranking puts the lower index last, so the more
    // resolved class is taken.
    switch (dorder[2]) {
    case 0:
        return TOPOBIT[best];
    case 1:
        return (unsigned char)(TOPOBIT[best] + TOPOBIT[second]);
    default:
        return 7;
    }
}

unsigned char codepairing(int A, int B, int C, int I, unsigned char code, int subsetmode) {
    int s[4] = {A, B, C, I};
    for (int i = 1; i < 4; i++)
        for (int j = i; j > 0 && s[j - 1] > s[j]; j--) {
            int t = s[j];
            s[j] = s[j - 1];
            s[j - 1] = t;
        }
    int p = 0;
    while (p < 3 && s[p] != I) p++;
    // Position of a taxon among A, B, C.
    auto which = [A, B](int taxon) { return taxon == A ? 0 : (taxon == B ? 1 : 2); };
    switch (code) {
    case 1:
    case 2:
    case 4:
        return (unsigned char)((PAIRFIXED << 4) |
                               which(s[PARTNER[code == 1 ? 0 : (code == 2 ? 1 : 2)][p]]));
    case 3:
    case 5:
    case 6: {
        int cand1 = s[PARTNER[code == 6 ? 1 : 0][p]], cand2 = s[PARTNER[code == 3 ? 1 : 2][p]];
        int smaller = cand1 < cand2 ? cand1 : cand2, larger = cand1 < cand2 ? cand2 : cand1;
        return (unsigned char)((PAIRCHOICE << 4) | (which(larger) << 2) | which(smaller));
    }
    case 7:
        return PAIRRANDOM << 4;
    case 0:
    case 8:
    case 15:
        return subsetmode ? PAIRRANDOM << 4 : PAIRERROR << 4;
    default:
        return PAIRERROR << 4;
    }
}

unsigned char quartetpairing(int A, int B, int C, int I, int rootquartsonly, int subsetmode) {
    if (rootquartsonly && A != outgroup && B != outgroup && C != outgroup && I != outgroup)
        return PAIRRANDOM << 4;
    int s[4] = {A, B, C, I};
    for (int i = 1; i < 4; i++)
        for (int j = i; j > 0 && s[j - 1] > s[j]; j--) {
            int t = s[j];
            s[j] = s[j - 1];
            s[j - 1] = t;
        }
    // The sort leaves s strictly increasing: the store is read without check.
    return codepairing(A, B, C, I, storedcode(s[0], s[1], s[2], s[3]), subsetmode);
}

unsigned char checkquartet(int A, int B, int C, int I, int *chooseX, int *chooseY, int *neighb,
                           int *status, int rootquartsonly, int subsetmode) {
    // This test comes before any access to the store, so the quartet's code may be absent; one
    // value is drawn all the same.
    if (rootquartsonly && A != outgroup && B != outgroup && C != outgroup && I != outgroup) {
        *status = 0;
        randompairing(randominteger(3), A, B, C, chooseX, chooseY, neighb);
        return 0;
    }

    // Sort the four taxa, keeping track of where I goes.
    int s[4] = {A, B, C, I};
    for (int i = 1; i < 4; i++)
        for (int j = i; j > 0 && s[j - 1] > s[j]; j--) {
            int t = s[j];
            s[j] = s[j - 1];
            s[j - 1] = t;
        }
    int p = 0;
    while (p < 3 && s[p] != I) p++;

    unsigned char code = readquartet(s[0], s[1], s[2], s[3]);
    switch (code) {
    case 1:
    case 2:
    case 4:
        topologypairing(s, p, code == 1 ? 0 : (code == 2 ? 1 : 2), chooseX, chooseY, neighb);
        *status = 3;
        break;
    case 3:
    case 5:
    case 6: {
        int t1 = (code == 6) ? 1 : 0;   // the lower supported topology
        int t2 = (code == 3) ? 1 : 2;   // the higher one
        (void)randominteger(2);         // consumed and not used
        // The number and order of draws in each case must match pairdraws, or later draws from the
        // stream would shift.
        int smaller = randominteger(2); // non-zero: the partner with the smaller index
        int cand1 = s[PARTNER[t1][p]], cand2 = s[PARTNER[t2][p]];
        // Picks t1 when its candidate is the smaller and the smaller is wanted, or when neither
        // holds; otherwise t2. With candidates 9 and 5 and smaller = 1 the sides differ, so t2 and
        // partner 5 are chosen.
        int t = ((cand1 < cand2) == (smaller != 0)) ? t1 : t2;
        topologypairing(s, p, t, chooseX, chooseY, neighb);
        *status = 2;
        break;
    }
    case 7:
        randompairing(randominteger(3), A, B, C, chooseX, chooseY, neighb);
        *status = 1;
        break;
    case 0:
    case 8:
    case 15:
        *status = 0;
        if (!subsetmode) {
            fprintf(stdout,
                    "\n\n\nHALT: PLEASE REPORT ERROR K1 TO DEVELOPERS: empty (%d,%d,%d,%d) = %ld "
                    "(missing quartets are not expected here)\n\n\n",
                    s[0], s[1], s[2], s[3], (long)quart2num(s[0], s[1], s[2], s[3]));
            vr_exit(999, nullptr, 0, __FILE__, __LINE__, exit_wait_optn);
        }
        // A missing quartet consumes one value like an unresolved one; only status 0 instead of 1
        // tells them apart.
        randompairing(randominteger(3), A, B, C, chooseX, chooseY, neighb);
        break;
    default:
        fprintf(stdout,
                "\n\n\nHALT: PLEASE REPORT ERROR K2 TO DEVELOPERS (%d,%d,%d,%d) = %ld (%d)\n\n\n",
                s[0], s[1], s[2], s[3], (long)quart2num(s[0], s[1], s[2], s[3]), (int)code);
        vr_exit(999, nullptr, 0, __FILE__, __LINE__, exit_wait_optn);
    }
    return code;
}

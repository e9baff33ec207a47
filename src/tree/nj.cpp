// Neighbour joining on the pairwise distances, and the most probable rate
// category of every site pattern.
#include "tree/nj.h"

#include <cmath>

#include <cstdio>
#include <cstdlib>

#include "alignment/coding.h"
#include "alignment/patterns.h"
#include "alignment/reader.h"
#include "model/lkmodel.h"
#include "model/rates.h"
#include "tree/treewrite.h"
#include "util/settingdefaults.h"

int savesiterate_optn = DEFAULTS.savesiterate_optn,
    savesiterateb_optn = DEFAULTS.savesiterateb_optn;
char outsiteratename[FILENAMELENGTH], outsiteratebname[FILENAMELENGTH];

// One category per site pattern, not per site: 0 for invariable, 1 to ncat for the rate
// categories. It must be allocated before findbestratecombination fills it.
ivector bestrate = nullptr;
int bestratefound = 0;

namespace {

// A branch is a pair of records linked by kinp, and both must hold the same length.
void setlength(Node *p, double len) {
    p->length = p->kinp->length = len;
}

} // namespace

// Joins the closest clusters n - 3 times and links the last three at the basal vertex, so ten
// sequences take 7 joins. Needs at least three sequences and a tree with n - 3 internal branches;
// its links and lengths are overwritten.
void njdistantree(Tree *tr, dmatrix distanmat) {
    int n = Maxspc;
    dmatrix d = new_dmatrix(n, n);
    // The joins overwrite distances, so they work on a copy and the caller's matrix stays as it
    // is.
    for (int i = 0; i < n; i++)
        for (int j = 0; j < n; j++) d[i][j] = distanmat[i][j];
    dvector r = new_dvector(n);

    // psotu[i]: the record that represents active cluster i (null when inactive).
    Node **psotu = static_cast<Node **>(calloc(n > 0 ? (size_t)n : 1, sizeof(Node *)));
    if (psotu == nullptr) maerror("psotu in njdistantree");
    for (int i = 0; i < n; i++) {
        Node *dp = tr->ebrnchp[i];
        dp->descen = 1;
        dp->kinp->descen = 0;
        dp->kinp->isop = nullptr;
        psotu[i] = dp->kinp;
    }

    // m is the number of active clusters. It is still 4 in the last round, so the divisor m - 2 is
    // never 0.
    int m = n;
    for (int k = 0; k < n - 3; k++, m--) {
        for (int i = 0; i < n; i++) {
            if (psotu[i] == nullptr) continue;
            double sum = 0.0;
            for (int j = 0; j < n; j++)
                if (psotu[j] != nullptr && j != i) sum += d[i][j];
            r[i] = sum;
        }

        // The pair with the largest value; the first pair in scan order wins
        // a tie. The first pair is taken as the starting best so that a pair
        // is chosen even when every value is very negative.
        int mini = -1, minj = -1;
        double best = 0.0;
        for (int i = 0; i < n - 1; i++) {
            if (psotu[i] == nullptr) continue;
            for (int j = i + 1; j < n; j++) {
                if (psotu[j] == nullptr) continue;
                // This is the usual neighbour-joining criterion with its sign reversed and divided
                // by m - 2, hence the search for the largest value. With m = 4, sums 20 and 24 and
                // distance 5 it is 22 - 5 = 17.
                double value = (r[i] + r[j]) / (m - 2) - d[i][j];
                if (mini < 0 || value > best) {
                    best = value;
                    mini = i;
                    minj = j;
                }
            }
        }

        // Join the two clusters below internal branch k.
        double dij = d[mini][minj];
        // Half the distance, shifted by the difference of the mean distances: with the numbers
        // above, 0.5 * (5 + 10 - 12) = 1.5, leaving 3.5 for the other branch. Either length can
        // come out negative.
        double li = 0.5 * (dij + r[mini] / (m - 2) - r[minj] / (m - 2));
        double lj = dij - li;
        Node *ip = tr->ibrnchp[k];
        ip->descen = 1;
        ip->kinp->descen = 0;
        ip->kinp->isop = nullptr;
        // The three isop links form a ring, which is the new inner vertex.
        ip->isop = psotu[mini];
        psotu[mini]->isop = psotu[minj];
        psotu[minj]->isop = ip;
        setlength(psotu[mini], li);
        setlength(psotu[minj], lj);
        for (int t = 0; t < n; t++) ip->paths[t] = psotu[mini]->paths[t] || psotu[minj]->paths[t];

        for (int c = 0; c < n; c++) {
            if (psotu[c] == nullptr || c == mini || c == minj) continue;
            // Distance from the new cluster to c, stored in the slot of mini: distances 7 and 9
            // with dij = 4 give 6. Both halves of the matrix are kept equal.
            d[mini][c] = d[c][mini] = 0.5 * (d[minj][c] + d[mini][c] - dij);
        }
        d[mini][mini] = 0.0;
        // Only now may the slot change hands, as the steps above still need the old records.
        psotu[mini] = ip->kinp;
        psotu[minj] = nullptr;
    }

    // The last three clusters form the basal vertex.
    int rest[3], nrest = 0;
    for (int i = 0; i < n && nrest < 3; i++)
        if (psotu[i] != nullptr) rest[nrest++] = i;
    int i = rest[0], j = rest[1], c = rest[2];
    // Three distances fix three branches: with 5, 7 and 8 for ij, ic and jc, the lengths are 2, 3
    // and 5.
    double li = 0.5 * (d[i][j] + d[i][c] - d[j][c]);
    double lj = d[i][j] - li;
    double lc = d[i][c] - li;
    psotu[i]->isop = psotu[j];
    psotu[j]->isop = psotu[c];
    psotu[c]->isop = psotu[i];
    setlength(psotu[i], li);
    setlength(psotu[j], lj);
    setlength(psotu[c], lc);
    tr->rootp = psotu[c];

    free(psotu);
    free_dvector(r);
    free_dmatrix(d);
}

// Builds the tree in the global Ctree, which holds the neighbour-joining tree afterwards.
void njtree(FILE *fp, dmatrix distanmat) {
    usefulltree(3);
    njdistantree(Ctree, distanmat);
    fputphylogeny(fp, Ctree, 0, 0);
}

// Expects the conditional likelihoods of tr to be computed already, and picks the category with
// the largest weighted value for each pattern.
void findbestratecombination(const Tree *tr, const lkmodel *m, const lkpatterns *p) {
    const dmatrix cdl = tr->condlkl;
    const int ncat = m->numcats;
    const double finv = m->fracinv;
    double varfactor = (1.0 - finv) / (double)ncat;
    for (int i = 0; i < p->numptrn; i++) {
        // Category 0: the site is invariable (only constant patterns can be).
        double bestvalue = 0.0;
        int state = (unsigned char)p->seqpat[0][i];
        // In a constant pattern the first sequence stands for all. The range check keeps codes
        // without a frequency from being used as an index.
        if (p->constpat[i] && state < m->tpmradix) bestvalue = m->freqs[state] * finv;
        int best = 0;
        int scale = tr->condscale[i];
        if (scale == 0) {
            // Ties go to the higher category.
            for (int k = 1; k <= ncat; k++) {
                double value = varfactor * cdl[k - 1][i];
                if (value >= bestvalue) {
                    bestvalue = value;
                    best = k;
                }
            }
        } else {
            // The category values are stored scaled by 2^(LKLSCALEBITS scale):
            // compare logarithms.
            double bestlog = bestvalue > 0.0 ? std::log(bestvalue) : -HUGE_VAL;
            // Only the category values are scaled, so the shift is taken off them and not off the
            // invariable value. Zero values become -HUGE_VAL to avoid the logarithm of 0.
            double shift = LKLSCALEBITS * scale * std::log(2.0);
            for (int k = 1; k <= ncat; k++) {
                double value = varfactor * cdl[k - 1][i];
                double logvalue = value > 0.0 ? std::log(value) - shift : -HUGE_VAL;
                if (logvalue >= bestlog) {
                    bestlog = logvalue;
                    best = k;
                }
            }
        }
        bestrate[i] = best;
    }
    bestratefound = 1;
}

void printbestratecombination(FILE *fp) {
    for (int s = 0; s < Maxsite; s++) {
        fprintf(fp, "%2d", bestrate[Alias[s]]);
        // Groups of ten, thirty to a line; the final line end is added only after an incomplete
        // line, so 65 sites give lines of 30, 30 and 5.
        if ((s + 1) % 30 == 0)
            fprintf(fp, "\n");
        else if ((s + 1) % 10 == 0)
            fprintf(fp, "  ");
    }
    if (Maxsite % 30 != 0) fprintf(fp, "\n");
}

void printbestratecombinationtofile(FILE *fp, int rhettype) {
    fprintf(fp, " 1 %d %d \n", Maxsite, numcats);
    char name[32];
    switch (rhettype) {
    case 1:
        snprintf(name, sizeof name, "%drates", numcats);
        break;
    case 2:
        snprintf(name, sizeof name, "1inv+1var");
        break;
    case 3:
        snprintf(name, sizeof name, "1inv+%d", numcats);
        break;
    default:
        snprintf(name, sizeof name, "uniform");
        break;
    }
    fprintf(fp, "%-10s", name);
    for (int s = 0; s < Maxsite; s++) {
        // The uniform case does not read bestrate and so needs no search beforehand.
        if (rhettype == 0) {
            fprintf(fp, " 1.0");
        } else {
            int k = bestrate[Alias[s]];
            // Category k has its rate at index k - 1; category 0 is invariable and gets rate 0.
            fprintf(fp, " %.5f", k > 0 ? Runmodel.rates[k - 1] : 0.0);
        }
    }
    fprintf(fp, "\n");
}

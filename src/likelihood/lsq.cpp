// Least-squares branch lengths from the pairwise distances, and the LU solver.
#include "likelihood/lsq.h"

#include <cmath>
#include <cstdio>

#include "util/lu.h"
#include "tree/tree.h"
#include "util/containers.h"
#include "util/exit.h"

namespace {

// Lower end of branch b in the order: external branches, then internal ones.
Node *branchnode(Tree *tr, int numspc, int b) {
    return b < numspc ? tr->ebrnchp[b] : tr->ibrnchp[b - numspc];
}

void storelength(Node *n, double len, int clockmode) {
    if (len < 0.001) len = 0.001;
    if (len > 900.0) len = 900.0;
    if (clockmode)
        n->lengthc = n->kinp->lengthc = len;
    else
        n->length = n->kinp->length = len;
}

double clamped(double len) {
    if (len < 0.001) return 0.001;
    if (len > 900.0) return 900.0;
    return len;
}

// Solves amat x = yvec into yvec with the scratch indx (pivots) and vv (row scales).
void solve(dmatrix amat, dvector yvec, int size, ivector indx, dvector vv) {
    if (!ludecompose_ws(amat, size, indx, vv)) {
        fprintf(stdout, "\n\n\nHALT: PLEASE REPORT ERROR D TO DEVELOPERS\n\n\n");
        vr_exit(1, nullptr, 0, __FILE__, __LINE__, exit_wait_optn);
    }
    lusubstitute(amat, size, indx, yvec);
}

// The least-squares fit with the normal equations in m (nb x nb) and y (nb),
// solved with the scratch indx and vv (nb each); every entry of m and y is
// written before use.
void lsfit(Tree *tr, dvector distanvec, int numspc, int numibrnch, dvector brnlength, int clock,
           dmatrix m, dvector y, ivector indx, dvector vv) {
    int nb = numspc + numibrnch;
    // The design matrix has entry 1 where a pair of taxa lies on different
    // sides of a branch. The normal equations are built from it directly:
    // the pairs separated by both branch i and branch j number
    // n11*n00 + n10*n01, counted over the taxa by their sides of i and j
    // (n11 from the taxa on side 1 of both, the others from the sizes of
    // the sides). The loops are free of branches; the sums over the pairs
    // add their terms in the order of the pairs, and an added 0 changes no
    // sum.
    for (int i = 0; i < nb; i++) {
        ivector pi = branchnode(tr, numspc, i)->paths;
        long ni = 0;
        for (int t = 0; t < numspc; t++) ni += pi[t] != 0;
        for (int j = i; j < nb; j++) {
            ivector pj = branchnode(tr, numspc, j)->paths;
            long n11 = 0, nj = 0;
            for (int t = 0; t < numspc; t++) {
                const long si = pi[t] != 0, sj = pj[t] != 0;
                n11 += si & sj;
                nj += sj;
            }
            const long n10 = ni - n11, n01 = nj - n11, n00 = numspc - ni - nj + n11;
            m[i][j] = m[j][i] = (double)(n11 * n00 + n10 * n01);
        }
        double sum = 0.0;
        int k = 0;
        for (int a = 1; a < numspc; a++)
            for (int b = 0; b < a; b++, k++) sum += pi[a] != pi[b] ? distanvec[k] : 0.0;
        y[i] = sum;
    }
    solve(m, y, nb, indx, vv);
    // Residuals of the fit, counting only positive lengths.
    double rss = 0.0;
    int k = 0;
    for (int a = 1; a < numspc; a++)
        for (int b = 0; b < a; b++, k++) {
            double r = distanvec[k];
            for (int i = 0; i < nb; i++) {
                ivector pi = branchnode(tr, numspc, i)->paths;
                r -= pi[a] != pi[b] && y[i] > 0.0 ? y[i] : 0.0;
            }
            rss += r * r;
        }
    tr->rssleast = std::sqrt(rss);
    for (int i = 0; i < nb; i++) {
        storelength(branchnode(tr, numspc, i), y[i], clock);
        brnlength[i] = clamped(y[i]);
    }
}

} // namespace

void luequation(dmatrix amat, dvector yvec, int size) {
    ivector indx = new_ivector(size);
    dvector vv = new_dvector(size);
    solve(amat, yvec, size, indx, vv);
    free_ivector(indx);
    free_dvector(vv);
}

void lslength(lkwork *w, int clock) {
    const int nb = w->numspc + w->numibrnch;
    if (nb <= w->lssize) {
        lsfit(w->tree, w->distanvec, w->numspc, w->numibrnch, w->brnlength, clock, w->lsmat,
              w->lsvec, w->lsindx, w->lsscale);
        return;
    }
    // Larger than the workspace's scratch (a quartet's): normal equations of its own.
    dmatrix m = new_dmatrix(nb, nb);
    dvector y = new_dvector(nb);
    ivector indx = new_ivector(nb);
    dvector vv = new_dvector(nb);
    lsfit(w->tree, w->distanvec, w->numspc, w->numibrnch, w->brnlength, clock, m, y, indx, vv);
    free_dmatrix(m);
    free_dvector(y);
    free_ivector(indx);
    free_dvector(vv);
}

void setextlength(Tree *tr, int numspc, int numibrnch, dvector brnlength, int clock) {
    for (int i = 0; i < numspc + numibrnch; i++) {
        Node *n = branchnode(tr, numspc, i);
        double len;
        if (n->lengthset) {
            len = n->lengthext;
        } else if (n->kinp->lengthset) {
            len = n->kinp->lengthext;
        } else {
            fprintf(stderr, "WARNING: no branchlength set, defaults to 0.0!!!");
            len = 0.001;
        }
        storelength(n, len, clock);
        brnlength[i] = clamped(len);
    }
}

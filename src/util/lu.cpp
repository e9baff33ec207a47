/*
 * Solves dense linear systems in two stages. The factoring overwrites the matrix with both
 * triangular factors, the lower one with an implied unit diagonal, and the substitution needs that
 * matrix together with the same indx. One factoring can serve several right-hand sides, since the
 * substitution changes just b.
 */
#include "util/lu.h"

#include <cmath>

int ludecompose(dmatrix a, int n, ivector indx) {
    dvector vv = new_dvector(n);
    int ok = ludecompose_ws(a, n, indx, vv);
    free_dvector(vv);
    return ok;
}

int ludecompose_ws(dmatrix a, int n, ivector indx, dvector vv) {
    for (int i = 0; i < n; i++) {
        double big = 0.0;
        for (int j = 0; j < n; j++) {
            double t = std::fabs(a[i][j]);
            if (t > big) big = t;
        }
        // Returns before a or indx is changed, so there are no factors to solve with.
        if (big == 0.0) return 0;
        // Pivots are compared relative to their row: a largest entry of 8 gives the scale 0.125.
        vv[i] = 1.0 / big;
    }
    for (int j = 0; j < n; j++) {
        for (int i = 0; i < j; i++) {
            double sum = a[i][j];
            for (int k = 0; k < i; k++) sum -= a[i][k] * a[k][j];
            a[i][j] = sum;
        }
        double big = 0.0;
        int imax = j;
        for (int i = j; i < n; i++) {
            double sum = a[i][j];
            for (int k = 0; k < j; k++) sum -= a[i][k] * a[k][j];
            a[i][j] = sum;
            double dum = vv[i] * std::fabs(sum);
            if (dum >= big) { // on ties the later row becomes the pivot
                big = dum;
                imax = i;
            }
        }
        if (j != imax) {
            // Swaps contents, not row pointers, so a[0] keeps the address that free_dmatrix
            // releases.
            for (int k = 0; k < n; k++) {
                double dum = a[imax][k];
                a[imax][k] = a[j][k];
                a[j][k] = dum;
            }
            vv[imax] = vv[j];
        }
        indx[j] = imax;
        if (a[j][j] == 0.0) a[j][j] = 1.0e-20;
        for (int i = j + 1; i < n; i++) a[i][j] /= a[j][j];
    }
    return 1;
}

void lusubstitute(dmatrix a, int n, ivector indx, dvector b) {
    int ii = -1;
    for (int i = 0; i < n; i++) {
        int ip = indx[i];
        double sum = b[ip];
        // Applies the recorded swaps to b in the order of the factoring.
        b[ip] = b[i];
        if (ii >= 0) {
            for (int j = ii; j < i; j++) sum -= a[i][j] * b[j];
        } else if (sum != 0.0) {
            ii = i; // skip the leading zeros of the right-hand side
        }
        b[i] = sum;
    }
    for (int i = n - 1; i >= 0; i--) {
        double sum = b[i];
        for (int j = i + 1; j < n; j++) sum -= a[i][j] * b[j];
        b[i] = sum / a[i][i];
    }
}

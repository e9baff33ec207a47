// LU decomposition by Crout's method with implicit partial pivoting, and
// the substitutions that solve with the factors.
#include "util/lu.h"

#include <atomic>
#include <cmath>

#include "util/parallel.h"

namespace {

// Column j's pivot row imax swapped into row j (its scale too), noted in
// indx, and the column below the diagonal divided by the pivot (a zero pivot
// taken as 1e-20, so a singular matrix still gives finite factors).
void pivotcolumn(dmatrix a, int n, int j, int imax, dvector vv, ivector indx) {
    if (j != imax) {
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

} // namespace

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
        if (big == 0.0) return 0;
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
        pivotcolumn(a, n, j, imax, vv, indx);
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

namespace {

// The column being factored by ludecomposelarge, shared by its workers: col
// holds column j, updated above the diagonal; the rows from `first` on take
// their sums in blocks of LUROWS rows.
struct lucolumn {
    dmatrix a;
    int n, j;
    double *col;
    std::atomic<int> next;
};

const int LUROWS = 64;

// Rows [lo, hi) of column j below the diagonal: col[i] -= sum over k < j of
// a[i][k] col[k], each sum in the order of k, four rows at a time.
void lowerrows(dmatrix a, const double *col, double *out, int j, int lo, int hi) {
    int i = lo;
    for (; i + 4 <= hi; i += 4) {
        const double *r0 = a[i], *r1 = a[i + 1], *r2 = a[i + 2], *r3 = a[i + 3];
        double s0 = out[i], s1 = out[i + 1], s2 = out[i + 2], s3 = out[i + 3];
        for (int k = 0; k < j; k++) {
            const double c = col[k];
            s0 -= r0[k] * c;
            s1 -= r1[k] * c;
            s2 -= r2[k] * c;
            s3 -= r3[k] * c;
        }
        out[i] = s0, out[i + 1] = s1, out[i + 2] = s2, out[i + 3] = s3;
    }
    for (; i < hi; i++) {
        const double *r = a[i];
        double s = out[i];
        for (int k = 0; k < j; k++) s -= r[k] * col[k];
        out[i] = s;
    }
}

void lowerworker(void *arg, int) {
    lucolumn *c = static_cast<lucolumn *>(arg);
    for (int lo; (lo = c->next.fetch_add(LUROWS, std::memory_order_relaxed)) < c->n;) {
        const int hi = lo + LUROWS < c->n ? lo + LUROWS : c->n;
        lowerrows(c->a, c->col, c->col, c->j, lo, hi);
    }
}

// Column j above the diagonal: col[i] -= sum over k < i of a[i][k] col[k]
// for i = 0 .. j-1 in turn (each uses the values above it), four rows at a
// time: the sums of a block run together over the values known before it,
// then take the block's own values one by one.
void upperrows(dmatrix a, double *col, int j) {
    int i = 0;
    for (; i + 4 <= j; i += 4) {
        const double *r0 = a[i], *r1 = a[i + 1], *r2 = a[i + 2], *r3 = a[i + 3];
        double s0 = col[i], s1 = col[i + 1], s2 = col[i + 2], s3 = col[i + 3];
        for (int k = 0; k < i; k++) {
            const double c = col[k];
            s0 -= r0[k] * c;
            s1 -= r1[k] * c;
            s2 -= r2[k] * c;
            s3 -= r3[k] * c;
        }
        col[i] = s0;
        s1 -= r1[i] * s0;
        col[i + 1] = s1;
        s2 -= r2[i] * s0;
        s2 -= r2[i + 1] * s1;
        col[i + 2] = s2;
        s3 -= r3[i] * s0;
        s3 -= r3[i + 1] * s1;
        s3 -= r3[i + 2] * s2;
        col[i + 3] = s3;
    }
    for (; i < j; i++) {
        const double *r = a[i];
        double s = col[i];
        for (int k = 0; k < i; k++) s -= r[k] * col[k];
        col[i] = s;
    }
}

// Below this many terms a column's rows below the diagonal stay on one worker.
const double PARALLELTERMS = 200000.0;

} // namespace

int ludecomposelarge(dmatrix a, int n, ivector indx, int nworkers, countedstep *step) {
    double *vv = new double[n > 0 ? n : 1];
    double *col = new double[n > 0 ? n : 1];
    int ok = 1;
    for (int i = 0; i < n && ok; i++) {
        double big = 0.0;
        for (int j = 0; j < n; j++) {
            double t = std::fabs(a[i][j]);
            if (t > big) big = t;
        }
        if (big == 0.0) ok = 0;
        vv[i] = ok ? 1.0 / big : 0.0;
    }
    for (int j = 0; j < n && ok; j++) {
        for (int i = 0; i < n; i++) col[i] = a[i][j];
        upperrows(a, col, j);
        if (nworkers > 1 && (double)(n - j) * j > PARALLELTERMS) {
            lucolumn c;
            c.a = a;
            c.n = n;
            c.j = j;
            c.col = col;
            c.next.store(j, std::memory_order_relaxed);
            parrun(nworkers, lowerworker, &c);
        } else {
            lowerrows(a, col, col, j, j, n);
        }
        for (int i = 0; i < n; i++) a[i][j] = col[i];
        double big = 0.0;
        int imax = j;
        for (int i = j; i < n; i++) {
            double dum = vv[i] * std::fabs(col[i]);
            if (dum >= big) { // on ties the later row becomes the pivot
                big = dum;
                imax = i;
            }
        }
        pivotcolumn(a, n, j, imax, vv, indx);
        if (step != nullptr) advancestep(step, 1);
    }
    delete[] vv;
    delete[] col;
    return ok;
}

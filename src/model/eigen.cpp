// The one-PAM rate matrix Q, its eigen-decomposition Q = E diag(L) E^-1 and
// the transition probabilities P(t) = E diag(exp(tL)) E^-1.
//
// The eigen-decomposition follows the classical EISPACK route for a real
// general matrix: reduction to upper Hessenberg form by stabilised elementary
// similarity transformations (elmhes), accumulation of those transformations
// (eltran), and the double-shift QR algorithm with back substitution for the
// eigenvectors (hqr2). These routines use 1-based indices internally (low = 1,
// hgh = n) on the 0-based arrays; the macros below do the translation.
#include "model/eigen.h"

#include <cmath>
#include <cstdio>

#include "util/lu.h"
#include "model/models.h"
#include "util/containers.h"
#include "util/datatype.h"
#include "util/exit.h"
#include "util/settingdefaults.h"

// Turns model parameters into the eigenvalues, eigenvectors and inverse eigenvectors of a rate
// matrix scaled to 0.01 expected changes per site. Control enters at tranprobmat, which calls
// eigensystem, luinverse and checkevector in that order, each working on the result of the one
// before. Inside eigensystem the matrix passes through elmhes, eltran and hqr2; they share it in
// place, so eltran has to read the multipliers left by elmhes before hqr2 overwrites them. A QR
// iteration without convergence or a failed LU decomposition ends the run, while the two numerical
// checks only print a warning.
int printrmatr_optn = DEFAULTS.printrmatr_optn;

// 1-based element access for the EISPACK-style routines.
#define A1(m, i, j) ((m)[(i)-1][(j)-1])
#define V1(v, i) ((v)[(i)-1])

// Magnitude of a with the sign of b (b = 0 counts as positive).
static double signof(double a, double b) {
    return b >= 0.0 ? fabs(a) : -fabs(a);
}

// Works in place: the Hessenberg form ends up on and above the sub-diagonal, the elimination
// multipliers stay below it, and ordr[m] records the row swapped with m. With n below 3 there is
// nothing to reduce, and ordr is left unset.
void elmhes(dmatrix a, ivector ordr, int n) {
    const int low = 1, hgh = n;
    int la = hgh - 1;
    int kp1 = low + 1;
    if (la < kp1) return;

    for (int m = kp1; m <= la; m++) {
        int mm1 = m - 1;
        double x = 0.0;
        int i = m;
        // Pivot: the largest element of column m-1 at or below row m.
        for (int j = m; j <= hgh; j++) {
            // The strict comparison keeps the first of equally large elements. If the column is
            // all zero, x stays 0 and the elimination below is skipped, which also avoids dividing
            // by it.
            if (fabs(A1(a, j, mm1)) > fabs(x)) {
                x = A1(a, j, mm1);
                i = j;
            }
        }
        V1(ordr, m) = i;
        if (i != m) {
            // Swapping rows i and m must be matched by swapping columns i and m, or the
            // eigenvalues would change. The row swap starts at column m-1, so multipliers stored
            // further left keep their places.
            for (int j = mm1; j <= n; j++) {
                double y = A1(a, i, j);
                A1(a, i, j) = A1(a, m, j);
                A1(a, m, j) = y;
            }
            for (int j = 1; j <= hgh; j++) {
                double y = A1(a, j, i);
                A1(a, j, i) = A1(a, j, m);
                A1(a, j, m) = y;
            }
        }
        if (x != 0.0) {
            for (i = m + 1; i <= hgh; i++) {
                double y = A1(a, i, mm1);
                if (y == 0.0) continue;
                y /= x;
                // The multiplier takes the place of the element it eliminates, where eltran looks
                // for it. With pivot 4 and element 2 it is 0.5.
                A1(a, i, mm1) = y;
                // Subtracting y times row m from row i is paired with adding y times column i to
                // column m, the inverse operation, so the step stays a similarity transformation.
                // The row update starts at column m to spare the multiplier in column m-1.
                for (int j = m; j <= n; j++) A1(a, i, j) -= y * A1(a, m, j);
                for (int j = 1; j <= hgh; j++) A1(a, j, m) += y * A1(a, j, i);
            }
        }
    }
}

// Starts zz as the identity and applies the steps of elmhes in reverse, from row n-1 down to 2.
// With n below 3 the identity is the answer, and ordr is not read.
void eltran(dmatrix a, dmatrix zz, ivector ordr, int n) {
    const int low = 1, hgh = n;
    for (int j = 1; j <= n; j++) {
        for (int i = 1; i <= n; i++) A1(zz, i, j) = 0.0;
        A1(zz, j, j) = 1.0;
    }
    int kl = hgh - low - 1;
    if (kl < 1) return;

    for (int mm = 1; mm <= kl; mm++) {
        int mp = hgh - mm;
        // The multipliers of step mp lie in column mp-1 of a but belong in column mp of the
        // transformation.
        for (int i = mp + 1; i <= hgh; i++) A1(zz, i, mp) = A1(a, i, mp - 1);
        int i = V1(ordr, mp);
        // Row mp is still a row of the identity here, so the swap with row i is a copy upwards
        // followed by writing that identity row into row i.
        if (i != mp) {
            for (int j = mp; j <= hgh; j++) {
                A1(zz, mp, j) = A1(zz, i, j);
                A1(zz, i, j) = 0.0;
            }
            A1(zz, i, mp) = 1.0;
        }
    }
}

// Complex quotient (ar + i ai) / (br + i bi). Dividing by |br| + |bi| first keeps the squares from
// overflowing or underflowing; the divisor must not be zero. For (1 + 2i) / (3 + 4i) the scale is
// 7 and the result 0.44 + 0.08i.
void mcdiv(double ar, double ai, double br, double bi, double *cr, double *ci) {
    double s = fabs(br) + fabs(bi);
    double ars = ar / s, ais = ai / s, brs = br / s, bis = bi / s;
    s = brs * brs + bis * bis;
    *cr = (ars * brs + ais * bis) / s;
    *ci = (ais * brs - ars * bis) / s;
}

// Ends the run when the QR iteration does not converge.
[[noreturn]] static void hqr2failure() {
    fprintf(stdout, "\n\n\nHALT: PLEASE REPORT ERROR B TO DEVELOPERS\n\n\n");
    vr_exit(1, nullptr, 0, __FILE__, __LINE__, exit_wait_optn);
}

// Back substitution of hqr2: eigenvectors of the quasi-triangular h, then
// transformed back with zz. norm is the norm of the Hessenberg matrix.
static void hqr2vectors(int n, int low, int hgh, dmatrix h, dmatrix zz, dvector wr, dvector wi,
                        double norm) {
    double p, q, r = 0.0, s = 0.0, t, w, x, y, z = 0.0, ra, sa, vr, vi, tst1, tst2;

    // Columns of h are overwritten with vectors from the last to the first. Solving for root en
    // reads only columns up to en, so vectors already stored to the right do no harm.
    for (int en = n; en >= 1; en--) {
        p = V1(wr, en);
        q = V1(wi, en);
        int na = en - 1;
        // A positive imaginary part marks the first root of a complex pair. Its column was filled
        // together with that of the second root, one turn earlier.
        if (q > 0.0) continue;
        if (q == 0.0) {
            // Real vector.
            int m = en;
            A1(h, en, en) = 1.0;
            for (int i = na; i >= 1; i--) {
                w = A1(h, i, i) - p;
                r = 0.0;
                for (int j = m; j <= en; j++) r += A1(h, i, j) * A1(h, j, en);
                // This is the lower row of a 2x2 block. Its diagonal and right-hand side wait in z
                // and s until the row above is reached; m is not moved, so the sum for that row
                // leaves out the still unknown component i.
                if (V1(wi, i) < 0.0) {
                    z = w;
                    s = r;
                    continue;
                }
                m = i;
                if (V1(wi, i) == 0.0) {
                    t = w;
                    // A root equal to the one being solved would give a zero divisor. It is
                    // replaced by a value just small enough to vanish when added to norm, which
                    // keeps the component finite.
                    if (t == 0.0) {
                        tst1 = norm;
                        t = tst1;
                        do {
                            t = 0.01 * t;
                            tst2 = norm + t;
                        } while (tst2 > tst1);
                    }
                    A1(h, i, en) = -r / t;
                } else {
                    // Real equations of a 2x2 block.
                    x = A1(h, i, i + 1);
                    y = A1(h, i + 1, i);
                    // Determinant of the 2x2 block shifted by p. It is positive because the
                    // block's roots have a nonzero imaginary part.
                    q = (V1(wr, i) - p) * (V1(wr, i) - p) + V1(wi, i) * V1(wi, i);
                    t = (x * s - z * r) / q;
                    A1(h, i, en) = t;
                    // Either equation of the block gives the second component; the one with the
                    // larger divisor loses less accuracy.
                    if (fabs(x) > fabs(z))
                        A1(h, i + 1, en) = (-r - w * t) / x;
                    else
                        A1(h, i + 1, en) = (-s - y * t) / z;
                }
                // Overflow control.
                t = fabs(A1(h, i, en));
                if (t == 0.0) continue;
                tst1 = t;
                tst2 = tst1 + 1.0 / tst1;
                // The sum exceeds t as long as 1/t still registers in double precision. At t =
                // 1000 nothing happens; at t = 1e9 the 1e-9 is lost, and the components found so
                // far are divided by t. An eigenvector may be rescaled freely.
                if (tst2 > tst1) continue;
                for (int j = i; j <= en; j++) A1(h, j, en) /= t;
            }
        } else {
            // Complex vector; the last component is chosen imaginary so that
            // the eigenvector matrix is triangular.
            int m = na;
            // Columns na and en receive the real and imaginary parts of one vector. The larger
            // off-diagonal element of the block serves as divisor, directly or through mcdiv.
            if (fabs(A1(h, en, na)) > fabs(A1(h, na, en))) {
                A1(h, na, na) = q / A1(h, en, na);
                A1(h, na, en) = -(A1(h, en, en) - p) / A1(h, en, na);
            } else {
                mcdiv(0.0, -A1(h, na, en), A1(h, na, na) - p, q, &A1(h, na, na), &A1(h, na, en));
            }
            A1(h, en, na) = 0.0;
            A1(h, en, en) = 1.0;
            int enm2 = na - 1;
            for (int i = enm2; i >= 1; i--) {
                w = A1(h, i, i) - p;
                ra = 0.0;
                sa = 0.0;
                for (int j = m; j <= en; j++) {
                    ra += A1(h, i, j) * A1(h, j, na);
                    sa += A1(h, i, j) * A1(h, j, en);
                }
                // As in the real case, the lower row of a block is set aside, here with both parts
                // of its right-hand side, and solved with the row above.
                if (V1(wi, i) < 0.0) {
                    z = w;
                    r = ra;
                    s = sa;
                    continue;
                }
                m = i;
                if (V1(wi, i) == 0.0) {
                    mcdiv(-ra, -sa, w, q, &A1(h, i, na), &A1(h, i, en));
                } else {
                    // Complex equations of a 2x2 block.
                    x = A1(h, i, i + 1);
                    y = A1(h, i + 1, i);
                    vr = (V1(wr, i) - p) * (V1(wr, i) - p) + V1(wi, i) * V1(wi, i) - q * q;
                    vi = (V1(wr, i) - p) * 2.0 * q;
                    // The complex divisor vanishes when this block has the same pair of roots as
                    // the one being solved. A tiny real part relative to the size of the block
                    // then stands in for it.
                    if (vr == 0.0 && vi == 0.0) {
                        tst1 = norm * (fabs(w) + fabs(q) + fabs(x) + fabs(y) + fabs(z));
                        vr = tst1;
                        do {
                            vr = 0.01 * vr;
                            tst2 = tst1 + vr;
                        } while (tst2 > tst1);
                    }
                    mcdiv(x * r - z * ra + q * sa, x * s - z * sa - q * ra, vr, vi, &A1(h, i, na),
                          &A1(h, i, en));
                    if (fabs(x) > fabs(z) + fabs(q)) {
                        A1(h, i + 1, na) = (-ra - w * A1(h, i, na) + q * A1(h, i, en)) / x;
                        A1(h, i + 1, en) = (-sa - w * A1(h, i, en) - q * A1(h, i, na)) / x;
                    } else {
                        mcdiv(-r - y * A1(h, i, na), -s - y * A1(h, i, en), z, q, &A1(h, i + 1, na),
                              &A1(h, i + 1, en));
                    }
                }
                // Overflow control.
                t = fmax(fabs(A1(h, i, na)), fabs(A1(h, i, en)));
                if (t == 0.0) continue;
                tst1 = t;
                tst2 = tst1 + 1.0 / tst1;
                if (tst2 > tst1) continue;
                for (int j = i; j <= en; j++) {
                    A1(h, j, na) /= t;
                    A1(h, j, en) /= t;
                }
            }
        }
    }

    // Vectors of roots isolated outside [low, hgh].
    for (int i = 1; i <= n; i++) {
        // The call in eigensystem passes low = 1 and hgh = n, so no row is copied there.
        if (i >= low && i <= hgh) continue;
        for (int j = i; j <= n; j++) A1(zz, i, j) = A1(h, i, j);
    }

    // Multiply by the transformation matrix to get the vectors of the
    // original matrix.
    for (int j = n; j >= low; j--) {
        // Column j of the product replaces column j of zz. Since h is triangular the sum needs
        // columns up to j only, and going from right to left leaves those unmodified until they
        // are used.
        int m = j < hgh ? j : hgh;
        for (int i = low; i <= hgh; i++) {
            double sum = 0.0;
            for (int k = low; k <= m; k++) sum += A1(zz, i, k) * A1(h, k, j);
            A1(zz, i, j) = sum;
        }
    }
}

// Finds the roots from the bottom of h upwards, shrinking the active block ending at en by one or
// two rows at a time. zz must enter with the transformation from eltran and leaves with the
// eigenvectors as columns; h is destroyed. wr and wi receive the real and imaginary parts.
void hqr2(int n, int low, int hgh, dmatrix h, dmatrix zz, dvector wr, dvector wi) {
    double p = 0.0, q = 0.0, r = 0.0, s, t, w, x, y, z, tst1, tst2;
    double norm = 0.0;

    // Roots isolated by balancing, and the norm of the Hessenberg matrix.
    int k = 1;
    for (int i = 1; i <= n; i++) {
        // Starting at column i-1 takes in the sub-diagonal but leaves out the multipliers that
        // elmhes stored below it.
        for (int j = k; j <= n; j++) norm += fabs(A1(h, i, j));
        k = i;
        if (i >= low && i <= hgh) continue;
        V1(wr, i) = A1(h, i, i);
        V1(wi, i) = 0.0;
    }

    int en = hgh;
    // t sums the exceptional shifts taken off the diagonal and is added back to each root found.
    t = 0.0;
    // The iteration budget is shared by all roots, for example 600 for 20 states, whereas its
    // restarts for each root or pair.
    int itn = 30 * n;

    while (en >= low) {
        int its = 0;
        int na = en - 1;
        int enm2 = na - 1;
        for (;;) {
            // Look for a single small sub-diagonal element.
            int l;
            for (l = en; l > low; l--) {
                s = fabs(A1(h, l - 1, l - 1)) + fabs(A1(h, l, l));
                // With both neighbouring diagonal elements zero there is no local scale, so the
                // norm of the matrix is used.
                if (s == 0.0) s = norm;
                tst1 = s;
                tst2 = tst1 + fabs(A1(h, l, l - 1));
                // The element is negligible when adding it to its neighbours' magnitude changes
                // nothing in double precision. Without such an element the loop ends at l = low,
                // and the whole block stays active.
                if (tst2 == tst1) break;
            }

            x = A1(h, en, en);
            if (l == en) {
                // One root found.
                A1(h, en, en) = x + t;
                V1(wr, en) = A1(h, en, en);
                V1(wi, en) = 0.0;
                en = na;
                break;
            }
            y = A1(h, na, na);
            w = A1(h, en, na) * A1(h, na, en);
            if (l == na) {
                // Two roots found.
                p = (y - x) / 2.0;
                // q is the discriminant of the bottom 2x2 block; its sign separates a real pair
                // from a complex one. For rows (2, 1) and (1, 2) with t = 0, p = 0 and q = 1,
                // which gives the roots 3 and 1.
                q = p * p + w;
                z = sqrt(fabs(q));
                A1(h, en, en) = x + t;
                x = A1(h, en, en);
                A1(h, na, na) = y + t;
                if (q >= 0.0) {
                    // Real pair.
                    z = p + signof(z, p);
                    V1(wr, na) = x + z;
                    V1(wr, en) = V1(wr, na);
                    if (z != 0.0) V1(wr, en) = x - w / z;
                    V1(wi, na) = 0.0;
                    V1(wi, en) = 0.0;
                    x = A1(h, en, na);
                    s = fabs(x) + fabs(z);
                    p = x / s;
                    q = z / s;
                    r = sqrt(p * p + q * q);
                    p = p / r;
                    q = q / r;
                    // The rotation makes the block of the real pair triangular. It is applied to
                    // rows, then columns, then zz, so that h and the accumulated transformation
                    // stay consistent.
                    for (int j = na; j <= n; j++) {
                        z = A1(h, na, j);
                        A1(h, na, j) = q * z + p * A1(h, en, j);
                        A1(h, en, j) = q * A1(h, en, j) - p * z;
                    }
                    for (int i = 1; i <= en; i++) {
                        z = A1(h, i, na);
                        A1(h, i, na) = q * z + p * A1(h, i, en);
                        A1(h, i, en) = q * A1(h, i, en) - p * z;
                    }
                    for (int i = low; i <= hgh; i++) {
                        z = A1(zz, i, na);
                        A1(zz, i, na) = q * z + p * A1(zz, i, en);
                        A1(zz, i, en) = q * A1(zz, i, en) - p * z;
                    }
                } else {
                    // Complex pair.
                    V1(wr, na) = x + p;
                    V1(wr, en) = x + p;
                    // The positive imaginary part goes first; hqr2vectors relies on this order to
                    // treat each pair once.
                    V1(wi, na) = z;
                    V1(wi, en) = -z;
                }
                en = enm2;
                break;
            }

            if (itn == 0) hqr2failure();
            if (its == 10 || its == 20) {
                // Exceptional shift.
                t += x;
                // After ten and twenty iterations without a root, the usual shift may be cycling.
                // The diagonal is moved by x, which t remembers, and the next shift is formed from
                // sub-diagonal elements.
                for (int i = low; i <= en; i++) A1(h, i, i) -= x;
                s = fabs(A1(h, en, na)) + fabs(A1(h, na, enm2));
                x = 0.75 * s;
                y = x;
                w = -0.4375 * s * s;
            }
            its++;
            itn--;

            // Look for two consecutive small sub-diagonal elements.
            int m;
            // Searches upwards for the row where the double step can start. p, q and r are the
            // first column of the doubly shifted matrix product, divided by their sum of
            // magnitudes to keep them in range.
            for (m = enm2; m >= l; m--) {
                z = A1(h, m, m);
                r = x - z;
                s = y - z;
                p = (r * s - w) / A1(h, m + 1, m) + A1(h, m, m + 1);
                q = A1(h, m + 1, m + 1) - z - r - s;
                r = A1(h, m + 2, m + 1);
                s = fabs(p) + fabs(q) + fabs(r);
                p = p / s;
                q = q / s;
                r = r / s;
                // Stopping at l also keeps the test below from reading row and column 0 when l is
                // 1.
                if (m == l) break;
                tst1 = fabs(p) * (fabs(A1(h, m - 1, m - 1)) + fabs(z) + fabs(A1(h, m + 1, m + 1)));
                tst2 = tst1 + fabs(A1(h, m, m - 1)) * (fabs(q) + fabs(r));
                if (tst2 == tst1) break;
            }

            for (int i = m + 2; i <= en; i++) {
                // Clears old multipliers and remainders of earlier steps. The sweep below reads
                // these positions as the bulge it chases down and needs zeros there at the start.
                A1(h, i, i - 2) = 0.0;
                if (i != m + 2) A1(h, i, i - 3) = 0.0;
            }

            // Double QR step on rows l..en and columns m..en.
            for (k = m; k <= na; k++) {
                // Each reflection acts on three rows, except the last, at k = na, where only two
                // are left.
                int notlast = (k != na);
                if (k != m) {
                    p = A1(h, k, k - 1);
                    q = A1(h, k + 1, k - 1);
                    r = notlast ? A1(h, k + 2, k - 1) : 0.0;
                    x = fabs(p) + fabs(q) + fabs(r);
                    // Nothing is left to eliminate in this column, and scaling by x would divide
                    // by zero.
                    if (x == 0.0) continue;
                    p = p / x;
                    q = q / x;
                    r = r / x;
                }
                s = signof(sqrt(p * p + q * q + r * r), p);
                // Past the first reflection, column k-1 becomes a single element, with x undoing
                // the scaling. A sweep starting below row l only flips the sign of the element
                // left of it.
                if (k != m)
                    A1(h, k, k - 1) = -s * x;
                else if (l != m)
                    A1(h, k, k - 1) = -A1(h, k, k - 1);
                // s has the sign of p, so this sum cannot cancel. For a column (3, 4, 0), s has
                // the size 5, x = 1.6, y = 0.8 and q = 0.5; the row update then turns the column
                // into (-5, 0, 0).
                p = p + s;
                x = p / s;
                y = q / s;
                z = r / s;
                q = q / p;
                r = r / p;
                // Below row k+3 these columns hold only zeros, so the column update can stop
                // there. Row updates run to column n, beyond the active block, because back
                // substitution needs the complete triangular form.
                int jmax = en < k + 3 ? en : k + 3;
                if (!notlast) {
                    for (int j = k; j <= n; j++) {
                        p = A1(h, k, j) + q * A1(h, k + 1, j);
                        A1(h, k, j) -= p * x;
                        A1(h, k + 1, j) -= p * y;
                    }
                    for (int i = 1; i <= jmax; i++) {
                        p = x * A1(h, i, k) + y * A1(h, i, k + 1);
                        A1(h, i, k) -= p;
                        A1(h, i, k + 1) -= p * q;
                    }
                    for (int i = low; i <= hgh; i++) {
                        p = x * A1(zz, i, k) + y * A1(zz, i, k + 1);
                        A1(zz, i, k) -= p;
                        A1(zz, i, k + 1) -= p * q;
                    }
                } else {
                    for (int j = k; j <= n; j++) {
                        p = A1(h, k, j) + q * A1(h, k + 1, j) + r * A1(h, k + 2, j);
                        A1(h, k, j) -= p * x;
                        A1(h, k + 1, j) -= p * y;
                        A1(h, k + 2, j) -= p * z;
                    }
                    for (int i = 1; i <= jmax; i++) {
                        p = x * A1(h, i, k) + y * A1(h, i, k + 1) + z * A1(h, i, k + 2);
                        A1(h, i, k) -= p;
                        A1(h, i, k + 1) -= p * q;
                        A1(h, i, k + 2) -= p * r;
                    }
                    // The same column operations on zz accumulate the transformation that
                    // hqr2vectors multiplies with at the end.
                    for (int i = low; i <= hgh; i++) {
                        p = x * A1(zz, i, k) + y * A1(zz, i, k + 1) + z * A1(zz, i, k + 2);
                        A1(zz, i, k) -= p;
                        A1(zz, i, k + 1) -= p * q;
                        A1(zz, i, k + 2) -= p * r;
                    }
                }
            }
        }
    }

    // A zero matrix has only zero roots, and zz is already a valid set of vectors. Back
    // substitution would derive its replacement divisor from norm and divide by zero.
    if (norm == 0.0) return;
    hqr2vectors(n, low, hgh, h, zz, wr, wi, norm);
}

#undef A1
#undef V1

// Multiplies column j by freqs[j], sets each diagonal so that its row sums to zero, and scales by
// the mean rate s. With two states of frequency 0.5 and exchangeability 1, s = 0.5 and delta =
// 0.02, so the off-diagonal rates become 0.01. At least one rate must be nonzero, or s is 0.
void onepamratematrix(dmatrix a, const double *freqs, int n) {
    for (int i = 0; i < n; i++)
        for (int j = 0; j < n; j++) a[i][j] *= freqs[j];

    double s = 0.0;
    for (int i = 0; i < n; i++) {
        double m = 0.0;
        for (int j = 0; j < n; j++)
            if (j != i) m += a[i][j];
        a[i][i] = -m; // total rate out of i, scaled below
        s += m * freqs[i];
    }
    double delta = 0.01 / s;
    for (int i = 0; i < n; i++)
        for (int j = 0; j < n; j++) a[i][j] *= delta;
}

// With do_multpi row i is weighted by freqs[i], turning rates into flows between states; for the
// normalized Q the closing sum is then 0.01. Diagonal elements are printed but left out of the
// sums.
void printratematrix(FILE *fp, dmatrix a, int do_multpi, const double *freqs, int n) {
    double total = 0.0;
    for (int i = 0; i < n; i++) {
        double rowsum = 0.0;
        fprintf(fp, "%-10s ", int2code(i));
        for (int j = 0; j < n; j++) {
            double v = do_multpi ? a[i][j] * freqs[i] : a[i][j];
            if (j != i) rowsum += v;
            fprintf(fp, "%10.5f", v);
        }
        fprintf(fp, " row=%10.5f\n", rowsum);
        total += rowsum;
    }
    fprintf(fp, "off-diagonal sum = %10.5f\n", total);
}

void eigensystem(modelparams *p, const double *freqs, dvector eval, dmatrix evec) {
    int n = p->states;
    dmatrix a = new_dmatrix(n, n);
    dmatrix b = new_dmatrix(n, n);
    ivector ordr = new_ivector(n);
    dvector evali = new_dvector(n);
    dvector forg = new_dvector(n);

    // Takes p as modifiable because the equivalent rates of HKY and TN are written back into it.
    // The scaling below uses freqs, not forg.
    rtfdata(p, a, forg);
    if (printrmatr_optn) {
        fprintf(stdout, "Current rate matrix R :\n");
        printratematrix(stdout, a, 0, freqs, n);
        printratematrix(stdout, a, 1, freqs, n);
        fprintf(stdout, "\n");
    }

    onepamratematrix(a, freqs, n);
    if (printrmatr_optn) {
        fprintf(stdout, "Current transition matrix Q (1 PAM normalized):\n");
        printratematrix(stdout, a, 0, freqs, n);
        printratematrix(stdout, a, 1, freqs, n);
    }

    // The decomposition destroys a, so the residual check needs its own copy of Q.
    for (int i = 0; i < n; i++)
        for (int j = 0; j < n; j++) b[i][j] = a[i][j];

    elmhes(a, ordr, n);
    eltran(a, evec, ordr, n);
    // The imaginary parts go to evali and are dropped; callers get only the real parts.
    hqr2(n, 1, n, a, evec, eval, evali);

    // Residual of Q e_i = lambda_i e_i, accumulated over the rows of each pair.
    int error = 0;
    for (int i = 0; i < n; i++) {
        double sum = 0.0;
        for (int j = 0; j < n; j++) {
            double qe = 0.0;
            for (int k = 0; k < n; k++) qe += b[j][k] * evec[k][i];
            sum += qe;
            sum -= eval[i] * evec[j][i];
            if (fabs(sum) > 1.0e-5) error = 1;
        }
    }
    if (error) fprintf(stdout, "\nWARNING: Eigensystem doesn't satisfy eigenvalue equation!\n");

    free_dvector(forg);
    free_dvector(evali);
    free_ivector(ordr);
    free_dmatrix(b);
    free_dmatrix(a);
}

// The decomposition runs on a copy, so inmat survives for the product test in checkevector.
void luinverse(dmatrix inmat, dmatrix imtrx, int size) {
    int n = size;
    dmatrix omtrx = new_dmatrix(n, n);
    ivector perm = new_ivector(n);
    dvector col = new_dvector(n);
    for (int i = 0; i < n; i++)
        for (int j = 0; j < n; j++) omtrx[i][j] = inmat[i][j];
    if (!ludecompose(omtrx, n, perm)) {
        // The eigenvector matrix has an all-zero row.
        fprintf(stdout, "\n\n\nHALT: PLEASE REPORT ERROR C TO DEVELOPERS\n\n\n");
        vr_exit(1, nullptr, 0, __FILE__, __LINE__, exit_wait_optn);
    }
    // One forward and back substitution per column of the identity.
    for (int l = 0; l < n; l++) {
        // lusubstitute replaces the right-hand side by the solution, so the unit vector is set up
        // again for each column.
        for (int i = 0; i < n; i++) col[i] = 0.0;
        col[l] = 1.0;
        lusubstitute(omtrx, n, perm, col);
        for (int i = 0; i < n; i++) imtrx[i][l] = col[i];
    }
    free_dvector(col);
    free_ivector(perm);
    free_dmatrix(omtrx);
}

// Compares evec times ivec with the identity, allowing 1e-5 per element, and stops after the first
// row with a deviation. The result is a message only; the matrices are left as they are.
void checkevector(dmatrix evec, dmatrix ivec, int nn) {
    int error = 0;
    for (int i = 0; i < nn && !error; i++) {
        for (int j = 0; j < nn; j++) {
            double sum = 0.0;
            for (int k = 0; k < nn; k++) sum += evec[i][k] * ivec[k][j];
            if (i == j) {
                if (fabs(sum - 1.0) > 1.0e-5) error = 1;
            } else if (fabs(sum) > 1.0e-5) {
                error = 1;
            }
        }
    }
    if (error) fprintf(stdout, "\nWARNING: Inversion of eigenvector matrix not perfect!\n");
}

// m must be allocated with tpmradix equal to p->states, since the decomposition is sized by one
// and the inversion by the other. The frequencies are copied first because eigensystem reads them
// from m.
void tranprobmat(lkmodel *m, modelparams *p) {
    const int n = m->tpmradix;
    for (int i = 0; i < n; i++) m->freqs[i] = p->freqs[i];
    eigensystem(p, m->freqs, m->eval, m->evec);
    luinverse(m->evec, m->ievc, n);
    checkevector(m->evec, m->ievc, n);
}

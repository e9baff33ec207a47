// The eigen-decomposition routines on general real matrices, complex
// division, the LU inverse and the checks with their messages.
#include <algorithm>
#include <cmath>
#include <string>

#include "model/modelfixture.h"

using namespace modeltest;

namespace {

// Tests the numerical routines against known answers or against the equation that defines the
// result, so that no reference decomposition is needed. Matrices are copied into the program's own
// arrays, decomposed or inverted there, and the result is multiplied with the untouched original.
// Pseudorandom matrices come from a fixed seed and serve both the eigenvalue and the inversion
// tests. Calls that are expected to halt run in a child process, whose exit code and output are
// then compared.
TEST(Mcdiv, ComplexQuotients) {
    struct {
        double ar, ai, br, bi, cr, ci;
    } cases[] = {
        {1, 2, 3, 4, 0.44, 0.08},          // (1+2i)/(3+4i) = (11+2i)/25
        {0, 1, 0, 1, 1, 0},                // i/i
        {5, 0, 0, -2, 0, 2.5},             // 5/(-2i)
        {-3, 6, 1e-8, 3e-8, 1.5e8, 1.5e8}, // scaled denominator: (-3+6i)/(1+3i) = 1.5+1.5i
    };
    for (auto &c : cases) {
        double cr, ci;
        mcdiv(c.ar, c.ai, c.br, c.bi, &cr, &ci);
        // The tolerance is absolute up to 1 and relative above: a quotient of 1.5e8 may be off by
        // 1.5e-6.
        EXPECT_NEAR(cr, c.cr, 1e-14 * std::fmax(1.0, std::fabs(c.cr)));
        EXPECT_NEAR(ci, c.ci, 1e-14 * std::fmax(1.0, std::fabs(c.ci)));
    }
}

// Runs the three EISPACK steps on a copy of m; checks A v = lambda v for
// every eigenpair, real or complex, and returns the eigenvalues.
void decomposeandcheck(const matrix &m, std::vector<double> *wr, std::vector<double> *wi) {
    int n = (int)m.size();
    dmatrix a = new_dmatrix(n, n), z = new_dmatrix(n, n);
    ivector ordr = new_ivector(n);
    dvector er = new_dvector(n), ei = new_dvector(n);
    for (int i = 0; i < n; i++)
        for (int j = 0; j < n; j++) a[i][j] = m[i][j];
    // The order is fixed: elmhes reduces a to Hessenberg form and notes its interchanges in ordr,
    // eltran builds the transformation in z from both, and hqr2 turns z into the eigenvectors. As
    // a is overwritten on the way, the checks below use m.
    elmhes(a, ordr, n);
    eltran(a, z, ordr, n);
    hqr2(n, 1, n, a, z, er, ei);

    for (int k = 0; k < n; k++) {
        if (ei[k] == 0.0) {
            // A zero vector would satisfy A v = lambda v for any lambda, so the length is checked
            // first.
            double len = 0.0;
            for (int i = 0; i < n; i++) len += z[i][k] * z[i][k];
            EXPECT_GT(len, 1e-6) << "eigenvector " << k;
            for (int i = 0; i < n; i++) {
                double av = 0.0;
                for (int j = 0; j < n; j++) av += m[i][j] * z[j][k];
                EXPECT_NEAR(av, er[k] * z[i][k], 1e-11) << "eigenpair " << k;
            }
        } else {
            // A complex pair: columns k and k+1 hold the real and imaginary
            // parts of the vector of er[k] + i ei[k] (ei[k] > 0).
            ASSERT_GT(ei[k], 0.0);
            // This must stop the function, since column k + 1 is read below. ASSERT returns
            // without a value, which is why the function is void and hands its results back
            // through pointers.
            ASSERT_LT(k + 1, n);
            EXPECT_EQ(er[k + 1], er[k]);
            EXPECT_EQ(ei[k + 1], -ei[k]);
            double len = 0.0;
            for (int i = 0; i < n; i++) len += z[i][k] * z[i][k] + z[i][k + 1] * z[i][k + 1];
            EXPECT_GT(len, 1e-6);
            for (int i = 0; i < n; i++) {
                double avr = 0.0, avi = 0.0;
                for (int j = 0; j < n; j++) {
                    avr += m[i][j] * z[j][k];
                    avi += m[i][j] * z[j][k + 1];
                }
                // With v = x + iy and lambda = a + ib, the real part of lambda v is ax - by and
                // the imaginary part ay + bx.
                EXPECT_NEAR(avr, er[k] * z[i][k] - ei[k] * z[i][k + 1], 1e-11);
                EXPECT_NEAR(avi, er[k] * z[i][k + 1] + ei[k] * z[i][k], 1e-11);
            }
            // Skips the conjugate column. Its ei is negative and would fail the check for a
            // positive one.
            k++;
        }
    }
    wr->assign(er, er + n);
    wi->assign(ei, ei + n);
    free_dvector(ei);
    free_dvector(er);
    free_ivector(ordr);
    free_dmatrix(z);
    free_dmatrix(a);
}

// A linear congruential generator relying on unsigned wraparound. The low 8 bits, which repeat
// soonest, are dropped; the remainder 0 to 20000 then maps to -1 to 1 in steps of 0.0001. Equal
// seeds give equal matrices.
matrix pseudorandom(int n, unsigned seed) {
    matrix m = zeromatrix(n);
    for (int i = 0; i < n; i++)
        for (int j = 0; j < n; j++) {
            seed = seed * 1103515245u + 12345u;
            m[i][j] = ((seed >> 8) % 20001) / 10000.0 - 1.0;
        }
    return m;
}

TEST(Hqr2, RotationHasComplexPair) {
    std::vector<double> wr, wi;
    // The upper block is a quarter turn with eigenvalues i and -i; the third axis adds the real
    // eigenvalue 2.
    decomposeandcheck({{0, -1, 0}, {1, 0, 0}, {0, 0, 2}}, &wr, &wi);
    int complexcount = 0;
    for (int k = 0; k < 3; k++) {
        if (wi[k] != 0.0) {
            complexcount++;
            EXPECT_NEAR(wr[k], 0.0, 1e-14);
            EXPECT_NEAR(std::fabs(wi[k]), 1.0, 1e-14);
        } else {
            EXPECT_NEAR(wr[k], 2.0, 1e-14);
        }
    }
    EXPECT_EQ(complexcount, 2);
}

TEST(Hqr2, GeneralMatrices) {
    for (int n : {2, 3, 5, 8, 12, 20})
        for (unsigned seed : {1u, 7u, 99u}) {
            matrix m = pseudorandom(n, seed);
            std::vector<double> wr, wi;
            decomposeandcheck(m, &wr, &wi);
            double trace = 0.0, sum = 0.0, imag = 0.0;
            for (int i = 0; i < n; i++) {
                trace += m[i][i];
                sum += wr[i];
                imag += wi[i];
            }
            // The eigenvalues of a matrix add up to its trace, which also catches one that is
            // missing or reported twice.
            EXPECT_NEAR(sum, trace, 1e-11) << n << " " << seed;
            // Exact, because the two imaginary parts of a pair are adjacent and cancel without
            // rounding.
            EXPECT_EQ(imag, 0.0);
        }
}

TEST(Hqr2, TriangularAndDegenerateMatrices) {
    std::vector<double> wr, wi;
    // The eigenvalues of a triangular matrix are its diagonal, here 3, 1 and 9. They are sorted
    // because their order is not part of the check.
    decomposeandcheck({{3, 1, 4}, {0, 1, 5}, {0, 0, 9}}, &wr, &wi);
    std::vector<double> sorted = wr;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_NEAR(sorted[0], 1.0, 1e-14);
    EXPECT_NEAR(sorted[1], 3.0, 1e-14);
    EXPECT_NEAR(sorted[2], 9.0, 1e-14);

    // A threefold eigenvalue; each column of z must still be a nonzero eigenvector.
    decomposeandcheck({{2, 0, 0}, {0, 2, 0}, {0, 0, 2}}, &wr, &wi);
    for (double v : wr) EXPECT_EQ(v, 2.0);

    decomposeandcheck({{0, 0}, {0, 0}}, &wr, &wi); // zero norm
    for (double v : wr) EXPECT_EQ(v, 0.0);

    decomposeandcheck({{4}}, &wr, &wi);
    EXPECT_EQ(wr[0], 4.0);
}

// A matrix of NaNs never deflates, so the iteration budget runs out.
void hqr2onnans() {
    const int n = 4;
    dmatrix a = new_dmatrix(n, n), z = new_dmatrix(n, n);
    dvector wr = new_dvector(n), wi = new_dvector(n);
    for (int i = 0; i < n; i++)
        for (int j = 0; j < n; j++) a[i][j] = NAN;
    hqr2(n, 1, n, a, z, wr, wi);
}

TEST(Hqr2, NonConvergenceHalts) {
    // The halt ends the process, so it happens in a child and the test program goes on.
    testsupport::ChildRun r = testsupport::runinchild(hqr2onnans);
    EXPECT_EQ(r.exitcode, 1);
    EXPECT_EQ(r.out, "\n\n\nHALT: PLEASE REPORT ERROR B TO DEVELOPERS\n\n\n");
}

class Luinverse : public ::testing::Test {
  protected:
    // Inverts m and returns max |m * inv - I|.
    static double inverseerror(const matrix &m) {
        int n = (int)m.size();
        dmatrix a = new_dmatrix(n, n), inv = new_dmatrix(n, n);
        for (int i = 0; i < n; i++)
            for (int j = 0; j < n; j++) a[i][j] = m[i][j];
        luinverse(a, inv, n);
        double err = 0.0;
        for (int i = 0; i < n; i++)
            for (int j = 0; j < n; j++) {
                EXPECT_EQ(a[i][j], m[i][j]); // input left intact
                double s = 0.0;
                for (int k = 0; k < n; k++) s += m[i][k] * inv[k][j];
                err = std::fmax(err, std::fabs(s - (i == j ? 1.0 : 0.0)));
            }
        free_dmatrix(inv);
        free_dmatrix(a);
        return err;
    }
};

TEST_F(Luinverse, InvertsMatricesNeedingPivots) {
    // The first two matrices have a zero in the first pivot position and cannot be eliminated
    // without exchanging rows. The third starts with 1e-3 beside 1e3, where a poor pivot would
    // cost accuracy.
    EXPECT_LT(inverseerror({{0, 1}, {1, 0}}), 1e-15);
    EXPECT_LT(inverseerror({{0, 2, 1}, {1, 0, 3}, {4, 1, 0}}), 1e-14);
    EXPECT_LT(inverseerror({{1e-3, 1e3, 0}, {1, 1, 1}, {0, 2, 5}}), 1e-12);
    for (int n : {4, 16, 20}) EXPECT_LT(inverseerror(pseudorandom(n, 3u + n)), 1e-11) << n;
}

void invertzerorow() {
    dmatrix a = new_dmatrix(3, 3), inv = new_dmatrix(3, 3);
    a[0][0] = a[2][2] = 1.0; // row 1 stays zero
    // A matrix with a zero row is singular, so there is no inverse to return.
    luinverse(a, inv, 3);
}

TEST_F(Luinverse, ZeroRowHalts) {
    testsupport::ChildRun r = testsupport::runinchild(invertzerorow);
    EXPECT_EQ(r.exitcode, 1);
    EXPECT_EQ(r.out, "\n\n\nHALT: PLEASE REPORT ERROR C TO DEVELOPERS\n\n\n");
}

TEST(Checkevector, WarnsOnceWhenInverseIsOff) {
    dmatrix e = new_dmatrix(3, 3), inv = new_dmatrix(3, 3);
    for (int i = 0; i < 3; i++) e[i][i] = inv[i][i] = 1.0;
    e[0][1] = 2.0;
    inv[0][1] = -2.0; // exact inverse of the shear

    EXPECT_EQ(testsupport::capturestdout([&] { checkevector(e, inv, 3); }), "");

    // Several entries of the product are now off by more than 1e-5: the last diagonal entry by
    // 2e-5, and the first by 2 x 3e-5 = 6e-5. The warning must still appear just once.
    inv[2][2] = 1.0 + 2e-5; // diagonal off
    inv[1][0] = 3e-5;       // and an off-diagonal entry
    EXPECT_EQ(testsupport::capturestdout([&] { checkevector(e, inv, 3); }),
              "\nWARNING: Inversion of eigenvector matrix not perfect!\n");

    inv[2][2] = 1.0 + 5e-6; // within 1e-5
    inv[1][0] = 0.0;
    EXPECT_EQ(testsupport::capturestdout([&] { checkevector(e, inv, 3); }), "");
    free_dmatrix(inv);
    free_dmatrix(e);
}

} // namespace

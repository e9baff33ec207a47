// Shared set-up of the model tests: selecting a data type and model, the
// arrays of the decomposition, and an independent matrix exponential.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "control/vorran.h"
#include "support/capture.h"

namespace modeltest {

typedef std::vector<std::vector<double>> matrix;

inline matrix zeromatrix(int n) {
    return matrix(n, std::vector<double>(n, 0.0));
}

// Resets every model flag and allocates Freqtpm and a model record for the
// chosen data type (data_optn, nuc_optn, SH_optn).
class ModelTest : public ::testing::Test {
  protected:
    void TearDown() override { release(); }

    void release() {
        if (Freqtpm) free_dvector(Freqtpm);
        Freqtpm = nullptr;
        free_lkmodel(&model);
        if (scratch) free_dmatrix(scratch);
        scratch = nullptr;
    }

    void usedatatype(int data, int nuc, int sh) {
        release();
        data_optn = data;
        nuc_optn = nuc;
        SH_optn = sh;
        HKY_optn = TN_optn = GTR_optn = 0;
        aamodel_optn = DEFAULTAAMODEL;
        printrmatr_optn = 0;
        tpmradix = gettpmradix();
        n = tpmradix;
        Freqtpm = new_dvector(n);
        for (int i = 0; i < n; i++) Freqtpm[i] = 1.0 / n;
        new_lkmodel(&model, n, 1);
        scratch = new_dmatrix(n, n);
    }

    void usefreqs(const std::vector<double> &pi) {
        ASSERT_EQ((int)pi.size(), n);
        for (int i = 0; i < n; i++) Freqtpm[i] = pi[i];
    }

    std::vector<double> freqs() const { return std::vector<double>(Freqtpm, Freqtpm + n); }

    // The exchangeabilities of the settings (rtfdata on their parameters).
    void ratematrix(dmatrix q, double *f) {
        modelparams p = settingsparams();
        rtfdata(&p, q, f);
    }

    // The decomposition of the settings into the model.
    void decompose() {
        modelparams p = settingsparams();
        tranprobmat(&model, &p);
    }

    // P(t) from the decomposition currently installed.
    matrix computedP(double t) {
        dmatrix p = new_dmatrix(n, n);
        tprobmtrx(&model, t, p, scratch);
        matrix out = zeromatrix(n);
        for (int i = 0; i < n; i++)
            for (int j = 0; j < n; j++) out[i][j] = p[i][j];
        free_dmatrix(p);
        return out;
    }

    lkmodel model = {0, 0, 0.0, nullptr, nullptr, nullptr, nullptr, nullptr};
    dmatrix scratch = nullptr;
    int n = 0;
};

// exp(Q t) for Q[i][j] = R[i][j] pi[j] (i != j), rows summing to 0, scaled so
// that sum_i pi_i sum_{j != i} Q[i][j] = 0.01; by a Taylor series of the
// scaled-down matrix followed by repeated squaring, in long double.
inline matrix referenceP(const matrix &r, const std::vector<double> &pi, double t) {
    int n = (int)pi.size();
    typedef std::vector<std::vector<long double>> lmatrix;
    lmatrix q(n, std::vector<long double>(n, 0.0L));
    long double flux = 0.0L;
    for (int i = 0; i < n; i++) {
        long double out = 0.0L;
        for (int j = 0; j < n; j++) {
            if (j == i) continue;
            q[i][j] = (long double)r[i][j] * pi[j];
            out += q[i][j];
        }
        q[i][i] = -out;
        flux += pi[i] * out;
    }
    long double scale = 0.01L / flux * t;
    long double norm = 0.0L;
    for (int i = 0; i < n; i++) {
        long double rowsum = 0.0L;
        for (int j = 0; j < n; j++) {
            q[i][j] *= scale;
            rowsum += fabsl(q[i][j]);
        }
        if (rowsum > norm) norm = rowsum;
    }
    int squarings = 0;
    while (norm > 0.125L) {
        norm /= 2.0L;
        squarings++;
    }
    long double shrink = ldexpl(1.0L, -squarings);
    for (auto &row : q)
        for (auto &v : row) v *= shrink;

    // Taylor series: sum of A^k / k!.
    lmatrix p(n, std::vector<long double>(n, 0.0L)), term = p;
    for (int i = 0; i < n; i++) p[i][i] = term[i][i] = 1.0L;
    for (int k = 1; k <= 30; k++) {
        lmatrix next(n, std::vector<long double>(n, 0.0L));
        for (int i = 0; i < n; i++)
            for (int l = 0; l < n; l++)
                for (int j = 0; j < n; j++) next[i][j] += term[i][l] * q[l][j];
        for (int i = 0; i < n; i++)
            for (int j = 0; j < n; j++) {
                term[i][j] = next[i][j] / k;
                p[i][j] += term[i][j];
            }
    }
    for (int s = 0; s < squarings; s++) {
        lmatrix sq(n, std::vector<long double>(n, 0.0L));
        for (int i = 0; i < n; i++)
            for (int l = 0; l < n; l++)
                for (int j = 0; j < n; j++) sq[i][j] += p[i][l] * p[l][j];
        p = sq;
    }
    matrix out = zeromatrix(n);
    for (int i = 0; i < n; i++)
        for (int j = 0; j < n; j++) out[i][j] = (double)p[i][j];
    return out;
}

inline double maxabsdiff(const matrix &a, const matrix &b) {
    double d = 0.0;
    for (size_t i = 0; i < a.size(); i++)
        for (size_t j = 0; j < a[i].size(); j++) d = std::fmax(d, std::fabs(a[i][j] - b[i][j]));
    return d;
}

} // namespace modeltest

// The eight amino-acid tables: completed form, anchor entries, frequencies,
// and the dispatch by model flag.
#include <cmath>

#include "model/modelfixture.h"

using namespace modeltest;

namespace {

enum { A, R, N, D, C, Q, E, G, H, I, L, K, M, F, P, S, T, W, Y, V };

struct aacase {
    const char *name;
    void (*table)(dmatrix, double *);
    int *flag;              // selection flag in rtfdata (LG: none)
    double ar, nd, yv;      // anchors R[A][R], R[N][D], R[Y][V]
    double anchortol;       // relative tolerance matching the digits given for the anchors
    double freqsum, sumtol; // the published WAG frequencies sum to 0.9999999
    int zeros;              // exchangeabilities that are exactly 0
    double firstfreq, lastfreq;
};

const aacase aacases[] = {
    {"Dayhoff", dyhfdata, &Dayhf_optn, 0.96472567159749, 32.459324155194, 1.0, 5e-14, 1.0, 1e-9, 36,
     0.087, 0.065},
    {"JTT", jttdata, &Jtt_optn, 3.1628651460584, 32.226935854843, 1.0, 5e-14, 1.0, 1e-9, 0, 0.077,
     0.066},
    {"BLOSUM62", blosum62data, &blosum62_optn, 0.73579038969751, 3.1801000482161, 1.0, 5e-14, 1.0,
     1e-9, 0, 0.074, 0.073},
    {"mtREV24", mtrevdata, &mtrev_optn, 12.199217606346, 418.0932546816, 1.0, 5e-14, 0.999, 1e-9, 0,
     0.072, 0.043},
    {"cpREV45", cprev45data, &cprev_optn, 105.0, 4435.0, 119.0, 0.0, 1.0, 1e-9, 0, 0.076, 0.066},
    {"VT", vtmvdata, &vtmv_optn, 1.2412691067876198, 7.8584219153689405, 1.0, 1e-16, 1.0, 1e-9, 0,
     0.0770764620135024, 0.0669190817443274},
    {"WAG", wagdata, &wag_optn, 0.551571, 5.42942, 0.31473, 0.0, 1.0, 1e-6, 0, 0.0866279,
     0.0708956},
    {"LG", lgdata, nullptr, 0.425093, 5.076149, 0.249313, 0.0, 1.0, 1e-9, 0, 0.07906, 0.06915},
};

class AaTables : public ModelTest, public ::testing::WithParamInterface<aacase> {};

// What the table function writes: only the upper triangle.
TEST_P(AaTables, WritesOnlyAboveDiagonal) {
    const aacase &c = GetParam();
    dmatrix q = new_dmatrix(20, 20);
    for (int i = 0; i < 20; i++)
        for (int j = 0; j <= i; j++) q[i][j] = -7.0;
    double f[20];
    c.table(q, f);
    int zeros = 0;
    for (int i = 0; i < 20; i++)
        for (int j = 0; j < 20; j++) {
            if (j <= i) {
                EXPECT_EQ(q[i][j], -7.0) << i << "," << j;
            } else {
                EXPECT_GE(q[i][j], 0.0) << i << "," << j;
                if (q[i][j] == 0.0) zeros++;
            }
        }
    EXPECT_EQ(zeros, c.zeros);
    free_dmatrix(q);
}

TEST_P(AaTables, CompletedBySelectionIsSymmetric) {
    const aacase &c = GetParam();
    usedatatype(1, 0, 0);
    if (c.flag) *c.flag = 1;
    dmatrix q = new_dmatrix(20, 20);
    double f[20];
    rtfdata(q, f);
    for (int i = 0; i < 20; i++) {
        EXPECT_EQ(q[i][i], 0.0);
        for (int j = 0; j < 20; j++) EXPECT_EQ(q[i][j], q[j][i]);
    }
    auto near = [&](double got, double want) {
        EXPECT_NEAR(got, want, c.anchortol * want) << c.name;
    };
    near(q[A][R], c.ar);
    near(q[R][A], c.ar);
    near(q[N][D], c.nd);
    near(q[Y][V], c.yv);
    free_dmatrix(q);
}

TEST_P(AaTables, Frequencies) {
    const aacase &c = GetParam();
    dmatrix q = new_dmatrix(20, 20);
    double f[20];
    c.table(q, f);
    double sum = 0.0;
    for (int i = 0; i < 20; i++) {
        EXPECT_GT(f[i], 0.0);
        sum += f[i];
    }
    EXPECT_NEAR(sum, c.freqsum, c.sumtol);
    EXPECT_EQ(f[A], c.firstfreq);
    EXPECT_EQ(f[V], c.lastfreq);
    free_dmatrix(q);
}

INSTANTIATE_TEST_SUITE_P(Models, AaTables, ::testing::ValuesIn(aacases),
                         [](const ::testing::TestParamInfo<aacase> &tp) {
                             return std::string(tp.param.name);
                         });

class AaSelection : public ModelTest {};

// The first set flag wins, in the order Dayhoff, JTT, BLOSUM62, mtREV24,
// cpREV45, VT, WAG; no flag means LG.
TEST_F(AaSelection, FirstSetFlagWins) {
    int *flags[] = {&Dayhf_optn, &Jtt_optn,  &blosum62_optn, &mtrev_optn,
                    &cprev_optn, &vtmv_optn, &wag_optn};
    const int nflags = 7;
    for (int first = 0; first <= nflags; first++) {
        usedatatype(1, 0, 0);
        for (int k = first; k < nflags; k++) *flags[k] = 1;
        dmatrix q = new_dmatrix(20, 20);
        double f[20];
        rtfdata(q, f);
        EXPECT_NEAR(q[A][R], aacases[first].ar, 1e-12 * aacases[first].ar) << first;
        EXPECT_EQ(f[A], aacases[first].firstfreq) << first;
        free_dmatrix(q);
    }
}

} // namespace

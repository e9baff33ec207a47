// The eight amino-acid tables against the published models
// (tests/data/aa-models): every exchangeability and frequency, the upper
// triangle the table functions write, the completed symmetric matrix, and
// the dispatch by model flag.
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "model/modelfixture.h"
#include "support/runprog.h"

using namespace modeltest;

namespace {

struct aacase {
    const char *name;
    const char *file; // in tests/data/aa-models
    void (*table)(dmatrix, double *);
    int *flag; // selection flag in rtfdata (LG: none)
};

const aacase aacases[] = {
    {"Dayhoff", "dayhoff", dyhfdata, &Dayhf_optn},
    {"JTT", "jtt", jttdata, &Jtt_optn},
    {"BLOSUM62", "blosum62", blosum62data, &blosum62_optn},
    {"mtREV24", "mtrev24", mtrevdata, &mtrev_optn},
    {"cpREV45", "cprev45", cprev45data, &cprev_optn},
    {"VT", "vt", vtmvdata, &vtmv_optn},
    {"WAG", "wag", wagdata, &wag_optn},
    {"LG", "lg", lgdata, nullptr},
};

// A published model: the full symmetric exchangeabilities and the frequencies.
struct published {
    matrix r = zeromatrix(20);
    std::vector<double> freqs;
};

published readmodel(const char *file) {
    std::ifstream in(testsupport::datafile(std::string("aa-models/") + file + ".txt"));
    published m;
    for (int row = 1; row < 20; row++)
        for (int col = 0; col < row; col++) {
            in >> m.r[row][col];
            m.r[col][row] = m.r[row][col];
        }
    double f;
    while (in >> f) m.freqs.push_back(f);
    EXPECT_EQ(m.freqs.size(), 20u) << file;
    EXPECT_TRUE(in.eof()) << file;
    return m;
}

// Published digits are typed into the tables with up to 17 significant digits.
void expectsame(double got, double want, const std::string &what) {
    EXPECT_NEAR(got, want, 1e-13 * std::fabs(want)) << what;
}

class AaTables : public ModelTest, public ::testing::WithParamInterface<aacase> {};

TEST_P(AaTables, MatchThePublishedModel) {
    const aacase &c = GetParam();
    published m = readmodel(c.file);
    ASSERT_EQ(m.freqs.size(), 20u);
    dmatrix q = new_dmatrix(20, 20);
    double f[20];
    c.table(q, f);
    for (int i = 0; i < 20; i++)
        for (int j = i + 1; j < 20; j++)
            expectsame(q[i][j], m.r[i][j], std::to_string(i) + "," + std::to_string(j));
    for (int i = 0; i < 20; i++) expectsame(f[i], m.freqs[i], "frequency " + std::to_string(i));
    free_dmatrix(q);
}

// What the table function writes: only the upper triangle, no negative value.
TEST_P(AaTables, WritesOnlyAboveDiagonal) {
    const aacase &c = GetParam();
    dmatrix q = new_dmatrix(20, 20);
    for (int i = 0; i < 20; i++)
        for (int j = 0; j <= i; j++) q[i][j] = -7.0;
    double f[20];
    c.table(q, f);
    for (int i = 0; i < 20; i++)
        for (int j = 0; j < 20; j++) {
            if (j <= i)
                EXPECT_EQ(q[i][j], -7.0) << i << "," << j;
            else
                EXPECT_GE(q[i][j], 0.0) << i << "," << j;
        }
    free_dmatrix(q);
}

// Selected by its flag, the model is completed to the symmetric matrix of
// the published exchangeabilities with a zero diagonal.
TEST_P(AaTables, CompletedBySelectionIsSymmetric) {
    const aacase &c = GetParam();
    published m = readmodel(c.file);
    usedatatype(1, 0, 0);
    if (c.flag) *c.flag = 1;
    dmatrix q = new_dmatrix(20, 20);
    double f[20];
    ratematrix(q, f);
    for (int i = 0; i < 20; i++) {
        EXPECT_EQ(q[i][i], 0.0);
        for (int j = 0; j < 20; j++) {
            EXPECT_EQ(q[i][j], q[j][i]);
            if (j != i) expectsame(q[i][j], m.r[i][j], std::to_string(i) + "," + std::to_string(j));
        }
    }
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
        SCOPED_TRACE(aacases[first].name);
        published m = readmodel(aacases[first].file);
        usedatatype(1, 0, 0);
        for (int k = first; k < nflags; k++) *flags[k] = 1;
        dmatrix q = new_dmatrix(20, 20);
        double f[20];
        ratematrix(q, f);
        for (int i = 0; i < 20; i++)
            for (int j = i + 1; j < 20; j++) expectsame(q[i][j], m.r[i][j], "exchangeability");
        free_dmatrix(q);
    }
}

} // namespace

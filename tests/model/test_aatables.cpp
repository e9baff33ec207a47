// The amino-acid table against the published models (tests/data/aa-models):
// every exchangeability and frequency of every row, the upper triangle the
// table functions write, the completed symmetric matrix of the selected
// row, the attributes of the eight models, and a selection outside the
// table.
#include <cmath>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "model/modelfixture.h"
#include "support/capture.h"
#include "support/runprog.h"

using namespace modeltest;

namespace {

// The rows of the table.
std::vector<int> allrows() {
    std::vector<int> rows;
    for (int m = 0; m < NUMAAMODELS; m++) rows.push_back(m);
    return rows;
}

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

class AaTables : public ModelTest, public ::testing::WithParamInterface<int> {};

// Every row comes with its published model in tests/data/aa-models/<id>.txt.
TEST_P(AaTables, MatchThePublishedModel) {
    const aamodel &c = aamodels[GetParam()];
    published m = readmodel(c.id);
    ASSERT_EQ(m.freqs.size(), 20u);
    dmatrix q = new_dmatrix(20, 20);
    double f[20];
    c.data(q, f);
    for (int i = 0; i < 20; i++)
        for (int j = i + 1; j < 20; j++)
            expectsame(q[i][j], m.r[i][j], std::to_string(i) + "," + std::to_string(j));
    for (int i = 0; i < 20; i++) expectsame(f[i], m.freqs[i], "frequency " + std::to_string(i));
    free_dmatrix(q);
}

// What the table function writes: only the upper triangle, no negative value.
TEST_P(AaTables, WritesOnlyAboveDiagonal) {
    const aamodel &c = aamodels[GetParam()];
    dmatrix q = new_dmatrix(20, 20);
    for (int i = 0; i < 20; i++)
        for (int j = 0; j <= i; j++) q[i][j] = -7.0;
    double f[20];
    c.data(q, f);
    for (int i = 0; i < 20; i++)
        for (int j = 0; j < 20; j++) {
            if (j <= i)
                EXPECT_EQ(q[i][j], -7.0) << i << "," << j;
            else
                EXPECT_GE(q[i][j], 0.0) << i << "," << j;
        }
    free_dmatrix(q);
}

// Selected by its row, the model is completed to the symmetric matrix of
// the published exchangeabilities with a zero diagonal.
TEST_P(AaTables, CompletedBySelectionIsSymmetric) {
    published m = readmodel(aamodels[GetParam()].id);
    usedatatype(1, 0, 0);
    aamodel_optn = GetParam();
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

INSTANTIATE_TEST_SUITE_P(Models, AaTables, ::testing::ValuesIn(allrows()),
                         [](const ::testing::TestParamInfo<int> &tp) {
                             return std::string(aamodels[tp.param].id);
                         });

// The ids are distinct and every row has its texts and its table function;
// a candidate of the guess names the genome of its message.
TEST(AaTable, RowsAreComplete) {
    std::set<std::string> ids;
    for (const aamodel &m : aamodels) {
        SCOPED_TRACE(m.id);
        EXPECT_TRUE(ids.insert(m.id).second);
        EXPECT_EQ(findaamodel(m.id), (int)(&m - aamodels));
        EXPECT_STRNE(m.label, "");
        EXPECT_STRNE(m.reportlabel, "");
        EXPECT_STRNE(m.reference, "");
        EXPECT_NE(m.data, nullptr);
        if (m.guessable) {
            EXPECT_NE(m.encodedon, nullptr);
        }
    }
    EXPECT_EQ(findaamodel("nosuchmodel"), -1);
    EXPECT_EQ(DEFAULTAAMODEL, findaamodel("jtt"));
}

// The eight models as the menu, the report and the guess know them: labels,
// references, the cycle (all but cpREV45) and the candidates of the guess
// (all but cpREV45 and BLOSUM62), in the order Dayhoff, JTT, mtREV24,
// (cpREV45, BLOSUM62,) VT, WAG, LG.
TEST(AaTable, TheEightModels) {
    struct expected {
        const char *id, *label, *reportlabel, *reference;
        int incycle, guessable;
        const char *encodedon;
    } models[] = {
        {"dayhoff", "Dayhoff", "Dayhoff", "Dayhoff et al. (1978)", 1, 1, "nuclear DNA"},
        {"jtt", "JTT", "JTT", "Jones et al. (1992)", 1, 1, "nuclear DNA"},
        {"mtrev24", "mtREV24", "mtREV24", "Adachi & Hasegawa (1996)", 1, 1, "mtDNA"},
        {"cprev45", "cpREV45", "cpREV45", "Adachi et al. (2000)", 0, 0, nullptr},
        {"blosum62", "BLOSUM62", "BLOSUM 62", "Henikoff & Henikoff (1992)", 1, 0, nullptr},
        {"vt", "VT", "VT", "Mueller & Vingron (2000)", 1, 1, "nuclear DNA"},
        {"wag", "WAG", "WAG", "Whelan & Goldman (2001)", 1, 1, "nuclear DNA"},
        {"lg", "LG", "LG", "Le & Gascuel (2008)", 1, 1, "nuclear DNA"},
    };
    int previous = -1;
    for (const expected &e : models) {
        SCOPED_TRACE(e.id);
        int m = findaamodel(e.id);
        ASSERT_GT(m, previous);
        previous = m;
        EXPECT_STREQ(aamodels[m].label, e.label);
        EXPECT_STREQ(aamodels[m].reportlabel, e.reportlabel);
        EXPECT_STREQ(aamodels[m].reference, e.reference);
        EXPECT_EQ(aamodels[m].incycle, e.incycle);
        EXPECT_EQ(aamodels[m].guessable, e.guessable);
        if (e.encodedon) {
            EXPECT_STREQ(aamodels[m].encodedon, e.encodedon);
        }
    }
    // LG is the last candidate of the guess.
    for (int m = findaamodel("lg") + 1; m < NUMAAMODELS; m++) EXPECT_FALSE(aamodels[m].guessable);
}

class AaSelection : public ModelTest {};

// A selection outside the table is an internal error, never another model.
TEST_F(AaSelection, OutsideTheTableHalts) {
    for (int bad : {-1, NUMAAMODELS}) {
        SCOPED_TRACE(bad);
        usedatatype(1, 0, 0);
        aamodel_optn = bad;
        testsupport::ChildRun r = testsupport::runinchild([this] {
            dmatrix q = new_dmatrix(20, 20);
            double f[20];
            ratematrix(q, f);
        });
        EXPECT_EQ(r.exitcode, 1);
        EXPECT_EQ(r.out, "\n\n\nHALT: PLEASE REPORT ERROR AA1 TO DEVELOPERS\n\n\n");
    }
}

} // namespace

// Transition probabilities of every model family against an independent
// matrix exponential, and the general properties of P(t) and Q.
#include <cctype>
#include <cstdio>
#include <functional>

#include "model/modelfixture.h"

using namespace modeltest;

namespace {

// Exchangeabilities written down from the model definitions, independently
// of the model code.
matrix tnexchange(double ts, double yr) {
    // The two transition rates add up to 4 ts, so their mean is 2 ts whatever yr is, and yr is the
    // ratio of the C-T to the A-G rate. With ts = 3.0 and yr = 0.6, ag = 12 / 1.6 = 7.5 and ct =
    // 4.5; with yr = 1 both are 2 ts.
    double ag = 4.0 * ts / (yr + 1.0), ct = yr * ag;
    matrix r = {{0, 1, ag, 1}, {1, 0, 1, ct}, {ag, 1, 0, 1}, {1, ct, 1, 0}};
    return r;
}

// The rates come in the order AC, AG, AT, CG, CT, GT: k walks the upper triangle row by row, and
// each value is mirrored so that the matrix stays symmetric. The diagonal stays zero.
matrix gtrexchange(const double rates[6]) {
    matrix r = zeromatrix(4);
    int k = 0;
    for (int i = 0; i < 4; i++)
        for (int j = i + 1; j < 4; j++) r[i][j] = r[j][i] = rates[k++];
    return r;
}

bool transition(char a, char b) {
    return (a == 'A' && b == 'G') || (a == 'G' && b == 'A') || (a == 'C' && b == 'T') ||
           (a == 'T' && b == 'C');
}

// State i is the pair of bases i / 4 and i % 4 in the order ACGT, so 6 is CG.
matrix shexchange(double ts) {
    const char *bases = "ACGT";
    matrix r = zeromatrix(16);
    for (int i = 0; i < 16; i++)
        for (int j = 0; j < 16; j++) {
            char a[2] = {bases[i / 4], bases[i % 4]}, b[2] = {bases[j / 4], bases[j % 4]};
            int diffs = (a[0] != b[0]) + (a[1] != b[1]);
            // This skips the diagonal (no difference) and the pairs that differ in both bases;
            // their rate stays zero, so a doublet changes one base at a time. AC to AT has the
            // rate 2 ts, AC to AG the rate 1, and AC to GT the rate 0.
            if (diffs != 1) continue;
            int pos = a[0] != b[0] ? 0 : 1;
            r[i][j] = transition(a[pos], b[pos]) ? 2.0 * ts : 1.0;
        }
    return r;
}

// The stored table of an amino-acid model, mirrored here.
matrix aaexchange(void (*table)(dmatrix, double *), std::vector<double> *pi) {
    // The table fills both the rates and the frequencies. Only the entries above the diagonal are
    // read; the lower triangle is mirrored from them and the diagonal stays zero.
    dmatrix q = new_dmatrix(20, 20);
    double f[20];
    table(q, f);
    matrix r = zeromatrix(20);
    for (int i = 0; i < 20; i++)
        for (int j = i + 1; j < 20; j++) r[i][j] = r[j][i] = q[i][j];
    free_dmatrix(q);
    pi->assign(f, f + 20);
    return r;
}

// Works on its own copy and needs a sum other than zero.
std::vector<double> normalised(std::vector<double> v) {
    double s = 0.0;
    for (double x : v) s += x;
    for (double &x : v) x /= s;
    return v;
}

// One row of the parameter list. The three integers go to usedatatype unchanged; setup is a
// std::function because the amino-acid cases capture their row number.
struct modelcase {
    const char *name;
    int data, nuc, sh;
    // Sets the model globals; returns the exchangeabilities and fills the
    // frequencies for the reference.
    std::function<matrix(std::vector<double> *pi)> setup;
};

const double gtrrates[6] = {1.1, 2.2, 0.7, 0.9, 3.1, 1.0};

// Every amino-acid model of the table, selected by its row.
modelcase aacase(int m) {
    // The row number is captured by value, since the function is called long after aacase has
    // returned. The option is therefore set when a test starts, not when the list is built.
    return {aamodels[m].label, 1, 0, 0, [m](std::vector<double> *pi) {
                aamodel_optn = m;
                // This call has to come first, as it fills the frequencies which the next line
                // scales to a sum of one.
                matrix r = aaexchange(aamodels[m].data, pi);
                *pi = normalised(*pi);
                return r;
            }};
}

std::vector<modelcase> allmodels() {
    std::vector<modelcase> cases = {
        {"HKY", 0, 1, 0,
         [](std::vector<double> *pi) {
             HKY_optn = 1;
             TSparam = 2.5;
             YRparam = 1.0;
             *pi = {0.1, 0.2, 0.3, 0.4};
             return tnexchange(2.5, 1.0);
         }},
        {"TN", 0, 1, 0,
         [](std::vector<double> *pi) {
             TN_optn = 1;
             TSparam = 3.0;
             YRparam = 0.6;
             *pi = {0.35, 0.15, 0.2, 0.3};
             return tnexchange(3.0, 0.6);
         }},
        {"GTR", 0, 1, 0,
         [](std::vector<double> *pi) {
             GTR_optn = 1;
             GTR_ACrate = gtrrates[0];
             GTR_AGrate = gtrrates[1];
             GTR_ATrate = gtrrates[2];
             GTR_CGrate = gtrrates[3];
             GTR_CTrate = gtrrates[4];
             GTR_GTrate = gtrrates[5];
             *pi = {0.22, 0.28, 0.31, 0.19};
             return gtrexchange(gtrrates);
         }},
        {"SHdoublet", 0, 0, 1,
         [](std::vector<double> *pi) {
             TSparam = 1.7;
             std::vector<double> f(16);
             // As 7 and 16 have no common factor, i * 7 % 16 takes each value from 0 to 15 once.
             // The weights are thus 16 different numbers from 1.0 to 2.875 with the sum 31, which
             // tells a mixed-up state order from the right one.
             for (int i = 0; i < 16; i++) f[i] = 1.0 + (i * 7 % 16) / 8.0;
             *pi = normalised(f);
             return shexchange(1.7);
         }},
        {"binary", 2, 0, 0,
         [](std::vector<double> *pi) {
             *pi = {0.3, 0.7};
             return matrix{{0, 1}, {1, 0}};
         }},
    };
    for (int m = 0; m < NUMAAMODELS; m++) cases.push_back(aacase(m));
    return cases;
}

class TprobModels : public ModelTest, public ::testing::WithParamInterface<modelcase> {
  protected:
    // The order matters: setup fills pi before usefreqs takes it, and decompose comes last because
    // a parameter set after it has no effect on P(t).
    void SetUp() override {
        const modelcase &c = GetParam();
        usedatatype(c.data, c.nuc, c.sh);
        r = c.setup(&pi);
        usefreqs(pi);
        decompose();
    }
    // The inputs of the reference, kept apart from the model globals.
    matrix r;
    std::vector<double> pi;
};

TEST_P(TprobModels, MatchesIndependentExponential) {
    for (double t : {0.001, 0.5, 7.0, 50.0, 100.0, 333.0, 900.0}) {
        matrix got = computedP(t), want = referenceP(r, pi, t);
        EXPECT_LT(maxabsdiff(got, want), 1e-10) << "t = " << t;
    }
}

// With another scratch, the matrix is the same to the last bit, and the
// first scratch is left as it was.
TEST_P(TprobModels, OwnScratchGivesTheSameMatrix) {
    dmatrix own = new_dmatrix(n, n), p = new_dmatrix(n, n);
    for (double t : {0.001, 7.0, 900.0}) {
        // The expected matrix is computed before the fill with -1.0, so that only the call with
        // the other scratch lies between the fill and its check.
        matrix want = computedP(t);
        for (int i = 0; i < n; i++)
            for (int j = 0; j < n; j++) scratch[i][j] = -1.0;
        tprobmtrx(&model, t, p, own);
        for (int i = 0; i < n; i++)
            for (int j = 0; j < n; j++) {
                EXPECT_EQ(p[i][j], want[i][j]) << "t = " << t;
                EXPECT_EQ(scratch[i][j], -1.0);
            }
    }
    free_dmatrix(own);
    free_dmatrix(p);
}

TEST_P(TprobModels, RowsSumToOne) {
    for (double t : {0.0, 0.01, 3.0, 80.0, 900.0}) {
        matrix p = computedP(t);
        for (int i = 0; i < n; i++) {
            double s = 0.0;
            for (int j = 0; j < n; j++) s += p[i][j];
            EXPECT_NEAR(s, 1.0, 1e-12) << "t = " << t << " row " << i;
        }
    }
}

TEST_P(TprobModels, ZeroLengthGivesIdentity) {
    matrix p = computedP(0.0);
    for (int i = 0; i < n; i++)
        for (int j = 0; j < n; j++) EXPECT_NEAR(p[i][j], i == j ? 1.0 : 0.0, 1e-12);
}

TEST_P(TprobModels, LongBranchApproachesFrequencies) {
    // The distance to the stationary rows shrinks steadily with t (at the rate
    // of the slowest eigenvalue, which for some amino-acid models leaves a
    // visible distance at 900 units) and vanishes for very long branches.
    auto distance = [&](double t) {
        matrix p = computedP(t);
        // The largest deviation of any entry from the frequency of its target state, over all
        // rows.
        double d = 0.0;
        for (int i = 0; i < n; i++)
            for (int j = 0; j < n; j++) d = std::fmax(d, std::fabs(p[i][j] - pi[j]));
        return d;
    };
    double d100 = distance(100.0), d900 = distance(900.0), d3000 = distance(3000.0);
    EXPECT_LT(d900, d100);
    EXPECT_LT(d3000, d900);
    EXPECT_LT(d900, 0.3);
    EXPECT_LT(distance(30000.0), 1e-12);
}

TEST_P(TprobModels, RateMatrixIsOnePam) {
    matrix q = zeromatrix(n);
    dmatrix a = new_dmatrix(n, n);
    // onepamratematrix works in place: exchangeabilities go in and Q comes out, so it gets a copy
    // and r stays as it was.
    for (int i = 0; i < n; i++)
        for (int j = 0; j < n; j++) a[i][j] = r[i][j];
    onepamratematrix(a, Freqtpm, n);
    double flux = 0.0;
    for (int i = 0; i < n; i++) {
        double row = 0.0;
        for (int j = 0; j < n; j++) {
            row += a[i][j];
            if (j != i) {
                EXPECT_NEAR(a[i][j] * pi[i], a[j][i] * pi[j], 1e-15); // reversible
                flux += pi[i] * a[i][j];
            }
        }
        // The diagonal must be minus the sum of the other entries of its row.
        EXPECT_NEAR(row, 0.0, 1e-15);
    }
    // The expected number of changes per unit of t is 0.01, which is one change in 100 sites.
    EXPECT_NEAR(flux, 0.01, 1e-14);
    free_dmatrix(a);
}

INSTANTIATE_TEST_SUITE_P(AllFamilies, TprobModels, ::testing::ValuesIn(allmodels()),
                         [](const ::testing::TestParamInfo<modelcase> &tp) {
                             // A test name holds letters, digits and '_' only.
                             std::string name = tp.param.name;
                             // isalnum is defined only for values of unsigned char, hence the
                             // cast. Labels must still differ after the replacement, as googletest
                             // rejects duplicate test names.
                             for (char &c : name)
                                 if (!isalnum((unsigned char)c)) c = '_';
                             return name;
                         });

class Tprob : public ModelTest {};

// The closed form needs equal rates and equal frequencies; no frequencies are set here, so the
// test relies on those the fixture starts with.
TEST_F(Tprob, JukesCantorClosedForm) {
    usedatatype(0, 1, 0);
    GTR_optn = 1;
    GTR_ACrate = GTR_AGrate = GTR_ATrate = GTR_CGrate = GTR_CTrate = GTR_GTrate = 1.0;
    decompose();
    for (double t : {0.0, 1.0, 25.0, 100.0, 300.0, 900.0}) {
        matrix p = computedP(t);
        // At 0.01 changes per unit, t units are d = t / 100 changes per site, and exp(-4 d / 3)
        // becomes exp(-4 t / 300). For t = 300 this gives about 0.2637 on the diagonal and 0.2454
        // elsewhere.
        double same = 0.25 + 0.75 * std::exp(-4.0 * t / 300.0);
        double other = 0.25 - 0.25 * std::exp(-4.0 * t / 300.0);
        for (int i = 0; i < 4; i++)
            for (int j = 0; j < 4; j++)
                EXPECT_NEAR(p[i][j], i == j ? same : other, 1e-13) << "t = " << t;
    }

    dmatrix a = new_dmatrix(4, 4);
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++) a[i][j] = i == j ? 0.0 : 1.0;
    // The total rate of 0.01 is split evenly among the three other bases.
    onepamratematrix(a, Freqtpm, n);
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++) EXPECT_NEAR(a[i][j], i == j ? -0.01 : 0.01 / 3.0, 1e-16);
    free_dmatrix(a);
}

TEST_F(Tprob, ScaleOfExchangeabilitiesIsRemoved) {
    usedatatype(0, 1, 0);
    usefreqs({0.22, 0.28, 0.31, 0.19});
    GTR_optn = 1;
    auto setrates = [](double f) {
        GTR_ACrate = f * gtrrates[0];
        GTR_AGrate = f * gtrrates[1];
        GTR_ATrate = f * gtrrates[2];
        GTR_CGrate = f * gtrrates[3];
        GTR_CTrate = f * gtrrates[4];
        GTR_GTrate = f * gtrrates[5];
    };
    setrates(1.0);
    decompose();
    matrix p1 = computedP(42.0);
    // A common factor on all six rates must cancel in the scaling to 1 PAM; rounding may differ,
    // hence a tolerance and not equality.
    setrates(17.0);
    decompose();
    EXPECT_LT(maxabsdiff(p1, computedP(42.0)), 1e-13);
}

TEST_F(Tprob, ParameterChangeNeedsNewDecomposition) {
    usedatatype(0, 1, 0);
    usefreqs({0.1, 0.2, 0.3, 0.4});
    HKY_optn = 1;
    TSparam = 2.0;
    YRparam = 1.0;
    decompose();
    matrix before = computedP(30.0);
    TSparam = 8.0;
    // The difference is exactly zero because computedP still works from the old decomposition.
    EXPECT_EQ(maxabsdiff(before, computedP(30.0)), 0.0);
    decompose();
    matrix after = computedP(30.0);
    // Shows that the new parameter does change the matrix, without which the check for zero above
    // would prove nothing.
    EXPECT_GT(maxabsdiff(before, after), 1e-3);
    EXPECT_LT(maxabsdiff(after, referenceP(tnexchange(8.0, 1.0), freqs(), 30.0)), 1e-10);
}

TEST_F(Tprob, PrintsRateMatricesOnRequest) {
    usedatatype(2, 0, 0);
    usefreqs({0.3, 0.7});
    printrmatr_optn = 1;
    std::string out = testsupport::capturestdout([this] { decompose(); });
    // R = [0 1; 1 0]; Q[0][1] = 0.7 d, Q[1][0] = 0.3 d with d = 0.01 / 0.42.
    const char *want = "Current rate matrix R :\n"
                       "0             0.00000   1.00000 row=   1.00000\n"
                       "1             1.00000   0.00000 row=   1.00000\n"
                       "off-diagonal sum =    2.00000\n"
                       "0             0.00000   0.30000 row=   0.30000\n"
                       "1             0.70000   0.00000 row=   0.70000\n"
                       "off-diagonal sum =    1.00000\n"
                       "\n"
                       "Current transition matrix Q (1 PAM normalized):\n"
                       "0            -0.01667   0.01667 row=   0.01667\n"
                       "1             0.00714  -0.00714 row=   0.00714\n"
                       "off-diagonal sum =    0.02381\n"
                       "0            -0.00500   0.00500 row=   0.00500\n"
                       "1             0.00500  -0.00500 row=   0.00500\n"
                       "off-diagonal sum =    0.01000\n";
    // The second block is R with each row times its own frequency, the last one Q treated
    // likewise: 0.3 * 0.01667 = 0.005 in both directions, and their sum is the 0.01 of 1 PAM. The
    // row sums leave out the diagonal. The comparison covers the spacing too.
    EXPECT_EQ(out, want);
}

// The option is not touched here, so the test also relies on it being off at the start.
TEST_F(Tprob, SilentWithoutPrintOption) {
    usedatatype(0, 1, 0);
    HKY_optn = 1;
    EXPECT_EQ(testsupport::capturestdout([this] { decompose(); }), "");
}

} // namespace

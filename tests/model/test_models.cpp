// Number of states, the nucleotide / doublet / binary exchangeabilities, and
// the F84 conversion.
#include <string>

#include "model/modelfixture.h"

using namespace modeltest;

namespace {

// States in matrix order, so q[A][G] is q[0][2]; the doublet test numbers its pairs of letters
// from the same order.
enum { A, C, G, T };

// The data type decides first: types 1, 2 and 3 give 20, 2 and 2 states whatever nuc and sh hold.
// For type 0 nuc outranks sh, so both set still gives 4; sh alone gives 16 and neither gives 1.
TEST(Gettpmradix, ByDataType) {
    struct {
        int data, nuc, sh, want;
    } cases[] = {
        {0, 1, 0, 4},  {0, 1, 1, 4},  {0, 0, 1, 16}, {0, 0, 0, 1},
        {1, 0, 0, 20}, {1, 1, 1, 20}, {2, 0, 0, 2},  {3, 1, 0, 2},
    };
    for (auto &c : cases) {
        data_optn = c.data;
        nuc_optn = c.nuc;
        SH_optn = c.sh;
        EXPECT_EQ(gettpmradix(), c.want) << c.data << c.nuc << c.sh;
    }
}

// Tests call usedatatype first, which sets n, then the parameters, and then run once, since run
// allocates q without freeing an earlier one.
class Rtfdata : public ModelTest {
  protected:
    // rtfdata into a matrix prefilled with garbage, so that every entry it
    // does not set to a model value must be cleared; its parameters come from
    // the settings, and the rates it derives go back to them as in the
    // likelihood set-up.
    void run() {
        q = new_dmatrix(n, n);
        for (int i = 0; i < n; i++)
            for (int j = 0; j < n; j++) q[i][j] = 99.0;
        // No frequency can be negative, so an element left unwritten shows up in the checks on f.
        f.assign(n, -1.0);
        modelparams p = settingsparams();
        rtfdata(&p, q, f.data());
        setgtrrates(&p);
    }
    // The null check covers a test that ends before run. The base TearDown must still be called,
    // as it frees the frequencies, the model and the scratch matrix.
    void TearDown() override {
        if (q) free_dmatrix(q);
        ModelTest::TearDown();
    }
    // The prefill is symmetric itself, so a pair left at 99 on both sides would pass here; only
    // the value checks in the tests catch that.
    void expectcompleted() {
        for (int i = 0; i < n; i++) {
            EXPECT_EQ(q[i][i], 0.0);
            for (int j = 0; j < n; j++) EXPECT_EQ(q[i][j], q[j][i]);
        }
    }
    dmatrix q = nullptr;
    std::vector<double> f;
};

// With YRparam 1 both transition rates are 2 x TSparam = 4, relative to transversions fixed at 1.
TEST_F(Rtfdata, HkyTransitionsAreFourTimesTransversions) {
    usedatatype(0, 1, 0);
    HKY_optn = 1;
    TSparam = 2.0;
    YRparam = 1.0;
    run();
    expectcompleted();
    EXPECT_DOUBLE_EQ(q[A][G], 4.0);
    EXPECT_DOUBLE_EQ(q[C][T], 4.0);
    for (auto p : {std::pair{A, C}, {A, T}, {C, G}, {G, T}}) EXPECT_EQ(q[p.first][p.second], 1.0);
    for (double x : f) EXPECT_EQ(x, 0.25);
}

TEST_F(Rtfdata, TamuraNeiCopiesRatesIntoGtrGlobals) {
    usedatatype(0, 1, 0);
    TN_optn = 1;
    TSparam = 2.0;
    YRparam = 0.9;
    // 5.0 is none of the expected rates, so each global must have been overwritten by setgtrrates
    // in run.
    GTR_ACrate = GTR_AGrate = GTR_ATrate = GTR_CGrate = GTR_CTrate = GTR_GTrate = 5.0;
    run();
    expectcompleted();
    // A-G is 4 x TSparam / (1 + YRparam) = 8 / 1.9, and C-T is YRparam times that.
    EXPECT_DOUBLE_EQ(q[A][G], 8.0 / 1.9);
    EXPECT_DOUBLE_EQ(q[C][T], 0.9 * 8.0 / 1.9);
    EXPECT_DOUBLE_EQ(GTR_AGrate, 8.0 / 1.9);
    EXPECT_DOUBLE_EQ(GTR_CTrate, 0.9 * 8.0 / 1.9);
    EXPECT_EQ(GTR_ACrate, 1.0);
    EXPECT_EQ(GTR_ATrate, 1.0);
    EXPECT_EQ(GTR_CGrate, 1.0);
    EXPECT_EQ(GTR_GTrate, 1.0);
}

// Six different rates, so that two swapped entries cannot go unnoticed.
TEST_F(Rtfdata, GtrUsesRatesAsGiven) {
    usedatatype(0, 1, 0);
    GTR_optn = 1;
    GTR_ACrate = 0.5;
    GTR_AGrate = 2.5;
    GTR_ATrate = 0.75;
    GTR_CGrate = 1.25;
    GTR_CTrate = 3.5;
    GTR_GTrate = 1.5;
    run();
    expectcompleted();
    EXPECT_EQ(q[A][C], 0.5);
    EXPECT_EQ(q[A][G], 2.5);
    EXPECT_EQ(q[A][T], 0.75);
    EXPECT_EQ(q[C][G], 1.25);
    EXPECT_EQ(q[C][T], 3.5);
    EXPECT_EQ(q[G][T], 1.5);
    EXPECT_EQ(GTR_AGrate, 2.5); // not overwritten under GTR
}

// Doublets exchange only when they differ at one position: 1 for a transversion, 2 x TSparam = 3
// for a transition.
TEST_F(Rtfdata, ShDoubletNeighbours) {
    usedatatype(0, 0, 1);
    TSparam = 1.5;
    run();
    expectcompleted();
    int nonzero = 0, transitions = 0;
    for (int i = 0; i < 16; i++) {
        int neighbours = 0;
        for (int j = 0; j < 16; j++) {
            if (q[i][j] == 0.0) continue;
            neighbours++;
            if (j > i) nonzero++;
            if (j > i && q[i][j] == 3.0) transitions++;
            EXPECT_TRUE(q[i][j] == 1.0 || q[i][j] == 3.0);
        }
        // Three other letters at each of two positions make six neighbours.
        EXPECT_EQ(neighbours, 6) << i;
    }
    // Counted above the diagonal, 16 x 6 / 2 = 48 pairs; each doublet has one transition per
    // position, hence 16 x 2 / 2 = 16.
    EXPECT_EQ(nonzero, 48);
    EXPECT_EQ(transitions, 16);
    // Doublet index 4 x first + second: AA=0, AG=2, CC=5, CT=7, GC=9, TT=15.
    EXPECT_EQ(q[0][2], 3.0);  // AA-AG: transition at the second position
    EXPECT_EQ(q[1][9], 3.0);  // AC-GC: transition at the first position
    EXPECT_EQ(q[0][1], 1.0);  // AA-AC: transversion
    EXPECT_EQ(q[0][5], 0.0);  // AA-CC: two differences
    EXPECT_EQ(q[5][15], 0.0); // CC-TT: two differences
    EXPECT_EQ(q[5][7], 3.0);  // CC-CT
    for (double x : f) EXPECT_EQ(x, 0.0625);
}

TEST_F(Rtfdata, Binary) {
    usedatatype(2, 0, 0);
    run();
    EXPECT_EQ(q[0][1], 1.0);
    EXPECT_EQ(q[1][0], 1.0);
    EXPECT_EQ(q[0][0], 0.0);
    EXPECT_EQ(q[1][1], 0.0);
    EXPECT_EQ(f[0], 0.5);
    EXPECT_EQ(f[1], 0.5);
}

// Starts from TN with parameters 7 and 3 and optim_optn set, values that a successful conversion
// replaces and a failed one must leave alone.
class F84 : public ModelTest {
  protected:
    void SetUp() override {
        usedatatype(0, 1, 0);
        TN_optn = 1;
        TSparam = 7.0;
        YRparam = 3.0;
        optim_optn = 1;
    }
    // The ratio goes in through tstvf84 and the result comes back in the globals; the returned
    // text is empty on success. Frequencies must be installed before the call.
    std::string convert(double ratio) {
        tstvf84 = ratio;
        return testsupport::capturestdout([] { makeF84model(); });
    }
};

// Equal frequencies make both transition rates equal, so YRparam is 1 and TSparam is the ratio
// itself.
TEST_F(F84, EqualFrequencies) {
    EXPECT_EQ(convert(0.5), "");
    EXPECT_NEAR(TSparam, 0.5, 1e-15);
    EXPECT_NEAR(YRparam, 1.0, 1e-15);
    EXPECT_EQ(optim_optn, 0);
    EXPECT_EQ(tstvf84, 0.5);
}

// The converted TN parameters reproduce the requested expected ratio of
// transitions to transversions, (pA pG R_AG + pC pT R_CT) / (pR pY).
TEST_F(F84, ReproducesRequestedRatio) {
    struct {
        std::vector<double> pi;
        double ratio;
    } cases[] = {
        {{0.3, 0.2, 0.2, 0.3}, 2.0},
        {{0.1, 0.4, 0.3, 0.2}, 5.0},
        {{0.35, 0.15, 0.35, 0.15}, 1.2},
    };
    for (auto &c : cases) {
        usefreqs(c.pi);
        // The previous conversion cleared this flag, so it is set again to show that each success
        // clears it.
        optim_optn = 1;
        EXPECT_EQ(convert(c.ratio), "");
        EXPECT_EQ(optim_optn, 0);
        dmatrix q = new_dmatrix(4, 4);
        double f[4];
        // Builds the TN rates from the TSparam and YRparam just converted.
        ratematrix(q, f);
        const std::vector<double> &p = c.pi;
        double ts = p[A] * p[G] * q[A][G] + p[C] * p[T] * q[C][T];
        // Transversion rates are 1, so this needs no rate factor. In the first case tv = 0.5 x 0.5
        // = 0.25, and ts must come to 0.5.
        double tv = (p[A] + p[G]) * (p[C] + p[T]);
        EXPECT_NEAR(ts / tv, c.ratio, 1e-12);
        free_dmatrix(q);
    }
}

TEST_F(F84, Failures) {
    // No purines or no pyrimidines rules out any conversion. Otherwise the derived ts and then yr
    // can fall outside their range, tested on both the high and the low side.
    struct {
        std::vector<double> pi;
        double ratio;
        const char *reason;
    } cases[] = {
        {{0.0, 0.5, 0.0, 0.5}, 2.0, "(bad combination of base frequencies)\n"},
        {{0.5, 0.0, 0.5, 0.0}, 2.0, "(bad combination of base frequencies)\n"},
        {{0.25, 0.25, 0.25, 0.25}, 40.0, "(bad Ts/Tv parameter)\n"},            // ts = 40, yr = 1
        {{0.25, 0.25, 0.25, 0.25}, 0.1, "(bad Ts/Tv parameter)\n"},             // ts = 0.1, yr = 1
        {{0.05, 0.45, 0.05, 0.45}, 2.03, "(bad Y/R transition parameter)\n"},   // yr = 8.3
        {{0.45, 0.05, 0.45, 0.05}, 2.0139, "(bad Y/R transition parameter)\n"}, // yr = 0.056
    };
    for (auto &c : cases) {
        usefreqs(c.pi);
        // Set anew for every case, so the checks below compare with known values.
        TSparam = 7.0;
        YRparam = 3.0;
        optim_optn = 1;
        EXPECT_EQ(convert(c.ratio), std::string("\n\n\nF84 model not possible ") + c.reason);
        // A failure is signalled by zeroing the ratio, while the TN parameters and optim_optn stay
        // as they were.
        EXPECT_EQ(tstvf84, 0.0);
        EXPECT_EQ(TSparam, 7.0);
        EXPECT_EQ(YRparam, 3.0);
        EXPECT_EQ(optim_optn, 1);
    }
}

} // namespace

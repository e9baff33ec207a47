// The -m model strings: names, values in braces, rate and frequency terms,
// and the conversion of rate ratios into this program's parameters.
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "control/modelchoice.h"
#include "model/aamodels.h"

namespace {

// One accepted model string with the fields the parser must fill from it. The rows are positional
// initialisers, so the order of the members here must match the order of the values in the table
// below.
struct goodmodel {
    std::string text;
    int family, datatype, nstates;
    // One of the FREQ_ constants. HKY without a frequency term expects counted frequencies, JC
    // equal ones and WAG those of the model, so the default depends on the model named.
    int freqs;
    bool ratesgiven;
    // Compared only when ratesgiven is true. The six GTR rates stand in the order A-C, A-G, A-T,
    // C-G, C-T, G-T.
    std::vector<double> rates; // kappa; A-G, C-T; or the six GTR rates
    int ratemodes;             // 1 +I, 2 +G, 3 both
    // Expected to be 4 even when the string has no +G, or a +G without a number.
    int ncat;
    // Zero counts as given, so "+I{0}" is a different expectation from a missing value.
    double pinv, alpha; // -1: not given
};

TEST(ModelSpec, NamesValuesAndTerms) {
    const std::vector<goodmodel> cases = {
        {"HKY", MODEL_HKY, 0, 4, FREQ_COUNTED, false, {}, 0, 4, -1, -1},
        {"hky85+g", MODEL_HKY, 0, 4, FREQ_COUNTED, false, {}, 2, 4, -1, -1},
        {"HKY{3.5}+G4{0.45}", MODEL_HKY, 0, 4, FREQ_COUNTED, true, {3.5}, 2, 4, -1, 0.45},
        {"JC", MODEL_HKY, 0, 4, FREQ_EQUAL, true, {1.0}, 0, 4, -1, -1},
        {"JC+F", MODEL_HKY, 0, 4, FREQ_COUNTED, true, {1.0}, 0, 4, -1, -1},
        {"F81+I", MODEL_HKY, 0, 4, FREQ_COUNTED, true, {1.0}, 1, 4, -1, -1},
        {"K2P{2}+FQ", MODEL_HKY, 0, 4, FREQ_EQUAL, true, {2.0}, 0, 4, -1, -1},
        {"TN", MODEL_TN, 0, 4, FREQ_COUNTED, false, {}, 0, 4, -1, -1},
        {"TrN{2,5}+I{0.2}+G8", MODEL_TN, 0, 4, FREQ_COUNTED, true, {2, 5}, 3, 8, 0.2, -1},
        {"GTR+G+I", MODEL_GTR, 0, 4, FREQ_COUNTED, false, {}, 3, 4, -1, -1},
        {"GTR{1,2,3,4,5}", MODEL_GTR, 0, 4, FREQ_COUNTED, true, {1, 2, 3, 4, 5, 1}, 0, 4, -1, -1},
        {"GTR{1, 2, 3, 4, 5, 0.5}+F",
         MODEL_GTR,
         0,
         4,
         FREQ_COUNTED,
         true,
         {1, 2, 3, 4, 5, 0.5},
         0,
         4,
         -1,
         -1},
        {"SH{4}", MODEL_SH, 0, 16, FREQ_COUNTED, true, {4.0}, 0, 4, -1, -1},
        {"GTR2+G", MODEL_BINARY, 2, 2, FREQ_COUNTED, false, {}, 2, 4, -1, -1},
        {"JC2", MODEL_BINARY, 2, 2, FREQ_EQUAL, false, {}, 0, 4, -1, -1},
        {"WAG", MODEL_AMINO, 1, 20, FREQ_MODEL, false, {}, 0, 4, -1, -1},
        {"lg+F+G16{2}", MODEL_AMINO, 1, 20, FREQ_COUNTED, false, {}, 2, 16, -1, 2.0},
        {"mtREV+FQ+I{0}", MODEL_AMINO, 1, 20, FREQ_EQUAL, false, {}, 1, 4, 0.0, -1},
    };
    for (const goodmodel &c : cases) {
        SCOPED_TRACE(c.text);
        modelchoice m;
        char why[400] = "";
        // A refused string ends the whole test here, so later rows are not run; the EXPECT checks
        // below let the remaining rows continue.
        ASSERT_TRUE(parsemodelchoice(c.text.c_str(), &m, why, sizeof why)) << why;
        EXPECT_EQ(m.family, c.family);
        EXPECT_EQ(m.datatype, c.datatype);
        EXPECT_EQ(m.nstates, c.nstates);
        EXPECT_EQ(m.freqs, c.freqs);
        // JC, F81 and K2P{2} all expect true: a model whose name fixes the ratio at 1 counts as
        // having its rates given, although no braces were written.
        EXPECT_EQ(m.ratesgiven, c.ratesgiven);
        if (c.ratesgiven && c.family == MODEL_TN) {
            EXPECT_EQ(m.kappar, c.rates[0]);
            EXPECT_EQ(m.kappay, c.rates[1]);
        } else if (c.ratesgiven && c.family == MODEL_GTR) {
            // With five values the sixth rate, G-T, is filled in as 1: GTR{1,2,3,4,5} must give 1,
            // 2, 3, 4, 5, 1.
            for (int k = 0; k < 6; k++) EXPECT_EQ(m.gtr[k], c.rates[k]) << k;
        } else if (c.ratesgiven) {
            // The remaining families with rates, HKY and SH, carry a single ratio in kappa.
            EXPECT_EQ(m.kappa, c.rates[0]);
        }
        // Only the four-state GTR without braces asks for its rates to be estimated. GTR2 belongs
        // to MODEL_BINARY, so it must leave this false.
        EXPECT_EQ(m.estimategtrrates, c.family == MODEL_GTR && !c.ratesgiven);
        EXPECT_EQ(m.invariable, (c.ratemodes & 1) != 0);
        EXPECT_EQ(m.gamma, (c.ratemodes & 2) != 0);
        EXPECT_EQ(m.ncat, c.ncat);
        // The sign of the expected value decides: 0.0 from "mtREV+FQ+I{0}" means given, -1 means
        // not given.
        EXPECT_EQ(m.pinvgiven, c.pinv >= 0);
        if (c.pinv >= 0) {
            EXPECT_EQ(m.pinv, c.pinv);
        }
        EXPECT_EQ(m.alphagiven, c.alpha >= 0);
        if (c.alpha >= 0) {
            EXPECT_EQ(m.alpha, c.alpha);
        }
    }
}

// Every row of the amino-acid table by its label, and the names without the
// label's number.
TEST(ModelSpec, AminoAcidMatricesByName) {
    std::vector<std::pair<std::string, int>> names = {{"mtREV", findaamodel("mtrev24")},
                                                      {"cpREV", findaamodel("cprev45")},
                                                      {"wag", findaamodel("wag")}};
    // Adding every label of the table means a new matrix is covered without a change here. The
    // expected index is the row itself, so two rows whose labels parse alike would fail the test.
    for (int m = 0; m < NUMAAMODELS; m++) names.push_back({aamodels[m].label, m});
    for (const auto &n : names) {
        modelchoice m;
        char why[400];
        ASSERT_TRUE(parsemodelchoice(n.first.c_str(), &m, why, sizeof why)) << n.first;
        EXPECT_EQ(m.aamodel, n.second) << n.first;
        EXPECT_EQ(m.family, MODEL_AMINO);
        // The name must be the table's own label whatever spelling was typed, so "wag" and a label
        // without its number both end up with the full label.
        EXPECT_STREQ(m.name, aamodels[n.second].label);
    }
    modelchoice m;
    char why[400];
    ASSERT_TRUE(parsemodelchoice("HKY", &m, why, sizeof why));
    // Nucleotide models must leave the matrix index at -1, which cannot be mistaken for row 0 of
    // the table.
    EXPECT_EQ(m.aamodel, -1);
}

TEST(ModelSpec, GivenFrequenciesAreNormalised) {
    modelchoice m;
    char why[400];
    // The four values add up to 1.005, a rounding error small enough to be accepted and divided
    // out. A sum of 2 is refused in the next test.
    ASSERT_TRUE(parsemodelchoice("HKY+F{0.1,0.2,0.3,0.405}", &m, why, sizeof why)) << why;
    EXPECT_EQ(m.freqs, FREQ_GIVEN);
    double sum = 0.0;
    for (int i = 0; i < 4; i++) sum += m.freq[i];
    EXPECT_NEAR(sum, 1.0, 1e-15);
    // Each value is divided by the sum, so the last becomes 0.405 / 1.005, about 0.40299.
    EXPECT_NEAR(m.freq[3], 0.405 / 1.005, 1e-15);
}

// One refused model string and the complete message it must produce.
struct badmodel {
    std::string text, why;
};

// The two derived TN ranges can be checked by hand: TN{60,70} gives (60 + 70) / 4 = 32.5, above
// 30, and TN{10,0.5} gives 0.5 / 10 = 0.05, below 0.1. The kappa limits 0.4 and 60 are twice the
// limits 0.2 and 30 of the transition/transversion parameter, because that parameter is kappa / 2.
TEST(ModelSpec, RefusalsSayWhatIsWrong) {
    const std::vector<badmodel> cases = {
        {"XYZ+G",
         "unknown model 'XYZ' (models: JC, F81, K80, HKY, TN, GTR, SH, GTR2, JC2, Dayhoff, JTT, "
         "mtREV, cpREV, BLOSUM62, VT, WAG, LG)"},
        {"", "unknown model '' (models: JC, F81, K80, HKY, TN, GTR, SH, GTR2, JC2, Dayhoff, JTT, "
             "mtREV, cpREV, BLOSUM62, VT, WAG, LG)"},
        {"HKY{100}", "kappa 100 is out of range: the transition/transversion rate ratio must be "
                     "from 0.4 to 60"},
        {"HKY{0.3}", "kappa 0.3 is out of range: the transition/transversion rate ratio must be "
                     "from 0.4 to 60"},
        {"HKY{2,3}", "HKY takes one value in braces (kappa)"},
        {"HKY{}", "malformed values in braces after HKY"},
        {"HKY{2", "malformed values in braces after HKY"},
        {"TN{2}", "TN takes two values in braces (the A-G and C-T rates)"},
        {"TN{60,70}", "TN{60,70}: (A-G + C-T)/4, the transition/transversion parameter, is 32.5 "
                      "and must be from 0.2 to 30"},
        {"TN{10,0.5}", "TN{10,0.5}: C-T/A-G, the Y/R transition parameter, is 0.05 and must be "
                       "from 0.1 to 6"},
        {"TN{0,2}", "the two transition rates of TN must be positive"},
        {"GTR{1,2,3}", "GTR takes five rates in braces (A-C, A-G, A-T, C-G, C-T; G-T is 1) or all "
                       "six"},
        {"GTR{1,2,3,4,-5}", "GTR rate -5 is out of range: every rate must be from 0 to 1000000"},
        {"GTR{0,0,1,0,0,0}", "the GTR rates must connect all four nucleotides"},
        {"WAG{2}", "WAG takes no values in braces"},
        {"JC{2}", "JC takes no values in braces"},
        {"HKY+G3", "+G3: the number of Gamma categories must be from 4 to 16"},
        {"HKY+G17", "+G17: the number of Gamma categories must be from 4 to 16"},
        {"HKY+G{0.001}", "+G{0.001}: the Gamma shape alpha must be from 1/99 to 99"},
        {"HKY+G{100}", "+G{100}: the Gamma shape alpha must be from 1/99 to 99"},
        {"HKY+I{1}", "+I{1}: the fraction of invariable sites must be from 0 to 0.99"},
        {"HKY+G+G", "+G given twice"},
        {"HKY+I+I", "+I given twice"},
        {"HKY+F+FQ", "more than one frequency term (+F, +FQ, +F{...})"},
        {"HKY+FO", "+FO is not available (+F counted, +FQ equal, +F{...} given)"},
        {"HKY+F{0.5,0.5}", "+F{...} takes the 4 frequencies of the model's states"},
        {"HKY+F{0.5,0.5,0.5,0.5}", "the frequencies of +F{...} add up to 2, not 1"},
        {"HKY+F{0.5,0.5,0.1,-0.1}", "frequency -0.1 is negative"},
        {"HKY+R4", "the term '+R4' is not available (rates: +I, +G, +Gn; frequencies: +F, +FQ, "
                   "+F{...})"},
        {"HKY+ASC", "the term '+ASC' is not available (rates: +I, +G, +Gn; frequencies: +F, +FQ, "
                    "+F{...})"},
        {"HKY+Gx", "unexpected 'x' in the model"},
        {"HKY+", "the term '+' is not available (rates: +I, +G, +Gn; frequencies: +F, +FQ, "
                 "+F{...})"},
    };
    for (const badmodel &c : cases) {
        SCOPED_TRACE(c.text);
        modelchoice m;
        char why[400] = "";
        EXPECT_FALSE(parsemodelchoice(c.text.c_str(), &m, why, sizeof why));
        // The whole text is compared, so rewording a message, or changing a limit or the list of
        // models quoted in it, means updating the table too.
        EXPECT_EQ(std::string(why), c.why);
    }
}

// kappa is the rate ratio: in this program's HKY matrix A-G = 4 TS / (YR + 1)
// with YR = 1, so TS = kappa / 2; TN's two rates give both parameters.
TEST(ModelSpec, RateRatiosBecomeTheProgramsParameters) {
    // Exact comparison is fine here because halving these values loses nothing in binary floating
    // point.
    EXPECT_EQ(tsparamofkappa(4.0), 2.0);
    EXPECT_EQ(tsparamofkappa(1.0), 0.5); // JC69 / F81
    double ts, yr;
    // From A-G = 2 and C-T = 5 follow yr = 5 / 2 = 2.5 and ts = (2 + 5) / 4 = 1.75.
    tnparamsofrates(2.0, 5.0, &ts, &yr);
    EXPECT_EQ(yr, 2.5);
    EXPECT_EQ(ts, 1.75);
    // Back: the matrix entries the model layer builds from them.
    const double ag = 4.0 * ts / (yr + 1.0), ct = yr * ag;
    // Worked through: 4 * 1.75 / 3.5 = 2 for A-G, then 2.5 * 2 = 5 for C-T, the two rates the test
    // started from.
    EXPECT_DOUBLE_EQ(ag, 2.0);
    EXPECT_DOUBLE_EQ(ct, 5.0);
}

// Treats the nucleotides as points and each positive rate as a link between two of them. Every
// nucleotide must be reachable from every other, directly or through others, so at least three
// links are needed.
TEST(ModelSpec, GtrRatesMustConnectTheNucleotides) {
    const double chain[6] = {1, 0, 0, 1, 0, 1}; // A-C, C-G, G-T
    const double split[6] = {1, 0, 0, 0, 0, 1}; // A-C and G-T only
    const double star[6] = {1, 1, 1, 0, 0, 0};  // all from A
    EXPECT_TRUE(gtrratesconnected(chain));
    // A and C form one group and G and T another, with no positive rate between them, so no change
    // could ever lead from one group to the other.
    EXPECT_FALSE(gtrratesconnected(split));
    EXPECT_TRUE(gtrratesconnected(star));
}

} // namespace

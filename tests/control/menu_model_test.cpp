// The settings menu driven from in-memory answers: substitution parameters,
// model and data-type cycles, frequencies, rate heterogeneity and the
// clusters of likelihood mapping.
#include <algorithm>

#include "control/menufixture.h"

namespace {

using namespace menutest;

// ---------------------------------------------------------------------------
// Substitution parameters

struct paramcase {
    // The menu input, one answer per line. In "t\n5\ny\n" the key t opens the prompt, 5 answers it
    // and y confirms the menu; an input without the closing y would not get out of the menu.
    const char *answers;
    // Expected optim_optn: 1 when the parameter is left to estimation, 0 when the number entered
    // is kept as a fixed value.
    int optim;
    double value;
};

class TsTvParameter : public MenuTest, public ::testing::WithParamInterface<paramcase> {};

// The prompt is checked for accepted and refused answers alike, since it comes out before the
// answer is read. A refused answer prints no note of its own here; it shows only in optim_optn and
// in the value going to 2.0.
TEST_P(TsTvParameter, OutOfRangeMeansEstimation) {
    std::string out = run(GetParam().answers);
    EXPECT_EQ(optim_optn, GetParam().optim);
    EXPECT_DOUBLE_EQ(TSparam, GetParam().value);
    EXPECT_TRUE(contains(out, "\n\n\nEnter an invalid value for estimation from data set! "
                              "(0.5 for JC69/F81)\n\nTransition/transversion parameter "
                              "(0.20-30.00): "));
}

// Both bounds belong to the range: 0.2 and 30 are kept as given, while 0.19 and 30.01, one
// hundredth beyond, switch to estimation with 2.0. The word "none" is not a number and ends the
// same way as 0.
INSTANTIATE_TEST_SUITE_P(
    Menu, TsTvParameter,
    ::testing::Values(paramcase{"t\n0\ny\n", 1, 2.0}, paramcase{"t\n5\ny\n", 0, 5.0},
                      paramcase{"t\n0.2\ny\n", 0, 0.2}, paramcase{"t\n30\ny\n", 0, 30.0},
                      paramcase{"t\n30.01\ny\n", 1, 2.0}, paramcase{"t\n0.19\ny\n", 1, 2.0},
                      paramcase{"t\nnone\ny\n", 1, 2.0}));

// The value is shown with two decimals, so the answer 5 appears as 5.00, where an estimated
// parameter has the words "Estimate from data set".
TEST_F(MenuTest, FixedTsTvParameterIsDisplayed) {
    std::string out = run("t\n5\ny\n");
    EXPECT_TRUE(contains(out, " t    Transition/transversion parameter?  5.00\n"));
}

// Besides the Y/R value itself, a case states which of the two model flags is left set and what
// has become of the Ts/Tv parameter, because one answer to the r prompt can change all of these.
struct yrcase {
    const char *answers;
    int hky, tn, optim;
    double ts, yr;
};

class YRParameter : public MenuTest, public ::testing::WithParamInterface<yrcase> {};

// A Y/R parameter of 1 means equal rates for the two kinds of transitions, and TN with equal
// transition rates is HKY. The answer 1 therefore changes the model and not just the number.
TEST_P(YRParameter, OneTurnsTheModelIntoHKY) {
    std::string out = run(GetParam().answers);
    EXPECT_EQ(HKY_optn, GetParam().hky);
    EXPECT_EQ(TN_optn, GetParam().tn);
    EXPECT_EQ(optim_optn, GetParam().optim);
    EXPECT_DOUBLE_EQ(TSparam, GetParam().ts);
    EXPECT_DOUBLE_EQ(YRparam, GetParam().yr);
    EXPECT_TRUE(contains(out, "\n\n\nEnter an invalid value for estimation from data set!\n"
                              "\nY/R transition parameter (0.10-6.00): "));
}

// The first m takes the menu from HKY to TN, where the keys t and r apply. The answer 2.5 fixes
// Y/R and leaves TS at 2.0; 7 and 0.05 lie outside 0.10-6.00 and give estimation with 0.9. In the
// second row the 5 entered for t makes optim_optn 0, and the change to HKY keeps both.
INSTANTIATE_TEST_SUITE_P(
    Menu, YRParameter,
    ::testing::Values(yrcase{"m\nr\n1\ny\n", 1, 0, 1, 2.0, 1.0},       // estimated: TS back to 2
                      yrcase{"m\nt\n5\nr\n1\ny\n", 1, 0, 0, 5.0, 1.0}, // fixed TS is kept
                      yrcase{"m\nr\n2.5\ny\n", 0, 1, 0, 2.0, 2.5},
                      yrcase{"m\nr\n7\ny\n", 0, 1, 1, 2.0, 0.9},
                      yrcase{"m\nr\n0.05\ny\n", 0, 1, 1, 2.0, 0.9},
                      // estimated again after a fixed TS: TS back to 2
                      yrcase{"m\nt\n5\nr\n7\nr\n1\ny\n", 1, 0, 1, 2.0, 1.0}));

// The ratio entered at p is turned into the two TN parameters with the frequencies of the data
// set. The expected values are therefore computed here from Freqtpm and not written as constants,
// so the test holds for another alignment as long as the range check below passes.
TEST_F(MenuTest, F84ConstraintDerivesTheTNParameters) {
    std::string out = run("m\np\n2\ny\n");
    EXPECT_TRUE(contains(out, "F84 expected transition/transversion ratio: "));
    EXPECT_TRUE(contains(out, "Felsenstein (1984)"));
    // The TN parameters of an F84 model with ratio 2, from the frequencies.
    double pa = Freqtpm[0], pc = Freqtpm[1], pg = Freqtpm[2], pt = Freqtpm[3];
    // The frequencies are in the order A, C, G, T, so pr sums the purines A and G and py the
    // pyrimidines C and T.
    double pr = pa + pg, py = pc + pt;
    // The leading 2.0 inside the brackets is the ratio entered in the answers and has to change
    // with it. With four equal frequencies of 0.25, pr and py are 0.5 and rho is 0.25 * (0.5 -
    // 0.125) / 0.0625 = 1.5; then ts is 0.5 + 0.25 * 1.5 * 4 = 2 and yr is 1, which is HKY with
    // the same ratio.
    double rho = pr * py * (2.0 * pr * py - (pc * pt + pa * pg)) / (pr * pc * pt + py * pa * pg);
    double ts = 0.5 + 0.25 * rho * (1.0 / pr + 1.0 / py);
    double yr = pr * (py + rho) / (py * (pr + rho));
    // The limits are the ranges shown by the prompts of t and r. The check is fatal, because
    // values outside them would make the comparisons below meaningless for this alignment.
    ASSERT_TRUE(ts >= 0.2 && ts <= 30 && yr >= 0.1 && yr <= 6); // the data allow F84
    // The ratio is stored as entered and can be compared closely; the two derived values get a
    // tolerance, since the order of the arithmetic may change their last digits.
    EXPECT_DOUBLE_EQ(tstvf84, 2.0);
    EXPECT_NEAR(TSparam, ts, 1e-12);
    EXPECT_NEAR(YRparam, yr, 1e-12);
    EXPECT_EQ(optim_optn, 0);
    EXPECT_TRUE(
        contains(out, " p      Constrain TN model to F84 model?  Yes (Ts/Tv ratio = 2.00)\n"));
    // The answer 0 after the second p ends the constraint. A tstvf84 of exactly 0.0 stands for "no
    // constraint", which is why it is compared without a tolerance.
    reload();
    run("m\np\n2\np\n0\ny\n");
    EXPECT_EQ(tstvf84, 0.0);
}

// A GTR rate is a number from 0 to 1000000 that keeps all four nucleotides
// connected by positive rates; anything else is refused with a note and the
// rate stays as it was.
TEST_F(MenuTest, GTRRatesOutsideTheirBoundsAreRefused) {
    // Two different notes: one for a number outside the range, one for a number that is in the
    // range by itself but does not fit the other five rates. Keeping them as strings lets the
    // checks below ask for the right one.
    const std::string outofrange = "\n\n\nThis is not a possible rate (0 to 1000000)!\n";
    const std::string disconnected =
        "\n\n\nThis is not a possible rate: the rates must connect all four nucleotides!\n";
    // An empty note marks an accepted answer. For a refused one the expected rate is 1.0, the
    // value GTR starts with. The nan case matters because nan compares false with both bounds: a
    // test that only asks "below 0 or above 1000000" would let it through.
    struct {
        const char *answer;
        double rate;
        std::string note;
    } cases[] = {
        {"0", 0.0, ""},
        {"1000000", 1000000.0, ""},
        {"0.001", 0.001, ""},
        {"-1", 1.0, outofrange},
        {"-0.0001", 1.0, outofrange},
        {"1000000.5", 1.0, outofrange},
        {"1e308", 1.0, outofrange},
        {"-1e308", 1.0, outofrange},
        {"inf", 1.0, outofrange},
        {"nan", 1.0, outofrange},
        {"rate", 1.0, outofrange},
    };
    for (const auto &c : cases) {
        // The chosen model survives a run, so without the reload the next "m\nm\n" would start at
        // GTR and end at HKY, where key 1 does not apply.
        reload();
        std::string out = run(std::string("m\nm\n1\n") + c.answer + "\ny\n");
        EXPECT_EQ(GTR_ACrate, c.rate) << c.answer;
        // A refused answer must have its note directly behind the prompt, so the prompt and the
        // note are searched as one string. For an accepted answer the common beginning of both
        // notes must be missing.
        if (c.note.empty())
            EXPECT_FALSE(contains(out, "This is not a possible rate")) << c.answer;
        else
            EXPECT_TRUE(contains(out, "\nA-C substitution rate: " + c.note)) << c.answer;
    }
    // A is cut off once its three rates are 0: the third is refused.
    reload();
    // Keys 1, 2 and 3 are the A-C, A-G and A-T rates. After the first two zeros A hangs on A-T
    // alone, so that rate stays 1.0 and the first two keep their zeros.
    std::string out = run("m\nm\n1\n0\n2\n0\n3\n0\ny\n");
    EXPECT_EQ(GTR_ACrate, 0.0);
    EXPECT_EQ(GTR_AGrate, 0.0);
    EXPECT_EQ(GTR_ATrate, 1.0);
    EXPECT_TRUE(contains(out, "\nA-T substitution rate: " + disconnected));
    // Two separate pairs, A-C and G-T, are not connected either.
    reload();
    // Keys 2, 3 and 4 leave A-C, C-T and G-T. Setting C-T to 0 as well would still give each
    // nucleotide a positive rate, but in two separate pairs; counting the rates of single
    // nucleotides would miss this, so the connection as a whole has to be tested.
    out = run("m\nm\n2\n0\n3\n0\n4\n0\n5\n0\ny\n");
    EXPECT_EQ(GTR_AGrate, 0.0);
    EXPECT_EQ(GTR_ATrate, 0.0);
    EXPECT_EQ(GTR_CGrate, 0.0);
    EXPECT_EQ(GTR_CTrate, 1.0);
    EXPECT_TRUE(contains(out, "\nC-T substitution rate: " + disconnected));
    // A chain A-C, C-G, G-T connects all four.
    reload();
    // The same C-T rate that was refused above can go to 0 here, because C-G was left positive and
    // holds the two pairs together. Three positive rates are the least that can connect four
    // nucleotides.
    out = run("m\nm\n2\n0\n3\n0\n5\n0\ny\n");
    EXPECT_EQ(GTR_CTrate, 0.0);
    EXPECT_FALSE(contains(out, disconnected));
}

// Only the first and the last rate are changed, so a mix-up of the key numbers would show up in
// the four rates that must still read 1.00.
TEST_F(MenuTest, GTRRatesAreReadAndShown) {
    std::string out = run("m\nm\n1\n2.5\n6\n0.3\ny\n");
    EXPECT_DOUBLE_EQ(GTR_ACrate, 2.5);
    EXPECT_DOUBLE_EQ(GTR_GTrate, 0.3);
    EXPECT_TRUE(contains(out, "\nA-C substitution rate: "));
    EXPECT_TRUE(contains(out, "\nG-T substitution rate: "));
    // Every rate is padded to 23 characters, also the last of a line.
    const std::string pad(19, ' ');
    // The 19 blanks fit only rates shown with four characters, such as 2.50: 4 + 19 = 23. A test
    // with a rate like 10.00 would need one blank less.
    EXPECT_TRUE(contains(out, " 1  A-C rate?  2.50" + pad + " 2  A-G rate?  1.00" + pad + "\n" +
                                  " 3  A-T rate?  1.00" + pad + " 4  C-G rate?  1.00" + pad + "\n" +
                                  " 5  C-T rate?  1.00" + pad + " 6  G-T rate?  0.30" + pad +
                                  "\n"));
}

// Key 0: the GTR rates estimated, without the lines of keys 1 to 6, and back
// to the rates as they were.
TEST_F(MenuTest, GTRRatesEstimatedByKeyZero) {
    // The model line serves as an anchor: joined with the line of key 0 in the searches below, it
    // proves that the one follows directly on the other.
    const std::string model =
        " m                Model of substitution?  GTR (Lanave et al. (1984))\n";
    // Two m lead from HKY through TN to GTR, key 1 with 2.5 sets the A-C rate, and 0 then hands
    // the rates over to estimation while GTR stays the model.
    std::string out = run("m\nm\n1\n2.5\n0\ny\n");
    EXPECT_EQ(optim_optn, 1);
    EXPECT_EQ(GTR_optn, 1);
    // The output holds a menu for each time it was shown, and the earlier ones still list the
    // rates. Only the part from the last heading on shows the final state, so the absence of a
    // line can be tested only there.
    std::string last = out.substr(out.rfind("GENERAL OPTIONS"));
    EXPECT_TRUE(contains(last, model + " 0                  GTR rate parameters?  Estimate from "
                                       "data set\n f               Nucleotide frequencies?  "))
        << last;
    EXPECT_FALSE(contains(last, "A-C rate?"));
    // This searches the whole output, because the lines expected here come from the menu shown on
    // entering GTR, before any rate was changed.
    EXPECT_TRUE(contains(out, model + " 0                  GTR rate parameters?  Use specified "
                                      "values\n 1  A-C rate?  1.00"));

    // A second 0 brings back the specified values. The A-C rate must be the 2.5 entered before and
    // not 1.0, so switching to estimation may not overwrite the rates.
    reload();
    out = run("m\nm\n1\n2.5\n0\n0\ny\n");
    EXPECT_EQ(optim_optn, 0);
    EXPECT_DOUBLE_EQ(GTR_ACrate, 2.5);
    last = out.substr(out.rfind("GENERAL OPTIONS"));
    EXPECT_TRUE(contains(last, " 0                  GTR rate parameters?  Use specified values\n"
                               " 1  A-C rate?  2.50"));
    // Leaving GTR and coming back gives the rates as given again.
    reload();
    // After key 0, four m go through SH, HKY and TN back to GTR. The expected optim_optn of 0
    // shows that the choice of estimation is not remembered across the cycle.
    run("m\nm\n0\nm\nm\nm\nm\ny\n");
    EXPECT_EQ(GTR_optn, 1);
    EXPECT_EQ(optim_optn, 0);
}

// ---------------------------------------------------------------------------
// Model cycles

TEST_F(MenuTest, NucleotideModelCycle) {
    // HKY -> TN
    std::string out = run("m\ny\n");
    // Exactly one of the model flags changes hands at this step. TN starts with both parameters
    // estimated, from 2.0 and 0.9; a Y/R value of 1.0 would be HKY again.
    EXPECT_EQ(TN_optn, 1);
    EXPECT_EQ(HKY_optn, 0);
    EXPECT_EQ(optim_optn, 1);
    EXPECT_DOUBLE_EQ(TSparam, 2.0);
    EXPECT_DOUBLE_EQ(YRparam, 0.9);
    EXPECT_TRUE(contains(out,
                         " m                Model of substitution?  TN (Tamura & Nei (1993))\n"
                         " p      Constrain TN model to F84 model?  No\n"
                         " t    Transition/transversion parameter?  Estimate from data set\n"
                         " r             Y/R transition parameter?  Estimate from data set\n"));
    // TN -> GTR
    GTR_ACrate = 3.0;
    // No reload comes between the runs of this test: a single m continues from the model the run
    // before left, here TN. The 3.0 put into GTR_ACrate beforehand must be gone, since entering
    // GTR sets the rate to 1.
    out = run("m\ny\n");
    EXPECT_EQ(GTR_optn, 1);
    EXPECT_EQ(TN_optn, 0);
    EXPECT_EQ(optim_optn, 0);
    EXPECT_DOUBLE_EQ(GTR_ACrate, 1.0);
    EXPECT_TRUE(contains(out, "Model of substitution?  GTR (Lanave et al. (1984))\n"));
    // The first menu of this run still shows TN with its Ts/Tv line, so the line's absence is
    // tested in the last menu only.
    std::string last = out.substr(out.rfind("GENERAL OPTIONS"));
    EXPECT_FALSE(contains(last, "Transition/transversion parameter?"));
    // GTR -> SH doublets (12 sites, even: consecutive pairs)
    out = run("m\ny\n");
    // For doublets the flag nuc_optn is off and SH_optn on, with HKY_optn set next to it. The
    // states are pairs of nucleotides, 4 * 4 = 16, and the 12 characters become 12 / 2 = 6 sites.
    EXPECT_EQ(nuc_optn, 0);
    EXPECT_EQ(SH_optn, 1);
    EXPECT_EQ(HKY_optn, 1);
    EXPECT_EQ(optim_optn, 1);
    EXPECT_EQ(SHcodon, 0);
    EXPECT_EQ(tpmradix, 16);
    EXPECT_EQ(Maxsite, 6);
    // The frequencies have to be set up anew for the 16 states. If the four of the single
    // nucleotides were left in place with the larger tpmradix, the sum would depend on whatever
    // the other entries hold.
    double sum = 0;
    for (int i = 0; i < 16; i++) sum += Freqtpm[i];
    EXPECT_NEAR(sum, 1.0, 1e-12);
    EXPECT_TRUE(
        contains(out, "Model of substitution?  SH (Mol. Phylogenet. Evol. 3: 240-247 (1994))\n"));
    EXPECT_TRUE(contains(out,
                         " h                  Doublets defined by?  1st+2nd, 3rd+4th, etc. site\n"
                         " f                  Doublet frequencies?  Estimate from data set\n"
                         " s       Symmetrize doublet frequencies?  No\n"));
    // SH -> HKY single sites
    out = run("m\ny\n");
    // Leaving SH must undo the recoding as well as the flags: 4 states and the 12 single sites
    // again. YRparam has to be 1.0 for HKY, where the TN step of this test had 0.9.
    EXPECT_EQ(nuc_optn, 1);
    EXPECT_EQ(SH_optn, 0);
    EXPECT_EQ(HKY_optn, 1);
    EXPECT_DOUBLE_EQ(YRparam, 1.0);
    EXPECT_EQ(tpmradix, 4);
    EXPECT_EQ(Maxsite, 12);
}

// In shcodon, 0 stands for consecutive pairs and 1 for one doublet out of each three sites. With
// available false the two layout fields are not looked at.
struct doubletcase {
    int sites;
    bool available;
    int shcodon, maxsite;
};

class DoubletLayout : public MenuTest, public ::testing::WithParamInterface<doubletcase> {};

// Three m lead from HKY through TN and GTR to SH. Where doublets are impossible the step prints
// its note and goes on to HKY, so the key never leaves the menu in a model the data cannot have.
TEST_P(DoubletLayout, DependsOnTheAlignmentLength) {
    load(sevennames, nucleotidealignment(7, GetParam().sites));
    std::string out = run("m\nm\nm\ny\n");
    // The refused case must also leave the coding alone: nucleotides, single sites and a Y/R value
    // of 1.0. It returns early because there is no doublet layout to compare.
    if (!GetParam().available) {
        EXPECT_TRUE(contains(out, "\n\n\nSH model not available for the data set!\n"));
        EXPECT_EQ(nuc_optn, 1);
        EXPECT_EQ(HKY_optn, 1);
        EXPECT_EQ(GTR_optn, 0);
        EXPECT_DOUBLE_EQ(YRparam, 1.0);
        EXPECT_EQ(Maxsite, GetParam().sites);
        return;
    }
    EXPECT_EQ(SH_optn, 1);
    EXPECT_EQ(SHcodon, GetParam().shcodon);
    EXPECT_EQ(Maxsite, GetParam().maxsite);
}

// A length of 14 divides by 2 only and gives 7 pairs; 15 divides by 3 only and gives 5 doublets;
// 12 divides by both, and the pairs are chosen first, giving 6. The length 13 divides by neither
// and has no SH model.
INSTANTIATE_TEST_SUITE_P(Menu, DoubletLayout,
                         ::testing::Values(doubletcase{12, true, 0, 6}, doubletcase{14, true, 0, 7},
                                           doubletcase{15, true, 1, 5},
                                           doubletcase{13, false, 0, 0}));

// Here onlyoption tells whether the key h must be answered with the note that there is no other
// layout; shcodon and maxsite are the state after the key.
struct layoutkeycase {
    int sites;
    bool onlyoption;
    int shcodon, maxsite;
};

class DoubletLayoutKey : public MenuTest, public ::testing::WithParamInterface<layoutkeycase> {};

// The three m enter SH with the layout chosen for the length, and h then asks for the other one.
// Comparing the search result with onlyoption tests that the note appears when it should and is
// missing when it should not.
TEST_P(DoubletLayoutKey, TogglesOnlyWhenBothLayoutsExist) {
    load(sevennames, nucleotidealignment(7, GetParam().sites));
    std::string out = run("m\nm\nm\nh\ny\n");
    EXPECT_EQ(contains(out, "\n\n\nThis is the only possible option for the data set!\n"),
              GetParam().onlyoption);
    EXPECT_EQ(SHcodon, GetParam().shcodon);
    EXPECT_EQ(Maxsite, GetParam().maxsite);
}

// With 12 sites h changes from the 6 pairs to 12 / 3 = 4 doublets. For 14 and 15 sites the layout
// stays as it was on entry, with 7 and 5 sites.
INSTANTIATE_TEST_SUITE_P(Menu, DoubletLayoutKey,
                         ::testing::Values(layoutkeycase{12, false, 1, 4},
                                           layoutkeycase{14, true, 0, 7},
                                           layoutkeycase{15, true, 1, 5}));

TEST_F(MenuTest, CodonPositionsCycleAndRecode) {
    // The 12 characters are four codons, so a single position gives 4 sites and two positions give
    // 8. The fifth press closes the cycle with all 12.
    const int expected[] = {4, 4, 4, 8, 12}; // positions 1, 2, 3, 1+2, all
    // There is no reload between the passes, and still presses % 5 is expected: the second pass
    // must give 2 and not 1 + 2 = 3. A run therefore starts with all positions again, unlike the
    // model, which is kept.
    for (int presses = 1; presses <= 5; presses++) {
        std::string answers;
        for (int i = 0; i < presses; i++) answers += "h\n";
        std::string out = run(answers + "y\n");
        EXPECT_EQ(codon_optn, presses % 5);
        EXPECT_EQ(Maxsite, expected[presses - 1]) << presses;
    }
    // Four presses stop at "1st and 2nd positions", and the coded sites of this state are examined
    // below. The labels passed on the way are found in the earlier menus of the same output.
    std::string out = run("h\nh\nh\nh\ny\n");
    EXPECT_TRUE(contains(out, "Codon positions selected?  Use only 1st positions\n"));
    EXPECT_TRUE(contains(out, "Codon positions selected?  Use only 3rd positions\n"));
    EXPECT_TRUE(contains(out, "Codon positions selected?  Use 1st and 2nd positions\n"));
    // The coded sites of "1st and 2nd positions" are the characters 1, 2, 4, 5, ...
    ASSERT_EQ(Maxsite, 8);
    for (int i = 0; i < Maxspc; i++)
        for (int j = 0; j < Maxsite; j++) {
            // The even j are first positions and the odd j second ones: j = 0, 1, 2, 3 gives the
            // characters 0, 1, 3, 4, and the last, j = 7, gives 3 * 3 + 1 = 10. The characters 2,
            // 5, 8 and 11 are skipped.
            int site = (j % 2 == 0) ? 3 * (j / 2) : 3 * (j / 2) + 1;
            const char *bases = "ACGT";
            // The code of a nucleotide is its place in "ACGT", so G is 2. This needs an alignment
            // of these four letters only: for another character strchr returns a null pointer and
            // the difference has no meaning.
            int code = (int)(strchr(bases, Seqchars[i][site]) - bases);
            EXPECT_EQ(Seqchar[i][j], code) << i << " " << j;
        }
}

// Given are 10, 20 and 30 percent, which leaves 40 for T. Choosing 1st positions recodes the data
// to 4 sites, but it may not replace these values by estimates from the selected sites.
TEST_F(MenuTest, CodonPositionsKeepUserFrequencies) {
    run("f\n10\n20\n30\nh\ny\n");
    EXPECT_EQ(Frequ_optn, 0);
    EXPECT_NEAR(Freqtpm[0], 0.1, 1e-12);
    EXPECT_NEAR(Freqtpm[3], 0.4, 1e-12);
    EXPECT_EQ(Maxsite, 4);
}

// Thirteen characters are not a multiple of three. The menu then leaves the line out and treats h
// like a key that does not exist, so the state stays at all positions.
TEST_F(MenuTest, CodonPositionsNeedWholeCodons) {
    load(sevennames, nucleotidealignment(7, 13));
    std::string out = run("h\ny\n");
    EXPECT_EQ(count(out, "This is not a possible option!"), 1);
    EXPECT_FALSE(contains(out, "Codon positions selected?"));
    EXPECT_EQ(codon_optn, 0);
}

// Amino-acid sequences built from the twenty letters.
std::vector<std::string> aminoacidalignment() {
    const std::string letters = "ARNDCQEGHILKMFPSTWYV";
    std::vector<std::string> seqs;
    for (int i = 0; i < 6; i++) {
        std::string s;
        // Along a sequence the letter moves on by 7 + i places. The first sequence has the step 7,
        // which shares no factor with 20, so its 40 characters hold each letter twice; the second,
        // with the step 8, uses only five letters. The result is fixed, so the guesses made from
        // it do not change between runs.
        for (int j = 0; j < 40; j++) s += letters[(i * 3 + j * 7 + i * j) % 20];
        seqs.push_back(s);
    }
    return seqs;
}

TEST_F(MenuTest, AminoAcidModelCycleReturnsToTheGuess) {
    load({"P1", "P2", "P3", "P4", "P5", "P6"}, aminoacidalignment());
    ASSERT_EQ(data_optn, 1);
    // The cycle: the rows of the table that are in it, in table order; each
    // step shows its model's label and reference.
    std::vector<int> cycle;
    // The expected cycle is read from the table, so a row added with incycle set is covered by the
    // loop without a change here. The literal list of names below still fixes the order of the
    // known rows.
    for (int m = 0; m < NUMAAMODELS; m++)
        if (aamodels[m].incycle) cycle.push_back(m);
    std::string answers;
    std::string order;
    // The answers grow by one m per pass and the data are loaded again each time, so the first
    // pass tests one press from the start and the last pass as many presses as the cycle has
    // models.
    for (int m : cycle) {
        const std::string line = std::string("Model of substitution?  ") + aamodels[m].label +
                                 " (" + aamodels[m].reference + ")\n";
        answers += "m\n";
        reload();
        std::string out = run(answers + "y\n");
        EXPECT_EQ(aamodel_optn, m) << line;
        EXPECT_EQ(auto_aamodel, 0);
        EXPECT_TRUE(contains(out.substr(out.rfind("GENERAL OPTIONS")), line)) << out;
        // Leaving cpREV45 out of the collected names means that the order string cannot tell
        // whether it was in the cycle; the search in the vector after the loop does that.
        if (aamodels[m].id != std::string("cprev45")) order += std::string(aamodels[m].id) + " ";
    }
    // The eight models in the cycle's order; cpREV45 is never part of it.
    EXPECT_TRUE(contains(order, "dayhoff jtt mtrev24 blosum62 vt wag lg ")) << order;
    EXPECT_EQ(std::find(cycle.begin(), cycle.end(), findaamodel("cprev45")), cycle.end());
    // One press more than there are models must lead back to the automatic choice, with the
    // guessed model in use again.
    answers += "m\n";
    reload();
    std::string out = run(answers + "y\n");
    EXPECT_EQ(auto_aamodel, 1);
    EXPECT_EQ(aamodel_optn, guessaamodel_optn);
    EXPECT_TRUE(
        contains(out.substr(out.rfind("GENERAL OPTIONS")), "Model of substitution?  Auto: "));
}

// A model outside the cycle goes on to the cycle's first model.
TEST_F(MenuTest, AminoAcidModelOutsideTheCycleStartsItAgain) {
    load({"P1", "P2", "P3", "P4", "P5", "P6"}, aminoacidalignment());
    // The m key cannot reach cpREV45, so the state is written into the globals directly. The first
    // run only shows it, and the second continues from it.
    auto_aamodel = 0;
    aamodel_optn = findaamodel("cprev45");
    std::string out = run("y\n");
    EXPECT_TRUE(contains(out, "Model of substitution?  cpREV45 (Adachi et al. (2000))\n")) << out;
    run("m\ny\n");
    EXPECT_EQ(aamodel_optn, findaamodel("dayhoff"));
}

TEST_F(MenuTest, DataTypeCycleReturnsToAGuessOfAminoAcids) {
    load({"P1", "P2", "P3", "P4", "P5", "P6"}, aminoacidalignment());
    // The stored guess is set to 0, nucleotides, before the run, and amino acids are still
    // expected after the fourth d. The way back to "Auto" must therefore rest on the data and not
    // on the number left in this variable.
    guessdata_optn = 0;
    std::string out = run("d\nd\nd\nd\ny\n");
    EXPECT_EQ(auto_datatype, 1);
    EXPECT_EQ(data_optn, 1);
    EXPECT_EQ(tpmradix, 20);
    EXPECT_TRUE(contains(out.substr(out.rfind("GENERAL OPTIONS")),
                         " d          Type of sequence input data?  Auto: Amino acids\n"));
}

TEST_F(MenuTest, BinaryDataHaveOneModel) {
    std::vector<std::string> seqs;
    for (int i = 0; i < 5; i++) {
        std::string s;
        // Integer division makes j / 3 grow in steps of three, so the first sequence reads
        // 000111000 and so on, and j * i makes the other sequences differ from it.
        for (int j = 0; j < 20; j++) s += "01"[(i + j * i + j / 3) % 2];
        seqs.push_back(s);
    }
    load({"B1", "B2", "B3", "B4", "B5"}, seqs);
    ASSERT_EQ(data_optn, 2);
    // With a single model for two-state data, m has a note of its own instead of the general one
    // for a key that does not apply.
    std::string out = run("m\ny\n");
    EXPECT_TRUE(contains(out, "\n\n\nNo other model available!\n"));
    EXPECT_TRUE(contains(out, " d          Type of sequence input data?  Auto: Binary states\n"));
    EXPECT_TRUE(contains(out, " m                Model of substitution?  Two-state model "
                              "(Felsenstein (1981))\n"));
    EXPECT_TRUE(
        contains(out, " f             Binary state frequencies?  Estimate from data set\n"));
    EXPECT_FALSE(contains(out, "Transition/transversion parameter?"));
}

TEST_F(MenuTest, DataTypeCycleRecodesAndReturnsToTheGuess) {
    // One binary character per sequence keeps every sequence partly known
    // in all three codings (nucleotides remain the guess: 11 of 12).
    std::vector<std::string> seqs = nucleotidealignment(7, 12);
    // The digits alternate between 0 and 1 from sequence to sequence in the same column.
    for (size_t i = 0; i < seqs.size(); i++) seqs[i][5] = "01"[i % 2];
    load(sevennames, seqs);
    ASSERT_EQ(data_optn, 0);
    // The first press already changes something although the data type stays: it turns the guessed
    // "Auto: Nucleotides" into chosen nucleotides. The fourth press gives the guess back; radix
    // follows the type with 4, 20 and 2 states.
    struct step {
        int autotype, data, radix;
        const char *line;
    } steps[] = {
        {0, 0, 4, " d          Type of sequence input data?  Nucleotides\n"},
        {0, 1, 20, " d          Type of sequence input data?  Amino acids\n"},
        {0, 2, 2, " d          Type of sequence input data?  Binary states\n"},
        {1, 0, 4, " d          Type of sequence input data?  Auto: Nucleotides\n"},
    };
    std::string answers;
    for (const step &s : steps) {
        answers += "d\n";
        reload();
        std::string out = run(answers + "y\n");
        EXPECT_EQ(auto_datatype, s.autotype) << s.line;
        EXPECT_EQ(data_optn, s.data) << s.line;
        EXPECT_EQ(tpmradix, s.radix) << s.line;
        // Reading the characters as another type changes the states but not the number of sites,
        // which stays 12. The frequencies must be set up for the new tpmradix, and their sum shows
        // it.
        EXPECT_EQ(Maxsite, 12);
        double sum = 0;
        for (int i = 0; i < tpmradix; i++) sum += Freqtpm[i];
        EXPECT_NEAR(sum, 1.0, 1e-12) << s.line;
        EXPECT_TRUE(contains(out.substr(out.rfind("GENERAL OPTIONS")), s.line)) << s.line;
    }
}

// Of the two presses the first only fixes the guessed nucleotides, and the second reads them as
// amino acids. The model then carries the mark "Def.:" and is JTT, where data guessed to be amino
// acids show "Auto:".
TEST_F(MenuTest, NucleotidesReadAsAminoAcidsUseTheDefaultModel) {
    std::string out = run("d\nd\ny\n");
    EXPECT_TRUE(contains(out, " m                Model of substitution?  Def.: JTT (Jones et al. "
                              "(1992))\n"));
    EXPECT_TRUE(
        contains(out, " f               Amino acid frequencies?  Estimate from data set\n"));
}

// ---------------------------------------------------------------------------
// Frequencies

// The estimated nucleotide frequencies, counted here from the characters.
std::vector<double> countedfrequencies() {
    double counts[4] = {0, 0, 0, 0}, all = 0;
    // The count runs over the raw characters in Seqchars up to Maxseqc and not over the coded
    // sites, so it does not depend on the coding that is being tested.
    for (int i = 0; i < Maxspc; i++)
        for (int j = 0; j < Maxseqc; j++) {
            const char *bases = "ACGT";
            const char *p = strchr(bases, Seqchars[i][j]);
            // Ambiguous characters are left out of the counts and of the total, which keeps the
            // sum at 1. The second test is needed because strchr also finds the terminating zero
            // of the string.
            if (p == nullptr || *p == '\0') continue;
            counts[p - bases]++;
            all++;
        }
    // At least one of the four letters must have been counted, otherwise this divides zero by
    // zero.
    return {counts[0] / all, counts[1] / all, counts[2] / all, counts[3] / all};
}

// Three answers are enough: T gets 100 - (30 + 20 + 30) = 20 percent and is never asked for. The
// prompts follow each other on one line, because the answers are not part of the output.
TEST_F(MenuTest, UserFrequenciesGiveTheLastAsRemainder) {
    std::string out = run("f\n30\n20\n30\ny\n");
    EXPECT_TRUE(contains(out, "\n\n\nNucleotide frequencies (in %):\n\npi(A) = pi(C) = pi(G) = "));
    EXPECT_FALSE(contains(out, "pi(T) = "));
    EXPECT_EQ(Frequ_optn, 0);
    const double expected[4] = {0.30, 0.20, 0.30, 0.20};
    for (int i = 0; i < 4; i++) EXPECT_NEAR(Freqtpm[i], expected[i], 1e-12) << i;
    EXPECT_TRUE(contains(out, " f               Nucleotide frequencies?  Use specified values\n"));
}

// The limit itself is allowed: 10 + 20 + 70 = 100 leaves 0 for T, and no note about the sum may
// appear.
TEST_F(MenuTest, FrequenciesSummingToExactlyHundredAreAccepted) {
    std::string out = run("f\n10\n20\n70\ny\n");
    EXPECT_FALSE(contains(out, "exceeds"));
    EXPECT_EQ(Frequ_optn, 0);
    EXPECT_NEAR(Freqtpm[3], 0.0, 1e-12);
}

struct badfreqcase {
    const char *answers;
    const char *message;
    // The prompt that would come next if the dialogue went on after the bad value.
    const char *notasked;
};

class BadFrequencies : public MenuTest, public ::testing::WithParamInterface<badfreqcase> {};

// The dialogue must end right after the bad second answer. The y that follows then confirms the
// menu; if C were followed by a question for G, the y would be taken as its answer. The values
// read up to then may not remain, so the frequencies are compared with a fresh count.
TEST_P(BadFrequencies, StopTheDialogueAndRestoreTheEstimates) {
    std::string out = run(GetParam().answers);
    EXPECT_TRUE(contains(out, GetParam().message));
    EXPECT_FALSE(contains(out, GetParam().notasked));
    EXPECT_EQ(Frequ_optn, 1);
    std::vector<double> expected = countedfrequencies();
    for (int i = 0; i < 4; i++) EXPECT_NEAR(Freqtpm[i], expected[i], 1e-12) << i;
}

// The sum is tested as soon as C is given: 60 + 50 = 110 and 60 + 41 = 101 are both too much. A
// negative value is caught by itself, although 20 - 5 is a possible sum.
INSTANTIATE_TEST_SUITE_P(
    Menu, BadFrequencies,
    ::testing::Values(badfreqcase{"f\n60\n50\ny\n",
                                  "\n\n\nThe sum of all frequencies exceeds 100%\n", "pi(G) = "},
                      badfreqcase{"f\n60\n41\ny\n",
                                  "\n\n\nThe sum of all frequencies exceeds 100%\n", "pi(G) = "},
                      badfreqcase{"f\n20\n-5\ny\n", "\n\n\nNegative frequency not possible\n",
                                  "pi(G) = "}));

// With specified values in use, f asks nothing and goes back to the estimates; the y behind it
// still reaches the menu.
TEST_F(MenuTest, FrequencyKeyReturnsUserValuesToEstimation) {
    std::string out = run("f\n30\n20\n30\nf\ny\n");
    EXPECT_EQ(Frequ_optn, 1);
    std::vector<double> expected = countedfrequencies();
    for (int i = 0; i < 4; i++) EXPECT_NEAR(Freqtpm[i], expected[i], 1e-12) << i;
}

// The TN parameters of the F84 constraint were derived from the old frequencies and do not fit new
// ones, so entering frequencies releases the constraint.
TEST_F(MenuTest, UserFrequenciesClearTheF84Constraint) {
    run("m\np\n2\nf\n25\n25\n25\ny\n");
    EXPECT_EQ(tstvf84, 0.0);
}

// ---------------------------------------------------------------------------
// Rate heterogeneity

struct rhetcase {
    int presses;
    // The state expected after the presses: the mode, the number of Gamma categories, whether
    // alpha and the invariable fraction are estimated, and whether parameter estimation is
    // approximate.
    int mode, cats, gopt, fopt, approxp;
    const char *line;
};

class RateHeterogeneityCycle : public MenuTest, public ::testing::WithParamInterface<rhetcase> {};

// The starting values 0.05 and 0.0 hold for the four models. The searched text covers several
// neighbouring lines of the last menu, so it tests their order and that nothing stands between
// them.
TEST_P(RateHeterogeneityCycle, EachModelStartsWithItsSettings) {
    std::string answers;
    for (int i = 0; i < GetParam().presses; i++) answers += "w\n";
    std::string out = run(answers + "y\n");
    EXPECT_EQ(rhetmode, GetParam().mode);
    EXPECT_EQ(numcats, GetParam().cats);
    EXPECT_EQ(grate_optim, GetParam().gopt);
    EXPECT_EQ(fracinv_optim, GetParam().fopt);
    EXPECT_EQ(approxp_optn, GetParam().approxp);
    EXPECT_DOUBLE_EQ(Geta, 0.05);
    EXPECT_EQ(fracinv, 0.0);
    EXPECT_TRUE(contains(out.substr(out.rfind("RATE HETEROGENEITY")), GetParam().line));
}

// One press gives Gamma rates with 4 categories, two give two rates, three give both together and
// four lead back to a uniform rate. Estimating an invariable fraction sets approxp_optn to 0, and
// it is still 0 when the cycle has closed.
INSTANTIATE_TEST_SUITE_P(
    Menu, RateHeterogeneityCycle,
    ::testing::Values(
        rhetcase{1, 1, 4, 1, 0, 1,
                 " w          Model of rate heterogeneity?  Gamma distributed rates\n"
                 " a   Gamma distribution parameter alpha?  Estimate from data set\n"
                 " c      Number of Gamma rate categories?  4\n"},
        rhetcase{2, 2, 1, 0, 1, 0,
                 " w          Model of rate heterogeneity?  Two rates (1 invariable + 1 "
                 "variable)\n"
                 " i         Fraction of invariable sites?  Estimate from data set\n"},
        rhetcase{3, 3, 4, 1, 1, 0,
                 " w          Model of rate heterogeneity?  Mixed (1 invariable + 4 Gamma rates)\n"
                 " i         Fraction of invariable sites?  Estimate from data set\n"
                 " a   Gamma distribution parameter alpha?  Estimate from data set\n"},
        rhetcase{4, 0, 1, 0, 0, 0, " w          Model of rate heterogeneity?  Uniform rate\n"}));

struct alphacase {
    const char *value;
    int gopt;
    double geta;
    const char *line;
};

class GammaAlpha : public MenuTest, public ::testing::WithParamInterface<alphacase> {};

// Geta holds 1 / (alpha + 1) and not alpha: 0.5 gives 1 / 1.5 = 2/3, 1 gives 0.5 and 99 gives 1 /
// 100 = 0.01. Code that reads the variable has to turn it back before it shows alpha.
TEST_P(GammaAlpha, StoredAsOneOverAlphaPlusOne) {
    std::string out = run(std::string("w\na\n") + GetParam().value + "\ny\n");
    EXPECT_TRUE(contains(out, "\n\n\nEnter an invalid value for estimation from data set!\n"
                              "\nGamma distribution parameter alpha (0.01-99.00): "));
    EXPECT_EQ(grate_optim, GetParam().gopt);
    EXPECT_NEAR(Geta, GetParam().geta, 1e-12);
    EXPECT_TRUE(contains(out, GetParam().line));
}

// The answer 100 is above the range and goes back to estimation with the starting 0.05. The label
// changes from strong to weak heterogeneity somewhere above 0.5 and at the latest at 1.
INSTANTIATE_TEST_SUITE_P(
    Menu, GammaAlpha,
    ::testing::Values(
        alphacase{"0.5", 0, 2.0 / 3.0,
                  "Gamma distribution parameter alpha?  0.50 (strong rate heterogeneity)\n"},
        alphacase{"1", 0, 0.5,
                  "Gamma distribution parameter alpha?  1.00 (weak rate heterogeneity)\n"},
        alphacase{"99", 0, 0.01,
                  "Gamma distribution parameter alpha?  99.00 (weak rate "
                  "heterogeneity)\n"},
        alphacase{"100", 1, 0.05, "Gamma distribution parameter alpha?  Estimate from data set\n"},
        alphacase{"0.01", 1, 0.05,
                  "Gamma distribution parameter alpha?  Estimate from data set\n"}));

struct catcase {
    const char *value;
    int cats;
    bool message;
};

class GammaCategories : public MenuTest, public ::testing::WithParamInterface<catcase> {};

// One w chooses Gamma rates, which start with 4 categories. A refused number leaves this 4, so the
// accepted answer 4 differs from the refused 3 only in the note.
TEST_P(GammaCategories, FourToSixteen) {
    std::string out = run(std::string("w\nc\n") + GetParam().value + "\ny\n");
    EXPECT_TRUE(contains(out, "\n\n\nNumber of Gamma rate categories (4-16): "));
    EXPECT_EQ(numcats, GetParam().cats);
    EXPECT_EQ(contains(out, "\n\n\nThis number of categories is not available!\n"),
              GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(Menu, GammaCategories,
                         ::testing::Values(catcase{"8", 8, false}, catcase{"16", 16, false},
                                           catcase{"4", 4, false}, catcase{"3", 4, true},
                                           catcase{"17", 4, true}));

struct invcase {
    const char *value;
    int fopt;
    double finv;
};

class InvariableFraction : public MenuTest, public ::testing::WithParamInterface<invcase> {};

// Two w lead to the model with two rates, where i applies. Since estimation also puts 0.0 into
// fracinv, the answers 0 and 1 differ only in fracinv_optim: 0 is a fixed fraction, 1 is out of
// range.
TEST_P(InvariableFraction, OutOfRangeMeansEstimation) {
    std::string out = run(std::string("w\nw\ni\n") + GetParam().value + "\ny\n");
    EXPECT_TRUE(contains(out, "\n\n\nEnter an invalid value for estimation from data set!\n"
                              "\nFraction of invariable sites among all sites (0.00-0.99): "));
    EXPECT_EQ(fracinv_optim, GetParam().fopt);
    EXPECT_DOUBLE_EQ(fracinv, GetParam().finv);
}

INSTANTIATE_TEST_SUITE_P(Menu, InvariableFraction,
                         ::testing::Values(invcase{"0.3", 0, 0.3}, invcase{"0.99", 0, 0.99},
                                           invcase{"0", 0, 0.0}, invcase{"1", 1, 0.0},
                                           invcase{"-0.1", 1, 0.0}));

// While the fraction is estimated, e may not switch to the approximate method and prints the
// reason.
TEST_F(MenuTest, InvariableSitesEstimationMustBeExact) {
    std::string out = run("w\nw\ne\ny\n");
    EXPECT_TRUE(contains(out, "\n\n\nInvariable sites estimation needs to be exact!\n"));
    EXPECT_EQ(approxp_optn, 0);
    // A fixed fraction releases the estimation method again.
    out = run("w\nw\ni\n0\ne\ny\n");
    // Fixing the fraction, even at 0, lifts the restriction, so e now changes the 0 set by the
    // model into 1.
    EXPECT_EQ(approxp_optn, 1);
    EXPECT_TRUE(
        contains(out, " i         Fraction of invariable sites?  0.00 (all sites variable)\n"));
}

// ---------------------------------------------------------------------------
// Clusters of likelihood mapping

TEST_F(MenuTest, TwoClusterDialogueAsksAgainForAnInvalidCluster) {
    // Alpha goes to a; Beta is first answered with c, is asked for again and goes to a; the next
    // two go to b and the last three are excluded. The clusters hold indices counted from 0, so a
    // is {0, 1} and b is {2, 3}. Two from each cluster make a quartet, which leaves a single one.
    std::string out = run("b\ng\n2\na\nc\na\nb\nb\nx\nx\nx\ny\n");
    EXPECT_TRUE(contains(out, "\n\n\nNumber of clusters (2-4): "));
    EXPECT_TRUE(contains(out, "\nDistribute all sequences over the two clusters [a] and [b] "
                              "(at least two\nsequences per cluster are necessary), type [x] "
                              "to exclude a sequence\nand [q] to get back to the menu:\n\n"));
    EXPECT_EQ(count(out, "Beta      : "), 2); // "c" is no cluster of two
    EXPECT_EQ(count(out, "Alpha     : "), 1);
    EXPECT_EQ(numclust, 2);
    EXPECT_EQ(clustA, 2);
    EXPECT_EQ(clustB, 2);
    EXPECT_EQ(clusterA[0], 0);
    EXPECT_EQ(clusterA[1], 1);
    EXPECT_EQ(clusterB[0], 2);
    EXPECT_EQ(clusterB[1], 3);
    EXPECT_EQ(Numquartets, 1u);
    EXPECT_TRUE(contains(out, "\nNumber of sequences in each cluster:\n\nCluster a: 2\n"
                              "Cluster b: 2\n\nExcluded sequences: 3\n"));
    EXPECT_TRUE(contains(out, " g          Group sequences in clusters?  Yes (2 clusters as "
                              "specified)\n"));
    EXPECT_TRUE(contains(out, " n                   Number of quartets?  1 (all possible)\n"));
}

TEST_F(MenuTest, FourClusters) {
    // The letters go to the sequences in turn: a has the 1st and 5th, b the 2nd and 6th, c the 3rd
    // and d the 4th and 7th. A quartet takes one sequence from each cluster, so there are 2 * 2 *
    // 1 * 2 = 8.
    std::string out = run("b\ng\n4\na\nb\nc\nd\na\nb\nd\ny\n");
    EXPECT_TRUE(contains(out, "four [c]lusters [a], [b], [c], and [d]\n(at least one sequence "
                              "per cluster is necessary),\ntype [x] to exclude a sequence and "
                              "[q] to get back to the menu:\n\n"));
    EXPECT_EQ(numclust, 4);
    EXPECT_EQ(Numquartets, 2u * 2u * 1u * 2u);
    EXPECT_TRUE(contains(out, "Cluster c: 1\nCluster d: 2\n\nExcluded sequences: 0\n"));
}

TEST_F(MenuTest, ThreeClusters) {
    // After the refused d the sequences go to a, b and three times c. A quartet takes one from a,
    // one from b and two from c, and three sequences form 3 pairs.
    std::string out = run("b\ng\n3\nd\na\nb\nc\nc\nc\nx\nx\ny\n");
    EXPECT_EQ(count(out, "Alpha     : "), 2); // "d" is no cluster of three
    EXPECT_EQ(numclust, 3);
    EXPECT_EQ(clustC, 3);
    EXPECT_EQ(Numquartets, 1u * 1u * 3u);
}

struct clusterfailcase {
    const char *answers;
    std::vector<const char *> messages;
};

class InvalidClusters : public MenuTest, public ::testing::WithParamInterface<clusterfailcase> {};

// Several faults of one assignment are reported together and not just the first. Grouping is then
// off, and the count is back at the 35 ways to choose 4 of 7 sequences.
TEST_P(InvalidClusters, ReportEveryFailureAndSwitchGroupingOff) {
    std::string out = run(GetParam().answers);
    for (const char *m : GetParam().messages) EXPECT_TRUE(contains(out, m)) << m;
    EXPECT_FALSE(contains(out, "Number of sequences in each cluster"));
    EXPECT_EQ(numclust, 1);
    EXPECT_EQ(Numquartets, 35u);
}

// With two clusters both need two sequences, with three only c does, and with four one each is
// enough. The number 5 is refused before any sequence is asked for, so y answers the menu. The q
// row leaves the dialogue early and lists no message.
INSTANTIATE_TEST_SUITE_P(
    Menu, InvalidClusters,
    ::testing::Values(
        clusterfailcase{
            "b\ng\n2\na\nx\nx\nx\nx\nx\nx\ny\n",
            {"\n\n\nOnly one sequence in cluster a\n", "\n\n\nNo sequence in cluster b\n"}},
        clusterfailcase{"b\ng\n3\na\nb\nc\nx\nx\nx\nx\ny\n",
                        {"\n\n\nOnly one sequence in cluster c\n"}},
        clusterfailcase{"b\ng\n4\na\nb\nc\nx\nx\nx\nx\ny\n", {"\n\n\nNo sequence in cluster d\n"}},
        clusterfailcase{"b\ng\n5\ny\n", {"\n\n\nOnly 2, 3, or 4 clusters possible\n"}},
        clusterfailcase{"b\ng\n2\na\nq\ny\n", {}}));

// The second g does not open the dialogue again but drops the clusters: their sizes are cleared
// and the quartets are again taken from the seven sequences together.
TEST_F(MenuTest, ClusterKeySwitchesDefinedClustersOff) {
    run("b\ng\n2\na\na\nb\nb\nx\nx\nx\ng\ny\n");
    EXPECT_EQ(numclust, 1);
    EXPECT_EQ(clustA, 0);
    EXPECT_EQ(Numquartets, 35u);
}

} // namespace

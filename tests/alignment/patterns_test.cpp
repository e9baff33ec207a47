// Site patterns, constant sites, state frequencies, the site-frequency file
// and the doublet symmetrisation.
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "alignment_testutil.h"

namespace {

// The tested functions read and write global variables, so each test starts from a reset context;
// a test that runs several cases in one body has to repeat the reset itself.
class PatternsTest : public ::testing::Test {
  protected:
    void SetUp() override { alitest::resetcontext(); }
};

// Codes the rows as the given data type (0 nucleotides, 1 amino acids,
// 2 binary, 3 consecutive doublets) and estimates the frequencies.
void prepare(const std::vector<std::string> &rows, int type) {
    // The raw characters are stored first, the options are set next, and codeseqchars then turns
    // the characters into state codes according to those options, so the three steps cannot trade
    // places.
    alitest::setseqchars(rows);
    // Doublets are nucleotide data with SH_optn switched on, so type 3 becomes data_optn 0.
    // nuc_optn is 1 for the other three types, amino acids and binary data included.
    data_optn = type == 3 ? 0 : type;
    SH_optn = type == 3 ? 1 : 0;
    nuc_optn = type == 3 ? 0 : 1;
    alitest::codeseqchars();
    estimatebasefreqs();
}

// Codes two sequences of four sites, columns (seq 0, seq 1): site 0 (C,G),
// 1 (A,T), 2 (C,G), 3 (A,A), and sorts their sites into ali; returns the
// number of patterns.
int sortfoursites(ivector ali) {
    alitest::setseqchars({"CACA", "GTGA"});
    data_optn = 0;
    alitest::codeseqchars();
    // With four states the codes run from 0 to 3 in the order A, C, G, T. It is set by hand here
    // because this helper does not go through prepare.
    tpmradix = 4;
    int numptrn = 0;
    // Fills ali with the site numbers in column order and counts the distinct columns in numptrn;
    // the characters in Seqchar stay where they are.
    vr_radixsort(Seqchar, ali, Maxspc, Maxsite, &numptrn);
    return numptrn;
}

// Takes the codes down one column as raw bytes. Code 0 is a zero byte, which std::string keeps, so
// the result has length nrow and can serve as a map key.
std::string column(cmatrix m, int col, int nrow) {
    std::string s;
    for (int i = 0; i < nrow; i++) s += m[i][col];
    return s;
}

// Checks every invariant of the pattern tables against a direct count of the
// columns of Seqchar.
void checkpatterns() {
    std::map<std::string, int> counts; // ordered like the patterns: sequence 0 first
    for (int s = 0; s < Maxsite; s++) counts[column(Seqchar, s, Maxspc)]++;
    // This has to be an ASSERT: the loop below runs p over the map's entries and would index
    // Seqpat, Weight and constpat wrongly if the counts differed.
    ASSERT_EQ(Numptrn, (int)counts.size());
    int total = 0, p = 0, numconst = 0, numconstpat = 0;
    for (const auto &entry : counts) {
        EXPECT_EQ(column(Seqpat, p, Maxspc), entry.first) << "pattern " << p;
        EXPECT_EQ(Weight[p], entry.second) << "pattern " << p;
        // The code tpmradix marks gaps and unknown characters. A constant column needs a real
        // state in the first row and the same state in the others, so AAA counts, but AA? and ---
        // do not.
        bool constant = entry.first[0] != (char)tpmradix &&
                        entry.first.find_first_not_of(entry.first[0]) == std::string::npos;
        EXPECT_EQ(constpat[p], constant ? 1 : 0) << "pattern " << p;
        if (constant) {
            numconst += entry.second;
            numconstpat++;
        }
        total += Weight[p];
        p++;
    }
    // Each site belongs to exactly one pattern, so the weights have to add up to the number of
    // sites.
    EXPECT_EQ(total, Maxsite);
    for (int s = 0; s < Maxsite; s++) {
        // Alias leads from a site to its pattern. The bounds are asserted first because the value
        // is used as a column index right after.
        ASSERT_GE(Alias[s], 0);
        ASSERT_LT(Alias[s], Numptrn);
        EXPECT_EQ(column(Seqpat, Alias[s], Maxspc), column(Seqchar, s, Maxspc)) << "site " << s;
    }
    EXPECT_EQ(Numconst, numconst);
    EXPECT_EQ(Numconstpat, numconstpat);
    // The two fractions have different bases: constant sites over sites, and constant patterns
    // over patterns.
    EXPECT_DOUBLE_EQ(fracconst, (double)numconst / Maxsite);
    EXPECT_DOUBLE_EQ(fracconstpat, (double)numconstpat / Numptrn);
}

// ---------------------------------------------------------------- patterns

TEST_F(PatternsTest, PatternTablesMatchTheColumns) {
    // The gap and unknown characters stand beside ordinary ones, so that patterns with code
    // tpmradix are sorted and counted too. The doublet rows have 14 characters and give 7 sites.
    struct {
        const char *label;
        int type;
        std::vector<std::string> rows;
    } cases[] = {
        {"nucleotides with gaps and unknowns",
         0,
         {"AACGTTAC-?AACA", "AACGTTAC--AACC", "ATCGTAAC-NAACA", "AACGTTAC-?AACA"}},
        {"binary", 2, {"0101100110", "0111100010", "0101?00110"}},
        {"doublets", 3, {"ACACGTGTACAC--", "ACACGTTTACAC-A", "ACACGTGTACAC--"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        // SetUp runs once for the whole test, so without this reset a case would start with the
        // globals of the one before it.
        alitest::resetcontext();
        prepare(c.rows, c.type);
        evaluateseqs();
        checkpatterns();
    }
}

TEST_F(PatternsTest, LargeRandomAlignment) {
    // Amino acids over a small alphabet so that many columns repeat.
    srand(12345);
    const char *letters = "ARND-X";
    std::vector<std::string> rows(9);
    // Every seventh site draws from all six letters, the gap and X included; the others draw from
    // A and R alone, which makes constant and repeated columns common.
    for (auto &r : rows)
        for (int s = 0; s < 3000; s++) r += letters[rand() % (s % 7 == 0 ? 6 : 2)];
    prepare(rows, 1);
    evaluateseqs();
    checkpatterns();
    // This holds for any random sequence: the 2571 two-letter sites can show at most 2^9 = 512
    // different columns and the other 429 sites at most 429, together 941 of 3000.
    EXPECT_LT(Numptrn, Maxsite);
}

TEST_F(PatternsTest, SortOrdersByColumnsStably) {
    ivector ali = new_ivector(4);
    int numptrn = sortfoursites(ali);
    // The columns in order are (A,A) at site 3, (A,T) at site 1 and (C,G) at sites 0 and 2.
    // Stability means that 0 stays before 2.
    const int order[4] = {3, 1, 0, 2};
    for (int s = 0; s < 4; s++) EXPECT_EQ(ali[s], order[s]) << s;
    EXPECT_EQ(numptrn, 3);

    cmatrix pat = new_cmatrix(2, 3);
    ivector weight = new_ivector(3);
    // condenceseq writes the map from sites to patterns into this global instead of an argument,
    // so it needs room for the four sites before the call.
    Alias = new_ivector(4);
    condenceseq(Seqchar, ali, pat, weight, Maxspc, Maxsite, numptrn);
    // The explicit length is needed because a string built from the bare literal would end at the
    // first zero byte and come out empty.
    EXPECT_EQ(column(pat, 0, 2), std::string("\0\0", 2));
    EXPECT_EQ(column(pat, 1, 2), std::string("\0\3", 2));
    EXPECT_EQ(column(pat, 2, 2), std::string("\1\2", 2));
    // Sites 0 and 2 share pattern 2, which therefore has weight 2; site 1 is pattern 1 and site 3
    // is pattern 0.
    const int weights[3] = {1, 1, 2}, alias[4] = {2, 1, 2, 0};
    for (int p = 0; p < 3; p++) EXPECT_EQ(weight[p], weights[p]) << p;
    for (int s = 0; s < 4; s++) EXPECT_EQ(Alias[s], alias[s]) << s;
    free_cmatrix(pat);
    free_ivector(weight);
    free_ivector(ali);
}

TEST_F(PatternsTest, WrongPatternCountHalts) {
    ivector ali = new_ivector(4);
    ASSERT_EQ(sortfoursites(ali), 3);
    // There is room for four patterns although three exist, so the wrong count of 4 still fits the
    // arrays.
    cmatrix pat = new_cmatrix(2, 4);
    ivector weight = new_ivector(4);
    Alias = new_ivector(4);
    for (int wrong : {2, 4}) {
        // The halt ends the process with exit code 1, so the call runs in a child and the test
        // itself goes on.
        testsupport::ChildRun r = testsupport::runinchild(
            [&] { condenceseq(Seqchar, ali, pat, weight, Maxspc, Maxsite, wrong); });
        EXPECT_EQ(r.exitcode, 1);
        EXPECT_EQ(r.out, "\n\n\nHALT: PLEASE REPORT ERROR A TO DEVELOPERS\n\n\n");
    }
    free_cmatrix(pat);
    free_ivector(weight);
    free_ivector(ali);
}

TEST_F(PatternsTest, ConstantPatterns) {
    // Sites: AAA, AA?, ---, CCC, CCC, ACA.
    prepare({"AA-CCA", "AA-CCC", "A?-CCA"}, 0);
    evaluateseqs();
    EXPECT_EQ(Numptrn, 5);
    // Numconst counts sites, here 0, 3 and 4, while Numconstpat counts the patterns AAA and CCC.
    // That gives 3/6 and 2/5 for the fractions below.
    EXPECT_EQ(Numconst, 3);
    EXPECT_EQ(Numconstpat, 2);
    EXPECT_DOUBLE_EQ(fracconst, 0.5);
    EXPECT_DOUBLE_EQ(fracconstpat, 0.4);
    struct {
        int site, constant;
    } cases[] = {{0, 1}, {1, 0}, {2, 0}, {3, 1}, {4, 1}, {5, 0}};
    // Patterns are stored in sorted order, not in site order, so a site's flag is looked up
    // through Alias.
    for (const auto &c : cases) EXPECT_EQ(constpat[Alias[c.site]], c.constant) << c.site;
    EXPECT_EQ(Alias[3], Alias[4]);
    EXPECT_EQ(Weight[Alias[3]], 2);
}

// ---------------------------------------------------------------- frequencies

TEST_F(PatternsTest, ConditionedFrequencies) {
    // Equal neighbours are moved apart by 0.00001 each way. A zero is raised to 0.0001 at the cost
    // of the largest value: two zeros take 0.5 down to 0.4998 and then become 0.00011 and 0.00009.
    struct {
        std::vector<double> in, out;
    } cases[] = {
        {{0.25, 0.25, 0.25, 0.25}, {0.25001, 0.24999, 0.25001, 0.24999}},
        // The first of equal maxima pays for raising the zeros, which are then
        // separated.
        {{0.5, 0.5, 0.0, 0.0}, {0.4998, 0.5, 0.00011, 0.00009}},
        {{0.1, 0.6, 0.3, 0.0}, {0.1, 0.5999, 0.3, 0.0001}},
        {{0.2, 0.3, 0.4, 0.1}, {0.2, 0.3, 0.4, 0.1}},
    };
    tpmradix = 4;
    for (const auto &c : cases) {
        dvector f = new_dvector(4);
        for (int i = 0; i < 4; i++) f[i] = c.in[i];
        convfreq(f);
        double sum = 0;
        for (int i = 0; i < 4; i++) {
            EXPECT_NEAR(f[i], c.out[i], 1e-12) << i;
            sum += f[i];
        }
        EXPECT_NEAR(sum, 1.0, 1e-12);
        free_dvector(f);
    }
}

TEST_F(PatternsTest, FrequenciesAndCompositions) {
    // Codes: seq 0 A C - G, seq 1 A A T ?, seq 2 C C G A.
    prepare({"AC-G", "AAT?", "CCGA"}, 0);
    ASSERT_EQ(tpmradix, 4);
    // Ten of the twelve characters are known: 4 A, 3 C, 2 G and 1 T. The gap and the question mark
    // are left out of the divisor.
    const double freqs[4] = {0.4, 0.3, 0.2, 0.1};
    for (int k = 0; k < 4; k++) EXPECT_DOUBLE_EQ(Freqtpm[k], freqs[k]) << k;
    const int comp[3][4] = {{1, 1, 1, 0}, {2, 0, 0, 1}, {1, 2, 1, 0}};
    for (int i = 0; i < 3; i++)
        for (int k = 0; k < 4; k++) EXPECT_EQ(Basecomp[i][k], comp[i][k]) << i << " " << k;
    EXPECT_EQ(Frequ_optn, 1);
}

TEST_F(PatternsTest, AllGapAlignmentHasUniformFrequencies) {
    // With no known character there is no count to divide by, and the frequencies fall back to
    // 1/states while the compositions stay zero.
    struct {
        int type, states;
    } cases[] = {{0, 4}, {1, 20}, {2, 2}, {3, 16}};
    for (const auto &c : cases) {
        alitest::resetcontext();
        prepare({"------", "------", "------"}, c.type);
        ASSERT_EQ(tpmradix, c.states);
        for (int k = 0; k < c.states; k++) EXPECT_DOUBLE_EQ(Freqtpm[k], 1.0 / c.states);
        for (int i = 0; i < 3; i++)
            for (int k = 0; k < c.states; k++) EXPECT_EQ(Basecomp[i][k], 0);
    }
}

TEST_F(PatternsTest, SiteFrequencyFile) {
    testsupport::TempDir dir;
    // The name and the switch are set before prepare, and the file is read after
    // commitresultfiles.
    snprintf(outsitefreqsname, FILENAMELENGTH, "%s", dir.file("sitefreqs").c_str());
    savesitefreqs_optn = 1;
    prepare({"AC-G", "AAT?", "CCGA"}, 0);
    commitresultfiles();
    // Each row is divided by the three sequences, gaps included: site 3 holds a gap, T and G, so
    // G, T and other get 0.3333 each.
    EXPECT_EQ(testsupport::readfile(dir.file("sitefreqs")),
              "site\tA\tC\tG\tT\tother\n"
              "1\t0.6667\t0.3333\t0.0000\t0.0000\t0.0000\n"
              "2\t0.3333\t0.6667\t0.0000\t0.0000\t0.0000\n"
              "3\t0.0000\t0.0000\t0.3333\t0.3333\t0.3333\n"
              "4\t0.3333\t0.0000\t0.3333\t0.0000\t0.3333\n");

    struct {
        int type;
        const char *header;
    } headers[] = {
        {1, "site\tA\tR\tN\tD\tC\tQ\tE\tG\tH\tI\tL\tK\tM\tF\tP\tS\tT\tW\tY\tV\tother\n"},
        {2, "site\t0\t1\tother\n"},
        {3, "site\tAA\tAC\tAG\tAT\tCA\tCC\tCG\tCT\tGA\tGC\tGG\tGT\tTA\tTC\tTG\tTT\tother\n"},
    };
    for (const auto &h : headers) {
        // There is no reset between these cases, so the file name and the switch set above stay in
        // force.
        prepare({"AC", "AA", "CC"}, h.type);
        commitresultfiles();
        std::string text = testsupport::readfile(dir.file("sitefreqs"));
        EXPECT_EQ(text.substr(0, text.find('\n') + 1), h.header);
    }
}

// ---------------------------------------------------------------- doublet symmetry

TEST_F(PatternsTest, SymmetrisedDoublets) {
    struct {
        const char *label;
        int type, sh, sym;
        bool changes;
    } cases[] = {
        {"doublets with symmetry", 0, 1, 1, true},
        {"doublets without symmetry", 0, 1, 0, false},
        {"single nucleotides", 0, 0, 1, false},
        {"amino acids", 1, 1, 1, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        alitest::resetcontext();
        data_optn = c.type;
        SH_optn = c.sh;
        sym_optn = c.sym;
        // The tables have 16 entries in each case, even for other data types, so the options alone
        // decide whether symdoublets changes anything.
        tpmradix = 16;
        Maxspc = 2;
        Freqtpm = new_dvector(16);
        Basecomp = new_imatrix(2, 16);
        for (int k = 0; k < 16; k++) Freqtpm[k] = 0.05;
        // A doublet's index is 4 times the first base plus the second, with A, C, G, T as 0 to 3:
        // AC is 1, CA is 4 and TG is 3 * 4 + 2 = 14.
        Freqtpm[1] = 0.10;  // AC
        Freqtpm[4] = 0.05;  // CA
        Freqtpm[7] = 0.20;  // CT
        Freqtpm[13] = 0.00; // TC
        Freqtpm[5] = 0.10;  // CC
        Freqtpm[0] = 0.0;   // AA
        Basecomp[0][1] = 3;
        Basecomp[0][4] = 4;
        Basecomp[1][11] = 6; // GT
        Basecomp[1][14] = 2; // TG
        Basecomp[1][10] = 9; // GG
        double sumbefore = 0;
        for (int k = 0; k < 16; k++) sumbefore += Freqtpm[k];
        symdoublets();
        if (c.changes) {
            // Both members of a mirrored pair get their mean: (0.10 + 0.05) / 2 = 0.075 for AC and
            // CA, and (0.20 + 0.00) / 2 = 0.10 for CT and TC.
            EXPECT_DOUBLE_EQ(Freqtpm[1], 0.075);
            EXPECT_DOUBLE_EQ(Freqtpm[4], 0.075);
            EXPECT_DOUBLE_EQ(Freqtpm[7], 0.10);
            EXPECT_DOUBLE_EQ(Freqtpm[13], 0.10);
            // Counts are halved as integers: 3 + 4 = 7 gives 3 for both, so an odd total loses
            // one, while 6 + 2 gives 4 and 4.
            EXPECT_EQ(Basecomp[0][1], 3);
            EXPECT_EQ(Basecomp[0][4], 3);
            EXPECT_EQ(Basecomp[1][11], 4);
            EXPECT_EQ(Basecomp[1][14], 4);
        } else {
            EXPECT_DOUBLE_EQ(Freqtpm[1], 0.10);
            EXPECT_DOUBLE_EQ(Freqtpm[4], 0.05);
            EXPECT_EQ(Basecomp[0][1], 3);
            EXPECT_EQ(Basecomp[0][4], 4);
        }
        // The doublets XX keep their values.
        EXPECT_DOUBLE_EQ(Freqtpm[0], 0.0);
        EXPECT_DOUBLE_EQ(Freqtpm[5], 0.10);
        EXPECT_EQ(Basecomp[1][10], 9);
        double sum = 0;
        for (int k = 0; k < 16; k++) sum += Freqtpm[k];
        // The made-up frequencies add up to 0.95, so the sum is compared with its value before the
        // call and not with 1.
        EXPECT_NEAR(sum, sumbefore, 1e-12);
    }
}

} // namespace

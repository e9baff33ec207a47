// Character coding: state codes and counts, the data-type guess, codon and
// doublet selection, and the amino-acid model guess.
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "alignment_testutil.h"

namespace {

// Checks how characters become state codes, which sites are coded, and which data type and model
// are guessed. The cases sit in tables: a loop sets the data type, fills Seqchars or Freqtpm where
// needed, runs the tested function and compares its result or the globals it leaves, such as
// Seqchar, Maxsite and the model flags. The fixture resets the context once per test, not per
// case, so the loops set again what an earlier case changed. setdigitalignment with decodesite,
// and nearestpoint with modelfrequencies, build inputs whose right answer is known by
// construction.
class CodingTest : public ::testing::Test {
  protected:
    void SetUp() override { alitest::resetcontext(); }
};

// Sets the data type: 0 nucleotides, 1 amino acids, 2 binary, 3 nucleotide doublets.
void setdatatype(int type) {
    // Doublets are nucleotide data with SH_optn on and nuc_optn off. All three settings are
    // written on every call, so that no case inherits one from the case before it.
    data_optn = type == 3 ? 0 : type;
    SH_optn = type == 3 ? 1 : 0;
    nuc_optn = type == 3 ? 0 : 1;
}

// ---------------------------------------------------------------- code2int / int2code

TEST_F(CodingTest, CodesAndCounts) {
    // The code for anything that is not a state equals the number of states: 4, 20, 2 or 16. Only
    // the gap and other counters then tell a gap from an unknown character.
    struct {
        int type;
        const char *chars;
        int code, gaps, others;
    } cases[] = {
        {0, "A", 0, 0, 0},
        {0, "C", 1, 0, 0},
        {0, "G", 2, 0, 0},
        {0, "T", 3, 0, 0},
        {0, "U", 3, 0, 0},
        {0, "-", 4, 1, 0},
        {0, "N", 4, 0, 1},
        {0, "?", 4, 0, 1},
        {0, "R", 4, 0, 1},
        {1, "A", 0, 0, 0},
        {1, "R", 1, 0, 0},
        {1, "V", 19, 0, 0},
        {1, "W", 17, 0, 0},
        {1, "-", 20, 1, 0},
        {1, "B", 20, 0, 1},
        {1, "J", 20, 0, 1},
        {1, "O", 20, 0, 1},
        {1, "U", 20, 0, 1},
        {1, "X", 20, 0, 1},
        {1, "Z", 20, 0, 1},
        {1, "?", 20, 0, 1},
        {2, "0", 0, 0, 0},
        {2, "1", 1, 0, 0},
        {2, "-", 2, 1, 0},
        {2, "?", 2, 0, 1},
        {2, "A", 2, 0, 1},
        // Doublets: 4 * first + second.
        {3, "AA", 0, 0, 0},
        {3, "AC", 1, 0, 0},
        {3, "CA", 4, 0, 0},
        {3, "GT", 11, 0, 0},
        {3, "TT", 15, 0, 0},
        {3, "UG", 14, 0, 0},
        {3, "AU", 3, 0, 0},
        // A base first: the second character decides.
        {3, "A-", 16, 1, 0},
        {3, "AN", 16, 0, 1},
        {3, "G?", 16, 0, 1},
        // No base first: it counts, then the second adds a gap, nothing for T/U,
        // and an other for everything else, bases included.
        {3, "--", 16, 2, 0},
        {3, "-A", 16, 1, 1},
        {3, "-T", 16, 1, 0},
        {3, "-U", 16, 1, 0},
        {3, "N-", 16, 1, 1},
        {3, "NT", 16, 0, 1},
        {3, "NC", 16, 0, 2},
        {3, "?G", 16, 0, 2},
        {3, "RY", 16, 0, 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.chars) + " type " + std::to_string(c.type));
        setdatatype(c.type);
        // For a one-letter case chars[1] is the terminating null of the literal, so the read stays
        // in bounds. A doublet fills both places and leaves no terminator, so code2int has to work
        // without one.
        char buf[2] = {c.chars[0], c.chars[1]};
        int gaps = 5, others = 7; // counters are added to, not reset
        EXPECT_EQ(code2int(buf, &gaps, &others), c.code);
        EXPECT_EQ(gaps, 5 + c.gaps);
        EXPECT_EQ(others, 7 + c.others);
    }
}

TEST_F(CodingTest, AminoAcidCodesFollowTableOrder) {
    setdatatype(1);
    // The position of a letter here is its code: R stands at 1 and V at 19, as in the cases above.
    const char *order = "ARNDCQEGHILKMFPSTWYV";
    for (int i = 0; i < 20; i++) {
        char buf[2] = {order[i], 0};
        int gaps = 0, others = 0;
        EXPECT_EQ(code2int(buf, &gaps, &others), i) << order[i];
        EXPECT_EQ(std::string(int2code(i)), std::string(1, order[i]));
    }
}

// The text of every state code reads back as that code; codes out of range
// give a text that reads as unknown.
TEST_F(CodingTest, CodeTextsReadBackAsTheirCodes) {
    // radix is the number of states, so valid codes run from 0 to radix - 1 and radix itself means
    // unknown.
    struct {
        int type, radix;
    } cases[] = {{0, 4}, {1, 20}, {2, 2}, {3, 16}};
    for (const auto &c : cases) {
        SCOPED_TRACE("type " + std::to_string(c.type));
        setdatatype(c.type);
        auto readback = [](int code) {
            char buf[2] = {0, 0};
            const char *text = int2code(code);
            // The copy stops at the null, so a one-letter text leaves the second place zero while
            // a doublet text fills both.
            for (int k = 0; k < 2 && text[k]; k++) buf[k] = text[k];
            int gaps = 0, others = 0;
            return code2int(buf, &gaps, &others);
        };
        for (int code = 0; code < c.radix; code++) EXPECT_EQ(readback(code), code);
        // For doublets this tries -1, 16 and 23; all three must read back as 16 and share the text
        // of code 16.
        for (int code : {-1, c.radix, c.radix + 7}) {
            EXPECT_EQ(readback(code), c.radix) << code;
            EXPECT_STREQ(int2code(code), int2code(c.radix)) << code;
        }
    }
}

// ---------------------------------------------------------------- data-type guess

std::string repeat(int n, char c) {
    return std::string((size_t)n, c);
}

TEST_F(CodingTest, DataTypeGuessBoundaries) {
    // Both limits are strict. Of 100 counted characters, 86 nucleotides give type 0 but 85 give 1,
    // and 21 binary ones give type 2 but 20 give 1. With no counted character at all the expected
    // guess is 1.
    struct {
        const char *label;
        std::vector<std::string> rows;
        int expected;
    } cases[] = {
        // Gaps and "?" are not counted as characters.
        {"86% nucleotides",
         {repeat(50, 'A') + repeat(30, '-'), repeat(36, 'T') + repeat(14, 'L') + repeat(30, '?')},
         0},
        {"exactly 85% nucleotides",
         {repeat(50, 'A') + repeat(30, '-'), repeat(35, 'C') + repeat(15, 'L') + repeat(30, '?')},
         1},
        {"N and U count as nucleotides", {repeat(43, 'N') + repeat(43, 'U') + repeat(14, 'K')}, 0},
        {"R and Y are not nucleotides", {repeat(80, 'A') + repeat(20, 'R')}, 1},
        {"0/1 with a few ?",
         {repeat(40, '0') + repeat(5, '?'), repeat(40, '1') + repeat(5, '?')},
         2},
        {"21% binary among amino acids", {repeat(21, '1') + repeat(79, 'L')}, 2},
        {"exactly 20% binary", {repeat(10, '0') + repeat(10, '1') + repeat(80, 'L')}, 1},
        {"binary characters count as characters", {repeat(86, 'A') + repeat(14, '0')}, 0},
        {"gaps only", {repeat(10, '-'), repeat(10, '?')}, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        alitest::setseqchars(c.rows);
        EXPECT_EQ(guessdatatype(Seqchars, Maxspc, Maxseqc), c.expected);
    }
}

// ---------------------------------------------------------------- site selection

// Five sequences spell each site's index in base 4 (sequence r holds digit r),
// so that every coded column tells which original sites it came from.
void setdigitalignment(int nsites) {
    std::vector<std::string> rows(5);
    // Site 27 is 123 in base 4, so sequences 0, 1 and 2 hold T, G and C there and the last two
    // hold A. Five digits tell 1024 sites apart, so nsites must not exceed that.
    for (int r = 0; r < 5; r++)
        for (int k = 0; k < nsites; k++) rows[r] += "ACGT"[(k >> (2 * r)) & 3];
    alitest::setseqchars(rows);
}

// Inverse of setdigitalignment: gathers the digits of coded column j into the original 0-based
// site, so callers add 1 before comparing with the tables.
int decodesite(int j, int shift) {
    int site = 0;
    for (int r = 0; r < 5; r++) {
        int code = Seqchar[r][j];
        // A nonzero shift takes the first base of a doublet, zero the second: code 14 gives 3 or
        // 2. Single codes 0 to 3 pass through the remainder unchanged.
        int digit = shift ? code / 4 : code % 4;
        site |= digit << (2 * r);
    }
    return site;
}

// For example, everyk(2, 3, 100) gives 2, 5, 8 and so on up to 299.
std::vector<int> everyk(int start, int step, int count) {
    std::vector<int> v;
    for (int i = 0; i < count; i++) v.push_back(start + i * step);
    return v;
}

TEST_F(CodingTest, CodonAndDoubletSelection) {
    struct {
        const char *label;
        // Codon selection applies only when nsites is a multiple of three; otherwise all sites
        // stay. Doublets drop what is left over instead: site 11 of 11 when they are consecutive,
        // and site 10 of 10, besides the third positions, when they follow codons.
        int type, nsites, shcodon, codon;
        std::vector<int> first, second; // 1-based sites; second only for doublets
    } cases[] = {
        {"all positions", 0, 300, 0, 0, everyk(1, 1, 300), {}},
        {"1st positions of 300", 0, 300, 0, 1, everyk(1, 3, 100), {}},
        {"2nd positions of 300", 0, 300, 0, 2, everyk(2, 3, 100), {}},
        {"3rd positions of 300", 0, 300, 0, 3, everyk(3, 3, 100), {}},
        {"1st positions of 301 keep all", 0, 301, 0, 1, everyk(1, 1, 301), {}},
        {"1st and 2nd of 9", 0, 9, 0, 4, {1, 2, 4, 5, 7, 8}, {}},
        {"1st and 2nd of 10 keep all", 0, 10, 0, 4, everyk(1, 1, 10), {}},
        {"codons ignored for amino acids", 1, 9, 0, 1, everyk(1, 1, 9), {}},
        {"doublets over codon positions", 3, 10, 1, 0, {1, 4, 7}, {2, 5, 8}},
        {"consecutive doublets", 3, 10, 0, 0, {1, 3, 5, 7, 9}, {2, 4, 6, 8, 10}},
        {"consecutive doublets of 11", 3, 11, 0, 0, {1, 3, 5, 7, 9}, {2, 4, 6, 8, 10}},
        {"doublets ignore the codon setting", 3, 9, 0, 1, {1, 3, 5, 7}, {2, 4, 6, 8}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        setdigitalignment(c.nsites);
        setdatatype(c.type);
        SHcodon = c.shcodon;
        codon_optn = c.codon;
        // Read as amino acids, C, G and T would code as 4, 7 and 16, whose remainders are not the
        // intended digits. The letters put in their place code as 1, 2 and 3.
        if (c.type == 1) {
            // Amino-acid letters that spell the digits: A 0, R 1, N 2, D 3.
            for (int i = 0; i < Maxspc; i++)
                for (int j = 0; j < Maxseqc; j++) {
                    char ch = Seqchars[i][j];
                    Seqchars[i][j] = ch == 'A' ? 'A' : ch == 'C' ? 'R' : ch == 'G' ? 'N' : 'D';
                }
        }
        alitest::codeseqchars();
        // This has to stop the test on failure, because the loop below indexes the expected lists
        // up to Maxsite.
        ASSERT_EQ(Maxsite, (int)c.first.size());
        for (int j = 0; j < Maxsite; j++) {
            if (c.type == 3) {
                EXPECT_EQ(decodesite(j, 1) + 1, c.first[j]) << "doublet " << j;
                EXPECT_EQ(decodesite(j, 0) + 1, c.second[j]) << "doublet " << j;
            } else {
                EXPECT_EQ(decodesite(j, 0) + 1, c.first[j]) << "coded site " << j;
            }
        }
    }
}

TEST_F(CodingTest, TranslationCountsPerSequenceAndStartsAfresh) {
    // The first row mixes states, gaps and unknowns, the second is all states and the third all
    // gaps, so counts that leaked from one sequence to the next would show.
    alitest::setseqchars({"AC-N?RU-", "ACGTACGT", "--------"});
    setdatatype(0);
    alitest::codeseqchars();
    ASSERT_EQ(Maxsite, 8);
    const int codes0[8] = {0, 1, 4, 4, 4, 4, 3, 4};
    for (int j = 0; j < 8; j++) EXPECT_EQ(Seqchar[0][j], codes0[j]) << j;
    EXPECT_EQ(Seqgapchar[0], 2);
    EXPECT_EQ(Seqotherchar[0], 3);
    EXPECT_EQ(Seqgapchar[1], 0);
    EXPECT_EQ(Seqotherchar[1], 0);
    EXPECT_EQ(Seqgapchar[2], 8);

    // Recoding as consecutive doublets replaces codes, counts and Maxsite.
    setdatatype(3);
    SHcodon = 0;
    // Seqchars still holds the same rows. Counters carried over from the first coding would reach
    // 4 gaps and 6 others in sequence 0 instead of 2 and 3.
    alitest::codeseqchars();
    ASSERT_EQ(Maxsite, 4);
    // "AC" "-N" "?R" "U-"
    EXPECT_EQ(Seqchar[0][0], 1);
    EXPECT_EQ(Seqchar[0][3], 16);
    EXPECT_EQ(Seqgapchar[0], 2);   // "-" of "-N", "-" of "U-"
    EXPECT_EQ(Seqotherchar[0], 3); // "N" of "-N", "?" and "R" of "?R"
    // The second doublet of "ACGTACGT" is GT: G is 2 and T is 3, which makes 11.
    EXPECT_EQ(Seqchar[1][1], 2 * 4 + 3);
    // Four doublets "--" add two gaps each.
    EXPECT_EQ(Seqgapchar[2], 8);
    EXPECT_EQ(Seqotherchar[2], 0);
}

// ---------------------------------------------------------------- model guess

void scramblemodelsettings() {
    aamodel_optn = findaamodel("cprev45");
    TSparam = 7.0;
    YRparam = 3.0;
    optim_optn = 0;
    HKY_optn = 0;
    print_GTR_optn = 0;
    GTR_optn = 1;
    TN_optn = 1;
}

void expectmodeldefaults() {
    EXPECT_EQ(TSparam, 2.0);
    EXPECT_EQ(YRparam, 1.0);
    EXPECT_EQ(optim_optn, 1);
    EXPECT_EQ(HKY_optn, 1);
    EXPECT_EQ(print_GTR_optn, 1);
    EXPECT_EQ(GTR_optn, 0);
    EXPECT_EQ(TN_optn, 0);
}

TEST_F(CodingTest, ModelGuessForNucleotidesAndBinary) {
    struct {
        int type;
        const char *message;
    } cases[] = {{0, "(consists very likely of nucleotides)\n"},
                 {3, "(consists very likely of nucleotides)\n"},
                 {2, "(consists very likely of binary state data)\n"}};
    for (const auto &c : cases) {
        setdatatype(c.type);
        scramblemodelsettings();
        EXPECT_EQ(testsupport::capturestdout([] { guessmodel(); }), c.message);
        expectmodeldefaults();
        EXPECT_EQ(aamodel_optn, findaamodel("jtt"));
    }
}

// The six models the guess compares, in its order.
enum { DAY, JTT, MTREV, VT, WAG, LG, NMODELS };
const char *const GUESSED[NMODELS] = {"dayhoff", "jtt", "mtrev24", "vt", "wag", "lg"};

std::vector<std::vector<double>> modelfrequencies() {
    std::vector<std::vector<double>> f(NMODELS, std::vector<double>(20));
    dmatrix q = new_dmatrix(20, 20);
    for (int m = 0; m < NMODELS; m++) aamodels[findaamodel(GUESSED[m])].data(q, f[m].data());
    free_dmatrix(q);
    return f;
}

// No square root is taken: the order of distances stays the same, and the derivation for
// nearestpoint is in squares.
double sqdist(const std::vector<double> &a, const std::vector<double> &b) {
    double d = 0;
    for (int i = 0; i < 20; i++) d += (a[i] - b[i]) * (a[i] - b[i]);
    return d;
}

// A frequency vector whose nearest model is `closest` and whose second
// nearest is `runnerup`: f = F[closest] + s u, with u solving u.(F[closest] -
// F[runnerup]) = 1 and u.(F[runnerup] - F[x]) = 1 for the other models x. Then
// d(runnerup) - d(closest) = |F[c] - F[r]|^2 + 2s and d(x) - d(runnerup) =
// |F[c] - F[x]|^2 - |F[c] - F[r]|^2 + 2s, both positive for a large enough s.
std::vector<double> nearestpoint(const std::vector<std::vector<double>> &F, int closest,
                                 int runnerup) {
    // With six models there are five vectors: first closest minus runner-up, then runner-up minus
    // each of the other four. They must be linearly independent, or the system below has no unique
    // solution.
    std::vector<std::vector<double>> w; // constraint vectors
    std::vector<double> d(20);
    for (int i = 0; i < 20; i++) d[i] = F[closest][i] - F[runnerup][i];
    w.push_back(d);
    for (int x = 0; x < NMODELS; x++) {
        if (x == closest || x == runnerup) continue;
        for (int i = 0; i < 20; i++) d[i] = F[runnerup][i] - F[x][i];
        w.push_back(d);
    }
    // u = sum a_k w_k with (W W^T) a = 1, solved by Gaussian elimination.
    int n = (int)w.size();
    // The extra last column is the right-hand side. It keeps its initial 1.0, since each
    // constraint asks for a product of 1 with u; the loops below overwrite only the first n
    // columns.
    std::vector<std::vector<double>> g(n, std::vector<double>(n + 1, 1.0));
    for (int r = 0; r < n; r++)
        for (int c = 0; c < n; c++) {
            double s = 0;
            for (int i = 0; i < 20; i++) s += w[r][i] * w[c][i];
            g[r][c] = s;
        }
    // Clearing column p in all other rows, not only those below, leaves a diagonal system, so no
    // back substitution is needed.
    for (int p = 0; p < n; p++) {
        int best = p;
        for (int r = p + 1; r < n; r++)
            if (std::fabs(g[r][p]) > std::fabs(g[best][p])) best = r;
        // Swapping whole rows reorders equations together with their right-hand sides, not the
        // unknowns, so row k still yields the weight of w[k].
        std::swap(g[p], g[best]);
        for (int r = 0; r < n; r++) {
            if (r == p) continue;
            double factor = g[r][p] / g[p][p];
            // Starting at p is enough, because earlier steps have already zeroed row p to the left
            // of its pivot.
            for (int c = p; c <= n; c++) g[r][c] -= factor * g[p][c];
        }
    }
    std::vector<double> u(20, 0.0);
    for (int k = 0; k < n; k++)
        for (int i = 0; i < 20; i++) u[i] += g[k][n] / g[k][k] * w[k][i];
    // The sum includes the squared distance from closest to runnerup, the only negative term in
    // the second difference, so 2s outweighs it. The added 1 keeps s positive in any case.
    double s = 1.0;
    for (int x = 0; x < NMODELS; x++) s += sqdist(F[closest], F[x]);
    std::vector<double> f(20);
    // Nothing keeps the entries positive or their sum at 1; the result is a point for comparing
    // distances, not a real composition.
    for (int i = 0; i < 20; i++) f[i] = F[closest][i] + s * u[i];
    return f;
}

TEST_F(CodingTest, AminoAcidModelGuessOrder) {
    const char *nuclear = "(consists very likely of amino acids encoded on nuclear DNA)\n";
    const char *mtdna = "(consists very likely of amino acids encoded on mtDNA)\n";
    struct {
        const char *label;
        int closest, runnerup, chosen;
    } cases[] = {
        // LG takes part only in the last comparison.
        {"nearest LG, then Dayhoff", LG, DAY, DAY},
        {"nearest LG, then JTT", LG, JTT, JTT},
        {"nearest LG, then mtREV24", LG, MTREV, MTREV},
        {"nearest LG, then VT", LG, VT, VT},
        {"nearest LG, then WAG", LG, WAG, LG},
        {"nearest WAG, then LG", WAG, LG, WAG},
        {"nearest Dayhoff, then LG", DAY, LG, DAY},
        {"nearest JTT, then Dayhoff", JTT, DAY, JTT},
        {"nearest mtREV24, then JTT", MTREV, JTT, MTREV},
        {"nearest VT, then WAG", VT, WAG, VT},
    };
    std::vector<std::vector<double>> F = modelfrequencies();
    setdatatype(1);
    tpmradix = 20;
    Freqtpm = new_dvector(20);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        std::vector<double> f = nearestpoint(F, c.closest, c.runnerup);
        // The construction must give the intended order of distances.
        std::vector<double> d(NMODELS);
        for (int m = 0; m < NMODELS; m++) d[m] = sqdist(f, F[m]);
        for (int m = 0; m < NMODELS; m++) {
            if (m == c.closest) continue;
            ASSERT_LT(d[c.closest], d[m]) << "model " << m;
            if (m != c.runnerup) {
                ASSERT_LT(d[c.runnerup], d[m]) << "model " << m;
            }
        }
        for (int i = 0; i < 20; i++) Freqtpm[i] = f[i];
        scramblemodelsettings();
        std::string out = testsupport::capturestdout([] { guessmodel(); });
        expectmodeldefaults();
        EXPECT_EQ(aamodel_optn, findaamodel(GUESSED[c.chosen]));
        EXPECT_EQ(out, c.chosen == MTREV ? mtdna : nuclear);
    }
}

TEST_F(CodingTest, AminoAcidModelGuessOnModelFrequencies) {
    // An empirical composition equal to one model's frequencies picks that
    // model for the first five, which are tested before LG.
    std::vector<std::vector<double>> F = modelfrequencies();
    setdatatype(1);
    tpmradix = 20;
    Freqtpm = new_dvector(20);
    for (int m = DAY; m <= WAG; m++) {
        for (int i = 0; i < 20; i++) Freqtpm[i] = F[m][i];
        testsupport::capturestdout([] { guessmodel(); });
        EXPECT_EQ(aamodel_optn, findaamodel(GUESSED[m])) << GUESSED[m];
    }
}

} // namespace

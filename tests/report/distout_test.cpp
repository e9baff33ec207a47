// Distance matrix writers, distance summary, identical sequences and the two
// pair-statistics files.
#include <cmath>

#include "reportfixture.h"

using namespace reporttest;

namespace {

// Checks the exact text, line counts and values that the distance writers, the distance summary
// and the pair-statistics writers produce for small hand-made inputs. A test puts names, sequences
// or a distance matrix into the run-wide variables, then either captures what a writer prints to a
// stream or reads back the result file that it wrote. The tests of the pair files share one
// fixture whose alignment is small enough to count by eye, and its distances stay in place when a
// test swaps the sequences.
class DistoutTest : public ReportTest {};

// Distances d(i, j) = 0.01 * |i - j| for n taxa.
std::vector<std::vector<double>> stepdistances(int n) {
    // The matrix is symmetric with a zero diagonal, and a value depends only on how far apart row
    // and column are. A printed value therefore tells whether it stands in the right column: in
    // row 8, the first entry is 0.07 and the last 0.
    std::vector<std::vector<double>> d(n, std::vector<double>(n));
    for (int i = 0; i < n; i++)
        for (int j = 0; j < n; j++) d[i][j] = 0.01 * std::abs(i - j);
    return d;
}

TEST_F(DistoutTest, PhylipMatrixWrapsAfterSevenValues) {
    setnamedtaxa(8);
    setdistances(stepdistances(8));
    std::string out = capturewriter([](FILE *fp) { putdistance(fp); });
    std::vector<std::string> lines = splitlines(out);
    // One size line plus two lines for each of the eight rows, because the eighth value goes to a
    // continuation line. Row 8 therefore starts at index 1 + 7 * 2 = 15.
    ASSERT_EQ(lines.size(), 1u + 8u * 2u);
    EXPECT_EQ(lines[0], "  8");
    EXPECT_EQ(lines[1],
              "s1          0.00000  0.01000  0.02000  0.03000  0.04000  0.05000  0.06000");
    EXPECT_EQ(lines[2], "            0.07000");
    EXPECT_EQ(lines[15],
              "s8          0.07000  0.06000  0.05000  0.04000  0.03000  0.02000  0.01000");
    EXPECT_EQ(lines[16], "            0.00000");
}

// Number of lines per matrix row: no continuation after the last value of a row.
TEST_F(DistoutTest, RowLineCountsForBothMatrixWriters) {
    // The line count is n / 7 rounded up. The sizes sit on both sides of the wrap: 7 and 14 fill
    // their last line exactly and must not start another, while 8 and 15 need one more line for a
    // single value.
    struct Case {
        int n;
        size_t linesperrow;
    } cases[] = {{3, 1}, {7, 1}, {8, 2}, {14, 2}, {15, 3}};
    for (const Case &c : cases) {
        SCOPED_TRACE("n = " + std::to_string(c.n));
        setnamedtaxa(c.n);
        setdistances(stepdistances(c.n));
        std::vector<std::string> lines =
            splitlines(capturewriter([](FILE *fp) { putdistance(fp); }));
        EXPECT_EQ(lines.size(), 1 + c.n * c.linesperrow);
        // Widest line allowed: a 10-character name field and seven values of 9 characters, 73 in
        // all.
        for (const std::string &l : lines) EXPECT_LE(l.size(), 10u + 7u * 9u);

        puteditdist();
        std::vector<std::string> edit = splitlines(readresult(outeditdistname));
        // two leading empty lines, then per matrix a heading, the size line and the rows
        EXPECT_EQ(edit.size(), 2 + 2 * (2 + c.n * c.linesperrow));
    }
}

TEST_F(DistoutTest, NexusDistancesBlock) {
    // The third name contains a blank, and its quoted label in the matrix ends there, giving
    // 'Gorilla'.
    setalignment({"Homo", "Pan", "Gorilla ab"}, {"A", "A", "A"});
    setdistances({{0, 0.1, 0.25}, {0.1, 0, 0.125}, {0.25, 0.125, 0}});
    std::string out = capturewriter([](FILE *fp) { putdistancenexus(fp); });
    EXPECT_EQ(out, "BEGIN Distances;\n"
                   "  DIMENSIONS NTAX=3;\n"
                   "  FORMAT TRIANGLE=BOTH DIAGONAL LABELS;\n"
                   "  MATRIX\n"
                   "\t'Homo'\t  0.00000  0.10000  0.25000\n"
                   "\t'Pan'\t  0.10000  0.00000  0.12500\n"
                   "\t'Gorilla'\t  0.25000  0.12500  0.00000\n"
                   "  ;\n"
                   "  END; [Distances]\n");
}

// The 9s and 7s below the diagonal must have no effect; if one were read, the mean and the maximum
// would move. The variance divides by the number of pairs minus one: the second case has six pairs
// with mean 1.2 / 6 = 0.2 and squared deviations summing to 0.06, so 0.06 / 5 = 0.012.
TEST_F(DistoutTest, AverageDistanceOverUpperTriangle) {
    struct Case {
        std::vector<std::vector<double>> d;
        double mean, min, max, var;
    } cases[] = {
        // pairs 0.1, 0.2, 0.3: variance ((0.1)^2 + 0 + (0.1)^2) / 2
        {{{0, 0.1, 0.2}, {9, 0, 0.3}, {9, 9, 0}}, 0.2, 0.1, 0.3, 0.01},
        // pairs 0.4 0.1 0.1 / 0.2 0.2 / 0.2: the minimum is not the first pair
        {{{0, 0.4, 0.1, 0.1}, {7, 0, 0.2, 0.2}, {7, 7, 0, 0.2}, {7, 7, 7, 0}},
         0.2,
         0.1,
         0.4,
         (0.04 + 0.01 + 0.01 + 0 + 0 + 0) / 5.0},
    };
    for (const Case &c : cases) {
        setdistances(c.d);
        double mean, mn, mx, sd, var;
        averagedist((int)c.d.size(), Distanmat, &mean, &mn, &mx, &sd, &var);
        EXPECT_NEAR(mean, c.mean, 1e-12);
        EXPECT_NEAR(mn, c.min, 1e-12);
        EXPECT_NEAR(mx, c.max, 1e-12);
        EXPECT_NEAR(var, c.var, 1e-12);
        EXPECT_NEAR(sd, std::sqrt(c.var), 1e-12);
    }
}

TEST_F(DistoutTest, IdenticalSequenceGroups) {
    const std::string note = "\nNote: Identical sequences are identified by zero distance.\n"
                             "Hence, two 'identical' sequences might differ by gaps or\n"
                             "ambiguous characters.\n";
    // Pairs are zero-based, so {1, 4} means s2 and s5. An empty list leaves no zero distance off
    // the diagonal and expects the "unique" line without the note.
    struct Case {
        const char *what;
        std::vector<std::pair<int, int>> zeropairs;
        std::string expected;
    } cases[] = {
        {"unique", {}, " All sequences are unique.\n"},
        {"one pair", {{1, 4}}, "s2, s5.\n" + note},
        {"three mutually identical and a pair",
         {{0, 2}, {0, 3}, {2, 3}, {1, 4}},
         "s1, s3, s4.\ns2, s5.\n" + note},
        // zero distance is not transitive: s3 is identical only to s2, which already
        // belongs to s1's group, so s3 is not listed
        {"chain", {{0, 1}, {1, 2}}, "s1, s2.\n" + note},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        setnamedtaxa(5);
        std::vector<std::vector<double>> d(5, std::vector<double>(5, 0.3));
        for (int i = 0; i < 5; i++) d[i][i] = 0.0;
        // Both triangles are set to keep the matrix symmetric. Pairs not listed stay at 0.3, which
        // is why s1 and s3 remain distinct in the chain case.
        for (auto [a, b] : c.zeropairs) d[a][b] = d[b][a] = 0.0;
        setdistances(d);
        EXPECT_EQ(capturewriter([](FILE *fp) { findidenticals(fp); }), c.expected);
    }
}

// Three sequences whose pair counts are worked out by hand below.
class PairStatsTest : public ReportTest {
  protected:
    void SetUp() override {
        ReportTest::SetUp();
        setalignment({"one", "two", "three"}, {"ACGTA-", "GCACTA", "ACGT??"});
        setdistances({{0, 0.125, 0.5}, {0.125, 0, 0.25}, {0.5, 0.25, 0}});
    }
};

// State pairs are unordered: A/G at site 1 and G/A at site 3 of pair 1-2 both count under AG,
// giving 2. Sites with a gap or wildcard in either sequence are left out of pairsites, so pair 1-3
// compares only its first four sites, which are equal.
TEST_F(PairStatsTest, NucleotideStatePairFile) {
    puttstv();
    std::string out = readresult(outtstvname);
    EXPECT_EQ(out, "pair\tdistance\tts\ttv\tAC\tAG\tAT\tCG\tCT\tGT\teditdist\tpairsites\n"
                   // A/G, G/A, T/C transitions, A/T transversion, one site with a gap
                   "1-2\t0.125000\t3\t1\t0\t2\t1\t0\t1\t0\t4\t5\n"
                   "1-3\t0.500000\t0\t0\t0\t0\t0\t0\t0\t0\t0\t4\n"
                   "2-3\t0.250000\t3\t0\t0\t2\t0\t0\t1\t0\t3\t4\n");
}

TEST_F(PairStatsTest, PairSitesPlusGapSitesIsAllSites) {
    puttstv();
    std::vector<std::string> lines = splitlines(readresult(outtstvname));
    ASSERT_EQ(lines.size(), 4u);
    // Counted from the fixture: sequence 1 has a gap at site 6 and sequence 3 has wildcards at
    // sites 5 and 6. Pair 1-2 thus gives 5 + 1 and the other two pairs 4 + 2, each the full 6
    // sites.
    int gapsites[3][3] = {{0, 1, 2}, {1, 0, 2}, {2, 2, 0}}; // sites with code 4 in either
    int row = 1;
    for (int s1 = 0; s1 < 3; s1++)
        for (int s2 = s1 + 1; s2 < 3; s2++) {
            // Row 0 is the header. The loops visit the pairs in the order of the file: 1-2, 1-3,
            // 2-3.
            const std::string &l = lines[row++];
            int pairsites = std::stoi(l.substr(l.rfind('\t') + 1));
            EXPECT_EQ(pairsites + gapsites[s1][s2], Maxsite) << l;
        }
}

TEST_F(PairStatsTest, HeaderForOtherDataTypes) {
    // Two states leave a single unordered pair, 01, and the ts and tv columns disappear. The
    // distance 0.125 still comes from SetUp.
    setdatatype(2, 0, 2);
    setalignment({"one", "two", "three"}, {"0101", "0-11", "1100"});
    puttstv();
    std::vector<std::string> lines = splitlines(readresult(outtstvname));
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "pair\tdistance\t01\teditdist\tpairsites");
    // seq 1 vs 2: sites 0 1 (0,0), 1 - (gap), 0 1 (0,1), 1 1 (1,1)
    EXPECT_EQ(lines[1], "1-2\t0.125000\t1\t1\t3");

    setdatatype(1, 0, 20);
    setalignment({"one", "two", "three"}, {"AR", "AN", "VV"});
    puttstv();
    lines = splitlines(readresult(outtstvname));
    EXPECT_EQ(lines[0].rfind("pair\tdistance\tAR\tAN\tAD\t", 0), 0u);
    // Twenty states give 20 * 19 / 2 = 190 pair columns. With two columns before and two after
    // there are 194 fields, hence 193 tabs; the data row must have as many as the header.
    EXPECT_EQ(countof(lines[0], "\t"), 1 + 190 + 2);
    EXPECT_EQ(countof(lines[1], "\t"), 1 + 190 + 2);
}

// In the second matrix sites 5 and 6 count too. Pair 1-3 gains only A against ?, giving 1, while
// pair 2-3 gains both T and A against ?, giving 3 + 2 = 5.
TEST_F(PairStatsTest, EditDistanceMatrices) {
    puteditdist();
    EXPECT_EQ(readresult(outeditdistname),
              "\n\nObserved pairwise edit distance (excl. columns with gaps+wildcards):\n"
              "  3\n"
              "one               0        4        0\n"
              "two               4        0        3\n"
              "three             0        3        0\n"
              "Pairwise edit distance (incl. gaps+wildcards as separate state):\n"
              "  3\n"
              // gap against a state differs; gap against wildcard is the same state
              "one               0        5        1\n"
              "two               5        0        5\n"
              "three             1        5        0\n");
}

TEST_F(DistoutTest, NexusTaxaBlockUsesNamesUpToFirstBlank) {
    // Chimpanzee fills all ten characters without a blank, so its label must end at the field
    // width instead.
    setalignment({"Homo", "Pan paniscus", "Chimpanzee"}, {"A", "A", "A"});
    EXPECT_EQ(capturewriter([](FILE *fp) { fprintfnexustaxablock(fp, 3); }),
              "BEGIN Taxa;\n"
              "  DIMENSIONS NTAX=3;\n"
              "  TAXLABELS\n"
              "    [1] Homo\n"
              "    [2] Pan\n"
              "    [3] Chimpanzee\n"
              "  ;\n"
              "END; [Taxa]\n");
}

} // namespace

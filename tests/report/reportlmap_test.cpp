// The likelihood-mapping section of the report: quartets and clusters, the
// text figure, the three tables per sequence with their sums and the overall
// resolution, and the table file.
#include "reportfixture.h"

using namespace reporttest;

namespace {

// Checks the text the report writer produces for a likelihood-mapping run on six one-site
// sequences. Input reaches the writer through globals: the fixture installs the alignment,
// counters and cluster pointers, a test then sets quartet numbers, cluster sizes or options, and
// section() runs the writer on that state and returns its output as a string. Because the globals
// are read during that call, they have to be set before it. The expected text is built by hand or
// from a tally kept apart from the counter matrix, so the spacing and order of the tables are
// pinned as well as the numbers.
class LmapSectionTest : public ReportTest {
  protected:
    void SetUp() override {
        // The base set-up has to come first: it resets the settings to a quartet-puzzling run with
        // four sequences, and the lines below replace parts of that.
        ReportTest::SetUp();
        typ_optn = 1;
        vorranmode = 0;
        std::vector<std::string> names = {"alpha", "beta", "gamma", "delta", "epsilon", "zeta"};
        setalignment(names, {"A", "A", "A", "A", "A", "A"});
        // The base set-up sized the counters for four sequences. With Maxspc now 6 the matrix
        // needs seven rows, 0 to 5 for the sequences and row 6 for the totals, so it is allocated
        // again after setalignment.
        newlmapcounters();
        members[0] = {0, 1};
        members[1] = {2, 3};
        members[2] = {4, 5};
        // Sequence 5 is also the second entry of members[2]. The four-cluster case sets clustC to
        // 1, so cluster c then lists only epsilon and zeta belongs to cluster d.
        members[3] = {5};
        // The globals point into the vectors' own storage, so members must not be resized or
        // reassigned while these pointers are in use.
        clusterA = members[0].data();
        clusterB = members[1].data();
        clusterC = members[2].data();
        clusterD = members[3].data();
    }
    void TearDown() override {
        // Cleared because the arrays belong to members, which is destroyed with the fixture; the
        // globals would otherwise dangle into the next test.
        clusterA = clusterB = clusterC = clusterD = nullptr;
        ReportTest::TearDown();
    }
    std::vector<int> members[4];

    std::string section() {
        // The lambda captures nothing; all that varies between calls comes from the globals, so a
        // test can change a setting and call section() again.
        return capturewriter([](FILE *fp) { writeoutputfile(fp, 2, nullptr); });
    }

    // Counts a quartet as the analysis does: once in the totals row and once
    // in the row of each of its sequences.
    void count(std::vector<int> taxa, int region, int area) {
        std::vector<int> rows = taxa;
        // Row Maxspc, one past the last sequence, holds the totals. Taking it as a fifth row lets
        // one loop update all five.
        rows.push_back(Maxspc);
        for (int r : rows) {
            // Columns 0 to 6 hold areas 1 to 7 and columns 7 to 9 hold regions 1 to 3; both
            // arguments count from 1. For example, region 2 with area 5 raises columns 8 and 4.
            // The two are not checked against each other, so the caller must pass a fitting pair.
            qcountarray[r][7 + region - 1]++;
            qcountarray[r][area - 1]++;
        }
    }
};

TEST_F(LmapSectionTest, QuartetsAndEvaluation) {
    struct Case {
        uli lmqts;
        int quartcrit;
        const char *choice, *how;
    } cases[] = {
        {0, 0, " (all possible)\n", "approximate"},
        {40, 0, " (random choice)\n", "approximate"},
        {0, 1, " (all possible)\n", "exact"},
    };
    Numquartets = 15;
    for (const Case &c : cases) {
        lmqts = c.lmqts;
        quartcrit_optn = c.quartcrit;
        // With lmqts at 0 all quartets are used, and six sequences give 6*5*4*3/24 = 15 of them.
        // Otherwise the number equals the requested sample, here 40.
        Numquartets = c.lmqts ? c.lmqts : 15;
        std::string expected = "\n\nLIKELIHOOD MAPPING ANALYSIS\n\nNumber of quartets: " +
                               std::to_string(Numquartets) + c.choice +
                               "\nQuartet trees are based on " + c.how +
                               " maximum likelihood values\nusing the selected model of "
                               "substitution and rate heterogeneity.\n\n\nSequences are not "
                               "grouped in clusters.\n\n\nLIKELIHOOD MAPPING STATISTICS\n\n";
        // rfind with position 0 can match only at the start, so this also proves that nothing is
        // printed before the section heading.
        EXPECT_EQ(section().rfind(expected, 0), 0u) << c.choice << c.how;
    }
}

TEST_F(LmapSectionTest, ClustersAndTheirCornersInTheFigure) {
    struct Case {
        // Number of clusters, then the sizes of clusters a to d; a size of 0 marks a cluster that
        // is not used.
        int nclust, a, b, c, d;
        const char *listing, *how, *first, *last;
    } cases[] = {
        {2, 2, 2, 0, 0,
         "Sequences are grouped in 2 clusters.\n\nCluster a: 2 sequences\n\n alpha\n beta\n"
         "\nCluster b: 2 sequences\n\n gamma\n delta\n",
         "by drawing two sequences from cluster a and two from cluster b.",
         "          (a,a')-(b,b')                           (a,a')-(b,b')      \n",
         "(a,b')-(a',b)        (a,b)-(a',b')      (a,b')-(a',b)        (a,b)-(a',b')\n"},
        {3, 2, 2, 2, 0,
         "Sequences are grouped in 3 clusters.\n\nCluster a: 2 sequences\n\n alpha\n beta\n"
         "\nCluster b: 2 sequences\n\n gamma\n delta\n\nCluster c: 2 sequences\n\n epsilon\n"
         " zeta\n",
         "by drawing one sequence from clusters a and b and two from cluster c.",
         "           (a,b)-(c,c')                            (a,b)-(c,c')      \n",
         "(a,c')-(b,c)          (a,c)-(b,c')      (a,c')-(b,c)          (a,c)-(b,c')\n"},
        {4, 2, 2, 1, 1,
         "Sequences are grouped in 4 clusters.\n\nCluster a: 2 sequences\n\n alpha\n beta\n"
         "\nCluster b: 2 sequences\n\n gamma\n delta\n\nCluster c: 1 sequences\n\n epsilon\n"
         "\nCluster d: 1 sequences\n\n zeta\n",
         "by drawing one sequence from each of the clusters a, b, c, and d.",
         "           (a,b)-(c,d)                             (a,b)-(c,d)       \n",
         "(a,d)-(b,c)            (a,c)-(b,d)      (a,b)-(c,d)            (a,c)-(b,d)\n"},
        {1, 0, 0, 0, 0, "Sequences are not grouped in clusters.\n", "",
         "           (a,b)-(c,d)                             (a,b)-(c,d)       \n",
         "(a,d)-(b,c)            (a,c)-(b,d)      (a,b)-(c,d)            (a,c)-(b,d)\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.nclust);
        numclust = c.nclust;
        clustA = c.a;
        clustB = c.b;
        clustC = c.c;
        clustD = c.d;
        std::string out = section();
        // The sentence on how quartets are generated is expected only with real clusters; for a
        // single cluster the listing must be followed directly by the statistics heading.
        std::string generated =
            c.nclust == 1 ? ""
                          : std::string("\nQuartets of sequences used in the likelihood mapping "
                                        "analysis are generated\n") +
                                c.how;
        // One contiguous search string runs from the cluster listing to the top of the triangles,
        // so any extra or missing line in between fails the test.
        EXPECT_NE(out.find(std::string("\n\n\n") + c.listing + generated +
                           "\n\nLIKELIHOOD MAPPING STATISTICS\n\n" + c.first +
                           "                /\\                                      /\\      "
                           "     \n"),
                  std::string::npos)
            << out;
        EXPECT_NE(out.find(std::string("      /__________|_________\\                  "
                                       "/_____|________|_____\\ \n") +
                           c.last + "\n\nFor more information about likelihood-mapping refer to\n"),
                  std::string::npos)
            << out;
    }
    // After "refer to": one reference line, "and/or", a reference of two lines,
    // three empty lines and the empty line before the next table.
    const std::string out = section();
    const std::string refs = between(out, "refer to\n", "Quartet support of regions");
    // between() keeps the opening "refer to" line, so its newline counts too: 1 + 1 + 1 + 2 + 3 +
    // 1 = 9.
    EXPECT_EQ(std::count(refs.begin(), refs.end(), '\n'), 9) << refs;
    EXPECT_NE(refs.find("\nand/or\n"), std::string::npos) << refs;
}

// Six sequences, five quartets among the first five; the sixth sequence is
// in none of them.
TEST_F(LmapSectionTest, TablesPerSequenceAndSums) {
    struct q {
        std::vector<int> taxa;
        int region, area;
    } quartets[] = {{{0, 1, 2, 3}, 1, 1},
                    {{0, 1, 2, 4}, 1, 4},
                    {{0, 1, 3, 4}, 2, 7},
                    {{0, 2, 3, 4}, 3, 3},
                    {{1, 2, 3, 4}, 2, 5}};
    for (const q &x : quartets) count(x.taxa, x.region, x.area);
    Numquartets = 5;
    // A second tally, kept only per sequence and without a totals row, so the expected tables do
    // not depend on the counter matrix the writer reads.
    std::vector<std::vector<unsigned long>> reg(6, std::vector<unsigned long>(3, 0)),
        area(6, std::vector<unsigned long>(7, 0));
    for (const q &x : quartets)
        for (int t : x.taxa) {
            reg[t][x.region - 1]++;
            area[t][x.area - 1]++;
        }
    // A share of nothing is given as 0, which the sequence without quartets needs: zeta has n = 0
    // and must show 0.00.
    auto pct = [](double part, double all) { return fmt("%6.2f", all > 0 ? 100 * part / all : 0); };
    const char *names[6] = {"alpha", "beta", "gamma", "delta", "epsilon", "zeta"};
    std::string regions =
        "\nQuartet support of regions a1, a2, a3:\n\n     name       #quartets    a1 "
        "(% a1)       a2 (% a2)       a3 (% a3)  \n" +
        std::string(77, '-') + "\n";
    std::string areas, resolution;
    unsigned long rsum[3] = {0, 0, 0}, asum[7] = {0}, csum[3] = {0, 0, 0};
    for (int i = 0; i < 6; i++) {
        unsigned long n = reg[i][0] + reg[i][1] + reg[i][2];
        // The first columns are the same in all three tables: number, name right-aligned to 10
        // characters, quartet count. Names must not exceed 10 characters, since the unsigned
        // padding length would wrap around.
        std::string head = fmt("%3lu", (unsigned long)i + 1) + " " +
                           std::string(10 - strlen(names[i]), ' ') + names[i] + " " +
                           fmt("%9lu", n) + " ";
        regions += head;
        for (int k = 0; k < 3; k++) {
            // Shares are relative to the sequence's own quartets. alpha is in four, with regions
            // 1, 1, 2 and 3, so its row reads 2 (50.00), 1 (25.00), 1 (25.00).
            regions += fmt("%6lu", reg[i][k]) + " (" + pct(reg[i][k], n) + ") ";
            rsum[k] += reg[i][k];
        }
        regions += "\n";
        areas += head;
        for (int k = 0; k < 7; k++) {
            areas += fmt("%6lu", area[i][k]) + " (" + pct(area[i][k], n) + ") ";
            asum[k] += area[i][k];
        }
        areas += "\n";
        // Areas 1 to 3 count as resolved, 4 to 6 as partly resolved and 7 as unresolved. epsilon
        // has areas 4, 7, 3 and 5, which gives 1, 2 and 1.
        unsigned long cls[3] = {area[i][0] + area[i][1] + area[i][2],
                                area[i][3] + area[i][4] + area[i][5], area[i][6]};
        resolution += head;
        for (int k = 0; k < 3; k++) {
            resolution += fmt("%6lu", cls[k]) + " (" + pct(cls[k], n) + ") ";
            csum[k] += cls[k];
        }
        resolution += "\n";
    }
    // Sums: every quartet once.
    regions += std::string(77, '-') + "\n               " + fmt("%9lu", 5) + " ";
    // Each quartet was tallied for its four sequences, so dividing by 4 is exact. Region 1 adds up
    // to 8 over the sequences, which is 2 quartets or 40.00 percent of 5.
    for (int k = 0; k < 3; k++)
        regions += fmt("%6lu", rsum[k] / 4) + " (" + pct(rsum[k] / 4, 5) + ") ";
    regions += "\n\n\n\n";
    std::string out = section();
    EXPECT_NE(out.find(regions), std::string::npos) << out;

    // The rows gathered in the loop are wrapped here in the table's heading and its sums line.
    areas = "Quartet support of areas 1-7:\n\n" + std::string(26, ' ') + "    resolved    " +
            std::string(32, ' ') + "    partly      " + std::string(32, ' ') +
            "    unresolved  \n     name       #quartets     1 (% 1)         2 (% 2)         3 "
            "(% 3)         4 (% 4)         5 (% 5)         6 (% 6)         7 (% 7)   \n" +
            std::string(145, '-') + "\n" + areas + std::string(145, '-') + "\n               " +
            fmt("%9lu", 5) + " ";
    for (int k = 0; k < 7; k++)
        areas += fmt("%6lu", asum[k] / 4) + " (" + pct(asum[k] / 4, 5) + ") ";
    areas += "\n\n\n\n";
    // Searching for the joined text proves that the second table follows the first with nothing in
    // between; the later check extends this to the third table and the overall resolution.
    EXPECT_NE(out.find(regions + areas), std::string::npos) << out;

    resolution = "Quartet resolution per sequence:\n\n\n\n     name       #quartets    resolved   "
                 "      partly           unresolved    \n" +
                 std::string(77, '-') + "\n" + resolution + std::string(77, '-') +
                 "\n               " + fmt("%9lu", 5) + " ";
    for (int k = 0; k < 3; k++)
        resolution += fmt("%6lu", csum[k] / 4) + " (" + pct(csum[k] / 4, 5) + ") ";
    resolution += "\n\n\n\nOverall quartet resolution:\n\n";
    // The five quartets have areas 1, 4, 7, 3 and 5: two resolved, two partly resolved and one
    // unresolved.
    resolution += "Number of resolved        quartets (regions 1+2+3): " + fmt("%6lu", 2) +
                  " (= " + pct(2, 5) + "%)\n";
    resolution += "Number of partly resolved quartets (regions 4+5+6): " + fmt("%6lu", 2) +
                  " (= " + pct(2, 5) + "%)\n";
    resolution += "Number of unresolved      quartets (region 7):      " + fmt("%6lu", 1) +
                  " (= " + pct(1, 5) + "%)\n";
    EXPECT_NE(out.find(regions + areas + resolution), std::string::npos) << out;
    // the section ends with the overall resolution
    EXPECT_EQ(out.substr(out.size() - 30), resolution.substr(resolution.size() - 30));

    // the sequence in no quartet shows zeros, not undefined shares
    EXPECT_NE(
        out.find("  6       zeta         0      0 (  0.00)      0 (  0.00)      0 (  0.00) \n"),
        std::string::npos);
    // Covers the whole output, so an undefined share in a sums line or in the overall resolution
    // would be caught too.
    EXPECT_EQ(out.find("nan"), std::string::npos);
    // the counters are only read
    EXPECT_EQ(qcountarray[Maxspc][7], 2u);
}

TEST_F(LmapSectionTest, TableFileOnlyWhenRequested) {
    Numquartets = 1;
    count({0, 1, 2, 3}, 1, 1);
    for (int save = 0; save <= 1; save++) {
        savelmaptab_optn = save;
        // Reset in each round, because the fakes keep their values between calls of section() and
        // the second round must start from zero.
        reportfakes::lmaptabcalls = 0;
        reportfakes::lmaptabcounts = nullptr;
        section();
        EXPECT_EQ(reportfakes::lmaptabcalls, save);
        // Compares the matrix itself, not its contents: the table call must receive the run's own
        // counters. Without a request the null set above has to remain.
        EXPECT_EQ(reportfakes::lmaptabcounts, save ? qcountarray : nullptr);
    }
}

TEST_F(LmapSectionTest, NoTreeSections) {
    // These options are switched on so that the absence of the tree and rate sections cannot be
    // explained by a disabled option; typ_optn stays at 1 from the set-up.
    dotreelh_optn = 1;
    rhetmode = 1;
    savesiterate_optn = 1;
    std::string out = section();
    for (const char *s : {"Combination of categories", "QUARTET STATISTICS", "TREE SEARCH",
                          "QUARTET PUZZLING TREE", "CONSENSUS TREE", "[bestrates]"})
        EXPECT_EQ(out.find(s), std::string::npos) << s;
    // The site-rate file must not appear either, although savesiterate_optn asks for it.
    EXPECT_FALSE(testsupport::fileexists(outsiteratename));
}

} // namespace

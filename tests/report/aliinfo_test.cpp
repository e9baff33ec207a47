// Parsimony informativeness classes, per-sequence counts, window profiles and
// the alignment part of the Tarnvik statistics file.
#include <cstdlib>
#include <sstream>

#include "reportfixture.h"

using namespace reporttest;

namespace {

// Eight columns of six sequences, one per class situation:
//   1 AACCCC  fully informative
//   2 AACCCG  partly informative, the G sequence is non-informative here
//   3 AAC---  one state twice, one once: variable but uninformative
//   4 AAAAA-  constant with a gap
//   5 AAAAAA  completely constant
//   6 ------  only gaps: variable but uninformative
//   7 AACC--  partly informative; the two gap sequences count as informative
//   8 ACGTAC  partly informative; G and T sequences are non-informative
class InformativeTest : public ReportTest {
  protected:
    // Filled through their addresses by classify. They start as null so that TearDown can skip
    // them in a test that never classified.
    ivector siteinform = nullptr, gapvec = nullptr;
    ulivector taxinform = nullptr, taxnoninform = nullptr;

    void SetUp() override {
        ReportTest::SetUp();
        // Each string is one sequence, so the columns listed above are read downwards: the second
        // letters A, A, C, C, C, G form column 2.
        setalignment({"t1", "t2", "t3", "t4", "t5", "t6"},
                     {"AAAAA-AA", "AAAAA-AC", "CCCAA-CG", "CC-AA-CT", "CC-AA--A", "CG--A--C"});
    }
    void TearDown() override {
        if (siteinform) free_ivector(siteinform);
        if (gapvec) free_ivector(gapvec);
        if (taxinform) free_ulivector(taxinform);
        if (taxnoninform) free_ulivector(taxnoninform);
        // The base class is taken down last, the reverse of SetUp, after the vectors of this
        // fixture are freed.
        ReportTest::TearDown();
    }
    // Runs the classification on the current alignment. The totals go to the program's global
    // counters, the vectors per site and per sequence to this fixture.
    void classify() {
        countinformativesites(&inform, &fullinform, &partinform, &noninform, &varnoninform,
                              &constant, &constantgaps, &siteinform, &gapvec, &taxinform,
                              &taxnoninform);
    }
};

TEST_F(InformativeTest, ClassOfEachColumn) {
    classify();
    // Codes: 1 fully informative, 2 partly, 3 variable but uninformative, 4 completely constant, 5
    // constant with gaps. A column is informative once two states occur at least twice each. A
    // single further state, as the G of column 2, or gaps, as in column 7, lower it from 1 to 2.
    int expectedclass[8] = {1, 2, 3, 5, 4, 3, 2, 2};
    int expectedgaps[8] = {0, 0, 3, 1, 0, 6, 2, 0};
    for (int s = 0; s < 8; s++) {
        EXPECT_EQ(siteinform[s], expectedclass[s]) << "column " << s + 1;
        EXPECT_EQ(gapvec[s], expectedgaps[s]) << "column " << s + 1;
    }
}

TEST_F(InformativeTest, Counters) {
    classify();
    // Two totals are sums of classes: inform = 1 fully + 3 partly, noninform = 2 variable + 1
    // constant + 1 constant with gaps. Together they cover the 8 columns.
    EXPECT_EQ(inform, 4u);
    EXPECT_EQ(fullinform, 1u);
    EXPECT_EQ(partinform, 3u);
    EXPECT_EQ(noninform, 4u);
    EXPECT_EQ(varnoninform, 2u);
    EXPECT_EQ(constant, 1u);
    EXPECT_EQ(constantgaps, 1u);
}

TEST_F(InformativeTest, PerSequenceCounts) {
    classify();
    // Only the informative columns 1, 2, 7 and 8 can count. Sequence 3 loses column 8 for its
    // single G, sequence 4 for its single T and sequence 6 loses column 2. Sequence 5 keeps all
    // four, since its gap in column 7 counts as informative.
    uli expinf[6] = {4, 4, 3, 3, 4, 3};
    for (int t = 0; t < 6; t++) {
        EXPECT_EQ(taxinform[t], expinf[t]) << "sequence " << t + 1;
        EXPECT_EQ(taxinform[t] + taxnoninform[t], (uli)Maxsite) << "sequence " << t + 1;
    }
}

TEST_F(InformativeTest, WildcardsCountLikeGaps) {
    // Replaces the alignment of SetUp by the same columns with some gaps written as ?, X or N; the
    // classes must not change.
    setalignment({"t1", "t2", "t3", "t4", "t5", "t6"},
                 {"AAAAA?AA", "AAAAAXAC", "CCCAANCG", "CCNAA?CT", "CC-AA-?A", "CG?-A--C"});
    classify();
    int expectedclass[8] = {1, 2, 3, 5, 4, 3, 2, 2};
    for (int s = 0; s < 8; s++) EXPECT_EQ(siteinform[s], expectedclass[s]) << "column " << s + 1;
}

TEST_F(InformativeTest, BinaryStates) {
    setdatatype(2, 0, 2);
    // columns 00111 and 00011 fully informative, 0010- uninformative (1 once),
    // 000-- constant with gaps
    setalignment({"a", "b", "c", "d", "e"}, {"0000", "0000", "1010", "110-", "11--"});
    classify();
    // Column 3 holds 1 only once, so no second state reaches two occurrences and it gets class 3.
    // In column 4 the gaps beside the zeros make it 5 and not 4.
    int expectedclass[4] = {1, 1, 3, 5};
    for (int s = 0; s < 4; s++) EXPECT_EQ(siteinform[s], expectedclass[s]) << "column " << s + 1;
}

TEST_F(InformativeTest, TarnvikAlignmentPart) {
    classify();
    // classify does not supply the constant-site and pattern figures, so they are set by hand. The
    // fractions are printed as percentages, 0.125 as 12.5%.
    Numconst = 1;
    fracconst = 0.125;
    Numptrn = 8;
    Numconstpat = 1;
    fracconstpat = 0.125;
    std::string out =
        capturewriter([&](FILE *fp) { writetvstatsalignment(fp, taxinform, taxnoninform); });
    std::vector<std::string> lines = splitlines(out);
    // Twelve summary lines, an empty line with the table heading, then one line per sequence. An
    // ASSERT, because the indexing below needs all twenty.
    ASSERT_EQ(lines.size(), 12u + 2u + 6u);
    EXPECT_EQ(lines[0], "ALI sequences: 6");
    EXPECT_EQ(lines[1], "ALI sites: 8");
    EXPECT_EQ(lines[2], "ALI constant sites: 1 (12.5%)");
    EXPECT_EQ(lines[3], "ALI site patterns: 8");
    EXPECT_EQ(lines[4], "ALI constant site patterns: 1 (12.5%)");
    EXPECT_EQ(lines[5], "ALI informative sites: 4 (50.0%)");
    EXPECT_EQ(lines[6], "ALI   fully informative sites: 1 (12.5%)");
    EXPECT_EQ(lines[7], "ALI   partly informative sites: 3 (37.5%)");
    EXPECT_EQ(lines[8], "ALI non-informative sites: 4 (50.0%)");
    EXPECT_EQ(lines[9], "ALI   variable but uninformative sites: 2 (25.0%)");
    EXPECT_EQ(lines[10], "ALI   completely constant sites: 1 (12.5%)");
    EXPECT_EQ(lines[11], "ALI   constant sites (plus gaps/wildcards): 1 (12.5%)");
    EXPECT_EQ(lines[12], "");
    EXPECT_EQ(lines[13], "ALI TAX                    informative sites   non-informative sites");
    // Percentages are shares of the 8 sites: 4 / 8 = 50% and, for sequence 3, 3 / 8 = 37.5%.
    EXPECT_EQ(lines[14], "ALI TAX 1   t1                   4 ( 50.00%)             4 ( 50.00%)");
    EXPECT_EQ(lines[16], "ALI TAX 3   t3                   3 ( 37.50%)             5 ( 62.50%)");
}

// ---- sliding windows ------------------------------------------------------

struct WindowRow {
    // One line of the counts profile, with the fields in printed order. Positions count from 1,
    // and inf already includes partly.
    unsigned long centre, start, end, inf, partly, noninf, constant, constgaps, gaps;
    int numspec;
    unsigned long length;
};

std::vector<WindowRow> parsecounts(const std::string &text) {
    std::vector<WindowRow> rows;
    std::vector<std::string> lines = splitlines(text);
    for (size_t i = 1; i < lines.size(); i++) {
        WindowRow r{};
        int n = sscanf(lines[i].c_str(), "%lu\t%lu\t%lu\t%lu\t%lu\t%lu\t%lu\t%lu\t%lu\t%d\t%lu",
                       &r.centre, &r.start, &r.end, &r.inf, &r.partly, &r.noninf, &r.constant,
                       &r.constgaps, &r.gaps, &r.numspec, &r.length);
        // A malformed line is reported but still stored, with zeros in the fields not read, so the
        // number of rows stays that of the text.
        EXPECT_EQ(n, 11) << lines[i];
        rows.push_back(r);
    }
    return rows;
}

class WindowTest : public ReportTest {
  protected:
    // Class code and number of gaps for each site. Both must be filled to the same length before
    // profile is called, since the number of sites comes from classes alone.
    std::vector<int> classes, gaps;

    // Writes both profiles for the classes/gaps set in the test.
    void profile(int step, int width, std::string *pelmora, std::string *counts) {
        Maxsite = (int)classes.size();
        ivector si = new_ivector(Maxsite), gv = new_ivector(Maxsite);
        for (int s = 0; s < Maxsite; s++) {
            si[s] = classes[s];
            gv[s] = gaps[s];
        }
        std::string p, c;
        // Both profiles are written by a single call, so the two captures are nested to have both
        // files open at once. A profile the test did not ask for gets a null file.
        p = capturewriter([&](FILE *a) {
            c = capturewriter([&](FILE *b) {
                writealipelmorainformativesites(pelmora ? a : nullptr, counts ? b : nullptr, si, gv,
                                                step, width);
            });
        });
        if (pelmora) *pelmora = p;
        if (counts) *counts = c;
        free_ivector(si);
        free_ivector(gv);
    }
};

TEST_F(WindowTest, SixtySitesWithDefaultWindowGiveThreeFullWindows) {
    setnamedtaxa(4);
    // sites 1-10 class 1, 11-20 class 2, 21-30 class 3, 31-40 class 5 with one gap, 41-60 class 4
    for (int s = 0; s < 60; s++) {
        int c = s < 10 ? 1 : s < 20 ? 2 : s < 30 ? 3 : s < 40 ? 5 : 4;
        classes.push_back(c);
        gaps.push_back(c == 5 ? 1 : 0);
    }
    std::string pel, cnt;
    // Half of 500 reaches past both ends from every centre, so each window is cut to sites 1 to
    // 60. Centres are 1, 26 and 51; the next, 76, lies beyond the last site.
    profile(25, 500, &pel, &cnt);
    EXPECT_EQ(cnt, "center\tstart\tend\tinformative\tpartlyinformative\tnoninformative\t"
                   "completelyconstant\tconstant\tgaps\tnumspec\tlength\n"
                   "1\t1\t60\t20\t10\t40\t20\t10\t10\t4\t60\n"
                   "26\t1\t60\t20\t10\t40\t20\t10\t10\t4\t60\n"
                   "51\t1\t60\t20\t10\t40\t20\t10\t10\t4\t60\n");
    // Class shares are of the 60 sites: 10 / 60 = 16.667%, 20 / 60 = 33.333%. Gaps are a share of
    // all characters, 10 / (60 * 4) = 4.167%.
    EXPECT_EQ(pel, "BEGIN INFSITES;\n"
                   "   [ center  fullinf partlyinf  varnoninf complconst constgap  gaps ]\n"
                   "INFORM 1  16.667 16.667  16.667 33.333 16.667  4.167;\n"
                   "INFORM 26  16.667 16.667  16.667 33.333 16.667  4.167;\n"
                   "INFORM 51  16.667 16.667  16.667 33.333 16.667  4.167;\n"
                   "END; [INFSITES]\n");
}

TEST_F(WindowTest, NarrowWindowBoundsAtTheStart) {
    setnamedtaxa(3);
    classes.assign(30, 4);
    gaps.assign(30, 0);
    std::string cnt;
    // An even width reaches one site further to the left: 5 before the centre and 4 after. Centre
    // 1 is cut to 1-5, centre 6 is the first full window with 1-10, and centre 30 is cut to 25-30.
    profile(1, 10, nullptr, &cnt);
    std::vector<WindowRow> rows = parsecounts(cnt);
    ASSERT_EQ(rows.size(), 30u);
    EXPECT_EQ(rows[0].start, 1u);
    EXPECT_EQ(rows[0].end, 5u);
    EXPECT_EQ(rows[0].length, 5u);
    EXPECT_EQ(rows[5].centre, 6u);
    EXPECT_EQ(rows[5].start, 1u);
    EXPECT_EQ(rows[5].end, 10u);
    EXPECT_EQ(rows[6].start, 2u);
    EXPECT_EQ(rows[29].start, 25u);
    EXPECT_EQ(rows[29].end, 30u);
}

// The incrementally updated window counts equal a direct recount of each window.
TEST_F(WindowTest, IncrementalCountsMatchRecount) {
    setnamedtaxa(5);
    unsigned seed = 12345;
    // A small generator with a fixed start gives the same sites on every run. The upper bits are
    // used because the low ones of such a generator repeat quickly.
    auto next = [&seed](int n) {
        seed = seed * 1103515245u + 12345u;
        return (int)((seed >> 16) % (unsigned)n);
    };
    for (int s = 0; s < 97; s++) {
        classes.push_back(1 + next(5));
        // Zero to five gaps, as many as five sequences can have at one site.
        gaps.push_back(next(6));
    }
    struct Case {
        int step, width;
    } cases[] = {{1, 10}, {3, 11}, {7, 3}, {25, 500}, {5, 1}, {40, 20}, {1, 97}};
    // The cases cover overlapping windows, windows with a step larger than the width (7/3, 5/1,
    // 40/20), where neighbours share no site, and a width beyond the whole alignment.
    for (const Case &c : cases) {
        SCOPED_TRACE("step " + std::to_string(c.step) + " width " + std::to_string(c.width));
        std::string cnt;
        profile(c.step, c.width, nullptr, &cnt);
        std::vector<WindowRow> rows = parsecounts(cnt);
        // Centres run 1, 1 + step and so on up to 97: a step of 25 gives 96 / 25 + 1 = 4. Without
        // this check an empty profile would pass the loop below.
        ASSERT_EQ(rows.size(), (size_t)((97 - 1) / c.step + 1));
        for (const WindowRow &r : rows) {
            // The window reaches width / 2 sites left and (width - 1) / 2 right, cut to the
            // alignment: 11 gives 5 and 5, 1 gives the centre alone.
            long start = std::max(1L, (long)r.centre - c.width / 2);
            long end = std::min(97L, (long)r.centre + (c.width - 1) / 2);
            // Indexed directly by the class codes 1 to 5; element 0 stays unused.
            unsigned long n[6] = {0, 0, 0, 0, 0, 0}, g = 0;
            for (long s = start; s <= end; s++) {
                n[classes[s - 1]]++;
                g += gaps[s - 1];
            }
            EXPECT_EQ(r.start, (unsigned long)start);
            EXPECT_EQ(r.end, (unsigned long)end);
            EXPECT_EQ(r.length, (unsigned long)(end - start + 1));
            EXPECT_EQ(r.inf, n[1] + n[2]);
            EXPECT_EQ(r.partly, n[2]);
            EXPECT_EQ(r.noninf, n[3] + n[4] + n[5]);
            EXPECT_EQ(r.constant, n[4]);
            EXPECT_EQ(r.constgaps, n[5]);
            EXPECT_EQ(r.gaps, g);
            EXPECT_EQ(r.numspec, 5);
        }
    }
}

TEST_F(WindowTest, StepBelowOneStillEnds) {
    setnamedtaxa(3);
    classes.assign(12, 1);
    gaps.assign(12, 0);
    std::string cnt;
    // With a step of 0 the centre would never move on. Twelve rows for twelve sites show that it
    // is treated as a step of 1.
    profile(0, 4, nullptr, &cnt);
    EXPECT_EQ(parsecounts(cnt).size(), 12u);
}

} // namespace

// Tree writers: the ASCII drawing, the unrooted and rooted tree strings, the
// branch-length table and the root-branch check. Expected texts were worked
// out by hand from the drawing and table rules.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "control/vorran.h"
#include "writer_support.h"

using testsupport::capturewriter;
using writertest::readtree;
using writertest::splitlines;
using writertest::withoutnewlines;

namespace {

// Position in this list fixes a taxon's number: alpha is drawn and tabulated as 1, and its node is
// Ctree->ebrnchp[0]. The order inside a tree string does not change these numbers.
const std::vector<std::string> FOURTAXA = {"alpha", "beta", "gamma", "delta"};
const std::vector<std::string> SIXTAXA = {"a", "b", "c", "d", "e", "f"};
// Lengths 1..5 in internal units; the basal ring is alpha, beta, (gamma,delta)
// with rootp on the internal branch.
const char *TREEA = "(alpha:0.01,beta:0.02,(gamma:0.03,delta:0.04):0.05);";

// The count must not be negative: it converts to the unsigned size type of std::string, and the
// huge result makes the constructor throw.
std::string rep(char c, int n) {
    return std::string(n, c);
}

// The writers work on global state such as Ctree, Distanvec and Numspc, so a test sets the taxa
// first, then reads a tree, and only then changes nodes or captures output.
class TreeWriter : public ::testing::Test {
  protected:
    // Runs after a failed ASSERT as well, so taxa do not leak into the next test. It must cope
    // with nothing left to clear: the proportion test sets no taxa, and several loops have already
    // cleared theirs in the last pass.
    void TearDown() override { writertest::cleartaxa(); }
};

// ---------------------------------------------------------------- drawing

TEST_F(TreeWriter, ProportionFromLargestPairDistance) {
    struct Case {
        // Pair distances as a flat triangle: n taxa use the first n(n-1)/2 entries, so 4 taxa read
        // 6 values and 3 taxa read 3.
        std::vector<double> dist;
        int numspc;
        double expected;
    };
    // The factor is 80 / (3 * largest distance), limited to 1. A largest distance of 100 gives
    // 80/300, while 10 would give 2.67 and is cut to 1.
    const Case cases[] = {
        {{0, 0, 0, 0, 0, 0}, 4, 1.0},  // infinite quotient capped
        {{10, 2, 3, 4, 5, 6}, 4, 1.0}, // 80/30 > 1 capped
        {{1, 100, 3, 4, 5, 6}, 4, 80.0 / 300.0},
        {{-5, -3, -1, -7, -2, -9}, 4, 1.0}, // search starts from 0
        {{1, 2, 40, 400}, 3, 80.0 / 120.0}, // only the 3 pairs of 3 taxa count
    };
    for (const Case &c : cases) {
        std::vector<double> v = c.dist;
        // Starts at a value that no case expects, so a call that leaves the result unwritten fails
        // the comparison.
        double p = -1.0;
        getproportion(&p, v.data(), c.numspc);
        EXPECT_DOUBLE_EQ(p, c.expected) << "largest " << v[0] << "," << v[1] << ",...";
    }
}

TEST_F(TreeWriter, DrawingOfFourTaxonTreeWithScaledWidths) {
    writertest::settaxa(FOURTAXA);
    readtree(TREEA);
    // The last argument selects plain (0) or clock (1) lengths. Distanvec supplies the scale,
    // which is checked separately below so that a wrong width can be told apart from a wrong
    // factor.
    std::string out = capturewriter([](FILE *fp) { prtopology(fp, Ctree, Distanvec, 0); });
    double proportion = 0.0;
    getproportion(&proportion, Distanvec, Numspc);
    EXPECT_DOUBLE_EQ(proportion, 1.0);
    // With factor 1 a leaf row has as many dashes as its length, then a dash and the number: beta
    // of length 2 gives "--" plus "-2". An internal row ends in a three-character number field, so
    // branch 5 of length 5 gives five dashes plus "--5". The first basal child, alpha, is drawn
    // last, and the output ends in a lone space without a newline.
    const std::vector<std::string> expected = {
        " :---2 beta", " :", " :       :----3 gamma", " :-------5", " :       :-----4 delta", " :",
        " :--1 alpha", " ",
    };
    EXPECT_EQ(splitlines(out), expected) << out;
}

TEST_F(TreeWriter, DrawingOfNestedTreeLineByLine) {
    // Internal nodes: (a,b) = 7, (e,f) = 8, (d,(e,f)) = 9; every length 1.
    writertest::settaxa(SIXTAXA);
    readtree("(c:0.01,(a:0.01,b:0.01):0.01,(d:0.01,(e:0.01,f:0.01):0.01):0.01);");
    std::string out = capturewriter([](FILE *fp) { prtopology(fp, Ctree, Distanvec, 0); });
    // A nested level is as wide as its drawn branch length plus 3, here 1 + 3 = 4 columns, which
    // is the distance between one colon and the next. Drawing starts at the second basal child, so
    // c comes at the bottom although it opens the string.
    const std::vector<std::string> expected = {
        "     :--1 a",     " :---7",     " :   :--2 b",     " :", " :   :--4 d", " :---9",
        " :   :   :--5 e", " :   :---8", " :       :--6 f", " :", " :--3 c",     " ",
    };
    EXPECT_EQ(splitlines(out), expected) << out;
}

TEST_F(TreeWriter, DrawingOfMultifurcationFirstAndLast) {
    // A vertex of four children is drawn with its node row after the second
    // child. As the first basal child it switches the basal connector on at
    // that row; as the last one it switches it off after its first child.
    struct Case {
        std::string tree;
        std::vector<std::string> lines;
    };
    // Drawing begins with the second basal child and finishes with the first. The group in second
    // place of the string is therefore the first one drawn, and the group that opens the string is
    // the last.
    const Case cases[] = {
        {"(c:0.01,(a:0.01,b:0.01,e:0.01,f:0.01):0.01,d:0.01);",
         {"     :--1 a", "     :", "     :--2 b", " :---7", " :   :--5 e", " :   :", " :   :--6 f",
          " :", " :--4 d", " :", " :--3 c", " "}},
        {"((a:0.01,b:0.01,e:0.01,f:0.01):0.01,c:0.01,d:0.01);",
         {" :--3 c", " :", " :--4 d", " :", " :   :--1 a", " :   :", "     :--2 b", "  ---7",
          "     :--5 e", "     :", "     :--6 f", " "}},
    };
    for (const Case &c : cases) {
        // Each pass builds its own taxa and tree and clears them at the end, because the globals
        // hold one tree at a time and the next case has a different shape.
        writertest::settaxa(SIXTAXA);
        readtree(c.tree);
        std::string out = capturewriter([](FILE *fp) { prtopology(fp, Ctree, Distanvec, 0); });
        EXPECT_EQ(splitlines(out), c.lines) << c.tree << "\n" << out;
        writertest::cleartaxa();
    }
}

TEST_F(TreeWriter, DrawingUsesClockLengthsInClockMode) {
    writertest::settaxa(FOURTAXA);
    readtree(TREEA);
    Node *b = Ctree->ebrnchp[1];
    // A branch is a pair of node records joined by kinp, and each record carries its own copy of
    // the lengths. Both are set so that the result does not depend on which end the writer reads.
    // The plain length stays 2, which lets the two drawings differ.
    b->lengthc = b->kinp->lengthc = 10.0;
    std::string plain = capturewriter([](FILE *fp) { prtopology(fp, Ctree, Distanvec, 0); });
    std::string clock = capturewriter([](FILE *fp) { prtopology(fp, Ctree, Distanvec, 1); });
    EXPECT_EQ(splitlines(plain)[0], " :---2 beta");
    EXPECT_EQ(splitlines(clock)[0], " :" + rep('-', 10) + "-2 beta");
}

TEST_F(TreeWriter, DrawingWidthOfLongAndScaledBranches) {
    struct Case {
        double gammalen;  // internal units
        double largest;   // largest pair distance
        std::string line; // the drawn line of gamma
    };
    // The limit of 50 applies to the scaled length, and a branch at or above it becomes 27 plus
    // signs whatever its size. Length 50 at scale 80/300 is 13.33 and is drawn as 13 dashes,
    // whereas 200 gives 53.3 and reaches the limit. Below it the fraction is cut off, so 49.99
    // gives 49 dashes, and length 0 leaves just the number field.
    const Case cases[] = {
        {60.0, 0.0, " :       :" + rep('+', 27) + "-3 gamma"},
        {50.0, 0.0, " :       :" + rep('+', 27) + "-3 gamma"},
        {49.99, 0.0, " :       :" + rep('-', 49) + "-3 gamma"},
        // Scale 80/300: the internal branch 5 is drawn 1 + 3 wide, gamma 13 + 3.
        {50.0, 100.0, " :   :" + rep('-', 13) + "-3 gamma"},
        {200.0, 100.0, " :   :" + rep('+', 27) + "-3 gamma"},
        {0.0, 0.0, " :       :-3 gamma"},
    };
    for (const Case &c : cases) {
        writertest::settaxa(FOURTAXA);
        readtree(TREEA);
        Node *g = Ctree->ebrnchp[2];
        g->length = g->kinp->length = c.gammalen;
        // One entry is enough to set the scale, since the factor depends on the largest of the six
        // pair distances. With 0 here the factor stays at its cap of 1.
        Distanvec[3] = c.largest;
        std::string out = capturewriter([](FILE *fp) { prtopology(fp, Ctree, Distanvec, 0); });
        // Row 2 belongs to gamma: beta and a connector row come before it.
        EXPECT_EQ(splitlines(out)[2], c.line) << "length " << c.gammalen;
        writertest::cleartaxa();
    }
}

TEST_F(TreeWriter, DrawingOfNegativeLengthNarrowsTheLevel) {
    // Length -2.5 truncates to -2: the level is 1 wide and has no fill.
    writertest::settaxa(FOURTAXA);
    readtree(TREEA);
    Node *ib = Ctree->ibrnchp[0];
    ib->length = ib->kinp->length = -2.5;
    std::vector<std::string> lines =
        splitlines(capturewriter([](FILE *fp) { prtopology(fp, Ctree, Distanvec, 0); }));
    // ASSERT rather than EXPECT, because the indexing below would read past the end of a shorter
    // vector.
    ASSERT_EQ(lines.size(), 8u);
    // The level width is -2 + 3 = 1, so the colon of the inner level directly follows the basal
    // one. The widths of gamma and delta themselves are unchanged.
    EXPECT_EQ(lines[2], " ::----3 gamma");
    EXPECT_EQ(lines[3], " :--5");
    EXPECT_EQ(lines[4], " ::-----4 delta");
}

TEST_F(TreeWriter, DrawingOfInternalNodeNumbers) {
    struct Case {
        int nodenumber;
        std::string shown;
    };
    // The number field is three characters wide and filled with dashes on the left, so 7, 42 and
    // 123 all leave the row equally long.
    const Case cases[] = {{7, "--7"},  {9, "--9"},   {10, "-10"}, {42, "-42"},
                          {99, "-99"}, {100, "100"}, {123, "123"}};
    for (const Case &c : cases) {
        writertest::settaxa(FOURTAXA);
        readtree(TREEA);
        // Internal branch i is shown as Numspc + i + 1.
        Node *ib = Ctree->ibrnchp[0];
        // Inverts the display rule: to show 42 with four taxa the stored number is 42 - 4 - 1 =
        // 37. Only the displayed number changes; the node keeps its place in ibrnchp.
        ib->number = ib->kinp->number = c.nodenumber - Numspc - 1;
        std::string out = capturewriter([](FILE *fp) { prtopology(fp, Ctree, Distanvec, 0); });
        EXPECT_EQ(splitlines(out)[3], " :-----" + c.shown);
        writertest::cleartaxa();
    }
}

// ---------------------------------------------------------------- tree string

TEST_F(TreeWriter, TreeStringWithLengthsAndLabels) {
    struct Case {
        std::string in, out;
    };
    // A label goes between the closing bracket and the colon, and the label of the outermost
    // vertex goes before the semicolon. The third case opens with the group to show that branches
    // are written in the order of the input, not by taxon number.
    const Case cases[] = {
        {TREEA, "(alpha:0.01000,beta:0.02000,(gamma:0.03000,delta:0.04000):0.05000);\n"},
        {"(alpha:0.01,beta:0.02,(gamma:0.03,delta:0.04)lab:0.05)top;",
         "(alpha:0.01000,beta:0.02000,(gamma:0.03000,delta:0.04000)lab:0.05000)top;\n"},
        {"((gamma:0.03,delta:0.04)99:0.05,beta:0.02,alpha:0.01);",
         "((gamma:0.03000,delta:0.04000)99:0.05000,beta:0.02000,alpha:0.01000);\n"},
    };
    for (const Case &c : cases) {
        writertest::settaxa(FOURTAXA);
        readtree(c.in);
        EXPECT_EQ(capturewriter([](FILE *fp) { fputphylogeny(fp, Ctree, 0, 0); }), c.out);
        writertest::cleartaxa();
    }
}

TEST_F(TreeWriter, TreeStringScalesAndRoundsLengths) {
    writertest::settaxa(FOURTAXA);
    readtree(TREEA);
    Node *ib = Ctree->ibrnchp[0];
    // Lengths are held at 100 times the value in the string, so 12.345678 is divided by 100 and
    // rounded to five decimals as 0.12346. A negative length is written with its sign and is not
    // clipped to zero.
    ib->length = ib->kinp->length = 12.345678;
    Node *a = Ctree->ebrnchp[0];
    a->length = a->kinp->length = -3.0;
    // Only alpha gets a new clock length, 250 / 100 = 2.50000. The clock string still shows
    // 0.05000 for the internal branch, because changing length above leaves lengthc as it was
    // after reading.
    a->lengthc = a->kinp->lengthc = 250.0;
    EXPECT_EQ(capturewriter([](FILE *fp) { fputphylogeny(fp, Ctree, 0, 0); }),
              "(alpha:-0.03000,beta:0.02000,(gamma:0.03000,delta:0.04000):0.12346);\n");
    // In clock mode the clock lengths are written.
    EXPECT_EQ(capturewriter([](FILE *fp) { fputphylogeny(fp, Ctree, 1, 0); }),
              "(alpha:2.50000,beta:0.02000,(gamma:0.03000,delta:0.04000):0.05000);\n");
}

TEST_F(TreeWriter, TreeStringRoundTripsThroughReader) {
    writertest::settaxa(SIXTAXA);
    const std::string tree =
        "(c:0.11000,(a:0.21000,b:0.31000)x:0.41000,(d:0.51000,(e:0.61000,f:0.71000):0.81000)y:"
        "0.91000);\n";
    // The input already has five decimals and the final newline, so the output can be compared
    // with it directly. Distinct lengths and two labels would expose a swapped branch or a label
    // on the wrong vertex.
    readtree(tree);
    std::string first = capturewriter([](FILE *fp) { fputphylogeny(fp, Ctree, 0, 0); });
    EXPECT_EQ(first, tree);
    // Reading the written text back and writing it again must give the same text, so a second pass
    // adds no rounding drift and loses no label.
    readtree(first);
    EXPECT_EQ(capturewriter([](FILE *fp) { fputphylogeny(fp, Ctree, 0, 0); }), first);
}

TEST_F(TreeWriter, TreeStringFoldingOnlyInsertsLineBreaksNearColumn60) {
    std::vector<std::string> names;
    for (int i = 1; i <= 16; i++) names.push_back("taxon" + std::to_string(i));
    writertest::settaxa(names);
    readtree("(((taxon1:0.1,taxon2:0.2)s1:0.3,(taxon3:0.4,taxon4:0.5)s2:0.6)s3:0.7,"
             "((taxon5:0.1,taxon6:0.2)s4:0.3,(taxon7:0.4,taxon8:0.5)s5:0.6)s6:0.7,"
             "((taxon9:0.1,taxon10:0.2)s7:0.3,(taxon11:0.4,taxon12:0.5)s8:0.6)s9:0.7,"
             "((taxon13:0.1,taxon14:0.2)longlabel01:0.3,(taxon15:0.4,taxon16:0.5)s11:0.6):0.7);");
    // The last argument turns folding on. The flat string serves as the reference for the content,
    // and the folded one may differ from it in line breaks alone.
    std::string flat = capturewriter([](FILE *fp) { fputphylogeny(fp, Ctree, 0, 0); });
    std::string folded = capturewriter([](FILE *fp) { fputphylogeny(fp, Ctree, 0, 1); });
    // Column counts followed by hand: a fold before a leaf restarts the count
    // at 2, any other at 1.
    EXPECT_EQ(folded,
              "(((taxon1:0.10000,taxon2:0.20000)s1:0.30000,(taxon3:0.40000,taxon4:0.50000)\n"
              "s2:0.60000)s3:0.70000,((taxon5:0.10000,taxon6:0.20000)s4:0.30000,\n"
              "(taxon7:0.40000,taxon8:0.50000)s5:0.60000)s6:0.70000,((taxon9:0.10000,\n"
              "taxon10:0.20000)s7:0.30000,(taxon11:0.40000,taxon12:0.50000)s8:0.60000)\n"
              "s9:0.70000,((taxon13:0.10000,taxon14:0.20000)longlabel01:0.30000,\n"
              "(taxon15:0.40000,taxon16:0.50000)s11:0.60000):0.70000);\n");

    // The single newline is the one after the semicolon; the folding argument of 0 must add no
    // other.
    ASSERT_EQ(flat.find('\n'), flat.size() - 1) << "unfolded string is one line";
    EXPECT_EQ(withoutnewlines(folded), withoutnewlines(flat));
    std::vector<std::string> lines = splitlines(folded);
    ASSERT_GE(lines.size(), 5u);
    EXPECT_EQ(lines.back(), "");
    // The last element is the empty piece after the final newline, so the loop stops before it.
    // The lower limit also skips the last text line, which holds whatever remains and may be
    // short. The first folded line, for instance, has 75 characters, between 59 and 100.
    for (size_t i = 0; i + 1 < lines.size(); i++) {
        EXPECT_LE(lines[i].size(), 100u) << "line " << i << ": " << lines[i];
        if (i + 2 < lines.size()) {
            EXPECT_GE(lines[i].size(), 59u) << "line " << i;
        }
    }
}

// ---------------------------------------------------------------- branch table

class BranchTable : public TreeWriter {
  protected:
    // Tree A with variances 0.25, 1, 4, 9 (external) and 16 (internal) on
    // the upper ends, so the S.E. are 0.005 ... 0.04.
    void setupA() {
        // The standard error is the square root of the variance divided by 100, in line with the
        // lengths: 0.25 gives 0.5 and prints as 0.00500, 16 gives 4 and prints as 0.04000. The
        // variances sit on the kinp records alone, so the table must read that end.
        writertest::settaxa(FOURTAXA);
        readtree(TREEA);
        const double var[] = {0.25, 1.0, 4.0, 9.0};
        for (int i = 0; i < 4; i++) Ctree->ebrnchp[i]->kinp->varlen = var[i];
        Ctree->ibrnchp[0]->kinp->varlen = 16.0;
        Ctree->lklhd = -1234.567;
    }
};

const std::string SEHEADER = "\n         branch  length     S.E.   branch  length     S.E.\n";

TEST_F(BranchTable, BifurcatingTreeWithConvergence) {
    setupA();
    Ctree->converg = 1;
    Ctree->numit = 3;
    // Each row holds a leaf, followed by an internal branch while there are some left. Here the
    // single internal branch, number 5, stands beside alpha. The last two rows carry the
    // convergence text and the log likelihood, rounded to two decimals.
    std::string expected = SEHEADER;
    expected += std::string("alpha     ") + "  " + "  1" + "  0.01000" + "  0.00500" + "       5" +
                "  0.05000" + "  0.04000" + "\n";
    expected += std::string("beta      ") + "  " + "  2" + "  0.02000" + "  0.01000" + "\n";
    expected += std::string("gamma     ") + "  " + "  3" + "  0.03000" + "  0.02000" +
                "     3 iterations until convergence\n";
    expected += std::string("delta     ") + "  " + "  4" + "  0.04000" + "  0.03000" +
                "     log L: -1234.57\n";
    EXPECT_EQ(capturewriter([](FILE *fp) { resulttree(fp, Ctree, 0, 0); }), expected);
}

TEST_F(BranchTable, ConvergenceLineVariants) {
    struct Case {
        int usebranch, converg, numit;
        std::string line;
    };
    // User-set branch lengths take precedence: with usebranch at 1 the text is the same for both
    // values of converg, and the iteration count does not appear.
    const Case cases[] = {
        {0, 1, 3, "     3 iterations until convergence"},
        {0, 0, 101, "     No convergence after 101 iterations!"},
        {1, 0, 101, "     Branch lengths set by user (S.E.=0.0)!"},
        {1, 1, 3, "     Branch lengths set by user (S.E.=0.0)!"},
    };
    setupA();
    for (const Case &c : cases) {
        Ctree->converg = c.converg;
        Ctree->numit = c.numit;
        int usebranch = c.usebranch;
        std::vector<std::string> lines =
            splitlines(capturewriter([&](FILE *fp) { resulttree(fp, Ctree, usebranch, 0); }));
        // Seven pieces: the empty one before the header, the header, four taxa and the empty one
        // after the last newline. The convergence text is in the row of the last taxon but one,
        // gamma, hence index 4.
        ASSERT_EQ(lines.size(), 7u);
        EXPECT_EQ(lines[4],
                  std::string("gamma     ") + "  " + "  3" + "  0.03000" + "  0.02000" + c.line);
    }
}

TEST_F(BranchTable, MultifurcatingTreeKeepsLastTwoRows) {
    writertest::settaxa(SIXTAXA);
    readtree("(a:0.01,b:0.02,c:0.03,(d:0.04,e:0.05,f:0.06):0.07);");
    // A fully resolved tree of six taxa would have three internal branches. This one has a single
    // branch, so rows b, c and d end after their leaf columns, and the texts must still land on
    // the rows of e and f.
    ASSERT_EQ(Numibrnch, 1);
    Ctree->lklhd = -5.0;
    std::string expected = SEHEADER;
    expected += std::string("a         ") + "  " + "  1" + "  0.01000" + "  0.00000" + "       7" +
                "  0.07000" + "  0.00000" + "\n";
    expected += std::string("b         ") + "  " + "  2" + "  0.02000" + "  0.00000" + "\n";
    expected += std::string("c         ") + "  " + "  3" + "  0.03000" + "  0.00000" + "\n";
    expected += std::string("d         ") + "  " + "  4" + "  0.04000" + "  0.00000" + "\n";
    expected += std::string("e         ") + "  " + "  5" + "  0.05000" + "  0.00000" +
                "     Branch lengths set by user (S.E.=0.0)!\n";
    expected += std::string("f         ") + "  " + "  6" + "  0.06000" + "  0.00000" +
                "     log L: -5.00\n";
    EXPECT_EQ(capturewriter([](FILE *fp) { resulttree(fp, Ctree, 1, 0); }), expected);
}

TEST_F(BranchTable, ClockTableShowsRatiosAndClockResults) {
    setupA();
    for (int i = 0; i < 4; i++) {
        Node *p = Ctree->ebrnchp[i];
        // Halving the clock length makes the ratio of plain to clock length 2.000 for each leaf.
        // The internal branch below gets four times its length, 20, which prints as 0.20000 with
        // the ratio 5 / 20 = 0.250.
        p->lengthc = p->kinp->lengthc = p->length / 2.0;
    }
    Node *ib = Ctree->ibrnchp[0];
    ib->lengthc = ib->kinp->lengthc = ib->length * 4.0;
    // The plain results are given values unlike the clock ones, so the table passes only if it
    // takes convergc, numitc and lklhdc in clock mode.
    Ctree->converg = 0;
    Ctree->numit = 50;
    Ctree->convergc = 1;
    Ctree->numitc = 7;
    Ctree->lklhdc = -99.994;
    std::string expected = "\n         branch  length     nc/c"
                           "   branch  length     nc/c (= non-clock/clock)\n";
    expected += std::string("alpha     ") + "  " + "  1" + "  0.00500" + "    2.000" + "       5" +
                "  0.20000" + "    0.250" + "\n";
    expected += std::string("beta      ") + "  " + "  2" + "  0.01000" + "    2.000" + "\n";
    expected += std::string("gamma     ") + "  " + "  3" + "  0.01500" + "    2.000" +
                "     7 iterations until convergence\n";
    expected += std::string("delta     ") + "  " + "  4" + "  0.02000" + "    2.000" +
                "     log L: -99.99\n";
    EXPECT_EQ(capturewriter([](FILE *fp) { resulttree(fp, Ctree, 0, 1); }), expected);
}

TEST_F(BranchTable, WarningForLengthsNearTheBounds) {
    struct Case {
        bool internal;
        int clockmode;
        double length, lengthc;
        bool warn;
    };
    // The warning starts strictly outside 0.005 to 855: both limits themselves are silent, while
    // 0.004 and 855.01 warn. Leaf and internal branches are both checked, and only the length kind
    // of the chosen mode counts, so a plain length of 0.001 goes unnoticed in clock mode.
    const Case cases[] = {
        {false, 0, 0.004, 1.0, true},  {false, 0, 0.005, 1.0, false}, {false, 0, 855.0, 1.0, false},
        {false, 0, 855.01, 1.0, true}, {true, 0, 0.001, 1.0, true},   {true, 0, 900.0, 1.0, true},
        {true, 0, 0.0049, 1.0, true},  {false, 1, 1.0, 0.001, true},  {false, 1, 0.001, 1.0, false},
        {true, 1, 1.0, 899.0, true},
    };
    const std::string warning =
        "\nWARNING --- at least one branch length is close to an internal boundary!\n";
    setupA();
    for (const Case &c : cases) {
        // Reading the tree anew restores the lengths changed by the previous case; otherwise an
        // earlier extreme value would keep triggering the warning.
        readtree(TREEA);
        Node *p = c.internal ? Ctree->ibrnchp[0] : Ctree->ebrnchp[1];
        p->length = p->kinp->length = c.length;
        p->lengthc = p->kinp->lengthc = c.lengthc;
        int clockmode = c.clockmode;
        std::string out = capturewriter([&](FILE *fp) { resulttree(fp, Ctree, 0, clockmode); });
        // The size test must come first. Sizes are unsigned, so for a shorter output the
        // subtraction would wrap around and compare would throw for a start beyond the end.
        bool warned = out.size() >= warning.size() &&
                      out.compare(out.size() - warning.size(), warning.size(), warning) == 0;
        EXPECT_EQ(warned, c.warn) << "length " << c.length << " clock " << c.lengthc;
    }
}

// ---------------------------------------------------------------- rooted clock tree

// The root height the rooted writer reads (the rest of a clock is not used).
clockstate rootclock{};

// Marks a vertex for the rooted writer as the clock code does: the entry
// record gets the vertex height, the other records -1, leaves 0; the clock
// lengths follow from the heights.
void markvertex(Node *entry, double h) {
    entry->height = h;
    for (Node *p = entry->isop; p != entry; p = p->isop) {
        p->height = -1.0;
        Node *child = p->kinp;
        double hc = 0.0;
        // A leaf has no ring, so a null isop ends the recursion.
        if (child->isop == nullptr)
            child->height = 0.0;
        else
            markvertex(child, hc = h - 1.0);
        // Both ends get the height difference. The branch by which the vertex was entered is left
        // to the caller.
        p->lengthc = child->lengthc = h - hc;
    }
}

// Branch numbers run through the leaves first and then the internal branches, so e = Numspc + 2
// means ibrnchp[2]. Both ends of that branch become entry records, which marks the tree on either
// side of the root.
void markrooted(int e, double h) {
    Node *r = e < Numspc ? Ctree->ebrnchp[e] : Ctree->ibrnchp[e - Numspc];
    // If the root branch leads to a leaf, that end has no vertex to mark and just gets height 0.
    // The kinp end is always on a vertex.
    if (r->isop == nullptr)
        r->height = 0.0;
    else
        markvertex(r, h);
    markvertex(r->kinp, h);
    // The root lies 1 above the marked vertices, so an internal root branch splits into two parts
    // of length 1, each written as 0.01000.
    rootclock.hroot = h + 1.0;
}

TEST_F(TreeWriter, RootedStringOnInternalBranch) {
    writertest::settaxa(FOURTAXA);
    readtree(TREEA);
    // Root on the internal branch: vertex {gamma,delta} at height 3, the
    // basal vertex at height 4, the root at 5.
    Node *r = Ctree->ibrnchp[0];
    Node *u = r->kinp;
    r->height = 3.0;
    u->height = 4.0;
    for (int i = 0; i < 4; i++) {
        Node *leaf = Ctree->ebrnchp[i];
        leaf->height = 0.0;
        leaf->kinp->height = -1.0;
        // The clock length of a leaf is the height of its vertex: 4 for alpha and beta, 3 for
        // gamma and delta.
        leaf->lengthc = leaf->kinp->lengthc = i < 2 ? 4.0 : 3.0;
    }
    rootclock.hroot = 5.0;
    // Branch 4 is the first internal branch for four taxa. The root divides it by height: 5 - 3 =
    // 2 gives 0.02000 on the gamma and delta side, 5 - 4 = 1 gives 0.01000 on the other. The side
    // of the ibrnchp record is written first.
    EXPECT_EQ(capturewriter([](FILE *fp) { fputrooted(fp, Ctree, &rootclock, 4, 0); }),
              "((gamma:0.03000,delta:0.03000):0.02000,(alpha:0.04000,beta:0.04000):0.01000);\n");
    // The label is set on the record of the gamma and delta vertex, so it must follow that bracket
    // and leave the other side alone.
    r->label = strdup("lab");
    EXPECT_EQ(capturewriter([](FILE *fp) { fputrooted(fp, Ctree, &rootclock, 4, 0); }),
              "((gamma:0.03000,delta:0.03000)lab:0.02000,(alpha:0.04000,beta:0.04000):0.01000);\n");
}

TEST_F(TreeWriter, RootedStringOnExternalBranch) {
    writertest::settaxa(FOURTAXA);
    readtree(TREEA);
    // Root on alpha's branch: alpha's neighbour vertex at height 4, the
    // vertex {gamma,delta} at height 2, the root at 6.
    Node *a = Ctree->ebrnchp[0];
    Node *ib = Ctree->ibrnchp[0];
    a->height = 0.0;
    // This record is the entry to the basal vertex when coming from the root, so it alone in that
    // ring holds the height; the records towards beta and the internal branch get -1.
    a->kinp->height = 4.0;
    Ctree->ebrnchp[1]->kinp->height = -1.0;
    ib->kinp->height = -1.0;
    ib->height = 2.0;
    Ctree->ebrnchp[2]->kinp->height = -1.0;
    Ctree->ebrnchp[3]->kinp->height = -1.0;
    const double lengthc[] = {6.0, 4.0, 2.0, 2.0};
    for (int i = 0; i < 4; i++) {
        Node *leaf = Ctree->ebrnchp[i];
        leaf->lengthc = leaf->kinp->lengthc = lengthc[i];
        if (i > 0) leaf->height = 0.0;
    }
    // Height difference between the two vertices, 4 - 2 = 2.
    ib->lengthc = ib->kinp->lengthc = 2.0;
    rootclock.hroot = 6.0;
    // Alpha reaches from the root at 6 down to 0 and gets 0.06000; the rest of the tree hangs at 6
    // - 4 = 2, written 0.02000, as a bracket of its own.
    EXPECT_EQ(capturewriter([](FILE *fp) { fputrooted(fp, Ctree, &rootclock, 0, 0); }),
              "(alpha:0.06000,(beta:0.04000,(gamma:0.02000,delta:0.02000):0.02000):0.02000);\n");
}

TEST_F(TreeWriter, RootedStringHelperAgreesWithHandMarking) {
    // The test-local marking reproduces the hand-marked internal-root case,
    // so it can be trusted for the larger folding test below.
    writertest::settaxa(FOURTAXA);
    readtree(TREEA);
    // The nesting matches the hand-marked case but the heights do not: both vertices are at 1 and
    // the root at 2, so all six written lengths are 0.01000.
    markrooted(4, 1.0);
    EXPECT_EQ(capturewriter([](FILE *fp) { fputrooted(fp, Ctree, &rootclock, 4, 0); }),
              "((gamma:0.01000,delta:0.01000):0.01000,(alpha:0.01000,beta:0.01000):0.01000);\n");
}

TEST_F(TreeWriter, RootedStringFoldingOnlyInsertsLineBreaks) {
    std::vector<std::string> names;
    for (int i = 1; i <= 16; i++) names.push_back("taxon" + std::to_string(i));
    writertest::settaxa(names);
    readtree("(((taxon1,taxon2),(taxon3,taxon4)),((taxon5,taxon6),(taxon7,taxon8)),"
             "((taxon9,taxon10),(taxon11,taxon12)),((taxon13,taxon14),(taxon15,taxon16)));");
    // Root on the branch of ((taxon1,taxon2),(taxon3,taxon4)); the column
    // count was followed by hand (a closing bracket and a label are not
    // counted, a clock length counts 6).
    markrooted(Numspc + 2, 10.0);
    // Leaves next to the root side with four taxa lie two levels below height 10 counted as 10, 9,
    // so they print 0.09000; on the other side there is one more level and they print 0.08000. A
    // fold may come before a colon, a comma or a closing bracket, which the reader of the text has
    // to accept.
    EXPECT_EQ(capturewriter([&](FILE *fp) { fputrooted(fp, Ctree, &rootclock, Numspc + 2, 1); }),
              "(((taxon1:0.09000,taxon2:0.09000):0.01000,(taxon3:0.09000,taxon4:0.09000)\n"
              ":0.01000):0.01000,(((taxon5:0.08000,taxon6:0.08000):0.01000,(taxon7:0.08000,\n"
              "taxon8:0.08000):0.01000):0.01000,((taxon9:0.08000,taxon10:0.08000):0.01000\n"
              ",(taxon11:0.08000,taxon12:0.08000):0.01000):0.01000,((taxon13:0.08000,\n"
              "taxon14:0.08000):0.01000,(taxon15:0.08000,taxon16:0.08000):0.01000):0.01000\n"
              "):0.01000);\n");
    // Two leaf branches and one internal branch as root. Marking again rewrites the heights of the
    // whole tree, so entry marks of the previous root do not survive.
    for (int e : {0, 7, Numspc + 2}) {
        markrooted(e, 10.0);
        std::string flat =
            capturewriter([&](FILE *fp) { fputrooted(fp, Ctree, &rootclock, e, 0); });
        std::string folded =
            capturewriter([&](FILE *fp) { fputrooted(fp, Ctree, &rootclock, e, 1); });
        ASSERT_EQ(flat.find('\n'), flat.size() - 1);
        EXPECT_EQ(withoutnewlines(folded), withoutnewlines(flat)) << "root branch " << e;
        std::vector<std::string> lines = splitlines(folded);
        ASSERT_GE(lines.size(), 5u);
        for (size_t i = 0; i + 1 < lines.size(); i++) {
            EXPECT_LE(lines[i].size(), 100u) << "line " << i << ": " << lines[i];
            if (i + 2 < lines.size()) {
                EXPECT_GE(lines[i].size(), 59u) << "line " << i;
            }
        }
    }
}

TEST_F(TreeWriter, CheckedgeAcceptsExactlyTheBranchesOfTheTree) {
    struct Case {
        int e, valid;
    };
    writertest::settaxa(FOURTAXA);
    readtree(TREEA);
    // Valid numbers are 0 up to the count of leaves plus internal branches, exclusive: 4 + 1 = 5
    // here, so 4 is the last one accepted.
    for (const Case &c : {Case{-1, 0}, Case{0, 1}, Case{3, 1}, Case{4, 1}, Case{5, 0}})
        EXPECT_EQ(checkedge(Ctree, c.e), c.valid) << "branch " << c.e;
    // Cleared by hand because a second set of taxa follows in the same test; TearDown takes care
    // of that one.
    writertest::cleartaxa();
    // A multifurcating tree has fewer internal branches.
    writertest::settaxa(SIXTAXA);
    readtree("(a,b,c,(d,e,f));");
    // The limit is 6 + 1 = 7. Branch 7 would exist in a fully resolved tree of six taxa, which has
    // 9 branches, so the check must use the internal branches of this tree and not the maximum for
    // its taxa.
    for (const Case &c : {Case{5, 1}, Case{6, 1}, Case{7, 0}, Case{9, 0}})
        EXPECT_EQ(checkedge(Ctree, c.e), c.valid) << "branch " << c.e;
}

} // namespace

// Reading trees from parenthesised text into the current tree: structure,
// labels, lengths, several trees per file, and every reader message.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "support/capture.h"
#include "support/runcontext.h"

using namespace testsupport;

namespace {

const char *ALIGNMENT = "6 4\n"
                        "alpha     ACGT\n"
                        "beta      ACGA\n"
                        "gamma     ACTT\n"
                        "delta     AGGT\n"
                        "eps ilon  CCGT\n"
                        "longname10ACGG\n";

struct ReaderTest : ::testing::Test {
    TempDir dir;
    void SetUp() override {
        writefile(dir.file("aln.phy"), ALIGNMENT);
        loadalignment(dir.file("aln.phy"));
        mlstart();
    }
    // Reads the first tree of `text` into Ctree.
    FILE *open(const std::string &text) {
        writefile(dir.file("tree"), text);
        return fopen(dir.file("tree").c_str(), "r");
    }
    void read(const std::string &text, int usebranch = 0) {
        FILE *fp = open(text);
        readusertree(fp, usebranch);
        fclose(fp);
    }
    // The taxa below each internal branch, as a 0/1 string per branch.
    std::vector<std::string> splits() {
        std::vector<std::string> out;
        for (int i = 0; i < Numibrnch; i++) {
            std::string s;
            for (int t = 0; t < Maxspc; t++) s += Ctree->ibrnchp[i]->paths[t] ? '1' : '0';
            out.push_back(s);
        }
        return out;
    }
    int basalsize() {
        int n = 0;
        Node *p = Ctree->rootp;
        do {
            n++;
            p = p->isop;
        } while (p != Ctree->rootp);
        return n;
    }
};

} // namespace

TEST_F(ReaderTest, BifurcatingTreeAndBasalBifurcation) {
    read("((alpha,beta),(gamma,delta),(eps_ilon,longname10));");
    EXPECT_EQ(Numibrnch, 3);
    EXPECT_EQ(Numbrnch, 9);
    EXPECT_EQ(basalsize(), 3);
    EXPECT_EQ(splits(), (std::vector<std::string>{"110000", "001100", "000011"}));
    // A rooted tree loses its basal bifurcation: the first group is dissolved.
    read("((alpha,beta):0.3,((gamma,delta),(eps_ilon,longname10)));");
    EXPECT_EQ(Numibrnch, 3);
    EXPECT_EQ(basalsize(), 3);
    EXPECT_EQ(splits(), (std::vector<std::string>{"001100", "000011", "001111"}));
}

TEST_F(ReaderTest, MultifurcationCommentsBlanksAndNames) {
    // Comments anywhere, blanks inside names, a name cut at 10 characters.
    read("[a (comment]\n(alpha, [x]be ta,gamma,\n(delta,eps_ilon,longname10extra))[y];");
    EXPECT_EQ(Numibrnch, 1);
    EXPECT_EQ(Numbrnch, Numspc + 1);
    EXPECT_EQ(basalsize(), 4);
    EXPECT_EQ(splits(), (std::vector<std::string>{"000111"}));
}

TEST_F(ReaderTest, LabelsAndLengths) {
    read("((alpha:0.1,beta:1.5e-1)lab1:0.25,(gamma,delta)lab2,(eps_ilon,longname10):2)top;", 1);
    EXPECT_DOUBLE_EQ(Ctree->ebrnchp[0]->lengthext, 10.0);
    EXPECT_DOUBLE_EQ(Ctree->ebrnchp[0]->kinp->lengthext, 10.0);
    EXPECT_DOUBLE_EQ(Ctree->ebrnchp[1]->lengthext, 15.0);
    EXPECT_EQ(Ctree->ebrnchp[2]->lengthset, 0);
    EXPECT_DOUBLE_EQ(Ctree->ibrnchp[0]->lengthext, 25.0);
    EXPECT_EQ(Ctree->ibrnchp[1]->lengthset, 0);
    EXPECT_DOUBLE_EQ(Ctree->ibrnchp[2]->lengthext, 200.0);
    EXPECT_STREQ(Ctree->ibrnchp[0]->label, "lab1");
    EXPECT_STREQ(Ctree->ibrnchp[1]->label, "lab2");
    EXPECT_STREQ(Ctree->rootp->label, "top");
    // Without -usebranch every length is ignored.
    read("((alpha:0.1,beta:0.1),(gamma,delta),(eps_ilon,longname10));", 0);
    EXPECT_EQ(Ctree->ebrnchp[0]->lengthset, 0);
}

// A branch length is a finite, non-negative decimal number (an exponent is
// allowed) up to the "," or ")" that ends its element; the reader stops at
// that character. Everything else ends the run with a message that shows the
// text (cut at 40 characters).
TEST_F(ReaderTest, BranchLengthsAreFiniteNonNegativeNumbers) {
    const std::string digits(400, '3');
    struct {
        std::string text;
        double value;
    } good[] = {
        {":0.1,", 10.0},
        {":5e-1)", 50.0},
        {":2E2,", 20000.0},
        {":.5)", 50.0},
        {":3.)", 300.0},
        {":+1,", 100.0},
        {":0)", 0.0},
        {":-0)", 0.0},
        // Hundreds of digits are read as the number they write.
        {":0." + digits + ",", 100.0 / 3.0},
        {":1e-400,", 0.0},
    };
    for (const auto &c : good) {
        std::vector<char> text(c.text.begin(), c.text.end());
        text.push_back('\0');
        char *p = text.data();
        double v = sreadedgelength(&p);
        EXPECT_NEAR(v, c.value, 1e-12 * c.value) << c.text;
        EXPECT_FALSE(std::signbit(v)) << c.text;
        EXPECT_EQ(*p, c.text.back()) << c.text;
    }
    struct {
        std::string text, shown;
        bool negative;
    } bad[] = {
        {":-0.1,", "-0.1", true},
        {":1-2,", "1-2", false},
        {":0.1.2)", "0.1.2", false},
        {":abc,", "abc", false},
        {":,", "", false},
        {":inf,", "inf", false},
        {":nan)", "nan", false},
        {":0x1p3,", "0x1p3", false},
        {":1e999,", "1e999", false},
        {":1" + digits + ",", "1" + digits.substr(0, 39) + "...", false},
        {":e,", "e", false},
        {":1.5x)", "1.5x", false},
    };
    for (const auto &c : bad) {
        std::vector<char> text(c.text.begin(), c.text.end());
        text.push_back('\0');
        ChildRun r = runinchild([&] {
            char *p = text.data();
            sreadedgelength(&p);
        });
        EXPECT_EQ(r.exitcode, 1) << c.text;
        std::string why = c.negative ? "negative branch length '" + c.shown + "' in tree"
                                     : "branch length '" + c.shown + "' in tree is not a number";
        EXPECT_EQ(r.out, "\n\n\nUnable to proceed (" + why + ")\n\n\n") << c.text;
    }
    // In a tree file the lengths count only with -usebranch.
    ChildRun r = runinchild([&] { read("(alpha:-1,beta:x,gamma,delta,eps_ilon,longname10);", 0); });
    EXPECT_EQ(r.exitcode, RETURNED) << r.out;
    r = runinchild([&] { read("(alpha:0.1,beta:x,gamma,delta,eps_ilon,longname10);", 1); });
    EXPECT_EQ(r.exitcode, 1);
    EXPECT_EQ(r.out, "\n\n\nUnable to proceed (branch length 'x' in tree is not a number)\n\n\n");
}

// Lengths read as starting values of an optimisation: a length that is no
// number, a negative one, one longer than any number needs, or one with a
// ";" inside, is left unset without a message, and the tree is the same.
TEST_F(ReaderTest, StartingLengthsNeverEndTheRun) {
    const std::string text = "((alpha:0.1,beta:-1)lab:0.2,(gamma:x,delta:1" + std::string(40, '0') +
                             "),(eps_ilon:0.1;,longname10:3e-1):0.5);";
    ChildRun r = runinchild([&] { read(text, LENGTHSASSTART); });
    EXPECT_EQ(r.exitcode, RETURNED) << r.out;
    EXPECT_EQ(r.out, "");
    read(text, LENGTHSASSTART);
    EXPECT_EQ(splits(), (std::vector<std::string>{"110000", "001100", "000011"}));
    EXPECT_STREQ(Ctree->ibrnchp[0]->label, "lab");
    const struct {
        Node *n;
        int set;
        double value;
    } want[] = {
        {Ctree->ebrnchp[0], 1, 10.0}, {Ctree->ebrnchp[1], 0, 0.0},  {Ctree->ibrnchp[0], 1, 20.0},
        {Ctree->ebrnchp[2], 0, 0.0},  {Ctree->ebrnchp[3], 0, 0.0},  {Ctree->ebrnchp[4], 0, 0.0},
        {Ctree->ebrnchp[5], 1, 30.0}, {Ctree->ibrnchp[2], 1, 50.0},
    };
    for (const auto &c : want) {
        EXPECT_EQ(c.n->lengthset, c.set) << c.n->number;
        EXPECT_DOUBLE_EQ(c.n->lengthext, c.value) << c.n->number;
    }
}

// Nesting deeper than the taxa allow is refused while the text is read, so
// that thousands of brackets cannot exhaust the stack of the recursive
// descent; the deepest tree of six taxa is read.
TEST_F(ReaderTest, NestingDepthIsBoundedByTheTaxa) {
    ChildRun r = runinchild([&] { read(std::string(100000, '(') + "alpha" + ";"); });
    EXPECT_EQ(r.exitcode, 1);
    EXPECT_EQ(r.out, "\n\n\nUnable to proceed (brackets nested deeper than the number of "
                     "sequences allows in tree)\n\n\n");
    r = runinchild([&] { read("((((((alpha,beta),gamma),delta),eps_ilon),longname10),alpha);"); });
    EXPECT_EQ(r.exitcode, 1);
    EXPECT_NE(r.out.find("brackets nested deeper"), std::string::npos) << r.out;
    read("(alpha,(beta,(gamma,(delta,(eps_ilon,longname10)))));");
    EXPECT_EQ(Numibrnch, 3);
    read("(((((alpha,beta),gamma),delta),eps_ilon),longname10);");
    EXPECT_EQ(Numibrnch, 3);
}

TEST_F(ReaderTest, SeveralTreesInOneFile) {
    FILE *fp = open("(alpha,beta,(gamma,(delta,(eps_ilon,longname10))));\n"
                    "((alpha,gamma),beta,(delta,eps_ilon,longname10));\n");
    readusertree(fp, 0);
    EXPECT_EQ(Numibrnch, 3);
    readusertree(fp, 0);
    EXPECT_EQ(Numibrnch, 2);
    EXPECT_EQ(splits(), (std::vector<std::string>{"101000", "000111"}));
    fclose(fp);
}

TEST_F(ReaderTest, EveryMessage) {
    struct Case {
        const char *tree;
        const char *message;
    };
    const Case cases[] = {
        {"", "missing start bracket in tree"},
        {"[only a comment (", "missing ';' or ',' in tree"},
        {"(alpha,beta", "no more characters in tree"},
        {"(alpha,beta:0.1", "missing ';' or ',' in tree"},
        {"(alpha,beta,gamma,delta,eps_ilon,longname10));", "brackets don't match in tree"},
        {"((alpha,beta,gamma,delta,eps_ilon,longname10));",
         "Only 1 OTU inside outer bracket in tree"},
        {"(alpha,(beta),gamma,delta,eps_ilon,longname10);", "only one OTU inside pair of brackets"},
        {"(alpha,beta,gamma,delta,eps_ilon,omega);", "unknown sequence 'omega' in tree"},
        {"(alpha,beta,gamma,delta,eps_ilon);", "sequences missing in tree"},
        {"(alpha,alpha,beta,gamma,delta,eps_ilon,longname10);",
         "multiple occurence of sequence 'alpha' in tree"},
        {"(alpha,beta,((gamma,delta),(eps_ilon,longname10)));", nullptr},
    };
    for (const Case &c : cases) {
        ChildRun r = runinchild([&] { read(c.tree); });
        if (c.message == nullptr) {
            EXPECT_EQ(r.exitcode, RETURNED) << c.tree;
            continue;
        }
        EXPECT_EQ(r.exitcode, 1) << c.tree;
        EXPECT_EQ(r.out, std::string("\n\n\nUnable to proceed (") + c.message + ")\n\n\n")
            << c.tree;
    }
}

TEST_F(ReaderTest, TooManyGroupsAndTooLongDescriptions) {
    // A fourth group does not fit six taxa; it is refused before the repeated names.
    ChildRun r = runinchild(
        [&] { read("(((alpha,beta),(gamma,delta)),(eps_ilon,longname10),(alpha,beta));"); });
    EXPECT_EQ(r.exitcode, 1);
    EXPECT_NE(r.out.find("no unrooted tree"), std::string::npos);
    // The buffer holds Maxspc x 256 characters.
    std::string longtree = "(alpha,beta,gamma,delta,eps_ilon," + std::string(2000, 'x') + ");";
    r = runinchild([&] { read(longtree); });
    EXPECT_EQ(r.exitcode, 1);
    EXPECT_EQ(r.out.rfind("\n\n\nUnable to proceed (tree description too long)\n\n\n>>", 0), 0u);
    EXPECT_NE(r.out.find("<<\n\n\n 1534(n) == 1534(maxlen-2) \n"), std::string::npos);
}

// Names longer than 10 characters (an alignment in relaxed PHYLIP) are
// matched in full; a name of exactly 10 characters still matches a tree name
// that begins with it. A tree of 6 names of 1000 characters fits the buffer.
TEST(LongNameReaderTest, TreeNamesMatchTheFullNames) {
    TempDir dir;
    const std::string a = "alpha_" + std::string(994, 'a'), b = "beta_of_eleven";
    writefile(dir.file("aln.phy"), "6 4\n" + a + " ACGT\n" + b +
                                       " ACGA\ngamma ACTT\ndelta AGGT\nepsilon CCGT\n"
                                       "longname10 ACGG\n");
    loadalignment(dir.file("aln.phy"));
    ASSERT_EQ(Inputformat, FORMAT_RELAXED);
    mlstart();
    auto read = [&](const std::string &text) {
        writefile(dir.file("tree"), text);
        FILE *fp = fopen(dir.file("tree").c_str(), "r");
        readusertree(fp, 0);
        fclose(fp);
    };
    read("((" + a + "," + b + "),(gamma,delta),(epsilon,longname10_more));");
    EXPECT_EQ(Numibrnch, 3);
    EXPECT_TRUE(Ctree->ibrnchp[0]->paths[0] && Ctree->ibrnchp[0]->paths[1]);
    // The first 10 characters of a longer name are not the name.
    for (const std::string &unknown : {b.substr(0, 10), a.substr(0, 999), b + "x"}) {
        ChildRun r = runinchild(
            [&] { read("((" + a + "," + unknown + "),(gamma,delta),(epsilon,longname10));"); });
        EXPECT_EQ(r.exitcode, 1);
        EXPECT_EQ(r.out,
                  "\n\n\nUnable to proceed (unknown sequence '" + unknown + "' in tree)\n\n\n");
    }
    // Six names of the longest length the reader accepts.
    std::string text = "6 4\n";
    std::vector<std::string> names;
    for (int i = 0; i < 6; i++) {
        names.push_back(std::string(1, (char)('a' + i)) + std::string(999, 'n'));
        text += names.back() + " ACG" + std::string(1, "ACGTAC"[i]) + "\n";
    }
    writefile(dir.file("aln.phy"), text);
    loadalignment(dir.file("aln.phy"));
    mlstart();
    read("((" + names[0] + "," + names[1] + "),(" + names[2] + "," + names[3] + "),(" + names[4] +
         "," + names[5] + "));");
    EXPECT_EQ(Numibrnch, 3);
}

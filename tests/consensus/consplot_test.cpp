// The text drawing of the consensus tree, checked line by line. Expected
// lines were worked out by hand from the coordinate and painting rules.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "consensus/consplot.h"
#include "consensus/splits.h"
#include "steptree_support.h"

using constest::capturewriter;

namespace {

const std::vector<std::string> NAMES = {"A", "B", "C", "D", "E"};

// A blank line of `width` characters with the given texts at their columns.
std::string line(int width, const std::vector<std::pair<int, std::string>> &texts) {
    std::string s(width, ' ');
    for (auto &t : texts) s.replace(t.first, t.second.size(), t.second);
    return s;
}

std::string pad(const std::string &name) {
    return name + std::string(10 - name.size(), ' ');
}

std::vector<std::string> drawing(const std::vector<std::vector<std::string>> &trees) {
    initconsensus();
    for (int t = 0; t < (int)trees.size(); t++) {
        for (int r = 0; r < (int)trees[t].size(); r++) {
            memset(biparts[r], '*', (size_t)Maxspc);
            for (char c : trees[t][r]) biparts[r][c - 'A'] = '.';
        }
        makenewsplitentries(biparts, (int)trees[t].size(), &splitpatterns, &splitsizes, &splitfreqs,
                            &numbiparts, &maxbiparts, &splitindex, t + 1, Maxspc, 0);
    }
    makeconsensus((uli)trees.size(), 0);
    std::string out = capturewriter([](FILE *fp) { plotconsensustree(fp); });
    std::vector<std::string> lines;
    size_t start = 0, nl;
    while ((nl = out.find('\n', start)) != std::string::npos) {
        lines.push_back(out.substr(start, nl - start));
        start = nl + 1;
    }
    EXPECT_EQ(start, out.size()) << "every line ends with a newline";
    return lines;
}

class ConsPlot : public ::testing::Test {
  protected:
    void TearDown() override {
        freeconsensus();
        outgroup = 0;
        conssub50_optn = 0;
    }
};

TEST_F(ConsPlot, FourSequencesWithOneSplit) {
    constest::settaxa(4, NAMES);
    std::vector<std::string> expected = {
        line(19, {{5, ":---"}, {9, pad("C")}}),           line(19, {{1, ":100:"}}),
        line(19, {{1, ":"}, {5, ":---"}, {9, pad("D")}}), line(19, {{1, ":"}}),
        line(19, {{1, ":-------"}, {9, pad("B")}}),       line(19, {{1, ":"}}),
        line(19, {{1, ":-------"}, {9, pad("A")}}),
    };
    EXPECT_EQ(drawing({{"CD"}, {"CD"}}), expected);
}

TEST_F(ConsPlot, StarTreeIsFifteenColumnsWide) {
    constest::settaxa(4, NAMES);
    outgroup = 2;
    std::vector<std::string> expected = {
        line(15, {{1, ":---"}, {5, pad("A")}}), line(15, {{1, ":"}}),
        line(15, {{1, ":---"}, {5, pad("B")}}), line(15, {{1, ":"}}),
        line(15, {{1, ":---"}, {5, pad("D")}}), line(15, {{1, ":"}}),
        line(15, {{1, ":---"}, {5, pad("C")}}),
    };
    EXPECT_EQ(drawing({{}}), expected);
}

// Outgroup C (in the middle of the input), ABD in every tree and AB in 17
// of 20: two nested clusters, the inner one labelled -85.
TEST_F(ConsPlot, NestedClustersWithTheOutgroupAtTheBottom) {
    constest::settaxa(5, NAMES);
    outgroup = 2;
    std::vector<std::vector<std::string>> trees(17, {"AB", "ABD"});
    for (int k = 0; k < 3; k++) trees.push_back({"ABD"});
    std::vector<std::string> expected = {
        line(23, {{9, ":---"}, {13, pad("A")}}),
        line(23, {{5, ":-85:"}}),
        line(23, {{1, ":100:"}, {9, ":---"}, {13, pad("B")}}),
        line(23, {{1, ":"}, {5, ":"}}),
        line(23, {{1, ":"}, {5, ":-------"}, {13, pad("D")}}),
        line(23, {{1, ":"}}),
        line(23, {{1, ":-----------"}, {13, pad("E")}}),
        line(23, {{1, ":"}}),
        line(23, {{1, ":-----------"}, {13, pad("C")}}),
    };
    EXPECT_EQ(drawing(trees), expected);
}

// A support below 10 (only below 50 %): a dash, the digit, and a dash that
// keeps the branch line going.
TEST_F(ConsPlot, SingleDigitSupport) {
    constest::settaxa(4, NAMES);
    conssub50_optn = 1;
    std::vector<std::vector<std::string>> trees(19, std::vector<std::string>{});
    trees.push_back({"CD"});
    std::vector<std::string> lines = drawing(trees);
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines[1], line(19, {{1, ":-5-:"}}));
}

} // namespace

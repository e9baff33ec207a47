// Split extraction from step trees and split counting, checked against the
// tests' own bipartition code and counts; the split occurrence file and the
// plain pattern writer.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "consensus/splits.h"
#include "steptree_support.h"
#include "support/runprog.h"

using constest::buildsteptree;
using constest::capturewriter;
using constest::steptree;

namespace {

std::vector<std::string> rowsof(cmatrix bip, int rows, int n) {
    std::vector<std::string> out;
    for (int r = 0; r < rows; r++) out.emplace_back(bip[r], (size_t)n);
    return out;
}

std::string pattern(uli k) {
    return capturewriter(
        [&](FILE *fp) { fprintfsplit(fp, k, splitpatterns, splitlength, Maxspc, 0); });
}

class Splits : public ::testing::Test {
  protected:
    void TearDown() override { freeconsensus(); }
};

TEST_F(Splits, RowsOfAFiveTaxonTreeFollowTheOutgroup) {
    constest::settaxa(5);
    initconsensus();
    steptree t;
    buildsteptree(t, "(0,((1,2),(3,4)))", 5);
    struct Case {
        int outgrp;
        std::vector<std::string> rows; // inner branches in array order
    };
    const Case cases[] = {
        {0, {"*..**", "***.."}},
        {3, {"*..**", "...**"}}, // the outgroup below the second branch: no swap there
        {1, {".**..", "***.."}},
    };
    for (const Case &c : cases) {
        computebiparts(t.edge, t.edgeofleaf, t.rootleaf, biparts, c.outgrp, 5);
        EXPECT_EQ(rowsof(biparts, 2, 5), c.rows) << "outgroup " << c.outgrp;
    }
}

// Random trees, root leaves, outgroups and array layouts: one row per inner
// branch in array order, each the split of that branch, the outgroup on '*'.
TEST_F(Splits, RowsAreTheInnerBranchesInArrayOrder) {
    std::mt19937 rng(11);
    for (int n : {4, 6, 12, 40}) {
        constest::settaxa(n);
        initconsensus();
        for (int rep = 0; rep < 8; rep++) {
            constest::utree u = constest::randomutree(n, rng);
            int root = (int)(rng() % n), outgrp = (int)(rng() % n);
            std::vector<int> order(2 * n - 3);
            for (int k = 0; k < (int)order.size(); k++) order[k] = k;
            std::shuffle(order.begin(), order.end(), rng);
            steptree t;
            buildsteptree(t, constest::render(u, root, &rng), n, order);
            computebiparts(t.edge, t.edgeofleaf, t.rootleaf, biparts, outgrp, n);
            std::vector<std::string> expected;
            for (int e = 0; e < 2 * n - 3; e++) {
                const ONEEDGE &r = t.edge[e];
                if (e == t.edgeofleaf[t.rootleaf] || r.downleft == nullptr) continue;
                std::string p(n, '.');
                for (int k = n - r.downsize; k < n; k++) p[r.split[k]] = '*';
                if (p[outgrp] == '.')
                    for (char &ch : p) ch = ch == '.' ? '*' : '.';
                expected.push_back(p);
            }
            std::vector<std::string> rows = rowsof(biparts, n - 3, n);
            EXPECT_EQ(rows, expected);
            EXPECT_EQ(std::set<std::string>(rows.begin(), rows.end()),
                      constest::utreesplits(u, outgrp));
        }
    }
}

// Many trees drawn from a small pool of topologies (so that splits recur)
// and from fresh random trees (so that the arrays and the index must grow):
// the distinct splits in order of first appearance, with their sizes and
// counts, as the test counts them itself.
TEST_F(Splits, CountsAndFirstAppearanceMatchOwnCount) {
    std::mt19937 rng(5);
    for (int n : {5, 9, 33, 70}) {
        constest::settaxa(n);
        initconsensus();
        EXPECT_EQ(splitlength, (n + 31) / 32);
        std::vector<constest::utree> pool;
        for (int k = 0; k < 4; k++) pool.push_back(constest::randomutree(n, rng));
        std::vector<std::string> first;
        std::map<std::string, uli> count;
        for (int tree = 1; tree <= 120; tree++) {
            constest::utree u = tree % 3 == 0 ? constest::randomutree(n, rng) : pool[rng() % 4];
            steptree t;
            buildsteptree(t, constest::render(u, (int)(rng() % n), &rng), n);
            computebiparts(t.edge, t.edgeofleaf, t.rootleaf, biparts, n / 2, n);
            makenewsplitentries(biparts, n - 3, &splitpatterns, &splitsizes, &splitfreqs,
                                &numbiparts, &maxbiparts, &splitindex, tree, n, 0);
            for (const std::string &p : rowsof(biparts, n - 3, n)) {
                if (count[p]++ == 0) first.push_back(p);
            }
        }
        ASSERT_EQ(numbiparts, (uli)first.size()) << n << " taxa";
        EXPECT_GE(maxbiparts, numbiparts);
        for (uli k = 0; k < numbiparts; k++) {
            EXPECT_EQ(pattern(k), first[k]) << "split " << k;
            EXPECT_EQ(splitsizes[k], (int)std::count(first[k].begin(), first[k].end(), '.'));
            EXPECT_EQ(splitfreqs[2 * k], count[first[k]]);
            EXPECT_EQ(splitfreqs[2 * k + 1], k);
        }
    }
}

// Rows of a tree with fewer inner branches (as from a multifurcating user
// tree), and the occurrence file: one line per row with the split's number,
// the tree and the count so far.
TEST_F(Splits, OccurrenceFileListsEveryRow) {
    constest::settaxa(6);
    initconsensus();
    testsupport::TempDir dir;
    std::string path = dir.path + "/occ";
    snprintf(splitoccurfilename, FILENAMELENGTH, "%s", path.c_str());
    testsupport::writefile(path, "split\ttree\tcurroccur\n");
    const std::vector<std::vector<std::string>> trees = {
        {"*..***", "*...**"}, {"***..*"}, {"*...**", "***..*", "*..***"}};
    std::string expected = "split\ttree\tcurroccur\n";
    std::vector<std::string> first;
    std::map<std::string, int> count;
    for (int tree = 0; tree < (int)trees.size(); tree++) {
        for (int r = 0; r < (int)trees[tree].size(); r++)
            memcpy(biparts[r], trees[tree][r].data(), 6);
        makenewsplitentries(biparts, (int)trees[tree].size(), &splitpatterns, &splitsizes,
                            &splitfreqs, &numbiparts, &maxbiparts, &splitindex, tree + 1, 6, 1);
        for (const std::string &p : trees[tree]) {
            if (count[p]++ == 0) first.push_back(p);
            int num = (int)(std::find(first.begin(), first.end(), p) - first.begin()) + 1;
            expected += std::to_string(num) + "\t" + std::to_string(tree + 1) + "\t" +
                        std::to_string(count[p]) + "\n";
        }
    }
    commitresultfiles();
    EXPECT_EQ(testsupport::readfile(path), expected);
    EXPECT_EQ(numbiparts, 3u);
}

TEST_F(Splits, PlainPatternWithBlanksEveryTenSequences) {
    constest::settaxa(23);
    initconsensus();
    std::string row(23, '*');
    for (int i : {1, 9, 10, 11, 20, 22}) row[i] = '.';
    memcpy(biparts[0], row.data(), 23);
    makenewsplitentries(biparts, 1, &splitpatterns, &splitsizes, &splitfreqs, &numbiparts,
                        &maxbiparts, &splitindex, 1, 23, 0);
    EXPECT_EQ(
        capturewriter([](FILE *fp) { fprintfsplit(fp, 0, splitpatterns, splitlength, 23, 1); }),
        "*.*******. ..******** .*.");
    EXPECT_EQ(pattern(0), row);
}

} // namespace

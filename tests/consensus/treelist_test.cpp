// Canonical strings of step trees and the list of distinct trees: the same
// unrooted topology gives one string whatever the root leaf, the child order
// and the array layout; the list counts, numbers and orders its items; the
// plain and NEXUS listings.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "consensus/treelist.h"
#include "steptree_support.h"

using constest::buildsteptree;
using constest::capturewriter;
using constest::newstring;
using constest::steptree;

namespace {

// The canonical string of a step-tree string, through the calls a puzzling step makes.
std::string canonical(const std::string &steptreestring, int n,
                      const std::vector<int> &order = {}) {
    // The string passes through three forms: branch records, the integer array ct that copytree
    // fills and sortctree puts in canonical order, then text. Sorting has to come before
    // sprintfctree, since the text follows the order in the array.
    steptree t;
    buildsteptree(t, steptreestring, n, order);
    ivector ct = initctree();
    copytree(ct, t.edge, t.edgeofleaf, t.rootleaf, n);
    int leaf = sortctree(ct);
    EXPECT_GE(leaf, 0);
    // EXPECT_GE does not stop the function, so this test keeps a negative result from being used
    // as an index. The returned number selects a group of four integers in ct.
    if (leaf >= 0) {
        EXPECT_LT(ct[4 * leaf + 1], 0) << "taxon 0's node is a leaf";
        EXPECT_EQ(ct[4 * leaf + 3], 0);
    }
    // Room per taxon is the digit count of n plus three characters. For n = 4 this gives (1 + 3) *
    // 4 = 16, while "(1,(2,(3,4)));" has 14 characters and a terminating null.
    int len = ((int)std::floor(std::log10((double)n) + 1.0) + 3) * n;
    cvector s = sprintfctree(ct, len);
    // The text is copied into a std::string here, because the buffer is released before the
    // function returns.
    std::string out = s;
    // Strictly less than len, so that the terminating null also fits in the buffer.
    EXPECT_LT((int)out.size(), len);
    free_cvector(s);
    freectree(&ct);
    EXPECT_EQ(ct, nullptr);
    return out;
}

// Every inner vertex of a canonical string lists first the child that holds
// the smaller sequence number; returns the smallest number of the subtree.
int checkorder(const std::string &s, size_t &i) {
    // A subtree is either a number or a pair in parentheses. The index i is shared by all
    // recursion levels and is left just behind the subtree, so the caller can check the character
    // that follows.
    if (s[i] != '(') {
        size_t j = i;
        while (isdigit((unsigned char)s[j])) j++;
        int v = std::stoi(s.substr(i, j - i));
        i = j;
        return v;
    }
    i++;
    // For "(2,(3,4))" the inner pair yields 3 as its minimum, and the outer pair then compares 2
    // with 3 and returns 2.
    int a = checkorder(s, i);
    EXPECT_EQ(s[i], ',');
    i++;
    int b = checkorder(s, i);
    EXPECT_EQ(s[i], ')');
    i++;
    EXPECT_LT(a, b) << s;
    return std::min(a, b);
}

// Fixture for the tests that fill the global tree list. Freeing the list and its two counters
// after each test lets the next one start at zero; a test that needs more than four taxa calls
// settaxa again itself.
class TreeList : public ::testing::Test {
  protected:
    void SetUp() override { constest::settaxa(4); }
    void TearDown() override { freetreelist(&psteptreelist, &psteptreenum, &psteptreesum); }
};

// Four taxa have exactly three unrooted topologies. Step-tree strings count taxa from 0 and
// canonical strings from 1: "(3,(2,(0,1)))" separates 1 and 2 from 3 and 4, hence
// "(1,(2,(3,4)));".
TEST_F(TreeList, FourTaxonTopologiesHaveOneStringEach) {
    struct Case {
        std::string expected;
        std::vector<std::string> steptrees;
    };
    const Case cases[] = {
        {"(1,(2,(3,4)));",
         {"(0,(1,(2,3)))", "(0,((3,2),1))", "(3,(2,(0,1)))", "(2,((1,0),3))", "(1,((2,3),0))"}},
        {"(1,((2,4),3));", {"(0,(2,(1,3)))", "(1,(3,(2,0)))", "(3,((0,2),1))", "(2,((3,1),0))"}},
        {"(1,((2,3),4));", {"(0,(3,(1,2)))", "(2,((0,3),1))", "(1,(2,(3,0)))", "(3,((2,1),0))"}},
    };
    for (const Case &c : cases)
        for (const std::string &st : c.steptrees) {
            EXPECT_EQ(canonical(st, 4), c.expected) << st;
            // Four taxa give 2 * 4 - 3 = 5 branch records, so this permutation stores them back to
            // front. The result must depend on the links between records and not on their
            // positions.
            EXPECT_EQ(canonical(st, 4, {4, 3, 2, 1, 0}), c.expected) << st << " reversed layout";
        }
}

// Random trees of several sizes, each rooted at every leaf with random child
// orders and array layouts: one string, displaying the tree's own splits,
// children ordered by their smallest sequence, taxon 1 first.
TEST_F(TreeList, RerootedAndReorderedTreesGiveTheSameString) {
    // A fixed seed repeats the same trees for a given standard library, so a failure can be
    // reproduced.
    std::mt19937 rng(7);
    for (int n : {5, 10, 23}) {
        constest::settaxa(n);
        // Maps the split set, which identifies an unrooted topology, to its string. It is created
        // anew for each n, so trees of different sizes are not compared.
        std::map<std::set<std::string>, std::string> stringofsplits;
        for (int rep = 0; rep < 6; rep++) {
            constest::utree u = constest::randomutree(n, rng);
            // The reference is rooted at leaf 0, without random child swaps and with the records
            // in parse order. The variants below are compared with it.
            std::string ref = canonical(constest::render(u, 0), n);
            ASSERT_EQ(ref.substr(0, 3), "(1,") << ref;
            ASSERT_EQ(ref.substr(ref.size() - 2), ");");
            EXPECT_EQ(constest::stringsplits(ref, n, 0), constest::utreesplits(u, 0)) << ref;
            // Index 3 skips the leading "(1,", so the check starts at the subtree beside taxon 1
            // and should stop right before the closing ");".
            size_t i = 3;
            checkorder(ref, i);
            EXPECT_EQ(ref.substr(i), ");");
            for (int r = 0; r < n; r++) {
                // An unrooted binary tree over n taxa has 2n - 3 branches, and buildsteptree needs
                // one index for each of them.
                std::vector<int> order(2 * n - 3);
                for (int k = 0; k < (int)order.size(); k++) order[k] = k;
                std::shuffle(order.begin(), order.end(), rng);
                EXPECT_EQ(canonical(constest::render(u, r, &rng), n, order), ref)
                    << "root leaf " << r;
            }
            // One string per topology, different strings for different topologies.
            std::set<std::string> splits = constest::utreesplits(u, 0);
            // The comparison works in both directions: equal split sets must give equal strings,
            // and different sets different strings. Repeats are possible, as five taxa have just
            // 15 topologies.
            for (auto &other : stringofsplits) {
                if (other.first == splits) {
                    EXPECT_EQ(other.second, ref);
                } else {
                    EXPECT_NE(other.second, ref);
                }
            }
            stringofsplits[splits] = ref;
        }
    }
}

// The splits that a checkpoint of the steps reads back from a canonical
// string are those the tree displays, oriented by the outgroup; a string
// that sprintfctree cannot have written is refused.
TEST_F(TreeList, CanonicalStringsGiveTheirSplitsOthersAreRefused) {
    std::mt19937 rng(11);
    // Sizes 33 and 40 need a second 32-bit group per split, while 4 and 7 fit into one.
    for (int n : {4, 7, 33, 40}) {
        constest::settaxa(n);
        const int words = (n + 31) / 32;
        for (int rep = 0; rep < 4; rep++) {
            const std::string ref =
                canonical(constest::render(constest::randomutree(n, rng), 0), n);
            for (int outgrp : {0, n / 2, n - 1}) {
                // A binary tree has n - 3 inner branches, each taking `words` elements. The one
                // extra element at the end keeps its fill value unless the function writes too
                // far.
                std::vector<uli> patterns((size_t)(n - 3) * words + 1, 0xdeadbeef);
                ASSERT_TRUE(canonicalsplits(ref.c_str(), n, outgrp, words, patterns.data())) << ref;
                std::set<std::string> got;
                for (int s = 0; s < n - 3; s++) {
                    std::string p((size_t)n, '*');
                    // Taxon i is bit i % 32 of element i / 32 within its split, so taxon 32 is bit
                    // 0 of the second element. A set bit becomes '.', the side without the
                    // outgroup, to match the patterns of stringsplits.
                    for (int i = 0; i < n; i++)
                        if ((patterns[(size_t)s * words + i / 32] >> (i % 32)) & 1u) p[i] = '.';
                    got.insert(p);
                }
                EXPECT_EQ(got, constest::stringsplits(ref, n, outgrp)) << ref;
                EXPECT_EQ(patterns.back(), 0xdeadbeefu) << "written beyond n - 3 splits";
            }
        }
    }
    constest::settaxa(5);
    // Five taxa have two inner splits of one element each, which is all the room the calls below
    // need.
    std::vector<uli> patterns(2);
    const char *refused[] = {
        "(1,(2,(3,(4,5))));",  // itself canonical: the control
        "(1,(2,((4,3),5)));",  // children out of order
        "(1,(2,(3,(4,6))));",  // a sequence beyond the alignment
        "(1,(2,(3,(4,4))));",  // a sequence twice
        "(1,(2,(3,4)));",      // a sequence missing
        "(1,(2,(3,(4,5)))); ", // something after the end
        "(2,(1,(3,(4,5))));",  // not from sequence 1
        "(1,(2,(3,(4,05))));", // a leading zero
        "(1,(2,(3,4,5)));",    // an inner node with three children
        "(1,(2,(3,(4,5))",     // cut short
        "(1,(2,(3,(1,5))));",  // sequence 1 inside
    };
    // The right-hand side compares pointers, not text: it is true for the first entry alone, which
    // must be accepted, and false for the others.
    for (const char *s : refused)
        EXPECT_EQ(canonicalsplits(s, 5, 0, 1, patterns.data()), s == refused[0]) << s;
}

TEST_F(TreeList, TenTaxonStringFillsFortyCharacters) {
    constest::settaxa(10);
    // The length is 11 digits (nine of one digit, one of two), three characters for each of the
    // nine pairs and the semicolon: 11 + 27 + 1 = 39, or 40 with the null. The allocation formula
    // gives 50.
    std::string s = canonical("(3,((0,(9,1)),((2,4),(5,(6,(7,8))))))", 10);
    EXPECT_EQ(s.size() + 1, 40u) << s;
    EXPECT_EQ((int)(std::floor(std::log10(10.0) + 1.0) + 3) * 10, 50);
}

TEST_F(TreeList, InsertionCountsNumbersAndOrders) {
    // itemcount runs on across lists, and earlier tests in the same process may have raised it, so
    // serial numbers are checked relative to its present value.
    int start = itemcount;
    struct Step {
        std::string tree;
        int numtrees;
        int expectedcount; // of the item after the insertion
        int expectedid;
    };
    // An id is the 0-based order of first appearance and stays with the item. "b" enters first
    // with count 1 and id 0; adding it again with 3 gives count 4 and still id 0.
    const Step steps[] = {{"b", 1, 1, 0}, {"a", 1, 1, 1}, {"c", 2, 2, 2},
                          {"a", 1, 2, 1}, {"b", 3, 4, 0}, {"ab", 1, 1, 3}};
    int sum = 0;
    for (const Step &s : steps) {
        char *str = newstring(s.tree);
        treelistitemtype *item =
            addtree2list(&str, s.numtrees, &psteptreelist, &psteptreenum, &psteptreesum);
        sum += s.numtrees;
        // The caller's pointer must be null after the call whether the tree was new or already
        // listed, so the caller has no buffer left to free.
        EXPECT_EQ(str, nullptr);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(std::string(item->tree), s.tree);
        EXPECT_EQ(item->count, s.expectedcount) << s.tree;
        EXPECT_EQ(item->id, s.expectedid) << s.tree;
        EXPECT_EQ(item->idx, start + s.expectedid) << "one serial number per new item";
        EXPECT_EQ(psteptreesum, sum);
    }
    // Six insertions with two repeats leave four distinct trees; repeats raise the sum but neither
    // the number of items nor itemcount.
    EXPECT_EQ(psteptreenum, 4);
    EXPECT_EQ(itemcount, start + 4);
    std::vector<std::string> forward, backward;
    treelistitemtype *last = nullptr;
    // Walking forward also checks each back link and leaves `last` at the tail, where the backward
    // walk begins.
    for (treelistitemtype *it = psteptreelist; it != nullptr; it = it->succ) {
        EXPECT_EQ(it->pred, last);
        forward.push_back(it->tree);
        last = it;
    }
    for (treelistitemtype *it = last; it != nullptr; it = it->pred) backward.push_back(it->tree);
    EXPECT_EQ(forward, (std::vector<std::string>{"a", "ab", "b", "c"}));
    EXPECT_EQ(backward, (std::vector<std::string>{"c", "b", "ab", "a"}));

    // TearDown frees the same list once more, so freetreelist has to cope with an empty list.
    freetreelist(&psteptreelist, &psteptreenum, &psteptreesum);
    EXPECT_EQ(psteptreelist, nullptr);
    EXPECT_EQ(psteptreenum, 0);
    EXPECT_EQ(psteptreesum, 0);
}

TEST_F(TreeList, FrequencyOrderIsByCountThenString) {
    const std::vector<std::pair<std::string, int>> adds = {{"d", 2}, {"a", 2}, {"c", 5},
                                                           {"b", 1}, {"e", 5}, {"f", 2}};
    for (auto &a : adds) {
        char *s = newstring(a.first);
        addtree2list(&s, a.second, &psteptreelist, &psteptreenum, &psteptreesum);
    }
    // The frequency order uses its own links, sortnext and sortlast, so one item can stand in both
    // orders at once.
    treelistitemtype *head = nullptr;
    treelistitemtype *ret = sortbynum(psteptreelist, &head);
    EXPECT_EQ(ret, head);
    std::string order;
    treelistitemtype *last = nullptr;
    for (treelistitemtype *it = head; it != nullptr; it = it->sortnext) {
        EXPECT_EQ(it->sortlast, last);
        order += it->tree;
        last = it;
    }
    // Count 5 gives c and e, count 2 gives a, d and f, and count 1 gives b; within a count the
    // strings ascend.
    EXPECT_EQ(order, "ceadfb");
    std::string strorder;
    for (treelistitemtype *it = psteptreelist; it != nullptr; it = it->succ) strorder += it->tree;
    EXPECT_EQ(strorder, "abcdef") << "the string order is kept";
}

class TreeListOutput : public TreeList {
  protected:
    // This replaces the base SetUp, while the inherited TearDown still frees the list. The blank
    // in "Beta one" matters: the listings are expected to show "Beta".
    void SetUp() override {
        constest::settaxa(4, {"Alpha", "Beta one", "Gamma", "Delta"});
        // First seen: ((2,3),4) once, then (2,(3,4)), then ((2,4),3).
        const std::vector<std::pair<std::string, int>> adds = {{"(1,((2,3),4));", 1},
                                                               {"(1,(2,(3,4)));", 2},
                                                               {"(1,((2,4),3));", 2},
                                                               {"(1,((2,3),4));", 4}};
        for (auto &a : adds) {
            char *s = newstring(a.first);
            addtree2list(&s, a.second, &psteptreelist, &psteptreenum, &psteptreesum);
        }
    }
};

TEST_F(TreeListOutput, PlainListWithNamesAndCutoff) {
    std::string all = capturewriter([](FILE *fp) {
        fprintfsortedpstrees(fp, psteptreelist, psteptreenum, psteptreesum, 3, 0.0f);
    });
    // In the brackets stand rank, count, percentage, id, number of distinct trees and sum of
    // counts. The first tree has 1 + 4 = 5 of 9, or 55.56 %. The two trees with count 2 are
    // ordered by string, and '(' sorts before '2', so id 2 precedes id 1.
    EXPECT_EQ(all, "[ 1. 5 55.56 0 3 9 ](Alpha,((Beta,Gamma),Delta));\n"
                   "[ 2. 2 22.22 2 3 9 ](Alpha,((Beta,Delta),Gamma));\n"
                   "[ 3. 2 22.22 1 3 9 ](Alpha,(Beta,(Gamma,Delta)));\n");
    std::string cut = capturewriter([](FILE *fp) {
        fprintfsortedpstrees(fp, psteptreelist, psteptreenum, psteptreesum, 3, 30.0f);
    });
    // A cutoff of 30 drops both trees at 22.22 %, yet the totals 3 and 9 still describe the whole
    // list.
    EXPECT_EQ(cut, "[ 1. 5 55.56 0 3 9 ](Alpha,((Beta,Gamma),Delta));\n");
}

TEST_F(TreeListOutput, NexusTreesBlock) {
    std::string out = capturewriter([](FILE *fp) {
        fprintfsortedpstrees(fp, psteptreelist, psteptreenum, psteptreesum, 4, 0.0f);
    });
    // Format 4 keeps the sequence numbers in the trees and puts the names in the TRANSLATE table.
    // Weights are fractions and not percentages: 5 / 9 = 0.55556.
    EXPECT_EQ(out, "BEGIN Trees;\n"
                   "  TRANSLATE\n"
                   "    [1] 1  Alpha,\n"
                   "    [2] 2  Beta,\n"
                   "    [3] 3  Gamma,\n"
                   "    [4] 4  Delta\n"
                   "  ;\n"
                   "  TREE t_1 = [&W 0.55556] (1,((2,3),4));\n"
                   "  TREE t_2 = [&W 0.22222] (1,((2,4),3));\n"
                   "  TREE t_3 = [&W 0.22222] (1,(2,(3,4)));\n"
                   "END; [Trees]\n");
}

TEST_F(TreeList, PercentagesOfAThousandSteps) {
    const std::vector<std::pair<std::string, int>> adds = {
        {"(1,((2,4),3));", 200}, {"(1,(2,(3,4)));", 734}, {"(1,((2,3),4));", 66}};
    for (auto &a : adds) {
        char *s = newstring(a.first);
        addtree2list(&s, a.second, &psteptreelist, &psteptreenum, &psteptreesum);
    }
    std::string plain = capturewriter([](FILE *fp) {
        fprintfsortedpstrees(fp, psteptreelist, psteptreenum, psteptreesum, 3, 0.0f);
    });
    // Only the first line is compared. The tree with 734 of 1000 steps was added second, so it has
    // rank 1 but id 1, counted from 0.
    EXPECT_EQ(plain.substr(0, plain.find('\n')), "[ 1. 734 73.40 1 3 1000 ](T0,(T1,(T2,T3)));");
    std::string nexus = capturewriter([](FILE *fp) {
        fprintfsortedpstrees(fp, psteptreelist, psteptreenum, psteptreesum, 4, 0.0f);
    });
    EXPECT_NE(nexus.find("  TREE t_1 = [&W 0.73400] (1,(2,(3,4)));\n"), std::string::npos);
    EXPECT_NE(nexus.find("  TREE t_3 = [&W 0.06600] (1,((2,3),4));\n"), std::string::npos);
}

TEST_F(TreeList, EmptyListIsReportedAndWritesOnlyTheFraming) {
    std::string plain, nexus;
    // Both messages are expected from one call, the writer's own first and then that of sortbynum.
    std::string err = constest::capturestderr([&]() {
        plain = capturewriter([](FILE *fp) { fprintfsortedpstrees(fp, nullptr, 0, 0, 3, 0.0f); });
    });
    EXPECT_EQ(plain, "");
    EXPECT_EQ(err, "Grrrrrrrrr>>>> usorted tree list not allocated in fprintfsortedpstrees\n"
                   "Grrrrrrrrr>>>> unsorted list is not allocated in sortbynum\n");
    // The messages were checked above; capturing them here just keeps them out of the test output.
    constest::capturestderr([&]() {
        nexus = capturewriter([](FILE *fp) { fprintfsortedpstrees(fp, nullptr, 0, 0, 4, 0.0f); });
    });
    EXPECT_EQ(nexus, "BEGIN Trees;\n  TRANSLATE\n    [1] 1  T0,\n    [2] 2  T1,\n    [3] 3  T2,\n"
                     "    [4] 4  T3\n  ;\nEND; [Trees]\n");
}

TEST_F(TreeList, NamesReplaceNumbersAndBadNumbersAreReported) {
    // Twelve taxa bring in a two-digit number, which must be read whole: 12 is "Long", not the
    // name of taxon 1 followed by a 2. That name is printed up to its first blank.
    constest::settaxa(12, {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "Long name12"});
    EXPECT_EQ(capturewriter([](FILE *fp) { fprintffullpstree(fp, "(1,(12,(3,4)));"); }),
              "(a,(Long,(c,d)));");
    std::string out;
    // 0 and 13 lie just outside the valid range 1 to 12, one on each side, and each has its own
    // message.
    std::string err = constest::capturestderr(
        [&]() { out = capturewriter([](FILE *fp) { fprintffullpstree(fp, "(1,(0,13));"); }); });
    EXPECT_EQ(err, "ERROR: taxon 0 in conversion!!!\n"
                   "ERROR: taxon 13 out of range in conversion!!!\n");
    EXPECT_EQ(out, "(a,(0,13));") << "numbers that name no sequence stay as they are";
}

} // namespace

// The majority-rule consensus: the chosen splits and their support against
// the tests' own split frequencies, the extension below 50 % with its
// compatibility and tie rules, the nesting of the clusters, the tree string,
// quartet support, and the splits file and NEXUS splits block.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "consensus/splits.h"
#include "quartet/quartstore.h"
#include "steptree_support.h"
#include "support/capture.h"

using constest::capturewriter;

namespace {

const std::vector<std::string> LETTERS = {"A", "B", "C", "D", "E", "F", "G",
                                          "H", "I", "J", "K", "L", "M"};

// Counts trees given as lists of clusters in letters ("DE": D and E on the
// side away from the outgroup).
void countclusters(const std::vector<std::vector<std::string>> &trees) {
    // Each call starts a new count, so a test may call this several times in a row. Taxa and
    // outgroup have to be set beforehand, because Maxspc gives the width of the patterns.
    initconsensus();
    for (int t = 0; t < (int)trees.size(); t++) {
        for (int r = 0; r < (int)trees[t].size(); r++) {
            // The row starts as all '*', and each letter of the cluster then turns its column into
            // '.'. With five taxa, "DE" becomes "***..". Letters index the row directly, so they
            // must be capitals from among the first Maxspc.
            memset(biparts[r], '*', (size_t)Maxspc);
            for (char c : trees[t][r]) biparts[r][c - 'A'] = '.';
        }
        // Tree numbers passed here start at 1. A tree with an empty cluster list adds no splits,
        // yet it still weighs in the percentages because makeconsensus gets the number of trees
        // separately.
        makenewsplitentries(biparts, (int)trees[t].size(), &splitpatterns, &splitsizes, &splitfreqs,
                            &numbiparts, &maxbiparts, &splitindex, t + 1, Maxspc, 0);
    }
}

// Counts step trees through the puzzling-step calls.
void countsteptrees(const std::vector<constest::utree> &trees, std::mt19937 &rng) {
    initconsensus();
    int n = Maxspc;
    for (int t = 0; t < (int)trees.size(); t++) {
        constest::steptree st;
        // The random number given to render varies how the same topology is written from tree to
        // tree. It comes from the caller's generator, so an extra draw here would shift every
        // later random choice of the test.
        constest::buildsteptree(st, constest::render(trees[t], (int)(rng() % n), &rng), n);
        // The global outgroup decides from which side the splits are written, so it must be set
        // before this helper is called.
        computebiparts(st.edge, st.edgeofleaf, st.rootleaf, biparts, outgroup, n);
        // A fully resolved unrooted tree of n leaves has n - 3 inner branches, and so that many
        // splits to count: 7 for ten taxa.
        makenewsplitentries(biparts, n - 3, &splitpatterns, &splitsizes, &splitfreqs, &numbiparts,
                            &maxbiparts, &splitindex, t + 1, n, 0);
    }
}

std::string treestring() {
    return capturewriter([](FILE *fp) { writeconsensustree(fp); });
}

// The clusters of a consensus tree string with their support values, as
// patterns ('.' in the cluster).
std::map<std::string, int> supportsof(const std::string &s, int n) {
    // Reads the string with a stack holding one member list per open parenthesis. For
    // "(A,((D,E)100,C)67,B);" and n = 5, closing (D,E) stores "***.." with 100. D and E then join
    // the outer list, which C completes, so the next ')' stores "**..." with 67.
    std::map<std::string, int> out;
    std::vector<std::vector<int>> stack;
    std::string token;
    // Ends the name being collected and files its taxon index in the innermost open group. An
    // empty token is normal, for example at a comma that follows a support value. Names must come
    // from LETTERS; an unknown one gets the index past the end of the list and fails the check.
    auto flush = [&]() {
        if (token.empty()) return;
        int t = (int)(std::find(LETTERS.begin(), LETTERS.end(), token) - LETTERS.begin());
        EXPECT_LT(t, n) << token;
        stack.back().push_back(t);
        token.clear();
    };
    for (size_t i = 0; i < s.size(); i++) {
        char c = s[i];
        if (c == '(') {
            stack.push_back({});
        } else if (c == ')') {
            flush();
            std::vector<int> g = stack.back();
            stack.pop_back();
            // The outermost group is the whole tree and carries no support value, so reading stops
            // before a number is looked for.
            if (stack.empty()) break;
            size_t j = i + 1;
            while (isdigit((unsigned char)s[j])) j++;
            std::string p(n, '*');
            for (int t : g) p[t] = '.';
            out[p] = std::stoi(s.substr(i + 1, j - i - 1));
            // Leaves i on the last digit so that the loop's step lands on the character after the
            // number. Otherwise the digits would be collected as part of a name.
            i = j - 1;
            // A cluster also contains the taxa of the clusters nested in it, so the members are
            // handed up to the enclosing group.
            stack.back().insert(stack.back().end(), g.begin(), g.end());
        } else if (c == ',' || c == '\n' || c == ';') {
            flush();
        } else {
            token += c;
        }
    }
    return out;
}

// The tests work on global state and set up their own taxa. The teardown frees the consensus data
// and puts the outgroup and the below-50 % option back to 0, so that no test inherits settings
// from the one before.
class Consensus : public ::testing::Test {
  protected:
    void TearDown() override {
        freeconsensus();
        conssub50_optn = 0;
        outgroup = 0;
    }
};

TEST_F(Consensus, SmallCasesGiveTheirTreeStrings) {
    struct Case {
        // The outgroup is a taxon index counted from 0, so 4 means E.
        int n, outgrp, sub50;
        std::vector<std::vector<std::string>> trees;
        std::string expected;
    };
    const Case cases[] = {
        // CD | AB in every tree.
        {4, 0, 0, {{"CD"}, {"CD"}, {"CD"}}, "(A,(C,D)100,B);\n"},
        // DE in 3 of 3, CDE in 2 (67 %), BDE in 1: children before members.
        {5, 0, 0, {{"CDE", "DE"}, {"CDE", "DE"}, {"BDE", "DE"}}, "(A,((D,E)100,C)67,B);\n"},
        // The same trees seen from outgroup E: the clusters turn into their complements.
        {5, 4, 0, {{"CDE", "DE"}, {"CDE", "DE"}, {"BDE", "DE"}}, "(E,((A,B)67,C)100,D);\n"},
        // Exactly half is not a majority.
        {5, 0, 0, {{"DE"}, {"DE"}, {"BC"}, {"BC", "DE"}, {}, {}}, "(A,B,C,D,E);\n"},
        {5, 0, 0, {{"DE"}, {"DE"}, {"BC"}}, "(A,(D,E)67,B,C);\n"},
        // 1 of 8 trees rounds to 13 below 50 %.
        {5, 0, 1, {{"DE"}, {}, {}, {}, {}, {}, {}, {}}, "(A,(D,E)13,B,C);\n"},
    };
    for (const Case &c : cases) {
        constest::settaxa(c.n, LETTERS);
        outgroup = c.outgrp;
        conssub50_optn = c.sub50;
        // A copy, because the clusters may be rewritten below while the table is const.
        std::vector<std::vector<std::string>> trees = c.trees;
        // Clusters are given from outgroup A; turn them round for another outgroup.
        for (auto &t : trees)
            for (auto &cl : t)
                if (c.outgrp != 0 && cl.find(LETTERS[c.outgrp]) != std::string::npos) {
                    // Builds the complement of a cluster that contains the outgroup. Seen from E
                    // among five taxa, "DE" becomes "ABC" and "CDE" becomes "AB", which is why the
                    // expected string has ABC at 100 and AB at 67.
                    std::string other;
                    for (int k = 0; k < c.n; k++)
                        if (cl.find(LETTERS[k]) == std::string::npos) other += LETTERS[k];
                    cl = other;
                }
        countclusters(trees);
        makeconsensus((uli)trees.size(), 0);
        EXPECT_EQ(treestring(), c.expected);
    }
}

// Random trees from a pool of related topologies: the majority splits, their
// supports and the tree string against the test's own split frequencies.
TEST_F(Consensus, MajoritySplitsAndSupportsMatchOwnFrequencies) {
    std::mt19937 rng(3);
    for (int n : {6, 9, 13}) {
        constest::settaxa(n, LETTERS);
        for (int rep = 0; rep < 4; rep++) {
            outgroup = (int)(rng() % n);
            std::vector<constest::utree> pool;
            for (int k = 0; k < 3; k++) pool.push_back(constest::randomutree(n, rng));
            std::vector<constest::utree> trees;
            int ntrees = 7 + (int)(rng() % 20);
            // A quarter of the trees are fresh random ones. The rest take the first pool tree with
            // probability 1/2 + 1/6, so it makes up about half of all trees. That places many of
            // its splits close to the majority limit, where a wrong comparison would show.
            for (int t = 0; t < ntrees; t++)
                trees.push_back(rng() % 4 == 0 ? constest::randomutree(n, rng)
                                               : pool[rng() % 2 == 0 ? 0 : rng() % 3]);
            // The keys are written as seen from the current outgroup, the same orientation
            // supportsof produces, so the two maps can be compared directly.
            std::map<std::string, int> freq;
            for (auto &u : trees)
                for (const std::string &p : constest::utreesplits(u, outgroup)) freq[p]++;
            // Doubling the count keeps the majority test in whole numbers and makes it strict: 10
            // of 20 is left out, 11 of 20 is in. Percentages are rounded half up, so 13 of 21
            // (61.9) gives 62.
            std::map<std::string, int> expected;
            for (auto &f : freq)
                if (2 * f.second > ntrees)
                    expected[f.first] = (int)std::floor(f.second * 100.0 / ntrees + 0.5);

            countsteptrees(trees, rng);
            makeconsensus((uli)ntrees, 0);
            EXPECT_EQ(consfifty, (int)expected.size());
            // With the extension off, exactly the majority splits enter the tree.
            EXPECT_EQ(consincluded, consfifty);
            EXPECT_EQ(numbiparts, (uli)freq.size());
            // splitfreqs holds two numbers per split: the count at the even position and the index
            // of its pattern at the odd one. Neighbouring counts are therefore two apart, and the
            // loop starts at 1 to have a predecessor.
            for (uli li = 1; li < numbiparts; li++)
                EXPECT_GE(splitfreqs[2 * li - 2], splitfreqs[2 * li]) << "decreasing counts";
            std::string s = treestring();
            EXPECT_EQ(supportsof(s, n), expected) << s;
            // The outgroup must be the first entry directly inside the outermost parenthesis.
            EXPECT_EQ(s.substr(0, 1 + LETTERS[outgroup].size() + 1), "(" + LETTERS[outgroup] + ",");
            EXPECT_EQ(s.substr(s.size() - 3), ");\n");
        }
    }
}

TEST_F(Consensus, IdenticalTreesGiveAFullyResolvedTree) {
    std::mt19937 rng(17);
    constest::settaxa(10, LETTERS);
    outgroup = 3;
    constest::utree u = constest::randomutree(10, rng);
    countsteptrees({u, u, u, u, u}, rng);
    makeconsensus(5, 0);
    // Ten taxa allow at most 10 - 3 = 7 splits, and every one occurs in all five trees.
    EXPECT_EQ(consfifty, 7);
    EXPECT_EQ(consincluded, 7);
    std::map<std::string, int> expected;
    for (const std::string &p : constest::utreesplits(u, 3)) expected[p] = 100;
    EXPECT_EQ(supportsof(treestring(), 10), expected);
}

// After nesting, each row holds its direct members ('1'), its direct child
// rows ('2'), both ('3') or neither ('0'), as worked out from the clusters.
TEST_F(Consensus, NestingKeepsDirectMembersAndChildren) {
    std::mt19937 rng(23);
    for (int n : {7, 12, 13}) {
        constest::settaxa(n, LETTERS);
        for (int rep = 0; rep < 40; rep++) {
            conssub50_optn = 1;
            outgroup = (int)(rng() % n);
            constest::utree base = constest::randomutree(n, rng);
            std::vector<constest::utree> trees;
            // Four of the twelve trees are random and eight are the base tree. All n - 3 splits of
            // the base thus have a majority, which gives a fully resolved consensus with deep
            // nesting to check.
            for (int t = 0; t < 12; t++)
                trees.push_back(t % 3 == 0 ? constest::randomutree(n, rng) : base);
            countsteptrees(trees, rng);
            // The clusters as patterns before nesting.
            makeconsensus((uli)trees.size(), 0);
            // One set per included split, plus a last one for the whole tree, which holds every
            // taxon except the outgroup.
            std::vector<std::set<int>> cl(consincluded + 1);
            for (int r = 0; r < consincluded; r++) {
                // The rows follow the sorted split list, while the patterns stay where they were
                // stored, so the index beside the count has to be used. Each pattern takes
                // splitlength words of 32 taxa; taxon i is bit i % 32 of word i / 32.
                const uli *p = splitpatterns + (size_t)splitfreqs[2 * r + 1] * splitlength;
                for (int i = 0; i < n; i++)
                    if ((p[i / 32] >> (i % 32)) & 1) cl[r].insert(i);
            }
            for (int i = 0; i < n; i++)
                if (i != outgroup) cl[consincluded].insert(i);
            // Requiring a smaller size keeps a cluster from counting as its own child.
            auto within = [&](int a, int b) { // cluster a strictly inside cluster b
                if (cl[a].size() >= cl[b].size()) return false;
                for (int x : cl[a])
                    if (!cl[b].count(x)) return false;
                return true;
            };
            for (int r = 0; r <= consincluded; r++) {
                std::string expectedrow(n, '0');
                for (int k = 0; k < consincluded; k++) {
                    if (!within(k, r)) continue;
                    // A child is direct only if no third cluster lies between it and the row. With
                    // EF inside DEF, the row of the whole tree gets DEF as a child but not EF.
                    bool direct = true;
                    for (int m = 0; m < consincluded; m++)
                        if (m != k && within(k, m) && within(m, r)) direct = false;
                    // One string serves two numberings: column k stands for child row k here and
                    // for taxon k below. Both fit because there are fewer rows than taxa.
                    if (direct) expectedrow[k] = '2';
                }
                for (int i : cl[r]) {
                    bool direct = true;
                    for (int k = 0; k < consincluded; k++)
                        if (within(k, r) && cl[k].count(i)) direct = false;
                    // A taxon is a direct member if no cluster inside the row contains it. If its
                    // column already marks a child row with the same number, the two marks combine
                    // to '3'.
                    if (direct) expectedrow[i] = expectedrow[i] == '2' ? '3' : '1';
                }
                EXPECT_EQ(std::string(consbiparts[r], (size_t)n), expectedrow) << "row " << r;
            }
        }
    }
}

// Below 50 %: compatible splits join in frequency order up to the first
// incompatible one; a tie across that point leaves out the whole tied run.
TEST_F(Consensus, ExtensionBelowFiftyPercent) {
    struct Case {
        std::vector<std::vector<std::string>> trees;
        // The number of majority splits, and the number left once the compatible splits below 50 %
        // are added.
        int fifty, congruent;
        std::string withsub50, without;
    };
    const std::vector<std::string> star = {};
    const Case cases[] = {
        // EF 6, DEF 4, BC 3, CD 2 of 10: CD contradicts DEF.
        {{{"EF", "DEF", "BC"},
          {"EF", "DEF", "BC"},
          {"EF", "DEF", "BC"},
          {"EF", "DEF"},
          {"EF", "CD"},
          {"EF", "CD"},
          star,
          star,
          star,
          star},
         1,
         3,
         "(A,((E,F)60,D)40,(B,C)30,G);\n",
         "(A,(E,F)60,B,C,D,G);\n"},
        // BC and CD both 3 of 10: neither joins.
        {{{"EF", "DEF", "BC"},
          {"EF", "DEF", "BC"},
          {"EF", "DEF", "BC"},
          {"EF", "DEF"},
          {"EF", "CD"},
          {"EF", "CD"},
          {"CD"},
          star,
          star,
          star},
         1,
         2,
         "(A,((E,F)60,D)40,B,C,G);\n",
         "(A,(E,F)60,B,C,D,G);\n"},
        // Every split compatible: the extension takes them all.
        {{{"EF"}, {"EF"}, {"EF", "BC"}, {"DEF"}, star},
         1,
         3,
         "(A,(B,C)20,((E,F)60,D)20,G);\n",
         "(A,(E,F)60,B,C,D,G);\n"},
    };
    for (const Case &c : cases) {
        constest::settaxa(7, LETTERS);
        // The same trees are counted anew for each setting. The number of compatible splits must
        // be the same both times; the option changes only how many of them enter the tree.
        for (int sub50 : {1, 0}) {
            conssub50_optn = sub50;
            countclusters(c.trees);
            makeconsensus((uli)c.trees.size(), 0);
            EXPECT_EQ(consfifty, c.fifty);
            EXPECT_EQ(conscongruent, c.congruent);
            EXPECT_EQ(consincluded, sub50 ? c.congruent : c.fifty);
            EXPECT_EQ(treestring(), sub50 ? c.withsub50 : c.without);
        }
    }
}

TEST_F(Consensus, LongTreeStringsBreakAfterSixtyColumns) {
    std::vector<std::string> names;
    for (int k = 0; k < 12; k++) names.push_back(std::string("Taxon") + (char)('a' + k));
    constest::settaxa(12, names);
    initconsensus();
    // No splits were counted, so the result is a star tree whose string is just a list of names.
    makeconsensus(1, 0);
    // Each name with its comma takes seven columns. After eight names the line has 1 + 56 = 57
    // columns and goes on; the ninth brings it to 64, and the break follows that comma.
    EXPECT_EQ(treestring(), "(Taxona,Taxonb,Taxonc,Taxond,Taxone,Taxonf,Taxong,Taxonh,Taxoni,\n"
                            "Taxonj,Taxonk,Taxonl);\n");
}

// Quartet support: the stored topologies of every quartet across a split,
// classified by the test from the stored codes.
TEST_F(Consensus, QuartetSupportCountsTheStoredTopologies) {
    std::mt19937 rng(31);
    const int n = 8;
    constest::settaxa(n, LETTERS);
    outgroup = 1;
    // One tree supplies the stored quartets and the other the consensus splits. As they are drawn
    // independently, quartets can support a split as well as contradict it.
    constest::utree truth = constest::randomutree(n, rng), found = constest::randomutree(n, rng);
    std::set<std::string> truesplits = constest::utreesplits(truth, 0);
    // Only equality of the pattern characters matters, so it makes no difference from which taxon
    // the splits were written.
    auto displays = [&](int w, int x, int y, int z) { // truth shows wx | yz
        for (const std::string &p : truesplits)
            if (p[w] == p[x] && p[y] == p[z] && p[w] != p[y]) return true;
        return false;
    };
    quartetinfo = callocquartets(n);
    std::map<std::vector<int>, unsigned> codes;
    for (int d = 3; d < n; d++)
        for (int c = 2; c < d; c++)
            for (int b = 1; b < c; b++)
                for (int a = 0; a < b; a++) {
                    // The codes 1, 2 and 4 stand for ab|cd, ac|bd and ad|bc. The true tree is
                    // fully resolved and shows exactly one of them, so the last needs no test of
                    // its own.
                    unsigned code = displays(a, b, c, d) ? 1 : displays(a, c, b, d) ? 2 : 4;
                    const unsigned none[3] = {7, 15, 8}; // unresolved, or no topology
                    if (d == 7)
                        code = none[(a + b) % 3];
                    else if (d == 6)
                        code |= code == 4 ? 1 : code << 1; // two topologies
                    else if (a == 0 && b == 2)
                        code = 0;
                    writequartet(a, b, c, d, (unsigned char)code);
                    codes[{a, b, c, d}] = code;
                }
    countsteptrees({found, found, found}, rng);
    // The second argument asks for quartet support, so the quartet store must be filled before
    // this call.
    makeconsensus(3, 1);
    // The checks below index the result arrays by row, so a wrong row count has to end the test
    // here.
    ASSERT_EQ(consincluded, n - 3);
    // The sides of each row's split, from its packed pattern.
    for (int r = 0; r < consincluded; r++) {
        // Eight taxa fit into the first word, so p[0] holds the whole pattern.
        const uli *p = splitpatterns + (size_t)splitfreqs[2 * r + 1] * splitlength;
        std::vector<int> A, B;
        for (int i = 0; i < n; i++) (((p[0] >> i) & 1) ? B : A).push_back(i);
        qsupportarr_t e = {0, 0, 0, 0, 0, 0, 0};
        for (size_t i1 = 0; i1 < A.size(); i1++)
            for (size_t i2 = i1 + 1; i2 < A.size(); i2++)
                for (size_t j1 = 0; j1 < B.size(); j1++)
                    for (size_t j2 = j1 + 1; j2 < B.size(); j2++) {
                        // The codes are stored under ascending taxon numbers, so the two pairs are
                        // merged and sorted before the lookup.
                        std::vector<int> q = {A[i1], A[i2], B[j1], B[j2]};
                        std::sort(q.begin(), q.end());
                        unsigned code = codes[q];
                        // Topology bit k pairs q[0] with q[k + 1].
                        int partner = (q[0] == A[i1] || q[0] == A[i2])
                                          ? (q[0] == A[i1] ? A[i2] : A[i1])
                                          : (q[0] == B[j1] ? B[j2] : B[j1]);
                        // A split across the quartet implies the topology that pairs q[0] with the
                        // taxon from its own side. For q = {0, 2, 3, 5} with 0 and 3 on one side,
                        // the partner is q[2], so k = 1 and code bit 2 is the supporting one.
                        int ntop = 0;
                        bool implied = false;
                        // Codes above 7 count as having no topology. Without this limit 15 would
                        // show three set bits and be taken for unresolved instead of missing.
                        for (int k = 0; k < 3 && code <= 7; k++)
                            if (code & (1u << k)) {
                                ntop++;
                                implied |= q[k + 1] == partner;
                            }
                        e.qsum++;
                        if (ntop == 1) (implied ? e.fullres_pro : e.fullres_con)++;
                        // With two stored topologies, the quartet speaks for the split if either
                        // of them is the implied one.
                        if (ntop == 2) (implied ? e.partres_pro : e.partres_con)++;
                        if (ntop == 3) e.unres++;
                        if (ntop == 0) e.missing++;
                    }
        const qsupportarr_t &g = qsupportarr[r];
        // Each quartet takes two taxa from either side, so sides of 3 and 5 give 3 * 10 = 30.
        EXPECT_EQ(g.qsum, (uli)(A.size() * (A.size() - 1) / 2 * B.size() * (B.size() - 1) / 2));
        EXPECT_EQ(g.qsum, e.qsum);
        EXPECT_EQ(g.fullres_pro, e.fullres_pro) << "row " << r;
        EXPECT_EQ(g.fullres_con, e.fullres_con) << "row " << r;
        EXPECT_EQ(g.partres_pro, e.partres_pro) << "row " << r;
        EXPECT_EQ(g.partres_con, e.partres_con) << "row " << r;
        EXPECT_EQ(g.unres, e.unres) << "row " << r;
        EXPECT_EQ(g.missing, e.missing) << "row " << r;
    }
    freequartets();
}

TEST_F(Consensus, QuartetSupportOfATooSmallSideStops) {
    constest::settaxa(5, LETTERS);
    // The call ends the process, so it runs in a child whose exit code and output can be examined.
    testsupport::ChildRun c = testsupport::runinchild([]() {
        qsupportarr_t q;
        // One side has a single taxon, so no pair can be drawn from it and no quartet spans the
        // split.
        quartsupport("01111", 5, &q);
    });
    EXPECT_EQ(c.exitcode, 1);
    EXPECT_EQ(c.out, "\n\n\nHALT: PLEASE REPORT ERROR HS1 TO DEVELOPERS\n\n\n");
}

// DEF in 3 of 4 trees, EF in 2, BC in 1 (six sequences, so DEF and ABC are
// sides of equal size).
class SplitListings : public Consensus {
  protected:
    void SetUp() override {
        constest::settaxa(6, LETTERS);
        // EF occurs in exactly half of the trees and so has no majority; DEF is the only split in
        // the consensus.
        countclusters({{"DEF", "EF"}, {"DEF", "EF"}, {"DEF"}, {"BC"}});
        makeconsensus(4, 0);
    }
};

TEST_F(SplitListings, SplitsFileInSortedOrder) {
    // Each line is the pattern, a tab and the share of trees as a fraction, not a percentage.
    EXPECT_EQ(capturewriter([](FILE *fp) {
                  fprintfsplitsfile(fp, numbiparts, 4, splitfreqs, splitpatterns, splitlength, 6);
              }),
              "***...\t0.7500\n"
              "****..\t0.5000\n"
              "*..***\t0.2500\n");
}

TEST_F(SplitListings, NexusSplitsBlockWithMarkers) {
    // BC and EF are both compatible with DEF and with each other, so all three splits are
    // congruent although only one is included.
    EXPECT_EQ(consfifty, 1);
    EXPECT_EQ(conscongruent, 3);
    std::string out = capturewriter([](FILE *fp) {
        fprintfsplitblocknexus(fp, numbiparts, 4, 0.0f, splitfreqs, splitpatterns, splitlength,
                               consfifty, conscongruent, consincluded, 6);
    });
    // The six single taxa come first as splits 1 to 6, so the counted ones start at 7 and the
    // total is 6 + 3 = 9. Both markers follow split 7 because the majority and the included splits
    // end there.
    EXPECT_EQ(out, "BEGIN Splits;\n"
                   "   DIMENSIONS ntax=6 nsplits=9;\n"
                   "   FORMAT no labels weights no confidences;\n"
                   "   MATRIX\n"
                   "\t[size=1]\t1.0\t1,\n"
                   "\t[size=1]\t1.0\t2,\n"
                   "\t[size=1]\t1.0\t3,\n"
                   "\t[size=1]\t1.0\t4,\n"
                   "\t[size=1]\t1.0\t5,\n"
                   "\t[size=1]\t1.0\t6,\n"
                   "\t[7, size=3]\t0.7500 4 5 6,\n"
                   "\t[end of M_50 splits]\n"
                   "\t[end of splits included in vorran tree]\n"
                   "\t[8, size=2]\t0.5000 5 6,\n"
                   "\t[9, size=2]\t0.2500 2 3,\n"
                   ";\n"
                   "END; [Splits]\n");
}

// Twelve sequences: one blank before each entry, and the outgroup's side
// listed when it is the smaller one. Without any split the matrix still
// ends properly.
TEST_F(Consensus, NexusSplitsBlockOfTwelveSequences) {
    constest::settaxa(12, LETTERS);
    // The cluster has nine taxa, so its complement A, K and L is the smaller side and is listed as
    // 1 11 12.
    countclusters({{"BCDEFGHIJ"}});
    makeconsensus(1, 0);
    std::string out = capturewriter([](FILE *fp) {
        fprintfsplitblocknexus(fp, numbiparts, 1, 0.0f, splitfreqs, splitpatterns, splitlength,
                               consfifty, conscongruent, consincluded, 12);
    });
    EXPECT_NE(out.find("\t[size=1]\t1.0\t12,\n"
                       " \t[13, size=3]\t1.0000 1 11 12,\n"
                       ";\nEND; [Splits]\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("nsplits=13;"), std::string::npos);

    // One tree without clusters, so only the twelve single-taxon entries remain.
    countclusters({{}});
    makeconsensus(1, 0);
    out = capturewriter([](FILE *fp) {
        fprintfsplitblocknexus(fp, numbiparts, 1, 0.0f, splitfreqs, splitpatterns, splitlength,
                               consfifty, conscongruent, consincluded, 12);
    });
    EXPECT_NE(out.find("nsplits=12;"), std::string::npos);
    const std::string tail = "\t[size=1]\t1.0\t12,\n;\nEND; [Splits]\n";
    // Guards the subtraction below, which would wrap round to a huge position if the output were
    // shorter than the expected ending.
    ASSERT_GE(out.size(), tail.size());
    EXPECT_EQ(out.substr(out.size() - tail.size()), tail) << "no empty entry before the ';'";
}

} // namespace

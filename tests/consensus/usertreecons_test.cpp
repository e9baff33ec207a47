// The consensus of user trees: the splits of every tree of a file (rooted
// and unrooted, with and without lengths, labels and comments, multifurcating,
// children in any order), counted against the test's own split count of the
// same trees, the majority-rule consensus with its support values and tree
// string, the orientation by the displayed outgroup, and the edge cases of a
// small file.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "control/vorran.h"
#include "support/capture.h"
#include "support/runcontext.h"
#include "support/simulate.h"

using namespace testsupport;

namespace {

// An alignment over t1 .. tn; the characters do not matter for the splits.
std::string alignmentof(int n) {
    std::vector<std::string> seqs;
    const char *bases = "ACGT";
    for (int i = 0; i < n; i++) {
        std::string s;
        for (int k = 0; k < 8; k++) s += bases[(i * 7 + k * 3 + i * k) % 4];
        seqs.push_back(s);
    }
    return phylip(seqs);
}

// How a tree is written into the file.
struct style {
    bool rooted;     // the root's two subtrees as they are, else a basal trifurcation
    bool lengths;    // ":0.0123" after every node
    bool labels;     // an internal label (and a comment) after some groups
    double collapse; // chance that an inner node is merged into its parent
    bool shuffle;    // children in random order
};

// Writes node v of the simulated tree; `inline` writes only its children
// (merged into the parent's list).
std::string writenode(const simtree &t, int v, const style &st, simrng &rng, bool noparens) {
    std::string s;
    if (v < t.ntaxa) {
        s = taxonname(v);
    } else {
        std::vector<int> ch = t.children[v];
        if (st.shuffle && rng.below(2)) std::swap(ch[0], ch[1]);
        std::string inner;
        for (size_t k = 0; k < ch.size(); k++) {
            int c = ch[k];
            bool merge = c >= t.ntaxa && rng.uniform() < st.collapse;
            if (k > 0) inner += ",";
            inner += writenode(t, c, st, rng, merge);
        }
        if (noparens) return inner;
        s = "(" + inner + ")";
        if (st.labels && rng.below(2)) s += rng.below(2) ? "lab" + std::to_string(v) : "0.95";
        if (st.labels && rng.below(3) == 0) s += "[c]";
    }
    if (st.lengths) {
        char len[32];
        snprintf(len, sizeof len, ":%.4f", t.length[v] > 0 ? t.length[v] : 0.01);
        s += len;
    }
    return s;
}

std::string newick(const simtree &t, const style &st, simrng &rng) {
    const std::vector<int> &top = t.children[t.root];
    std::string inner;
    if (st.rooted) {
        inner = writenode(t, top[0], st, rng, false) + "," + writenode(t, top[1], st, rng, false);
    } else {
        // The basal trifurcation: the larger root child's children go up.
        int big = top[0] >= t.ntaxa ? top[0] : top[1];
        int other = big == top[0] ? top[1] : top[0];
        inner = writenode(t, big, st, rng, true) + "," + writenode(t, other, st, rng, false);
    }
    return "(" + inner + ");";
}

// A tree near `base`: the same topology with new lengths and one taxon moved
// elsewhere (a random leaf pruned and regrafted on a random branch).
simtree nearby(const simtree &base, simrng &rng) {
    simtree t = base;
    for (double &l : t.length) l = 0.02 + 0.1 * rng.uniform();
    int leaf = rng.below(t.ntaxa);
    int p = t.parent[leaf];
    if (p == t.root) return t;
    int sib = t.children[p][0] == leaf ? t.children[p][1] : t.children[p][0];
    int gp = t.parent[p];
    // Remove p: the sibling takes its place under gp.
    for (int &c : t.children[gp])
        if (c == p) c = sib;
    t.parent[sib] = gp;
    // Regraft above a random node other than the root, the leaf and p.
    int target;
    do target = rng.below((int)t.parent.size());
    while (target == t.root || target == leaf || target == p);
    int tp = t.parent[target];
    for (int &c : t.children[tp])
        if (c == target) c = p;
    t.parent[p] = tp;
    t.children[p] = {target, leaf};
    t.parent[target] = p;
    t.parent[leaf] = p;
    return t;
}

split fromword(uli word, int n) {
    split s;
    for (int i = 0; i < n; i++)
        if ((word >> i) & 1u) s.insert(i);
    return s;
}

// The same split written as the side without taxon `og`.
split awayfrom(const split &s, int og, int n) {
    if (!s.count(og)) return s;
    split other;
    for (int i = 0; i < n; i++)
        if (!s.count(i)) other.insert(i);
    return other;
}

// The clusters of a consensus tree string with the support written after
// each of them.
std::map<split, int> supportsof(const std::string &tree, int n, int og) {
    std::map<split, int> out;
    std::vector<split> stack(1);
    for (size_t i = 0; i < tree.size(); i++) {
        char c = tree[i];
        if (c == '(') {
            stack.emplace_back();
        } else if (c == ')') {
            split inner = stack.back();
            stack.pop_back();
            stack.back().insert(inner.begin(), inner.end());
            size_t j = i + 1;
            while (j < tree.size() && isdigit((unsigned char)tree[j])) j++;
            if (j > i + 1) out[awayfrom(inner, og, n)] = std::stoi(tree.substr(i + 1, j - i - 1));
        } else if (c == 't') {
            size_t j = i + 1;
            while (j < tree.size() && isdigit((unsigned char)tree[j])) j++;
            stack.back().insert(std::stoi(tree.substr(i + 1, j - i - 1)) - 1);
            i = j - 1;
        }
    }
    return out;
}

struct UserConsensus : ::testing::Test {
    TempDir dir;
    void load(int n) {
        writefile(dir.file("aln.phy"), alignmentof(n));
        loadalignment(dir.file("aln.phy"));
        mlstart();
    }
    // Counts the splits of the trees of `text` and builds their consensus.
    void consensusof(const std::string &text) {
        writefile(dir.file("trees"), text);
        FILE *fp = fopen(dir.file("trees").c_str(), "r");
        int trees = 0;
        for (char c : text) trees += c == ';';
        usertreesplits(fp, trees);
        fclose(fp);
    }
};

TEST_F(UserConsensus, SplitCountsAndSupportsAreThoseOfTheTreesInAnyWriting) {
    const int n = 12;
    const style styles[] = {
        {true, true, false, 0.0, false},  {false, false, false, 0.0, true},
        {true, false, true, 0.0, true},   {false, true, true, 0.0, true},
        {false, false, false, 0.3, true}, {true, true, true, 0.3, false},
    };
    for (int og : {0, 5}) {
        for (uint64_t seed : {1u, 2u, 3u}) {
            load(n);
            outgroup = og;
            simrng rng(seed);
            simtree base = randomtree(n, 0.01, 0.1, rng);
            std::string text;
            std::map<split, int> count;
            const int trees = 13;
            for (int k = 0; k < trees; k++) {
                simtree t = k < 5 ? base : nearby(base, rng);
                std::string s = newick(t, styles[k % 6], rng);
                text += (k % 2 ? "[tree " + std::to_string(k) + "]\n" : "") + s + "\n";
                for (const split &sp : newicksplits(s, n)) count[awayfrom(sp, og, n)]++;
            }
            consensusof(text);

            ASSERT_EQ(numbiparts, count.size()) << text;
            for (uli k = 0; k < numbiparts; k++) {
                split s = fromword(splitpatterns[splitfreqs[2 * k + 1]], n);
                EXPECT_FALSE(s.count(og)) << "the outgroup is on the '*' side";
                ASSERT_TRUE(count.count(s)) << text;
                EXPECT_EQ((int)splitfreqs[2 * k], count[s]);
            }
            // The majority splits with their supports, in the tree string too.
            std::map<split, int> majority;
            for (const auto &[s, c] : count)
                if (2 * c > trees) majority[s] = (int)std::floor(c * 100.0 / trees + 0.5);
            EXPECT_EQ(consfifty, (int)majority.size());
            std::string tree = capturewriter([](FILE *fp) { writeconsensustree(fp); });
            EXPECT_EQ(supportsof(tree, n, og), majority) << tree;
            EXPECT_EQ(tree.rfind("(t" + std::to_string(og + 1) + ",", 0), 0u) << tree;
        }
    }
}

struct SmallCase {
    const char *what;
    std::string trees;
    std::map<std::string, int> expected; // cluster (names) -> support
};

TEST_F(UserConsensus, SmallFiles) {
    const SmallCase cases[] = {
        {"the same tree three times",
         "((t1,t2),(t3,(t4,t5)));\n(t1,t2,(t3,(t4,t5)));\n((t4,t5):0.1,t3,(t2,t1));\n",
         {{"t3t4t5", 100}, {"t4t5", 100}}},
        {"one split in two of three trees",
         "(t1,t2,(t3,(t4,t5)));\n(t1,t3,(t2,(t4,t5)));\n(t1,t4,(t2,(t3,t5)));\n",
         {{"t4t5", 67}}},
        {"a star tree", "(t1,t2,t3,t4,t5);\n", {}},
    };
    for (const SmallCase &c : cases) {
        load(5);
        outgroup = 0;
        consensusof(c.trees);
        std::map<split, int> expected;
        for (const auto &[names, support] : c.expected) {
            split s;
            for (size_t i = 1; i < names.size(); i += 2) s.insert(names[i] - '1');
            expected[s] = support;
        }
        std::string tree = capturewriter([](FILE *fp) { writeconsensustree(fp); });
        EXPECT_EQ(supportsof(tree, 5, 0), expected) << c.what << ": " << tree;
        EXPECT_EQ(consincluded, (int)expected.size()) << c.what;
    }
}

} // namespace

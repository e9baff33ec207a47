// A small sequence simulator and tree utilities that are independent of the
// program: random binary trees with known branch lengths (also clock-like
// ones), their parenthesised notation, nucleotide
// alignments evolved along them under HKY (transition probabilities in closed
// form, not the program's eigen-decomposition), optionally with Gamma
// distributed rates over the sites, a Newick reader, the splits of
// a tree, the Robinson-Foulds distance and neighbour joining. Tests use them to
// judge the trees the program reconstructs.
#pragma once

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

namespace testsupport {

// A deterministic generator of the test's own (64-bit linear congruential,
// upper bits), so that a simulated data set is the same on every run.
struct simrng {
    uint64_t state;
    explicit simrng(uint64_t seed) : state(seed * 2862933555777941757ULL + 3037000493ULL) {}
    double uniform() {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return (double)(state >> 11) * (1.0 / 9007199254740992.0);
    }
    int below(int n) { return (int)(uniform() * n); }
};

// A rooted binary tree as node records; leaves are 0 .. ntaxa-1.
struct simtree {
    int ntaxa = 0;
    std::vector<int> parent;    // -1 for the root
    std::vector<double> length; // length of the branch above each node
    std::vector<std::vector<int>> children;
    int root = -1;
};

// The ntaxa leaves of a tree, not joined yet.
inline simtree simleaves(int ntaxa) {
    simtree t;
    t.ntaxa = ntaxa;
    t.parent.assign(ntaxa, -1);
    t.length.assign(ntaxa, 0.0);
    t.children.assign(ntaxa, {});
    return t;
}

// Joins two subtrees drawn from active under a new vertex, which is returned
// (the caller adds it to active); its branch lengths are left to the caller.
inline int joinrandompair(simtree &t, std::vector<int> &active, simrng &rng) {
    int i = rng.below((int)active.size());
    int a = active[i];
    active.erase(active.begin() + i);
    int j = rng.below((int)active.size());
    int b = active[j];
    active.erase(active.begin() + j);
    int v = (int)t.parent.size();
    t.parent.push_back(-1);
    t.length.push_back(0.0);
    t.children.push_back({a, b});
    t.parent[a] = t.parent[b] = v;
    return v;
}

// A random tree by random joining of subtrees, branch lengths uniform in [lo, hi].
inline simtree randomtree(int ntaxa, double lo, double hi, simrng &rng) {
    simtree t = simleaves(ntaxa);
    std::vector<int> active;
    for (int i = 0; i < ntaxa; i++) active.push_back(i);
    while (active.size() > 1) {
        const int v = joinrandompair(t, active, rng), a = t.children[v][0], b = t.children[v][1];
        t.length[a] = lo + (hi - lo) * rng.uniform();
        t.length[b] = lo + (hi - lo) * rng.uniform();
        active.push_back(v);
    }
    t.root = active[0];
    return t;
}

// A random tree as randomtree, but each internal branch is short (uniform
// in [shortlo, shorthi]) with probability shortshare: the splits that are
// hard to recover.
inline simtree randomtreeshort(int ntaxa, double lo, double hi, double shortshare, double shortlo,
                               double shorthi, simrng &rng) {
    simtree t = simleaves(ntaxa);
    std::vector<int> active;
    for (int i = 0; i < ntaxa; i++) active.push_back(i);
    while (active.size() > 1) {
        const int v = joinrandompair(t, active, rng);
        for (int c : t.children[v]) {
            const bool shortone = c >= ntaxa && rng.uniform() < shortshare;
            t.length[c] = shortone ? shortlo + (shorthi - shortlo) * rng.uniform()
                                   : lo + (hi - lo) * rng.uniform();
        }
        active.push_back(v);
    }
    t.root = active[0];
    return t;
}

// A random clock-like (ultrametric) tree: random joining of subtrees as in
// a coalescent (the k lineages wait an exponential time of rate k(k-1)/2
// before two of them join), every leaf at height 0 and the heights scaled so
// that the root lies at `depth`; a branch is the difference of the heights at
// its ends.
inline simtree clocktree(int ntaxa, double depth, simrng &rng) {
    simtree t = simleaves(ntaxa);
    std::vector<int> active;
    for (int i = 0; i < ntaxa; i++) active.push_back(i);
    std::vector<double> height(ntaxa, 0.0);
    double now = 0.0;
    while (active.size() > 1) {
        double k = (double)active.size();
        now += -std::log(1.0 - rng.uniform()) / (k * (k - 1.0) / 2.0);
        const int v = joinrandompair(t, active, rng);
        height.push_back(now);
        active.push_back(v);
    }
    t.root = active[0];
    for (size_t v = 0; v < t.parent.size(); v++)
        if (t.parent[v] >= 0) t.length[v] = (height[t.parent[v]] - height[v]) * depth / now;
    return t;
}

// HKY transition probabilities P[i][j](t) in closed form, state order A, C, G,
// T; t in expected substitutions per site, kappa the transition/transversion
// rate ratio.
inline void hkyprob(double t, double kappa, const double pi[4], double p[4][4]) {
    const double piR = pi[0] + pi[2], piY = pi[1] + pi[3];
    const double beta = 1.0 / (2.0 * (piR * piY + kappa * (pi[0] * pi[2] + pi[1] * pi[3])));
    const bool purine[4] = {true, false, true, false};
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++) {
            double piJ = purine[j] ? piR : piY;
            double e1 = std::exp(-beta * t);
            double e2 = std::exp(-beta * t * (1.0 + piJ * (kappa - 1.0)));
            if (i == j)
                p[i][j] = pi[j] + pi[j] * (1.0 / piJ - 1.0) * e1 + (piJ - pi[j]) / piJ * e2;
            else if (purine[i] == purine[j])
                p[i][j] = pi[j] + pi[j] * (1.0 / piJ - 1.0) * e1 - pi[j] / piJ * e2;
            else
                p[i][j] = pi[j] * (1.0 - e1);
        }
}

inline int drawstate(const double *prob, simrng &rng) {
    double u = rng.uniform(), sum = 0.0;
    for (int s = 0; s < 3; s++) {
        sum += prob[s];
        if (u < sum) return s;
    }
    return 3;
}

// Evolves nsites sites along the tree; returns one string of ACGT per taxon.
inline std::vector<std::string> simulatehky(const simtree &t, int nsites, double kappa,
                                            const double pi[4], simrng &rng) {
    const char bases[] = "ACGT";
    std::vector<std::string> seqs(t.ntaxa, std::string(nsites, 'A'));
    std::vector<std::array<std::array<double, 4>, 4>> probs(t.parent.size());
    for (size_t v = 0; v < t.parent.size(); v++) {
        double p[4][4];
        hkyprob(t.length[v], kappa, pi, p);
        for (int i = 0; i < 4; i++)
            for (int j = 0; j < 4; j++) probs[v][i][j] = p[i][j];
    }
    std::vector<int> state(t.parent.size());
    std::vector<int> order; // pre-order from the root
    order.push_back(t.root);
    for (size_t k = 0; k < order.size(); k++)
        for (int c : t.children[order[k]]) order.push_back(c);
    for (int s = 0; s < nsites; s++) {
        state[t.root] = drawstate(pi, rng);
        for (size_t k = 1; k < order.size(); k++) {
            int v = order[k];
            state[v] = drawstate(probs[v][state[t.parent[v]]].data(), rng);
        }
        for (int i = 0; i < t.ntaxa; i++) seqs[i][s] = bases[state[i]];
    }
    return seqs;
}

// A standard normal deviate (Box-Muller).
inline double normaldeviate(simrng &rng) {
    const double u = 1.0 - rng.uniform(), v = rng.uniform();
    return std::sqrt(-2.0 * std::log(u)) * std::cos(6.283185307179586 * v);
}

// A Gamma deviate of shape alpha and mean 1 (Marsaglia and Tsang; a shape
// below 1 through the deviate of shape alpha + 1 times U^(1/alpha)).
inline double gammadeviate(double alpha, simrng &rng) {
    const double shape = alpha < 1.0 ? alpha + 1.0 : alpha;
    const double d = shape - 1.0 / 3.0, c = 1.0 / std::sqrt(9.0 * d);
    double x;
    for (;;) {
        const double z = normaldeviate(rng), v0 = 1.0 + c * z;
        if (v0 <= 0.0) continue;
        const double v = v0 * v0 * v0, u = 1.0 - rng.uniform();
        if (std::log(u) < 0.5 * z * z + d - d * v + d * std::log(v)) {
            x = d * v;
            break;
        }
    }
    if (alpha < 1.0) x *= std::pow(1.0 - rng.uniform(), 1.0 / alpha);
    return x / alpha;
}

// As simulatehky, with a rate per site drawn from a Gamma distribution of
// shape alpha (mean 1) that multiplies every branch length at that site.
inline std::vector<std::string> simulatehkygamma(const simtree &t, int nsites, double kappa,
                                                 const double pi[4], double alpha, simrng &rng) {
    const char bases[] = "ACGT";
    std::vector<std::string> seqs(t.ntaxa, std::string(nsites, 'A'));
    std::vector<int> state(t.parent.size());
    std::vector<int> order;
    order.push_back(t.root);
    for (size_t k = 0; k < order.size(); k++)
        for (int c : t.children[order[k]]) order.push_back(c);
    for (int s = 0; s < nsites; s++) {
        const double rate = gammadeviate(alpha, rng);
        state[t.root] = drawstate(pi, rng);
        for (size_t k = 1; k < order.size(); k++) {
            const int v = order[k];
            double p[4][4];
            hkyprob(t.length[v] * rate, kappa, pi, p);
            state[v] = drawstate(p[state[t.parent[v]]], rng);
        }
        for (int i = 0; i < t.ntaxa; i++) seqs[i][s] = bases[state[i]];
    }
    return seqs;
}

inline std::string taxonname(int i) {
    char buf[16];
    snprintf(buf, sizeof buf, "t%d", i + 1);
    return buf;
}

// The subtree below v in parenthesised notation over the names t1 .. tn,
// without lengths.
inline std::string simsubtree(const simtree &t, int v) {
    if (v < t.ntaxa) return taxonname(v);
    std::string out = "(";
    for (size_t k = 0; k < t.children[v].size(); k++) {
        if (k > 0) out += ",";
        out += simsubtree(t, t.children[v][k]);
    }
    return out + ")";
}

// The simulated tree without lengths, unrooted: the root's first inner child
// is merged into the root, so that the basal vertex has three subtrees.
inline std::string simunrooted(const simtree &t) {
    const std::vector<int> &top = t.children[t.root];
    int merged = top[0] >= t.ntaxa ? top[0] : top[1];
    std::string out = "(";
    bool first = true;
    for (int c : top) {
        const std::vector<int> parts = c == merged ? t.children[c] : std::vector<int>{c};
        for (int p : parts) {
            if (!first) out += ",";
            out += simsubtree(t, p);
            first = false;
        }
    }
    return out + ");";
}

// The alignment in PHYLIP format with names t1, t2, ... padded to 10 characters.
inline std::string phylip(const std::vector<std::string> &seqs) {
    std::string out = std::to_string(seqs.size()) + " " + std::to_string(seqs[0].size()) + "\n";
    for (size_t i = 0; i < seqs.size(); i++) {
        std::string name = taxonname((int)i);
        name.resize(10, ' ');
        out += name + seqs[i] + "\n";
    }
    return out;
}

// A PHYLIP alignment of ntaxa sequences and nsites sites evolved under HKY
// (kappa 4, unequal frequencies) along a random tree with branches of 0.02
// to 0.3, the same for the same seed.
inline std::string simulatedphylip(int ntaxa, int nsites, uint64_t seed) {
    simrng rng(seed);
    simtree t = randomtree(ntaxa, 0.02, 0.3, rng);
    const double pi[4] = {0.3, 0.2, 0.25, 0.25};
    return phylip(simulatehky(t, nsites, 4.0, pi, rng));
}

// A split as the set of taxa on the side without taxon 0 (0-based indices).
typedef std::set<int> split;

// Splits as packed clusters of 32-bit words (bit t of the cluster for taxon
// t), one after the other, as the refinement takes them.
inline std::vector<uint32_t> packedsplits(const std::set<split> &splits, int ntaxa) {
    const int words = (ntaxa + 31) / 32;
    std::vector<uint32_t> out;
    for (const split &s : splits) {
        std::vector<uint32_t> c((size_t)words, 0);
        for (int t : s) c[(size_t)t / 32] |= (uint32_t)1 << (t % 32);
        out.insert(out.end(), c.begin(), c.end());
    }
    return out;
}

// The non-trivial splits of a simulated tree.
inline std::set<split> treesplits(const simtree &t) {
    std::vector<std::vector<int>> below(t.parent.size());
    std::vector<int> order;
    order.push_back(t.root);
    for (size_t k = 0; k < order.size(); k++)
        for (int c : t.children[order[k]]) order.push_back(c);
    for (size_t k = order.size(); k-- > 0;) {
        int v = order[k];
        if (v < t.ntaxa) below[v] = {v};
        for (int c : t.children[v])
            below[v].insert(below[v].end(), below[c].begin(), below[c].end());
    }
    std::set<split> out;
    for (size_t v = 0; v < t.parent.size(); v++) {
        split s(below[v].begin(), below[v].end());
        if (s.count(0)) {
            split other;
            for (int i = 0; i < t.ntaxa; i++)
                if (!s.count(i)) other.insert(i);
            s = other;
        }
        int n = (int)s.size();
        if (n >= 2 && n <= t.ntaxa - 2) out.insert(s);
    }
    return out;
}

// The non-trivial splits of a Newick tree string over the names t1 .. tn
// (lengths, labels and comments ignored); ntaxa is the number of taxa.
inline std::set<split> newicksplits(const std::string &newick, int ntaxa) {
    std::vector<std::vector<int>> stack(1);
    std::vector<std::vector<int>> clusters;
    size_t i = 0;
    while (i < newick.size() && newick[i] != ';') {
        char c = newick[i];
        if (c == '[') {
            while (i < newick.size() && newick[i] != ']') i++;
            i++;
        } else if (c == '(') {
            stack.emplace_back();
            i++;
        } else if (c == ')') {
            std::vector<int> inner = stack.back();
            stack.pop_back();
            clusters.push_back(inner);
            stack.back().insert(stack.back().end(), inner.begin(), inner.end());
            i++;
            while (i < newick.size() && newick[i] != ',' && newick[i] != ')' && newick[i] != ';')
                i++; // label and length of the clade
        } else if (c == 't') {
            size_t j = i + 1;
            while (j < newick.size() && isdigit((unsigned char)newick[j])) j++;
            stack.back().push_back(std::stoi(newick.substr(i + 1, j - i - 1)) - 1);
            i = j;
            while (i < newick.size() && newick[i] != ',' && newick[i] != ')') i++;
        } else {
            i++;
        }
    }
    std::set<split> out;
    for (const auto &cl : clusters) {
        split s(cl.begin(), cl.end());
        if (s.count(0)) {
            split other;
            for (int k = 0; k < ntaxa; k++)
                if (!s.count(k)) other.insert(k);
            s = other;
        }
        int n = (int)s.size();
        if (n >= 2 && n <= ntaxa - 2) out.insert(s);
    }
    return out;
}

// Robinson-Foulds distance: splits in one tree but not the other.
inline int rfdistance(const std::set<split> &a, const std::set<split> &b) {
    int d = 0;
    for (const auto &s : a) d += b.count(s) ? 0 : 1;
    for (const auto &s : b) d += a.count(s) ? 0 : 1;
    return d;
}

// Neighbour joining on a distance matrix; returns the unrooted tree as a
// Newick string over t1 .. tn without lengths.
inline std::string njnewick(std::vector<std::vector<double>> d) {
    int n = (int)d.size();
    std::vector<std::string> label(n);
    for (int i = 0; i < n; i++) label[i] = taxonname(i);
    std::vector<int> active(n);
    for (int i = 0; i < n; i++) active[i] = i;
    while (active.size() > 3) {
        int m = (int)active.size();
        std::vector<double> r(n, 0.0);
        for (int i : active)
            for (int j : active) r[i] += d[i][j];
        double best = 0.0;
        int bi = -1, bj = -1;
        for (int x = 0; x < m; x++)
            for (int y = x + 1; y < m; y++) {
                int i = active[x], j = active[y];
                double q = (m - 2) * d[i][j] - r[i] - r[j];
                if (bi < 0 || q < best) {
                    best = q;
                    bi = i;
                    bj = j;
                }
            }
        label[bi] = "(" + label[bi] + "," + label[bj] + ")";
        for (int k : active)
            if (k != bi && k != bj) d[bi][k] = d[k][bi] = 0.5 * (d[bi][k] + d[bj][k] - d[bi][bj]);
        active.erase(std::find(active.begin(), active.end(), bj));
    }
    return "(" + label[active[0]] + "," + label[active[1]] + "," + label[active[2]] + ");";
}

} // namespace testsupport

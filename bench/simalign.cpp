// Writes a simulated alignment and the tree it was simulated on, for the
// comparison runs of peer_compare.sh:
//
//     simalign dna|aa NTAXA NSITES SEED PREFIX
//
// gives PREFIX.phy (PHYLIP, names t1, t2, ... padded to 10 characters) and
// PREFIX.tree (the unrooted tree with its branch lengths). Nucleotides evolve
// under HKY (rate ratio 4, base frequencies 0.3, 0.2, 0.25, 0.25), amino acids
// under the equal-rates model with equal frequencies, on a random tree with
// branch lengths uniform in [0.02, 0.12]. With dnagamma the nucleotides evolve
// under HKY with Gamma rates over the sites (shape 0.5) on a tree whose
// internal branches are short (0.001 to 0.01) with probability 1/3. The same arguments give the
// same files on every machine.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/simulate.h"

namespace {

using namespace testsupport;

// The subtree below v with its branch lengths; `above` is the length of the
// branch that leads to it.
std::string subtree(const simtree &t, int v, double above) {
    char len[32];
    snprintf(len, sizeof len, ":%.6f", above);
    if (v < t.ntaxa) return taxonname(v) + len;
    std::string s = "(";
    for (size_t k = 0; k < t.children[(size_t)v].size(); k++) {
        const int c = t.children[(size_t)v][k];
        if (k > 0) s += ",";
        s += subtree(t, c, t.length[(size_t)c]);
    }
    return s + ")" + len;
}

// The tree unrooted: the root's inner child is merged into the root, and the
// two branches at the root become one.
std::string unrooted(const simtree &t) {
    const std::vector<int> &top = t.children[(size_t)t.root];
    const int merged = top[0] >= t.ntaxa ? top[0] : top[1];
    const int other = merged == top[0] ? top[1] : top[0];
    std::string s = "(";
    for (int c : t.children[(size_t)merged]) s += subtree(t, c, t.length[(size_t)c]) + ",";
    s += subtree(t, other, t.length[(size_t)other] + t.length[(size_t)merged]);
    return s + ");\n";
}

// Amino-acid sequences under the equal-rates model of 20 states.
std::vector<std::string> simulateaa(const simtree &t, int nsites, simrng &rng) {
    const char residues[] = "ARNDCQEGHILKMFPSTWYV";
    std::vector<std::string> seqs((size_t)t.ntaxa, std::string((size_t)nsites, 'A'));
    std::vector<double> same(t.parent.size());
    for (size_t v = 0; v < t.parent.size(); v++)
        same[v] = 0.05 + 0.95 * std::exp(-t.length[v] * 20.0 / 19.0);
    std::vector<int> order = {t.root}, state(t.parent.size());
    for (size_t k = 0; k < order.size(); k++)
        for (int c : t.children[(size_t)order[k]]) order.push_back(c);
    for (int s = 0; s < nsites; s++) {
        state[(size_t)t.root] = rng.below(20);
        for (size_t k = 1; k < order.size(); k++) {
            const int v = order[k];
            const int up = state[(size_t)t.parent[(size_t)v]];
            // Kept with probability same[v]; otherwise one of the 19 others.
            if (rng.uniform() < same[(size_t)v])
                state[(size_t)v] = up;
            else
                state[(size_t)v] = (up + 1 + rng.below(19)) % 20;
        }
        for (int i = 0; i < t.ntaxa; i++) seqs[(size_t)i][(size_t)s] = residues[state[(size_t)i]];
    }
    return seqs;
}

bool writefile(const std::string &path, const std::string &text) {
    FILE *fp = fopen(path.c_str(), "w");
    if (fp == nullptr) return false;
    const bool ok = fwrite(text.data(), 1, text.size(), fp) == text.size();
    return fclose(fp) == 0 && ok;
}

} // namespace

int main(int argc, char **argv) {
    const std::string kind = argc > 1 ? argv[1] : "";
    if (argc != 6 || (kind != "dna" && kind != "aa" && kind != "dnagamma")) {
        fprintf(stderr, "usage: simalign dna|aa|dnagamma NTAXA NSITES SEED PREFIX\n");
        return 2;
    }
    const bool aa = kind == "aa";
    const int ntaxa = atoi(argv[2]), nsites = atoi(argv[3]);
    if (ntaxa < 4 || nsites < 1) {
        fprintf(stderr, "simalign: at least 4 taxa and 1 site\n");
        return 2;
    }
    const double pi[4] = {0.3, 0.2, 0.25, 0.25};
    simrng rng(strtoull(argv[4], nullptr, 10));
    std::vector<std::string> seqs;
    simtree t;
    if (kind == "dnagamma") {
        // A third of the internal branches short.
        t = randomtreeshort(ntaxa, 0.02, 0.12, 1.0 / 3.0, 0.001, 0.01, rng);
        seqs = simulatehkygamma(t, nsites, 4.0, pi, 0.5, rng);
    } else {
        t = randomtree(ntaxa, 0.02, 0.12, rng);
        seqs = aa ? simulateaa(t, nsites, rng) : simulatehky(t, nsites, 4.0, pi, rng);
    }
    const std::string prefix = argv[5];
    if (!writefile(prefix + ".phy", phylip(seqs)) || !writefile(prefix + ".tree", unrooted(t))) {
        fprintf(stderr, "simalign: cannot write %s.phy or %s.tree\n", argv[5], argv[5]);
        return 1;
    }
    return 0;
}

// The missing-data analysis built the way a user builds it: two overlapping
// gene alignments simulated on one known tree, the quartet file of each gene
// from its own all-quartet pass (-wqf), a combined quartet file written here
// in the documented format (each quartet's code from a gene that holds all
// four taxa, 0 where no gene does), the combined alignment and the subset
// matrix; the reconstruction from -rqf and -rssm must find the true tree,
// and the same seed must repeat it byte for byte, with any number of threads.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "support/runprog.h"
#include "support/simulate.h"

using namespace testsupport;

namespace {

bool contains(const std::string &text, const std::string &part) {
    return text.find(part) != std::string::npos;
}

// A node joining two nodes of the tree under construction.
int join(simtree &t, int a, int b, double length) {
    int v = (int)t.parent.size();
    t.parent.push_back(-1);
    t.length.push_back(length);
    t.children.push_back({a, b});
    t.parent[a] = t.parent[b] = v;
    t.root = v;
    return v;
}

// (((t1,t2),(t3,(t4,t5))),((t6,t7),(t8,(t9,t10)))), every branch 0.1.
simtree truetree() {
    simtree t;
    t.ntaxa = 10;
    t.parent.assign(10, -1);
    t.length.assign(10, 0.1);
    t.children.assign(10, {});
    int a = join(t, 0, 1, 0.1);
    int b = join(t, 2, join(t, 3, 4, 0.1), 0.1);
    int c = join(t, 5, 6, 0.1);
    int d = join(t, 7, join(t, 8, 9, 0.1), 0.1);
    join(t, join(t, a, b, 0.1), join(t, c, d, 0.1), 0.0);
    return t;
}

// Gene A holds t1 .. t8, gene B t1, t2, t3, t6 .. t10: t4 and t5 sit in one
// clade of gene A only, t9 and t10 in one of gene B only, so that the two
// gene trees together determine the whole tree.
const std::vector<int> GENEA = {0, 1, 2, 3, 4, 5, 6, 7};
const std::vector<int> GENEB = {0, 1, 2, 5, 6, 7, 8, 9};

std::string phylipof(const std::vector<std::string> &rows, const std::vector<int> &taxa) {
    std::string out = std::to_string(taxa.size()) + " " + std::to_string(rows[0].size()) + "\n";
    for (size_t k = 0; k < taxa.size(); k++) {
        std::string name = taxonname(taxa[k]);
        name.resize(10, ' ');
        out += name + rows[k] + "\n";
    }
    return out;
}

bool ingene(const std::vector<int> &gene, int taxon) {
    for (int t : gene)
        if (t == taxon) return true;
    return false;
}

unsigned long quartetindex(unsigned long a, unsigned long b, unsigned long c, unsigned long d) {
    return a + b * (b - 1) / 2 + c * (c - 1) * (c - 2) / 6 + d * (d - 1) * (d - 2) * (d - 3) / 24;
}

unsigned long numquartets(unsigned long n) {
    return n < 4 ? 0 : n * (n - 1) * (n - 2) * (n - 3) / 24;
}

const unsigned char CHECK[8] = {0xAF, 0xFE, 0xAF, 0xFE, 0xAB, 0xCC, 0xAB, 0xCC};

// The codes of a quartet file in the documented format: a text header
// ("VORRAN", the version, an empty line, "species: n", "quartets: q",
// "bytes: b", an empty line), the names one per line and an empty line, the
// 8 check bytes, b bytes of codes (quartet q in byte q/2, low half for even
// q), the check bytes again.
std::vector<unsigned char> readquartetfile(const std::string &text,
                                           const std::vector<std::string> &names) {
    size_t pos = 0;
    auto line = [&]() {
        size_t e = text.find('\n', pos);
        std::string l = text.substr(pos, e - pos);
        pos = e + 1;
        return l;
    };
    EXPECT_EQ(line(), "VORRAN");
    line(); // the version
    EXPECT_EQ(line(), "");
    const unsigned long n = names.size(), q = numquartets(n), bytes = (q + 1) / 2;
    EXPECT_EQ(line(), "species: " + std::to_string(n));
    EXPECT_EQ(line(), "quartets: " + std::to_string(q));
    EXPECT_EQ(line(), "bytes: " + std::to_string(bytes));
    EXPECT_EQ(line(), "");
    for (const std::string &name : names) EXPECT_EQ(line(), name);
    EXPECT_EQ(line(), "");
    EXPECT_EQ(text.size(), pos + 8 + bytes + 8);
    if (text.size() != pos + 8 + bytes + 8) return {};
    EXPECT_EQ(memcmp(text.data() + pos, CHECK, 8), 0);
    EXPECT_EQ(memcmp(text.data() + pos + 8 + bytes, CHECK, 8), 0);
    return std::vector<unsigned char>(text.begin() + (long)pos + 8,
                                      text.begin() + (long)(pos + 8 + bytes));
}

unsigned codeof(const std::vector<unsigned char> &codes, unsigned long q) {
    return q % 2 ? codes[q / 2] >> 4 : codes[q / 2] & 0x0f;
}

// The code of quartet a < b < c < d of the combined taxa from one gene, by
// the taxa's positions in it; -1 when the gene lacks one of them.
int genecode(const std::vector<int> &gene, const std::vector<unsigned char> &codes, int a, int b,
             int c, int d) {
    int p[4], k = 0;
    for (int t : {a, b, c, d})
        for (int i = 0; i < (int)gene.size(); i++)
            if (gene[i] == t) p[k++] = i;
    if (k < 4) return -1;
    return (int)codeof(codes, quartetindex(p[0], p[1], p[2], p[3]));
}

std::string combinedquartetfile(const std::vector<unsigned char> &codesA,
                                const std::vector<unsigned char> &codesB, int *missing) {
    const int n = 10;
    std::string out = "VORRAN\ncombined from two genes\n\n";
    out += "species: 10\nquartets: " + std::to_string(numquartets(n)) +
           "\nbytes: " + std::to_string((numquartets(n) + 1) / 2) + "\n\n";
    for (int t = 0; t < n; t++) out += taxonname(t) + "\n";
    out += "\n";
    out.append((const char *)CHECK, 8);
    std::vector<unsigned char> codes((numquartets(n) + 1) / 2, 0);
    *missing = 0;
    for (int d = 3; d < n; d++)
        for (int c = 2; c < d; c++)
            for (int b = 1; b < c; b++)
                for (int a = 0; a < b; a++) {
                    int code = genecode(GENEA, codesA, a, b, c, d);
                    if (code < 0) code = genecode(GENEB, codesB, a, b, c, d);
                    if (code < 0) {
                        code = 0;
                        ++*missing;
                    }
                    unsigned long q = quartetindex(a, b, c, d);
                    codes[q / 2] |= (unsigned char)(q % 2 ? code << 4 : code);
                }
    out.append(codes.begin(), codes.end());
    out.append((const char *)CHECK, 8);
    return out;
}

// The report without its time stamp at the end.
std::string withouttimes(const std::string &report) {
    return report.substr(0, report.find("\n\nTIME STAMP"));
}

TEST(MissingDataE2E, TwoGenesCombinedThroughTheirQuartetFilesGiveTheTrueTree) {
    TempDir dir;
    const simtree tree = truetree();
    const double pi[4] = {0.3, 0.2, 0.25, 0.25};
    simrng rng(97);
    std::vector<std::string> geneA = simulatehky(tree, 1000, 4.0, pi, rng);
    std::vector<std::string> geneB = simulatehky(tree, 1000, 4.0, pi, rng);

    // One all-quartet pass per gene, its quartet file kept.
    std::vector<std::vector<unsigned char>> codes;
    for (auto [name, gene, seqs] : {std::make_tuple(std::string("geneA"), GENEA, geneA),
                                    std::make_tuple(std::string("geneB"), GENEB, geneB)}) {
        std::vector<std::string> rows, names;
        for (int t : gene) {
            rows.push_back(seqs[t]);
            names.push_back(taxonname(t));
        }
        writefile(dir.file(name + ".phy"), phylipof(rows, gene));
        writefile(dir.file("param"), "y\n");
        RunResult r =
            runvorran(dir, {name + ".phy", "-param=param", "-prefix=" + name, "-wqf"}, nullptr);
        ASSERT_EQ(r.exitcode, 0) << r.out;
        EXPECT_TRUE(contains(r.out, "Writing quartet file: " + name + ".allquart\n"));
        codes.push_back(readquartetfile(readfile(dir.file(name + ".allquart")), names));
        ASSERT_FALSE(codes.back().empty());
    }

    // The combined data: quartet file, alignment (gaps where a gene lacks a
    // taxon) and subset matrix.
    int missing = 0;
    writefile(dir.file("comb.allquart"), combinedquartetfile(codes[0], codes[1], &missing));
    EXPECT_GT(missing, 0);
    std::vector<std::string> rows;
    std::string matrix = "10 2\n";
    for (int t = 0; t < 10; t++) {
        rows.push_back((ingene(GENEA, t) ? geneA[t] : std::string(1000, '-')) +
                       (ingene(GENEB, t) ? geneB[t] : std::string(1000, '-')));
        std::string name = taxonname(t);
        name.resize(10, ' ');
        matrix += name + (ingene(GENEA, t) ? "1" : "0") + (ingene(GENEB, t) ? "1" : "0") + "\n";
    }
    writefile(dir.file("comb.phy"), phylipof(rows, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    writefile(dir.file("comb.subsetmatr"), matrix);

    std::vector<std::string> args = {"comb.phy", "-param=param", "-prefix=comb",
                                     "-rssm",    "-voting6",     "-randseed=17"};
    RunResult r = runvorran(dir, args, nullptr);
    ASSERT_EQ(r.exitcode, 0) << r.out;
    EXPECT_TRUE(contains(r.out, "Reading quartet file: comb.allquart\n"));
    EXPECT_TRUE(contains(r.out, "Reading taxon subsets: comb.subsetmatr\n"
                                "   10 species, 2 subsets or genes\n"));
    EXPECT_FALSE(contains(r.out, "Computing quartet maximum likelihood trees"));
    EXPECT_FALSE(contains(r.err, "WARNING: with missing quartets"));
    const std::string treefile = readfile(dir.file("comb.tree"));
    const std::string report = readfile(dir.file("comb.vorran"));
    EXPECT_EQ(rfdistance(newicksplits(treefile, 10), treesplits(tree)), 0) << treefile;
    EXPECT_TRUE(contains(report, "\nThis quartet puzzling tree is completely resolved.\n"));
    EXPECT_TRUE(contains(report, "Analysed quartets: 210\n"));

    // The same seed repeats the run byte for byte.
    RunResult again = runvorran(dir, args, nullptr);
    ASSERT_EQ(again.exitcode, 0);
    EXPECT_EQ(readfile(dir.file("comb.tree")), treefile);
    EXPECT_EQ(withouttimes(readfile(dir.file("comb.vorran"))), withouttimes(report));

    // So does any number of threads: the subset-aware orders and the draws of
    // the missing quartets are the same.
    auto withoutthreads = [](std::string text) {
        size_t at = text.find("Number of threads: ");
        if (at != std::string::npos) text.erase(at, text.find('\n', at) + 1 - at);
        return withouttimes(text);
    };
    for (int threads : {1, 2, 3, 8}) {
        SCOPED_TRACE("threads " + std::to_string(threads));
        std::vector<std::string> more = args;
        more.push_back("-threads=" + std::to_string(threads));
        RunResult t = runvorran(dir, more, nullptr);
        ASSERT_EQ(t.exitcode, 0);
        EXPECT_EQ(readfile(dir.file("comb.tree")), treefile);
        EXPECT_EQ(withoutthreads(readfile(dir.file("comb.vorran"))), withoutthreads(report));
    }

    // Under the default path-penalty scheme the run warns that taxa may be
    // placed into subtrees of the other gene.
    RunResult penalty =
        runvorran(dir, {"comb.phy", "-param=param", "-prefix=comb", "-rssm"}, nullptr);
    EXPECT_EQ(penalty.exitcode, 0);
    EXPECT_TRUE(contains(penalty.err, "WARNING: with missing quartets voting scheme 1 may place "
                                      "taxa into subtrees of other subsets; use -voting6 (or one "
                                      "of 5..12)\n"))
        << penalty.err;
}

} // namespace

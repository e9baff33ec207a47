// The subset matrix: reading a file into the tables and the overlap graph,
// the refusal of every damaged file with its message, the connectivity
// check, and the subset-aware taxon orders drawn from the run's stream.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "control/vorran.h"
#include "support/capture.h"
#include "support/runprog.h"

using namespace testsupport;

namespace {

// The alignment's taxa: Maxspc names in Identif and Namestr (replacing the
// names of an earlier call).
void setnames(const std::vector<std::string> &names) {
    free_cmatrix(Identif);
    free_cmatrix(Namestr);
    Maxspc = (int)names.size();
    initid(Maxspc, &Identif, &Namestr);
    for (int i = 0; i < Maxspc; i++) {
        memcpy(Identif[i], names[i].data(), names[i].size());
        snprintf(Namestr[i], 11, "%s", names[i].c_str());
    }
}

std::vector<std::string> taxa(int n) {
    std::vector<std::string> names;
    for (int i = 1; i <= n; i++) {
        char name[16];
        snprintf(name, sizeof name, "t%d", i);
        names.push_back(name);
    }
    return names;
}

// A subset file: the header and one row per taxon, the name padded to 10.
std::string subsetfile(int ntaxa, const std::vector<std::pair<std::string, std::string>> &rows) {
    std::string text = std::to_string(ntaxa) + " " + std::to_string(rows[0].second.size()) + "\n";
    for (const auto &[name, chars] : rows) {
        std::string padded = name;
        padded.resize(10, ' ');
        text += padded + chars + "\n";
    }
    return text;
}

// Reads the text as the subset file into the run's tables and checks the
// overlap graph, as the puzzling driver does.
void readandcheckdirect(const std::string &text) {
    TempDir dir;
    writefile(dir.file("subsets"), text);
    FILE *fp = fopen(dir.file("subsets").c_str(), "r");
    readsubsetfile(fp, Maxspc, Namestr, &Maxsubset, &ss_setovlgraph, &ss_setoverlaps,
                   &ss_setovllist, &ss_setovllistsize, &ss_matrix, &ss_list, &ss_listsize);
    fclose(fp);
    checkss(Maxsubset, ss_setoverlaps);
}

// The same, returning what it wrote on standard output.
std::string readandcheck(const std::string &text) {
    return capturestdout([&text] { readandcheckdirect(text); });
}

bool member(char c) {
    return c == '1' || c == 'X';
}

// Three subsets over seven taxa: 0 = {t1..t4}, 1 = {t1, t3, t4, t5},
// 2 = {t3 .. t7}; 0 and 1 share three taxa, 1 and 2 three, 0 and 2 two.
const std::vector<std::pair<std::string, std::string>> CHAIN = {
    {"t1", "1X0"}, {"t2", "1-0"}, {"t3", "111"}, {"t4", "X11"},
    {"t5", "0X1"}, {"t6", "00X"}, {"t7", "0-1"}};

TEST(SubsetFile, TablesAndOverlapGraphFromTheMatrix) {
    setnames(taxa(7));
    const std::string out = readandcheck(subsetfile(7, CHAIN));
    EXPECT_EQ(out, "   7 species, 3 subsets or genes\n"
                   "     1. t1\n     2. t2\n     3. t3\n     4. t4\n"
                   "     5. t5\n     6. t6\n     7. t7\n\n");
    ASSERT_EQ(Maxsubset, 3);
    for (int s = 0; s < 3; s++) {
        std::vector<int> list;
        for (int t = 0; t < 7; t++) {
            EXPECT_EQ(ss_matrix[s][t], member(CHAIN[t].second[s]) ? 1 : 0) << s << " " << t;
            if (member(CHAIN[t].second[s])) list.push_back(t);
        }
        EXPECT_EQ(std::vector<int>(ss_list[s], ss_list[s] + ss_listsize[s]), list) << s;
    }
    for (int a = 0; a < 3; a++) {
        std::vector<int> neighbours;
        for (int b = 0; b < 3; b++) {
            int shared = 0;
            for (int t = 0; t < 7; t++)
                shared += member(CHAIN[t].second[a]) && member(CHAIN[t].second[b]) ? 1 : 0;
            EXPECT_EQ(ss_setoverlaps[a][b], shared) << a << " " << b;
            if (a == b) continue;
            EXPECT_EQ(ss_setovlgraph[a][b], shared >= 3 ? shared : 0) << a << " " << b;
            if (shared >= 3) neighbours.push_back(b);
        }
        EXPECT_EQ(std::vector<int>(ss_setovllist[a], ss_setovllist[a] + ss_setovllistsize[a]),
                  neighbours)
            << a;
    }
}

TEST(SubsetFile, InterleavedLayoutReadsLikeOneBlock) {
    setnames(taxa(7));
    std::string text = "7 3\n";
    for (const auto &[name, chars] : CHAIN) {
        std::string padded = name;
        padded.resize(10, ' ');
        text += padded + chars.substr(0, 2) + "\n";
    }
    text += "\n";
    for (const auto &row : CHAIN) text += " " + row.second.substr(2) + "\n";
    readandcheck(text);
    ASSERT_EQ(Maxsubset, 3);
    for (int s = 0; s < 3; s++)
        for (int t = 0; t < 7; t++)
            EXPECT_EQ(ss_matrix[s][t], member(CHAIN[t].second[s]) ? 1 : 0) << s << " " << t;
}

// Names longer than the 10-character field: the subset file in relaxed
// PHYLIP, one row per taxon (a tab or blanks, then the characters), matched
// against the alignment's full names.
TEST(SubsetFile, RelaxedLayoutWithLongNames) {
    std::vector<std::string> names;
    for (const auto &row : CHAIN) names.push_back(row.first + "_of_a_long_taxon_name");
    setnames(taxa(7));
    cmatrix full = new_cmatrix(7, 40);
    for (int t = 0; t < 7; t++) snprintf(full[t], 40, "%s", names[t].c_str());
    std::string text = "7 3\n";
    for (int t = 0; t < 7; t++) text += names[t] + (t % 2 ? "\t" : "   ") + CHAIN[t].second + "\n";
    TempDir dir;
    writefile(dir.file("subsets"), text);
    std::string out = capturestdout([&] {
        FILE *fp = fopen(dir.file("subsets").c_str(), "r");
        readsubsetfile(fp, 7, full, &Maxsubset, &ss_setovlgraph, &ss_setoverlaps, &ss_setovllist,
                       &ss_setovllistsize, &ss_matrix, &ss_list, &ss_listsize);
        fclose(fp);
    });
    EXPECT_TRUE(out.find("     7. t7_of_a_long_taxon_name\n") != std::string::npos) << out;
    ASSERT_EQ(Maxsubset, 3);
    for (int s = 0; s < 3; s++)
        for (int t = 0; t < 7; t++)
            EXPECT_EQ(ss_matrix[s][t], member(CHAIN[t].second[s]) ? 1 : 0) << s << " " << t;
    // Another name in the relaxed file: the message of names that differ
    // names the taxon (the strict layout would have cut every name).
    text.replace(text.find("t4_of"), 2, "t9");
    writefile(dir.file("subsets"), text);
    ChildRun r = runinchild([&] {
        FILE *fp = fopen(dir.file("subsets").c_str(), "r");
        readsubsetfile(fp, 7, full, &Maxsubset, &ss_setovlgraph, &ss_setoverlaps, &ss_setovllist,
                       &ss_setovllistsize, &ss_matrix, &ss_list, &ss_listsize);
    });
    EXPECT_EQ(r.exitcode, 1);
    EXPECT_TRUE(r.out.find("ERROR: Taxon names or order in subset file do not match!!!\n       "
                           "(4 \"t4_of_a_long_taxon_name\" != \"t9_of_a_long_taxon_name\")") !=
                std::string::npos)
        << r.out;
    free_cmatrix(full);
}

struct Damaged {
    const char *what;
    std::string file;
    std::string out, err; // expected at the end of standard output / error
};

std::vector<std::pair<std::string, std::string>> withrow(int t, const std::string &name,
                                                         const std::string &chars) {
    auto rows = CHAIN;
    rows[t] = {name, chars};
    return rows;
}

TEST(SubsetFile, EveryDamagedFileIsRefusedWithItsMessage) {
    auto swapped = CHAIN;
    std::swap(swapped[0], swapped[1]);
    // Three characters a row, four announced: the reader finds the gap
    // itself. 7 x 40 characters cannot be in a file of about 100 bytes.
    std::string shortrows = "7 4\n", shortfile = "7 40\n";
    for (const auto &[name, chars] : CHAIN) {
        std::string padded = name;
        padded.resize(10, ' ');
        shortrows += padded + chars + "    \n";
        shortfile += padded + chars + "\n";
    }
    const std::vector<Damaged> cases = {
        {"a taxon too few", subsetfile(6, std::vector(CHAIN.begin(), CHAIN.end() - 1)),
         "ERROR: Number of taxa in subsetfile does not match!!! (6 != 7)\n", ""},
        {"an unknown taxon", subsetfile(7, withrow(2, "tX", "111")),
         "ERROR: Taxon names or order in subset file do not match!!!\n"
         "       (3 \"t3\" != \"tX\")\n",
         ""},
        {"taxa in another order", subsetfile(7, swapped),
         "ERROR: Taxon names or order in subset file do not match!!!\n"
         "       (1 \"t1\" != \"t2\")\n",
         ""},
        {"a lower-case x", subsetfile(7, withrow(1, "t2", "x00")),
         "ERROR: Unknown character in subset file!!! (\"x\", taxon 2, site 1)\n", ""},
        {"a digit other than 0 and 1", subsetfile(7, withrow(4, "t5", "012")),
         "ERROR: Unknown character in subset file!!! (\"2\", taxon 5, site 3)\n", ""},
        {"a taxon in no subset", subsetfile(7, withrow(5, "t6", "0-0")),
         "ERROR: Taxon in no subset of subset file!!! (6 \"t6\")\n", ""},
        {"fewer subsets than the header says", shortrows,
         "\n\n\nUnable to proceed (missing character at position 4 in sequence 't1')\n\n\n", ""},
        {"a header the file cannot hold", shortfile,
         "\n\n\nUnable to proceed (the file is too short for 7 sequences of 40 characters)\n\n\n",
         ""},
        // Subsets 0 and 2 alone share only t3 and t4.
        {"two subsets sharing two taxa",
         subsetfile(7, {{"t1", "10"},
                        {"t2", "10"},
                        {"t3", "11"},
                        {"t4", "11"},
                        {"t5", "01"},
                        {"t6", "01"},
                        {"t7", "01"}}),
         "",
         "Unable to proceed. More than one connected component! (2 != 1)\n"
         "visited: \n  0, \nseen: \n  \nlost: \n  1, \n"},
    };
    for (const Damaged &c : cases) {
        setnames(taxa(7));
        ChildRun r = runinchild([&] { readandcheckdirect(c.file); });
        EXPECT_EQ(r.exitcode, 1) << c.what;
        auto endswith = [](const std::string &s, const std::string &tail) {
            return s.size() >= tail.size() &&
                   s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
        };
        EXPECT_TRUE(endswith(r.out, c.out)) << c.what << "\n" << r.out;
        EXPECT_EQ(r.err, c.err) << c.what;
    }
}

TEST(SubsetFile, AChainOfSubsetsIsConnectedEvenWhereTwoOfThemShareLittle) {
    // Subsets 0 and 2 share two taxa only, but both overlap subset 1.
    setnames(taxa(7));
    ChildRun r = runinchild([] { readandcheckdirect(subsetfile(7, CHAIN)); });
    EXPECT_EQ(r.exitcode, RETURNED) << r.out << r.err;
    EXPECT_EQ(r.err, "");
}

// Seeds the run's stream without its announcement.
void quietseed(int seed) {
    capturestdout([seed] { initrandom(seed); });
}

std::vector<int> draworder(sspermwork *work) {
    std::vector<int> order(Maxspc);
    permutetaxa_ss(Maxspc, order.data(), Maxsubset, ss_setovllist, ss_setovllistsize, ss_list,
                   ss_listsize, work);
    return order;
}

// Five overlapping genes over twelve taxa, in no simple order.
// Five genes over twelve taxa, each overlapping the next one in three taxa
// (and two of them sharing two taxa more).
const std::vector<std::pair<std::string, std::string>> GENES = {
    {"t1", "10001"}, {"t2", "10000"},  {"t3", "11000"},  {"t4", "11100"},
    {"t5", "11100"}, {"t6", "01100"},  {"t7", "00110"},  {"t8", "00110"},
    {"t9", "00111"}, {"t10", "00011"}, {"t11", "10011"}, {"t12", "00001"}};

TEST(SubsetOrder, EveryTaxonSharesASubsetWithAnEarlierOneAndTheFirstFormOne) {
    setnames(taxa(12));
    readandcheck(subsetfile(12, GENES));
    ASSERT_EQ(Maxsubset, 5);
    quietseed(11);
    sspermwork work = newsspermwork(Maxspc, Maxsubset);
    std::set<int> starts;
    for (int k = 0; k < 300; k++) {
        std::vector<int> order = draworder(&work);
        std::vector<int> sorted = order;
        std::sort(sorted.begin(), sorted.end());
        for (int i = 0; i < Maxspc; i++) ASSERT_EQ(sorted[i], i) << "not a permutation";
        for (int i = 1; i < Maxspc; i++) {
            bool shares = false;
            for (int j = 0; j < i && !shares; j++)
                for (int s = 0; s < Maxsubset && !shares; s++)
                    shares = ss_matrix[s][order[i]] && ss_matrix[s][order[j]];
            ASSERT_TRUE(shares) << "position " << i << " of order " << k;
        }
        // The first taxa are exactly the taxa of one subset.
        int start = -1;
        for (int s = 0; s < Maxsubset && start < 0; s++) {
            std::set<int> first(order.begin(), order.begin() + ss_listsize[s]);
            if (first == std::set<int>(ss_list[s], ss_list[s] + ss_listsize[s])) start = s;
        }
        ASSERT_GE(start, 0) << "order " << k;
        starts.insert(start);
    }
    EXPECT_EQ(starts.size(), 5u); // every subset starts some order
    freesspermwork(&work);
}

TEST(SubsetOrder, TheSameSeedGivesTheSameOrders) {
    setnames(taxa(12));
    readandcheck(subsetfile(12, GENES));
    sspermwork work = newsspermwork(Maxspc, Maxsubset);
    std::vector<std::vector<int>> first, second;
    quietseed(5);
    for (int k = 0; k < 20; k++) first.push_back(draworder(&work));
    quietseed(5);
    for (int k = 0; k < 20; k++) second.push_back(draworder(&work));
    EXPECT_EQ(first, second);
    EXPECT_NE(first[0], first[1]);
    freesspermwork(&work);
}

TEST(SubsetOrder, OneSubsetOfAllTaxaGivesTheUniformRandomPermutation) {
    // With a single subset the start draw picks it, and the taxa are then
    // drawn one by one from all that are left: the uniform permutation of the
    // stream, after that one draw.
    setnames(taxa(9));
    std::vector<std::pair<std::string, std::string>> rows;
    for (const std::string &name : taxa(9)) rows.push_back({name, "1"});
    readandcheck(subsetfile(9, rows));
    sspermwork work = newsspermwork(Maxspc, Maxsubset);
    for (int seed : {1, 2, 3}) {
        quietseed(seed);
        std::vector<int> order = draworder(&work);
        quietseed(seed);
        EXPECT_EQ(randominteger(1), 0);
        std::vector<int> uniform(Maxspc);
        chooser(Maxspc, Maxspc, uniform.data());
        EXPECT_EQ(order, uniform) << seed;
    }
    freesspermwork(&work);
}

} // namespace

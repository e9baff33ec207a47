// Complete runs of the consensus of user trees: the consensus tree with its
// maximum-likelihood branch lengths (with and without the clock) is the tree a
// user-tree evaluation of the consensus topology gives, the report and the
// list of written files name the analysis, the split occurrence file counts
// the splits of every tree, and trees that miss a taxon or name an unknown
// one stop the run with the tree reader's message.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/runprog.h"

using namespace testsupport;

namespace {

bool contains(const std::string &text, const std::string &part) {
    return text.find(part) != std::string::npos;
}

// Five trees of the seven sequences of examples/dna7.phy: rooted and
// unrooted, with and without lengths, in different orders, one with a
// multifurcation. Gorilla Chimp Human and Orang Gorilla Chimp Human are in
// four of them, Chimp Human in three.
const std::string TREES = "((Bovine:0.1,Mouse:0.2):0.05,(Gibbon:0.3,(Orang:0.1,(Gorilla:0.05,("
                          "Chimp:0.02,Human:0.03):0.01)"
                          ":0.02):0.03):0.04);\n"
                          "(Mouse,Bovine,(((Human,Chimp),Gorilla),Orang,Gibbon));\n"
                          "[a comment]((Gorilla,Human),Chimp,(Orang,(Gibbon,(Bovine,Mouse))));\n"
                          "(Bovine,Mouse,(Gibbon,(Gorilla,(Orang,(Chimp,Human)))));\n"
                          "(Human,(Chimp,Gorilla)x,(Orang,(Gibbon,(Mouse,Bovine))):0.5);\n";

// The text of the report between `from` and the next `to`.
std::string between(const std::string &s, const std::string &from, const std::string &to) {
    size_t a = s.find(from);
    if (a == std::string::npos) return "";
    a += from.size();
    size_t b = s.find(to, a);
    return s.substr(a, b == std::string::npos ? std::string::npos : b - a);
}

struct ConsRun {
    TempDir dir;
    RunResult r;
    std::string report, tree;
    ConsRun(const std::string &trees, const std::string &param, std::vector<std::string> extra) {
        dir.copydata("fixtures/alignments/nt_dna7.phy", "data.phy");
        writefile(dir.file("trees.tre"), trees);
        writefile(dir.file("param"), param);
        std::vector<std::string> args = {"data.phy", "trees.tre", "-param=param"};
        args.insert(args.end(), extra.begin(), extra.end());
        r = runvorran(dir, args, nullptr);
        report = readfile(dir.file("trees.tre.vorran"));
        tree = readfile(dir.file("trees.tre.tree"));
    }
};

TEST(UserConsensusE2E, BranchLengthsAreThoseOfEvaluatingTheConsensusTopology) {
    // "x": the parameters are estimated on the neighbour-joining tree in both
    // runs, so that the model is the same; "z" adds the clock.
    for (const std::string param : {"x\ny\n", "x\nz\ny\n"}) {
        ConsRun cons(TREES, param, {"-consensus"});
        ASSERT_EQ(cons.r.exitcode, 0) << cons.r.out;
        EXPECT_TRUE(contains(cons.report, "Parameter estimation uses: neighbor-joining tree"));
        std::string topology =
            between(cons.report, "Consensus tree (in CLUSTAL W notation):\n\n", ";") + ";";
        EXPECT_EQ(topology, "(Bovine,((((Chimp,Human)60,Gorilla)80,Orang)80,Gibbon)100,\nMouse);");

        ConsRun eval(topology + "\n", param, {});
        ASSERT_EQ(eval.r.exitcode, 0) << eval.r.out;
        EXPECT_TRUE(contains(eval.report, "Type of analysis: user tree evaluation\n"));
        EXPECT_EQ(cons.tree, eval.tree);
        EXPECT_EQ(std::count(cons.tree.begin(), cons.tree.end(), '\n'),
                  param.find('z') != std::string::npos ? 2 : 1);
        // The report shows the same branch lengths as the evaluation.
        EXPECT_EQ(between(cons.report, "Consensus tree with maximum likelihood branch lengths\n",
                          "\n\n\n"),
                  between(eval.report,
                          "Unrooted user defined tree with maximum likelihood branch "
                          "lengths\n",
                          "\n\n\n"));
    }
}

TEST(UserConsensusE2E, ReportSplitOccurrencesAndWrittenFiles) {
    ConsRun cons(TREES, "y\n", {"-consensus", "-splitoccur", "-wsl"});
    ASSERT_EQ(cons.r.exitcode, 0) << cons.r.out;
    EXPECT_TRUE(contains(cons.r.out,
                         "Performing consensus construction\n"
                         "Computing maximum likelihood branch lengths (without clock)\n"));
    EXPECT_TRUE(contains(cons.report, "Type of analysis: consensus construction\n"));
    EXPECT_TRUE(contains(cons.report, "\n\nTREE SEARCH\n\n5 tree topologies were specified by "
                                      "the user.\n"));
    EXPECT_TRUE(contains(cons.report, " in the specified set\n of 5 usertrees tree topologies.\n"));
    EXPECT_TRUE(contains(cons.report, " ****... :     4 (0.800)\n")) << cons.report;
    EXPECT_FALSE(contains(cons.report, "QUARTET"));
    EXPECT_TRUE(contains(cons.r.out, "\nAll results written to disk:\n"
                                     "       Vorran report file:           trees.tre.vorran\n"
                                     "       Likelihood distances:         trees.tre.dist\n"
                                     "       Phylip tree file:             trees.tre.tree\n"
                                     "       Split occurrence file:        trees.tre.splitoccur\n"
                                     "       Site likelihoods (PHYLIP):    trees.tre.sitelh\n"))
        << cons.r.out;
    EXPECT_FALSE(contains(cons.r.out, "puzzling step took"));

    // One line per split of every tree: split number, tree, count so far.
    std::istringstream occ(readfile(cons.dir.file("trees.tre.splitoccur")));
    std::string line;
    std::getline(occ, line);
    EXPECT_EQ(line, "split\ttree\tcurroccur");
    std::vector<int> pertree(6, 0);
    std::map<long, long> last;
    long split, tree, count;
    while (occ >> split >> tree >> count) {
        ASSERT_GE(tree, 1);
        ASSERT_LE(tree, 5);
        pertree[tree]++;
        EXPECT_EQ(count, last[split] + 1) << "split " << split;
        last[split] = count;
    }
    // Four binary trees and the second with a multifurcation.
    EXPECT_EQ(pertree, (std::vector<int>{0, 4, 3, 4, 4, 4}));
    // The site log-likelihoods of the one consensus tree.
    std::string sitelh = readfile(cons.dir.file("trees.tre.sitelh"));
    EXPECT_TRUE(contains(sitelh, "\ntr1 ")) << sitelh.substr(0, 40);
    EXPECT_FALSE(contains(sitelh, "\ntr2 "));
}

TEST(UserConsensusE2E, WithoutTreeLikelihoodsTheTreeFileHoldsTheConsensusString) {
    ConsRun cons(TREES, "y\n", {"-consensus", "-notreelh"});
    ASSERT_EQ(cons.r.exitcode, 0) << cons.r.out;
    EXPECT_EQ(cons.tree, "(Bovine,((((Chimp,Human)60,Gorilla)80,Orang)80,Gibbon)100,\nMouse);\n");
    EXPECT_FALSE(contains(cons.r.out, "Computing maximum likelihood branch lengths"));
    EXPECT_FALSE(contains(cons.report, "MAXIMUM LIKELIHOOD BRANCH LENGTHS"));
}

struct BadTree {
    const char *what;
    std::string second; // the second tree of the file
    std::string message;
};

TEST(UserConsensusE2E, TreesMissingATaxonOrNamingAnUnknownOneStopTheRun) {
    const BadTree cases[] = {
        {"a missing taxon", "(Bovine,Mouse,(Gibbon,(Orang,(Gorilla,Chimp))));\n",
         "\n\n\nUnable to proceed (sequences missing in tree)\n\n\n"
         "The error is in tree 2 of the tree file 'trees.tre': it lacks the sequence 'Human'.\n"},
        {"an unknown taxon", "(Bovine,Mouse,(Gibbon,(Orang,(Gorilla,(Chimp,Dog)))));\n",
         "\n\n\nUnable to proceed (unknown sequence 'Dog' in tree)\n\n\n"
         "The error is in tree 2 of the tree file 'trees.tre'.\n"},
    };
    for (const BadTree &c : cases) {
        ConsRun cons("(Bovine,Mouse,(Gibbon,(Orang,(Gorilla,(Chimp,Human)))));\n" + c.second, "y\n",
                     {"-consensus"});
        EXPECT_EQ(cons.r.exitcode, 1) << c.what;
        const std::string tail = "Performing consensus construction\n" + c.message;
        EXPECT_TRUE(cons.r.out.size() >= tail.size() &&
                    cons.r.out.compare(cons.r.out.size() - tail.size(), tail.size(), tail) == 0)
            << c.what << "\n"
            << cons.r.out;
    }
}

} // namespace

// The optional files of a quartet-puzzling run of the real program: the
// unique, chronological and all-steps tree lists, the split occurrence file,
// the splits file, the joint and separate NEXUS files, the unresolved-quartet
// list and the quartet support of the consensus splits. Each is checked in
// its own format and against the others: they describe the same steps.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "e2e/qprun.h"

using namespace testsupport;

namespace {

// Makes puzzling runs and recounts what one output file says from the contents of another. The
// AllFiles tests share a single run, started once for the suite and kept behind a static pointer;
// they only read its files. Its unique tree list, parsed by unique() and turned into weighted
// split counts by splitcounts(), is the reference for several of the other files, with treesplits
// reducing tree strings to comparable patterns. The plain QpFiles tests start their own runs,
// because they vary menu keys, switches, alignment or seed.
const char *DNA7 = "fixtures/alignments/nt_dna7.phy";
// This must equal the step number typed into the menu in SetUpTestSuite; the expected percentages,
// weights and line counts are derived from it.
const unsigned long STEPS = 200;

// The format must hold exactly one floating-point conversion, and the result is cut to 63
// characters.
std::string fmt(const char *f, double a) {
    char buf[64];
    snprintf(buf, sizeof buf, f, a);
    return buf;
}

// A tree with names as written by the step-tree files: the clusters of its
// groups away from the first sequence, which opens the string.
std::set<std::string> treesplits(const std::string &tree, const std::vector<std::string> &names,
                                 bool *binary) {
    // An unrooted binary tree of n sequences has n - 3 inner branches, and the clade count of n -
    // 2 tested below allows for one further group. With 7 names that means 5 clades, of which 4
    // are real splits. The flag also demands that the first sequence opens the string.
    parsedtree t = parsetree(tree, names);
    std::set<std::string> out;
    const int n = (int)names.size();
    *binary = t.ok && t.leaves[0] == names[0] && (int)t.clades.size() == n - 2;
    // A group of n - 1 or n members separates at most one sequence from the rest and says nothing
    // about the tree, so it is left out.
    for (const clade &c : t.clades)
        if ((int)c.members.size() <= n - 2) out.insert(clusterpattern(c.members, n));
    return out;
}

// A name-for-number copy of a numeric canonical tree string.
std::string withnames(const std::string &numeric, const std::vector<std::string> &names) {
    std::string out;
    for (size_t i = 0; i < numeric.size();) {
        // A whole run of digits is read as one number, so 12 becomes the twelfth name and not the
        // first followed by the second. Every number is taken as a sequence number counted from 1,
        // so the string must not carry branch lengths.
        if (isdigit((unsigned char)numeric[i])) {
            size_t j = i;
            while (j < numeric.size() && isdigit((unsigned char)numeric[j])) j++;
            out += names[(size_t)std::stoi(numeric.substr(i, j - i)) - 1];
            i = j;
        } else {
            out += numeric[i++];
        }
    }
    return out;
}

// One run of dna7 with every step file: unique and chronological lists (menu
// j twice), unresolved list (u), joint NEXUS (9), 200 steps.
struct AllFiles : ::testing::Test {
    // The pointer is static because gtest makes a new fixture object for each test, while the run
    // has to outlive them all.
    static QpRun *run;
    static void SetUpTestSuite() {
        // The order of the keys matters: n is followed by its value on the next line, and y comes
        // last because it confirms the menu and starts the run.
        run = new QpRun(DNA7, "j\nj\nu\n9\nn\n200\ny\n",
                        {"-randseed=11", "-wallptrees", "-wsf", "-splitoccur", "-wqf"});
    }
    static void TearDownTestSuite() {
        delete run;
        run = nullptr;
    }
    int n() const { return (int)run->names.size(); }
    // A malformed list is reported with EXPECT only, so the caller still receives what was read
    // and has to check the size before relying on it.
    std::vector<uniquetree> unique() const {
        bool ok;
        std::vector<uniquetree> u = readuniquetrees(run->file("ptorder"), &ok);
        EXPECT_TRUE(ok);
        return u;
    }
    // Split counts over all steps from the unique list, weighted by the counts.
    std::map<std::string, unsigned long> splitcounts() const {
        // A tree found in 3 steps adds 3 to each of its splits. The patterns of one tree form a
        // set, so no split is counted twice for the same step.
        std::map<std::string, unsigned long> out;
        for (const uniquetree &u : unique()) {
            bool binary;
            for (const std::string &p : treesplits(u.tree, run->names, &binary))
                out[p] += (unsigned long)u.count;
        }
        return out;
    }
};
QpRun *AllFiles::run = nullptr;

} // namespace

TEST_F(AllFiles, ClosingListNamesTheStepFiles) {
    ASSERT_EQ(run->r.exitcode, 0) << run->r.out;
    EXPECT_TRUE(has(run->r.out, "       Unique puzzling step trees:   data.phy.ptorder\n"
                                "       Puzzling step tree list:      data.phy.pstep\n"
                                "       All puzzling step trees:      data.phy.ptall\n"));
    EXPECT_TRUE(has(run->r.out, "       Splits:                       data.phy.splits\n"));
    EXPECT_TRUE(has(run->r.out, "       Unresolved quartets:          data.phy.qlist\n"));
}

TEST_F(AllFiles, UniqueListCountsTheDistinctTreesOfAllSteps) {
    std::vector<uniquetree> u = unique();
    ASSERT_FALSE(u.empty());
    const int k = (int)u.size();
    unsigned long sum = 0;
    std::set<int> ids;
    std::set<std::string> trees;
    for (int i = 0; i < k; i++) {
        // The number is the rank in this list and starts at 1, whereas the id, checked after the
        // loop, starts at 0 and follows the order of first appearance.
        EXPECT_EQ(u[i].number, i + 1);
        EXPECT_EQ(u[i].distinct, k);
        EXPECT_EQ(u[i].steps, (int)STEPS);
        // The percentage is compared as text, so 37 of 200 steps must read 18.50; the float
        // division is part of the expected value.
        EXPECT_EQ(u[i].percent, fmt("%.2f", (float)(u[i].count * 100) / (float)STEPS));
        // Equal counts are allowed to follow each other; only a rise down the list is an error.
        if (i > 0) {
            EXPECT_LE(u[i].count, u[i - 1].count);
        }
        bool binary;
        treesplits(u[i].tree, run->names, &binary);
        EXPECT_TRUE(binary) << u[i].tree;
        EXPECT_EQ(u[i].tree.back(), ';');
        sum += (unsigned long)u[i].count;
        ids.insert(u[i].id);
        trees.insert(u[i].tree);
    }
    EXPECT_EQ(sum, STEPS);
    EXPECT_EQ((int)trees.size(), k);
    // With k different integers, a smallest of 0 and a largest of k - 1, the ids are exactly 0 to
    // k - 1 without gaps.
    EXPECT_EQ((int)ids.size(), k);
    EXPECT_EQ(*ids.begin(), 0);
    EXPECT_EQ(*ids.rbegin(), k - 1);
}

TEST_F(AllFiles, ChronologicalAndAllTreesListsReplayTheSteps) {
    bool ok;
    std::vector<chronoline> chrono = readchronological(run->file("pstep"), &ok);
    EXPECT_TRUE(ok);
    ASSERT_EQ(chrono.size(), STEPS);
    std::vector<uniquetree> u = unique();
    // The map holds pointers into u, so u must stay unchanged for as long as byid is used.
    std::map<int, const uniquetree *> byid;
    for (const uniquetree &t : u) byid[t.id] = &t;
    std::vector<std::string> all = splitlines(run->file("ptall"));
    // The loop below indexes both lists with the same i, so a difference in length has to stop the
    // test here.
    ASSERT_EQ(all.size(), STEPS);

    std::map<int, int> seen;
    int distinct = 0;
    for (size_t i = 0; i < chrono.size(); i++) {
        const chronoline &c = chrono[i];
        EXPECT_EQ(c.step, (long)i + 1);
        EXPECT_EQ(c.one, 1);
        EXPECT_EQ(c.total, (int)i + 1);
        // The ids 0, 1, 0, 2 must be printed with 1, 2, 2, 3 distinct trees. An id that skips
        // ahead does not raise the expected number and so shows up as a mismatch.
        if (c.id == distinct) distinct++; // a new tree takes the next identifier
        EXPECT_EQ(c.distinct, distinct) << "step " << i + 1;
        // The file gives the running count of the tree up to this step; the map starts each new id
        // at zero.
        EXPECT_EQ(c.count, ++seen[c.id]) << "step " << i + 1;
        // This has to stop the test, because the lookup on the next line would insert a null
        // pointer for an unknown id and then dereference it.
        ASSERT_TRUE(byid.count(c.id)) << "step " << i + 1;
        EXPECT_EQ(all[i], byid[c.id]->tree) << "step " << i + 1;
    }
    EXPECT_EQ(distinct, (int)u.size());
    // After the last step the running counts must have reached the totals of the unique list.
    for (const uniquetree &t : u) EXPECT_EQ(seen[t.id], t.count);
}

TEST_F(AllFiles, SplitOccurrenceFileCountsTheSplitsOfEachStepTree) {
    std::vector<std::string> lines = splitlines(run->file("splitoccur"));
    // One heading line is followed by n - 3 lines per step, so 7 sequences and 200 steps give 801
    // lines.
    ASSERT_EQ(lines.size(), 1 + STEPS * (size_t)(n() - 3));
    EXPECT_EQ(lines[0], "split\ttree\tcurroccur");
    // The trees of the all-steps list, numbered from 1, that hold each split.
    std::map<std::string, std::set<long>> treesof;
    std::vector<std::string> all = splitlines(run->file("ptall"));
    for (size_t t = 0; t < all.size(); t++) {
        bool binary;
        for (const std::string &p : treesplits(all[t], run->names, &binary))
            treesof[p].insert((long)t + 1);
    }
    std::map<long, std::set<long>> bynumber;
    std::map<long, long> occur;
    long highest = 0;
    for (size_t i = 1; i < lines.size(); i++) {
        long split, tree, cur;
        ASSERT_EQ(sscanf(lines[i].c_str(), "%ld\t%ld\t%ld", &split, &tree, &cur), 3) << lines[i];
        EXPECT_EQ(tree, (long)((i - 1) / (size_t)(n() - 3)) + 1);
        // A split may repeat an earlier number or take the next free one, but may not jump past
        // it.
        EXPECT_LE(split, highest + 1) << "numbers follow the first appearance";
        highest = std::max(highest, split);
        EXPECT_EQ(cur, ++occur[split]);
        bynumber[split].insert(tree);
    }
    // Each numbered split occurs in exactly the trees that hold one split.
    std::multiset<std::set<long>> fromtrees, fromfile;
    // The file gives numbers and no patterns, so splits are matched by the set of trees that hold
    // them. A multiset is needed because two different splits can occur in exactly the same trees.
    for (const auto &e : treesof) fromtrees.insert(e.second);
    for (const auto &e : bynumber) fromfile.insert(e.second);
    // The count of different numbers equals the highest one only if none was left out.
    EXPECT_EQ((long)bynumber.size(), highest);
    EXPECT_TRUE(fromtrees == fromfile);
}

TEST_F(AllFiles, SplitsFileAndReportListTheSplitCountsOfTheTrees) {
    std::map<std::string, unsigned long> counts = splitcounts();
    std::vector<std::string> lines = splitlines(run->file("splits"));
    ASSERT_EQ(lines.size(), counts.size());
    std::vector<std::string> order;
    // The start value lies above any possible frequency, so the first line passes the order test.
    double previous = 2.0;
    for (const std::string &line : lines) {
        size_t tab = line.find('\t');
        ASSERT_NE(tab, std::string::npos) << line;
        std::string p = line.substr(0, tab);
        ASSERT_TRUE(counts.count(p)) << p;
        // The cast makes this a floating division; a split counted 150 times in 200 steps must
        // read 0.7500.
        EXPECT_EQ(line.substr(tab + 1), fmt("%.4f", (double)counts[p] / STEPS));
        EXPECT_LE(atof(line.c_str() + tab + 1), previous);
        previous = atof(line.c_str() + tab + 1);
        order.push_back(p);
    }
    bipartitions b = readbipartitions(run->report);
    // The three lists of the report, joined in this order, must run through the splits file from
    // its top.
    std::vector<splitline> listed = b.majority;
    listed.insert(listed.end(), b.congruent.begin(), b.congruent.end());
    listed.insert(listed.end(), b.incongruent.begin(), b.incongruent.end());
    ASSERT_LE(listed.size(), order.size());
    for (size_t i = 0; i < listed.size(); i++) {
        EXPECT_EQ(listed[i].pattern, order[i]);
        EXPECT_EQ(listed[i].count, counts[listed[i].pattern]);
    }
    // The report may leave out splits at the end and states how many; shown and omitted ones
    // together must account for every line of the file.
    EXPECT_EQ(listed.size() + b.notshown, order.size());
}

TEST_F(AllFiles, UnresolvedListHoldsTheQuartetsOfCodeSevenInIndexOrder) {
    std::string text = run->file("qlist");
    const std::string head = "List of all completely unresolved quartets:\n\n";
    ASSERT_EQ(text.substr(0, head.size()), head);
    std::vector<std::string> lines = splitlines(text.substr(head.size()));
    quartetrow overall;
    std::vector<quartetrow> rows = quartettable(run->report, &overall);
    EXPECT_EQ((long)lines.size(), overall.unresolved);
    ASSERT_GT(lines.size(), 0u) << "dna7 has unresolved quartets";
    // The quartet file of the same run knows the codes.
    std::string qf = run->file("allquart");
    // The blank line after "bytes: " ends the first part of the header and the next one ends the
    // name list. The searches start in the text header and stop at its own blank lines, so they
    // never reach the binary codes.
    size_t names = qf.find("\n\n", qf.find("bytes: ")) + 2;
    size_t headerlength = qf.find("\n\n", names) + 2;
    std::vector<int> codes = quartetcodes(qf, headerlength, n());
    ASSERT_EQ(codes.size(), (size_t)choose(n(), 4));
    std::set<uint64_t> sevens;
    // The position in the vector is the quartet index, which makes this set directly comparable
    // with the indices computed from the listed names.
    for (size_t q = 0; q < codes.size(); q++)
        if (codes[q] == 7) sevens.insert(q);

    std::vector<long> pertaxon((size_t)n(), 0);
    std::set<uint64_t> listed;
    uint64_t previous = 0;
    for (size_t i = 0; i < lines.size(); i++) {
        // Three names take 12 columns each, 10 for the name and 2 blanks, and the fourth starts at
        // column 36, so a valid line has at least 37 characters.
        ASSERT_GE(lines[i].size(), 37u) << lines[i];
        int t[4];
        for (int k = 0; k < 4; k++) {
            std::string name =
                withoutblanks(k < 3 ? lines[i].substr((size_t)k * 12, 10) : lines[i].substr(36));
            auto it = std::find(run->names.begin(), run->names.end(), name);
            ASSERT_NE(it, run->names.end()) << lines[i];
            t[k] = (int)(it - run->names.begin());
            pertaxon[(size_t)t[k]]++;
            if (k < 3) {
                EXPECT_EQ(lines[i].substr((size_t)k * 12 + 10, 2), "  ");
            }
        }
        // The index formula expects strictly ascending positions, so the order is settled before
        // it is applied.
        ASSERT_TRUE(t[0] < t[1] && t[1] < t[2] && t[2] < t[3]) << lines[i];
        uint64_t q = quartetindex(t[0], t[1], t[2], t[3]);
        // Index 0 is valid for the first four sequences, so the start value of previous cannot
        // serve as a lower bound for the first line. Later indices must rise strictly, which also
        // excludes duplicates.
        if (i > 0) {
            EXPECT_GT(q, previous);
        }
        previous = q;
        listed.insert(q);
    }
    EXPECT_TRUE(listed == sevens);
    // Each listed quartet was counted once for each of its four sequences, which is how the rows
    // of the report table are compared.
    for (int i = 0; i < n(); i++) EXPECT_EQ(pertaxon[(size_t)i], rows[(size_t)i].unresolved);
}

TEST_F(AllFiles, JointNexusFileHoldsTaxaDistancesTreesAndSplitsInThisOrder) {
    std::string nex = run->file("nex");
    std::string taxa =
        "#NEXUS\n\nBEGIN Taxa;\n  DIMENSIONS NTAX=" + std::to_string(n()) + ";\n  TAXLABELS\n";
    for (int i = 0; i < n(); i++)
        taxa += "    [" + std::to_string(i + 1) + "] " + run->names[(size_t)i] + "\n";
    taxa += "  ;\nEND; [Taxa]\n\nBEGIN Distances;\n";
    // The expected text runs on into the heading of the distances block, so nothing may stand
    // between the two blocks.
    EXPECT_EQ(nex.substr(0, taxa.size()), taxa);
    size_t dist = nex.find("END; [Distances]"), trees = nex.find("\nBEGIN Trees;\n"),
           splits = nex.find("\nBEGIN Splits;\n");
    ASSERT_NE(dist, std::string::npos);
    ASSERT_NE(trees, std::string::npos);
    ASSERT_NE(splits, std::string::npos);
    EXPECT_LT(dist, trees);
    EXPECT_LT(trees, splits);
    // The closing text is 14 characters long with its newline, so the file may not go on after it.
    EXPECT_EQ(nex.substr(nex.size() - 14), "END; [Splits]\n");

    // Trees block: the translation table and the unique trees with weights.
    std::string block = section(nex, "BEGIN Trees;\n", "END; [Trees]\n");
    std::string translate = "BEGIN Trees;\n  TRANSLATE\n";
    // Every entry ends with a comma except the last, which is followed by the semicolon on a line
    // of its own.
    for (int i = 0; i < n(); i++)
        translate += "    [" + std::to_string(i + 1) + "] " + std::to_string(i + 1) + "  " +
                     run->names[(size_t)i] + (i + 1 < n() ? ",\n" : "\n  ;\n");
    EXPECT_EQ(block.substr(0, translate.size()), translate);
    std::vector<std::string> lines = splitlines(block.substr(translate.size()));
    std::vector<uniquetree> u = unique();
    ASSERT_EQ(lines.size(), u.size());
    std::string previous;
    for (size_t i = 0; i < lines.size(); i++) {
        // The weight is the share of the steps: a tree found in 50 of 200 steps gets 0.25000.
        std::string head = "  TREE t_" + std::to_string(i + 1) + " = [&W " +
                           fmt("%.5f", (double)u[i].count / STEPS) + "] ";
        ASSERT_EQ(lines[i].substr(0, head.size()), head) << lines[i];
        std::string numeric = lines[i].substr(head.size());
        EXPECT_EQ(numeric.substr(0, 3), "(1,");
        // Replacing the numbers by names must give the string at the same rank of the unique list,
        // which ties t_1 to the first tree there, and so on.
        EXPECT_EQ(withnames(numeric, run->names), u[i].tree);
        // Trees of equal count follow the order of their strings.
        if (i > 0 && u[i].count == u[i - 1].count) {
            // This is a comparison of characters, not of numbers, and it settles the order only
            // inside a group of equal counts.
            EXPECT_LT(previous, numeric);
        }
        previous = numeric;
    }

    // Splits block: the trivial splits, then every distinct split in the
    // order of the splits file with the markers of the consensus.
    std::vector<std::string> sl = splitlines(section(nex, "BEGIN Splits;\n", "END; [Splits]\n"));
    std::vector<std::string> splitsfile = splitlines(run->file("splits"));
    const size_t ns = splitsfile.size();
    // Four heading lines, n trivial splits, ns further splits and the closing semicolon are the
    // least the block can hold; the marker lines come on top.
    ASSERT_GE(sl.size(), 4 + (size_t)n() + ns + 1);
    EXPECT_EQ(sl[1], "   DIMENSIONS ntax=" + std::to_string(n()) +
                         " nsplits=" + std::to_string(n() + (int)ns) + ";");
    EXPECT_EQ(sl[2], "   FORMAT no labels weights no confidences;");
    EXPECT_EQ(sl[3], "   MATRIX");
    for (int j = 0; j < n(); j++)
        EXPECT_EQ(sl[4 + (size_t)j], "\t[size=1]\t1.0\t" + std::to_string(j + 1) + ",");
    bipartitions b = readbipartitions(run->report);
    const size_t fifty = b.majority.size(), congruent = fifty + b.congruent.size();
    size_t li = 0;
    std::vector<std::string> markers;
    for (size_t k = 4 + (size_t)n(); k < sl.size() && sl[k] != ";"; k++) {
        // A marker is stored with the number of splits before it, and it does not advance li, so
        // the index into the splits file stays in step.
        if (sl[k].rfind("\t[end of", 0) == 0) {
            markers.push_back(std::to_string(li) + sl[k]);
            continue;
        }
        ASSERT_LT(li, ns);
        // A line of the splits file consists of n pattern characters, a tab and the frequency,
        // hence the offset of n + 1 for the weight.
        const std::string p = splitsfile[li].substr(0, (size_t)n());
        const std::string weight = splitsfile[li].substr((size_t)n() + 1);
        const int cluster = (int)std::count(p.begin(), p.end(), '.');
        // The smaller side of the split is written out, and at equal size the cluster. For 7
        // sequences the pattern **..... has a cluster of 5, so the stars are listed: the first
        // such line with weight 0.7500 reads [8, size=2], then 0.7500 1 2 and a comma.
        const char side = cluster <= n() - cluster ? '.' : '*';
        std::string want = "\t[" + std::to_string(li + (size_t)n() + 1) +
                           ", size=" + std::to_string(std::min(cluster, n() - cluster)) + "]\t" +
                           weight;
        for (int j = 0; j < n(); j++)
            if (p[(size_t)j] == side) want += " " + std::to_string(j + 1);
        EXPECT_EQ(sl[k], want + ",");
        li++;
    }
    EXPECT_EQ(li, ns);
    std::vector<std::string> wantmarkers = {
        std::to_string(fifty) + "\t[end of M_50 splits]",
        std::to_string(congruent) + "\t[end of congruent splits]",
        std::to_string(fifty) + "\t[end of splits included in vorran tree]"};
    // Several markers can fall at the same position, for instance when there are no congruent
    // splits. Sorting both lists checks text and position but not the order of markers that share
    // one.
    std::sort(wantmarkers.begin(), wantmarkers.end());
    std::sort(markers.begin(), markers.end());
    EXPECT_EQ(markers, wantmarkers);
}

TEST(QpFiles, SeparateNexusFilesHoldTheBlocksOfTheJointFile) {
    QpRun joint(DNA7, "9\nn\n150\ny\n", {"-randseed=12"});
    // Seed and step number match the joint run, and only the way of asking for NEXUS output
    // differs, so the blocks can be compared character by character.
    QpRun apart(DNA7, "n\n150\ny\n", {"-randseed=12", "-wallnex", "-nexsep"});
    ASSERT_EQ(joint.r.exitcode, 0);
    ASSERT_EQ(apart.r.exitcode, 0);
    EXPECT_FALSE(apart.exists("nex"));
    std::string nex = joint.file("nex"), trees = apart.file("ptorder.nex"),
                splits = apart.file("ptsplits.nex");
    // Everything before the trees block, taxa and distances alike, is expected again at the top of
    // both separate files.
    std::string head = nex.substr(0, nex.find("BEGIN Trees;"));
    ASSERT_TRUE(has(head, "END; [Distances]\n\n"));
    EXPECT_EQ(trees, head + section(nex, "BEGIN Trees;", "BEGIN Splits;"));
    // The splits block is the last one, so the end mark is a text that does not occur in the file.
    EXPECT_EQ(splits, head + section(nex, "BEGIN Splits;", "no such text"));
    EXPECT_EQ(reportbody(joint.report), reportbody(apart.report));
}

TEST(QpFiles, MenuKeyJChoosesTheTreeLists) {
    // Each press of j moves to the next of four states: no list, unique only, both, chronological
    // only. The fourth press must lead back to the first state.
    struct Case {
        const char *keys;
        bool unique, chronological;
    } cases[] = {{"", false, false},
                 {"j\n", true, false},
                 {"j\nj\n", true, true},
                 {"j\nj\nj\n", false, true},
                 {"j\nj\nj\nj\n", false, false}};
    for (const Case &c : cases) {
        // The remaining keys are the same in every case, so differences in the files can come only
        // from the number of j presses.
        QpRun run(DNA7, std::string(c.keys) + "n\n20\ny\n", {"-randseed=13"});
        ASSERT_EQ(run.r.exitcode, 0) << c.keys;
        EXPECT_EQ(run.exists("ptorder"), c.unique) << c.keys;
        EXPECT_EQ(run.exists("pstep"), c.chronological) << c.keys;
        // The closing list has to name a file exactly when the run has written it.
        EXPECT_EQ(has(run.r.out, "Unique puzzling step trees:   data.phy.ptorder"), c.unique);
        EXPECT_EQ(has(run.r.out, "Puzzling step tree list:      data.phy.pstep"), c.chronological);
        // These two files belong to the -wallptrees switch and the u key, so no number of j
        // presses may produce them.
        EXPECT_FALSE(run.exists("ptall"));
        EXPECT_FALSE(run.exists("qlist"));
    }
}

// The quartet support of a split from the quartet codes: the pairs a1 < a2
// of the outgroup side and b1 < b2 of the cluster, each quartet compared with
// the tree a1a2|b1b2 the split implies. Returns the line ending of the report.
std::string quartetsupport(const std::string &pattern, const std::vector<int> &codes,
                           const char *lead) {
    const int n = (int)pattern.size();
    std::vector<int> A, B; // outgroup side, cluster
    // A star marks the outgroup side and any other character the cluster. Both sides need at least
    // two members, or no quartet spans the split and the divisions at the end have a zero divisor.
    for (int i = 0; i < n; i++) (pattern[(size_t)i] == '*' ? A : B).push_back(i);
    long fp = 0, fc = 0, pp = 0, pc = 0, ur = 0, md = 0, sum = 0;
    for (size_t i = 0; i < A.size(); i++)
        for (size_t j = i + 1; j < A.size(); j++)
            for (size_t k = 0; k < B.size(); k++)
                for (size_t l = k + 1; l < B.size(); l++) {
                    int t[4] = {A[i], A[j], B[k], B[l]};
                    // The stored codes refer to the quartet in ascending order, so the pairs of
                    // the split lose their places here and have to be found again below.
                    std::sort(t, t + 4);
                    int code = codes[(size_t)quartetindex(t[0], t[1], t[2], t[3])];
                    // The implied tree as a bit of the sorted quartet:
                    // 1 = t0t1|t2t3, 2 = t0t2|t1t3, 4 = t0t3|t1t2.
                    int partner = t[0] == A[i]   ? A[j]
                                  : t[0] == A[j] ? A[i]
                                  : t[0] == B[k] ? B[l]
                                                 : B[k];
                    // The tree is fixed by the partner of the smallest member. With A pair 0, 3
                    // and B pair 1, 5 the sorted quartet is 0, 1, 3, 5; the partner of 0 is 3,
                    // which is t[2], so the implied bit is 2.
                    int implied = partner == t[1] ? 1 : partner == t[2] ? 2 : 4;
                    // The code is a set of trees: one bit is a resolved quartet, two bits a partly
                    // resolved one, three bits an unresolved one. Code 3 counts for the split if
                    // the implied bit is 1 or 2 and against it if that is 4.
                    int bits = (code & 1) + ((code >> 1) & 1) + ((code >> 2) & 1);
                    sum++;
                    // Codes without a usable tree are taken out first, since a code of 0 has no
                    // bits and would otherwise land in the last branch as evidence against the
                    // split.
                    if (code == 0 || code > 7)
                        md++;
                    else if (bits == 3)
                        ur++;
                    else if (bits == 1)
                        (code == implied ? fp : fc)++;
                    else
                        ((code & implied) ? pp : pc)++;
                }
    // A split of 2 against 5 sequences is judged by 1 * 10 = 10 quartets.
    EXPECT_EQ(sum, (long)(choose((int)A.size(), 2) * choose((int)B.size(), 2)));
    // Each share is rounded separately, so the printed percentages need not add up to 100. The md
    // field appears only when such quartets exist, and the number after the slash is the total.
    return lead + std::string("f+=") + fmt("%.0f", 100.0 * fp / sum) +
           "|p+=" + fmt("%.0f", 100.0 * pp / sum) + "|f-=" + fmt("%.0f", 100.0 * fc / sum) +
           "|p-=" + fmt("%.0f", 100.0 * pc / sum) + "|ur=" + fmt("%.0f", 100.0 * ur / sum) +
           (md ? "|md=" + fmt("%.0f", 100.0 * md / sum) : "") + "/" + std::to_string(sum);
}

// Quartet support of the consensus splits (-qsupport), recounted from the
// codes of the quartet file of the same run; with -consmrel also for the
// congruent splits below 50 % that join the tree.
TEST(QpFiles, QuartetSupportOfTheConsensusSplitsFollowsTheStoredCodes) {
    struct Case {
        const char *alignment, *seed;
        bool sub50;
    } cases[] = {{DNA7, "-randseed=14", false},
                 {"fixtures/alignments/aa_stew6.phy", "-randseed=15", true}};
    for (const Case &c : cases) {
        std::vector<std::string> extra = {c.seed, "-qsupport", "-wqf"};
        if (c.sub50) extra.push_back("-consmrel");
        QpRun run(c.alignment, "n\n300\ny\n", extra);
        ASSERT_EQ(run.r.exitcode, 0) << run.r.out;
        const int n = (int)run.names.size();
        // The tree string is written twice.
        std::string twice =
            paragraphafter(run.report, "Quartet puzzling tree (in CLUSTAL W notation):\n\n");
        // If the two copies differ in length or content, the halves no longer match, so one
        // comparison covers both.
        const size_t half = twice.size() / 2;
        EXPECT_EQ(twice.substr(0, half), twice.substr(half));
        EXPECT_TRUE(parsetree(twice.substr(0, half), run.names).ok) << twice;
        std::string qf = run.file("allquart");
        size_t names = qf.find("\n\n", qf.find("bytes: ")) + 2;
        std::vector<int> codes = quartetcodes(qf, qf.find("\n\n", names) + 2, n);
        ASSERT_EQ(codes.size(), (size_t)choose(n, 4));

        bipartitions b = readbipartitions(run.report);
        ASSERT_FALSE(b.majority.empty());
        // The lead is compared as part of the line: majority splits carry three blanks before the
        // support text, congruent ones none.
        for (const splitline &s : b.majority)
            EXPECT_EQ(s.rest, quartetsupport(s.pattern, codes, "   ")) << s.printed;
        EXPECT_EQ(b.congruent.empty(), !c.sub50) << "stew6 has congruent splits, dna7 none";
        for (const splitline &s : b.congruent)
            EXPECT_EQ(s.rest, quartetsupport(s.pattern, codes, "")) << s.printed;
        // An incongruent split is not in the tree, so nothing may follow its entry.
        for (const splitline &s : b.incongruent) EXPECT_EQ(s.rest, "") << s.printed;
    }
}

// The same seed gives the same results, file for file; another seed other steps.
TEST(QpFiles, TheSameSeedGivesByteIdenticalResults) {
    const std::vector<std::string> switches = {"-wallptrees", "-wsf", "-splitoccur", "-wqf",
                                               "-wqla"};
    const std::vector<std::string> exts = {"tree",  "dist",     "ptorder",    "pstep",
                                           "ptall", "splits",   "splitoccur", "nex",
                                           "qlist", "allquart", "allquartlh"};
    // The seed is added to a copy, so the three runs share every other switch.
    auto with = [&](const char *seed) {
        std::vector<std::string> a = switches;
        a.push_back(seed);
        return a;
    };
    const std::string param = "j\nj\nu\n9\nn\n300\ny\n";
    QpRun first(DNA7, param, with("-randseed=21"));
    QpRun second(DNA7, param, with("-randseed=21"));
    QpRun other(DNA7, param, with("-randseed=22"));
    ASSERT_EQ(first.r.exitcode, 0);
    ASSERT_EQ(second.r.exitcode, 0);
    ASSERT_EQ(other.r.exitcode, 0);
    // Only the bodies are compared, because the time stamp, whose presence is checked next, can
    // differ between runs.
    EXPECT_EQ(reportbody(first.report), reportbody(second.report));
    EXPECT_TRUE(has(first.report, "\n\nTIME STAMP\n\n"));
    for (const std::string &e : exts) {
        ASSERT_TRUE(first.exists(e)) << e;
        // Comparing inside EXPECT_TRUE keeps the contents, binary for some files, out of the
        // failure message.
        EXPECT_TRUE(first.file(e) == second.file(e)) << e;
    }
    // Without this difference the equality above would also hold for a program that ignores the
    // seed.
    EXPECT_NE(first.file("ptall"), other.file("ptall"));
    EXPECT_NE(first.file("pstep"), other.file("pstep"));
}

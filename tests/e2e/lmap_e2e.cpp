// Likelihood mapping with the real program on dna7 (7 sequences, 35
// quartets): all quartets and random samples with a fixed seed, two to four
// clusters from the menu dialogue and every way the dialogue can fail, the
// same clusters from a cluster file (-lmclust) and the files it refuses, the
// diagram switches and the table file. Every diagram written is checked with
// Ghostscript, xmllint and rsvg-convert.
#include <cstdint>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/runprog.h"

namespace {

using namespace testsupport;

// Plain substring search with no anchoring, so a match anywhere in the text counts; expected
// strings carry their own line breaks where the position in a line matters.
bool contains(const std::string &text, const std::string &part) {
    return text.find(part) != std::string::npos;
}

// Each search resumes one character after the last hit, so overlapping hits count separately: "aa"
// is found twice in "aaa". The markers counted by the tests cannot overlap themselves, so there
// the result is the number of dots or trace lines.
int count(const std::string &hay, const std::string &needle) {
    int n = 0;
    for (size_t p = hay.find(needle); p != std::string::npos; p = hay.find(needle, p + 1)) n++;
    return n;
}

// Multiplies before it divides: after step i, r holds C(n-k+i, i), so the integer division leaves
// no remainder. C(6,3) runs through 4, 4*5/2 = 10 and 10*6/3 = 20. A cluster with fewer than k
// members yields 0 instead of wrapping round.
uint64_t binomial(int n, int k) {
    if (n < k) return 0;
    uint64_t r = 1;
    for (int i = 1; i <= k; i++) r = r * (uint64_t)(n - k + i) / (uint64_t)i;
    return r;
}

// Asks the shell whether the tool is on the PATH, so that a missing tool is reported with its own
// message instead of looking like a rejected diagram.
bool havetool(const char *name) {
    std::string cmd = std::string("command -v ") + name + " >/dev/null 2>&1";
    return system(cmd.c_str()) == 0;
}

// Gives the exit status of the command with its output discarded. A command that did not exit
// normally gives -1, which cannot be mistaken for the 0 the callers expect.
int shell(const std::string &cmd) {
    int status = system((cmd + " >/dev/null 2>&1").c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The order matters: answer i of a dialogue belongs to NAMES[i], and quartetcounts() looks for the
// names in the report one after the other in this order.
const char *NAMES[7] = {"Bovine", "Mouse", "Gibbon", "Orang", "Gorilla", "Chimp", "Human"};

// One complete run in a directory of its own. The constructor does all the work and the texts stay
// as they were read, so two runs can be compared side by side; dir is a member because later
// checks still open files in it.
struct LmapRun {
    TempDir dir;
    RunResult r;
    std::string report, eps, svg, table;
    // Param holds the menu answers, one per line, which the program gets through -param. The exit
    // code is not checked here, so a test has to assert r.exitcode before it relies on the texts.
    LmapRun(const std::string &param, std::vector<std::string> extra = {},
            const std::vector<std::pair<std::string, std::string>> &files = {}) {
        dir.copydata("fixtures/alignments/nt_dna7.phy", "data.phy");
        // These must be in place before the program starts, since an argument in extra such as
        // -lmclust may name one of them.
        for (const auto &[name, text] : files) writefile(dir.file(name), text);
        writefile(dir.file("param"), param);
        std::vector<std::string> args = {"data.phy", "-param=param"};
        for (auto &e : extra) args.push_back(e);
        r = runvorran(dir, args, nullptr);
        report = readfile(dir.file("data.phy.vorran"));
        eps = readfile(dir.file("data.phy.eps"));
        svg = readfile(dir.file("data.phy.svg"));
        table = readfile(dir.file("data.phy.lmaptab"));
    }
    // The report without its time stamp, which differs between runs.
    std::string reportbody() const { return report.substr(0, report.find("\n\nTIME STAMP")); }
    // The EPS without its creation date.
    std::string epsbody() const {
        // Cuts from the marker up to, but not including, the line break that ends the date, so the
        // rest of the document still compares byte for byte. Without the marker the text is
        // returned whole.
        size_t a = eps.find("%%CreationDate: ");
        return a == std::string::npos ? eps : eps.substr(0, a) + eps.substr(eps.find('\n', a));
    }
    // "#quartets" of each sequence and of the sums row in the region table.
    std::vector<unsigned long> quartetcounts() const {
        // Holds eight numbers when the table is complete: seven sequences and the sum. If a name
        // is not found the vector stays shorter, and a comparison with the expected eight fails.
        std::vector<unsigned long> out;
        size_t p = report.find("Quartet support of regions a1, a2, a3:");
        for (int i = 0; i < 7 && p != std::string::npos; i++) {
            // The search goes on from the previous name, never from the start, so names mentioned
            // earlier in the report are not picked up. The blank after the name keeps a longer
            // name with the same beginning from matching.
            p = report.find(std::string(NAMES[i]) + " ", p);
            if (p == std::string::npos) break;
            // The number is the first thing after the name; strtoul skips the padding and stops at
            // the first character that is not a digit.
            out.push_back(strtoul(report.c_str() + p + strlen(NAMES[i]), nullptr, 10));
        }
        // The sums row has no name: it is recognised by the blanks that follow the rule of dashes.
        // The offset 4 below steps over the three dashes and the line break. If p is already npos,
        // this search finds nothing either.
        p = report.find("---\n               ", p);
        if (p != std::string::npos) out.push_back(strtoul(report.c_str() + p + 4, nullptr, 10));
        return out;
    }
    // Ghostscript, xmllint and rsvg-convert accept the documents that exist.
    void checkdiagrams() const {
        // An empty text stands for a document that was not written, so a run with only one kind of
        // diagram needs only the tools for that kind.
        if (!eps.empty()) {
            // A failed ASSERT leaves only this method: the SVG checks below are then skipped,
            // while the calling test goes on but is marked as failed.
            ASSERT_TRUE(havetool("gs")) << "gs is missing: install ghostscript (.ci/run does)";
            // The nullpage device makes Ghostscript execute the whole program without drawing a
            // page, so a PostScript error shows up in the exit status and no output file is left
            // behind.
            EXPECT_EQ(shell("gs -q -dBATCH -dNOPAUSE -dSAFER -sDEVICE=nullpage '" +
                            dir.file("data.phy.eps") + "'"),
                      0);
        }
        if (!svg.empty()) {
            ASSERT_TRUE(havetool("xmllint")) << "xmllint is missing: install libxml2-utils";
            ASSERT_TRUE(havetool("rsvg-convert"))
                << "rsvg-convert is missing: install librsvg2-bin";
            // Tests that the XML is well formed, not that it is valid SVG; the rendering that
            // follows covers what the viewer makes of it.
            EXPECT_EQ(shell("xmllint --noout '" + dir.file("data.phy.svg") + "'"), 0);
            EXPECT_EQ(shell("rsvg-convert -f png -o '" + dir.file("lm.png") + "' '" +
                            dir.file("data.phy.svg") + "'"),
                      0);
        }
    }
};

TEST(LmapE2E, AllQuartets) {
    // The answer b selects likelihood mapping and y starts the run. With only seven sequences all
    // quartets are taken without being asked for.
    LmapRun run("b\ny\n", {"-randseed=3", "-wlmaptab"});
    ASSERT_EQ(run.r.exitcode, 0) << run.r.out;
    EXPECT_TRUE(contains(run.r.out, "Performing likelihood mapping analysis\n"));
    // The two trace lines around the analysis: a counter, the driver's
    // source file (however the build names it) and a line number.
    std::smatch trace;
    // The pattern requires the two trace lines to be directly adjacent. The two groups capture the
    // file name alone, so the line numbers are free to change.
    ASSERT_TRUE(std::regex_search(run.r.err, trace,
                                  std::regex("PPP1: 0 \\(([^:\n]+):[0-9]+\\)\n"
                                             "PPP1: 1 \\(([^:\n]+):[0-9]+\\)\n")))
        << run.r.err;
    EXPECT_EQ(trace[1], trace[2]);
    // No further trace line may stand elsewhere in the error output.
    EXPECT_EQ(count(run.r.err, "PPP1: "), 2);
    EXPECT_TRUE(contains(run.r.out, "\n Likelihood mapping diagram (EPS):   data.phy.eps\n"
                                    " Likelihood mapping diagram (SVG):   data.phy.svg\n"
                                    "       Likelihood mapping table:     data.phy.lmaptab\n"));
    EXPECT_FALSE(contains(run.r.out, "Phylip tree file"));
    EXPECT_FALSE(fileexists(run.dir.file("data.phy.tree")));
    EXPECT_TRUE(contains(run.report, "Type of analysis: likelihood mapping\n"));
    EXPECT_TRUE(contains(run.report, "Number of quartets: 35 (all possible)\n"));
    EXPECT_TRUE(contains(run.report, "Sequences are not grouped in clusters.\n"));
    EXPECT_FALSE(contains(run.report, "TREE SEARCH"));
    // every sequence is in C(6,3) quartets, the sums row counts each once
    std::vector<unsigned long> want(7, binomial(6, 3));
    // The sum is C(7,4) = 35, which agrees with the rows: 7 sequences times 20 quartets, divided
    // by the 4 sequences in a quartet.
    want.push_back(35);
    EXPECT_EQ(run.quartetcounts(), want);
    EXPECT_EQ(count(run.eps, " tl dot\n"), 35);
    EXPECT_EQ(count(run.svg, "<circle "), 35);
    EXPECT_FALSE(contains(run.eps, "CHANGE HERE"));
    run.checkdiagrams();

    // The table: one line per sequence, then "Overall" with the numbers of
    // the report's overall resolution and no line end.
    for (int i = 0; i < 7; i++)
        EXPECT_TRUE(contains(run.table, std::string(i ? "\n" : "") + NAMES[i] + "\t20\t"))
            << NAMES[i];
    size_t o = run.table.find("Overall\t35\t");
    ASSERT_NE(o, std::string::npos) << run.table;
    double res, part, unres;
    ASSERT_EQ(sscanf(run.table.c_str() + o, "Overall\t35\t%lf\t%lf\t%lf", &res, &part, &unres), 3);
    // The three shares are printed as rounded percentages, so their sum may miss 100 by a little.
    EXPECT_NEAR(res + part + unres, 100.0, 1e-3);
    char line[160];
    // Turns the percentage back into a number of quartets: 35 * res / 100 is res * 0.35, so 80
    // percent would print as 28 quartets. This ties the table and the report to the same result.
    snprintf(line, sizeof line, "quartets (regions 1+2+3): %6.0f (= %6.2f%%)\n", res * 0.35, res);
    EXPECT_TRUE(contains(run.report, line)) << line;
    EXPECT_NE(run.table.back(), '\n');
}

// Asks for 50 quartets where only 35 different ones exist, so the sample must contain repeats.
// Each draw still counts as a quartet of its own in the report, in the dots and in the sums row.
TEST(LmapE2E, RandomSampleIsReproducibleFromTheSeed) {
    const std::string param = "b\nn\n50\ny\n";
    // Runs a and b differ in nothing but their directory; c differs in the seed alone.
    LmapRun a(param, {"-randseed=11", "-wlmaptab"}), b(param, {"-randseed=11", "-wlmaptab"}),
        c(param, {"-randseed=12", "-wlmaptab"});
    for (const LmapRun *r : {&a, &b, &c}) ASSERT_EQ(r->r.exitcode, 0) << r->r.out;
    EXPECT_TRUE(contains(a.report, "Number of quartets: 50 (random choice)\n"));
    EXPECT_EQ(count(a.svg, "<circle "), 50);
    EXPECT_EQ(a.quartetcounts().back(), 50u);
    // the same seed: the same sample, the same files
    EXPECT_EQ(a.svg, b.svg);
    EXPECT_EQ(a.epsbody(), b.epsbody());
    EXPECT_EQ(a.table, b.table);
    EXPECT_EQ(a.reportbody(), b.reportbody());
    // another seed: another sample
    EXPECT_NE(a.svg, c.svg);
    // the sample's per-sequence counts add up to four per quartet
    std::vector<unsigned long> n = a.quartetcounts();
    unsigned long sum = 0;
    for (int i = 0; i < 7; i++) sum += n[i];
    EXPECT_EQ(sum, 4u * 50);
    a.checkdiagrams();
}

// Clusters from the dialogue: the number of quartets and each sequence's
// share follow from the cluster sizes.
TEST(LmapE2E, ClustersGiveTheirCombinationsOfQuartets) {
    // The cases cover uneven cluster sizes, members scattered over the alignment, and excluded
    // sequences at the start and in the middle.
    struct clustercase {
        const char *answers; // one per sequence: a, b, c, d or x
        int nclust;
        const char *top;
    } cases[] = {
        {"aaabbbb", 2, "(a,a)-(b,b)"},
        {"abcbcac", 3, "(a,b)-(c,c)"},
        {"xabcddc", 4, "(a,b)-(c,d)"},
        {"aabbxab", 2, "(a,a)-(b,b)"},
    };
    for (const clustercase &k : cases) {
        SCOPED_TRACE(k.answers);
        std::string param = "b\ng\n" + std::to_string(k.nclust) + "\n";
        int size[5] = {0, 0, 0, 0, 0}; // a, b, c, d, excluded
        // Builds the dialogue and the cluster sizes from the same string, so the two cannot drift
        // apart. For "xabcddc" the sizes are 1, 1, 2, 2 and one excluded.
        for (const char *p = k.answers; *p; p++) {
            param += std::string(1, *p) + "\n";
            size[*p == 'x' ? 4 : *p - 'a']++;
        }
        param += "y\n";
        LmapRun run(param, {"-randseed=5"});
        ASSERT_EQ(run.r.exitcode, 0) << run.r.out;
        int A = size[0], B = size[1], C = size[2], D = size[3];
        // Two clusters give a pair from each, three give one from a, one from b and a pair from c,
        // four give one from each. The cases yield 3*6 = 18, 2*2*3 = 12, 1*1*2*2 = 4 and 3*3 = 9.
        uint64_t total = k.nclust == 2   ? binomial(A, 2) * binomial(B, 2)
                         : k.nclust == 3 ? (uint64_t)A * B * binomial(C, 2)
                                         : (uint64_t)A * B * C * D;
        EXPECT_TRUE(contains(run.report,
                             "Number of quartets: " + std::to_string(total) + " (all possible)\n"));
        EXPECT_TRUE(contains(run.report, "Sequences are grouped in " + std::to_string(k.nclust) +
                                             " clusters.\n"));
        // quartets that contain a member of each cluster
        uint64_t per[5];
        // Fixes one sequence and counts the ways to fill the other three places. For "aaabbbb" a
        // member of a has 2 partners and 6 pairs from b, giving 12; a member of b has 3 pairs and
        // 3 partners, giving 9. Check: 3*12 + 4*9 = 72 = 4*18.
        if (k.nclust == 2) {
            per[0] = (A - 1) * binomial(B, 2);
            per[1] = binomial(A, 2) * (B - 1);
        } else if (k.nclust == 3) {
            // Only cluster c supplies a pair, so only its members need a partner from their own
            // cluster. For "abcbcac" that gives 6, 6 and 8, and 2*6 + 2*6 + 3*8 = 48 = 4*12.
            per[0] = (uint64_t)B * binomial(C, 2);
            per[1] = (uint64_t)A * binomial(C, 2);
            per[2] = (uint64_t)A * B * (C - 1);
        } else {
            // Each cluster fills one place, so a sequence's share is the product of the other
            // three sizes. For "xabcddc" these are 4, 4, 2 and 2.
            per[0] = (uint64_t)B * C * D;
            per[1] = (uint64_t)A * C * D;
            per[2] = (uint64_t)A * B * D;
            per[3] = (uint64_t)A * B * C;
        }
        // Excluded sequences still have a row in the table, with a count of 0.
        per[4] = 0;
        std::vector<unsigned long> want;
        for (const char *p = k.answers; *p; p++) want.push_back(per[*p == 'x' ? 4 : *p - 'a']);
        want.push_back(total);
        EXPECT_EQ(run.quartetcounts(), want);
        for (int c = 0; c < k.nclust; c++) {
            // Heading and names are matched as one block, so an extra, missing or reordered member
            // fails the check. Names are expected in alignment order, not in order of assignment.
            std::string head = std::string("\nCluster ") + (char)('a' + c) + ": " +
                               std::to_string(size[c]) + " sequences\n\n";
            for (int i = 0; i < 7; i++)
                if (k.answers[i] == 'a' + c) head += std::string(" ") + NAMES[i] + "\n";
            EXPECT_TRUE(contains(run.report, head)) << head;
        }
        EXPECT_EQ(count(run.svg, "<circle "), (int)total);
        EXPECT_TRUE(contains(run.eps, std::string("(") + k.top + ") centershow"));
        EXPECT_TRUE(contains(run.svg, std::string("id=\"label_top_1\">") + k.top + "</text>"));
        run.checkdiagrams();
    }
}

// A dialogue that fails leaves the sequences ungrouped: the run maps all
// quartets.
TEST(LmapE2E, FailingClusterDialogues) {
    // Each dialogue holds exactly the lines read before it fails, since the y added below must
    // reach the menu: a bad cluster number ends it at once, and the q ends it at the third
    // sequence. An empty message list means that no particular message is required.
    struct failcase {
        const char *dialogue;
        std::vector<std::string> messages;
    } cases[] = {
        {"5\n", {"\n\n\nOnly 2, 3, or 4 clusters possible\n"}},
        {"1\n", {"\n\n\nOnly 2, 3, or 4 clusters possible\n"}},
        {"2\na\nb\nb\nb\nb\nb\nb\n", {"\n\n\nOnly one sequence in cluster a\n"}},
        {"2\na\na\na\na\na\na\nb\n", {"\n\n\nOnly one sequence in cluster b\n"}},
        {"2\na\nx\nx\nx\nx\nx\nx\n",
         {"\n\n\nOnly one sequence in cluster a\n", "\n\n\nNo sequence in cluster b\n"}},
        {"3\na\nb\nc\nx\nx\nx\nx\n", {"\n\n\nOnly one sequence in cluster c\n"}},
        {"3\nx\nb\nc\nc\nx\nx\nx\n", {"\n\n\nNo sequence in cluster a\n"}},
        {"4\na\nb\nc\nx\nx\nx\nx\n", {"\n\n\nNo sequence in cluster d\n"}},
        {"4\na\na\na\na\na\na\na\n",
         {"\n\n\nNo sequence in cluster b\n", "\n\n\nNo sequence in cluster c\n",
          "\n\n\nNo sequence in cluster d\n"}},
        {"2\na\na\nq\n", {}},
    };
    for (const failcase &k : cases) {
        SCOPED_TRACE(k.dialogue);
        LmapRun run(std::string("b\ng\n") + k.dialogue + "y\n", {"-randseed=5"});
        ASSERT_EQ(run.r.exitcode, 0) << run.r.out;
        // Each search starts where the previous message was found, so several messages must come
        // in the listed order.
        size_t from = 0;
        for (const std::string &m : k.messages) {
            size_t at = run.r.out.find(m, from);
            EXPECT_NE(at, std::string::npos) << m;
            if (at != std::string::npos) from = at;
        }
        // This summary must not appear after a failed dialogue, and the menu line checked next
        // must show the grouping as switched off.
        EXPECT_FALSE(contains(run.r.out, "Number of sequences in each cluster"));
        EXPECT_TRUE(contains(run.r.out, " g          Group sequences in clusters?  No\n"));
        EXPECT_TRUE(contains(run.report, "Number of quartets: 35 (all possible)\n"));
        EXPECT_TRUE(contains(run.report, "Sequences are not grouped in clusters.\n"));
        EXPECT_EQ(count(run.svg, "<circle "), 35);
    }
}

// Replaces every occurrence of `from` in text by `to`.
std::string replaced(std::string text, const std::string &from, const std::string &to) {
    // Continues behind the inserted text, so a replacement that contains the searched string is
    // not replaced again and the loop ends. The searched string must not be empty.
    for (size_t p = text.find(from); p != std::string::npos; p = text.find(from, p + to.size()))
        text.replace(p, from.size(), to);
    return text;
}

// The clusters of a dialogue (one answer per sequence) as a cluster file,
// with the given names.
std::string clusterfile(const char *answers, int nclust, const std::vector<std::string> &names) {
    // A sequence answered with x appears in no charset, which is how a file excludes it. Names are
    // written as given, so one with a blank must arrive already quoted. For "xabcddc" the third
    // charset lists Orang and Human.
    std::string text = "#NEXUS\n[clusters of dna7]\nbegin sets;\n";
    for (int c = 0; c < nclust; c++) {
        text += "    charset " + names[c] + " =";
        for (int i = 0; i < 7; i++)
            if (answers[i] == 'a' + c) text += std::string(" ") + NAMES[i];
        text += ";\n";
    }
    return text + "end;\n";
}

// A cluster file gives the run of the same clusters from the dialogue: the
// same quartets, counts, dots and table; the report names the clusters, the
// diagrams show the names at the corners.
TEST(LmapE2E, ClustersFromAClusterFileAreThoseOfTheDialogue) {
    struct clustercase {
        const char *answers;
        int nclust;
        const char *top, *left, *right; // the corners with the names
    } cases[] = {
        {"aaabbbb", 2, "(Ungulates,Ungulates)-(Apes,Apes)", "(Ungulates,Apes)-(Ungulates,Apes)",
         "(Ungulates,Apes)-(Ungulates,Apes)"},
        {"abcbcac", 3, "(Ungulates,Apes)-(Hominini,Hominini)",
         "(Ungulates,Hominini)-(Apes,Hominini)", "(Ungulates,Hominini)-(Apes,Hominini)"},
        {"xabcddc", 4, "(Ungulates,Apes)-(Hominini,'Old world')",
         "(Ungulates,'Old world')-(Apes,Hominini)", "(Ungulates,Hominini)-(Apes,'Old world')"},
    };
    const std::vector<std::string> names = {"Ungulates", "Apes", "Hominini", "'Old world'"};
    // One row per number of clusters, starting at 2, with the corners in the order top, left,
    // right. The entries must match the named labels above position by position.
    const char *letters[3][3] = {{"(a,a)-(b,b)", "(a,b)-(a,b)", "(a,b)-(a,b)"},
                                 {"(a,b)-(c,c)", "(a,c)-(b,c)", "(a,c)-(b,c)"},
                                 {"(a,b)-(c,d)", "(a,d)-(b,c)", "(a,c)-(b,d)"}};
    for (const clustercase &k : cases) {
        SCOPED_TRACE(k.answers);
        std::string dialogue = "b\ng\n" + std::to_string(k.nclust) + "\n";
        for (const char *p = k.answers; *p; p++) dialogue += std::string(1, *p) + "\n";
        LmapRun menu(dialogue + "y\n", {"-randseed=5", "-wlmaptab"});
        // The single answer y is enough: the cluster file itself selects likelihood mapping and
        // the grouping, so neither b nor g is given.
        LmapRun file("y\n", {"-randseed=5", "-wlmaptab", "-lmclust=clusters.nex"},
                     {{"clusters.nex", clusterfile(k.answers, k.nclust, names)}});
        ASSERT_EQ(menu.r.exitcode, 0) << menu.r.out;
        ASSERT_EQ(file.r.exitcode, 0) << file.r.out << file.r.err;
        EXPECT_TRUE(
            contains(file.r.out, "CLUSTERS for likelihood mapping from \"clusters.nex\"\n"));
        EXPECT_TRUE(
            contains(file.r.out, "Yes (" + std::to_string(k.nclust) + " clusters as specified)\n"));
        // Compared without any renaming, so the table must not depend on the names of the
        // clusters.
        EXPECT_EQ(file.table, menu.table);
        // The report: the clusters named after their letters.
        std::string report = file.reportbody();
        for (int c = 0; c < k.nclust; c++) {
            std::string name = names[(size_t)c];
            // The report shows a quoted name without its quotes and with underscores for blanks:
            // 'Old world' becomes Old_world.
            if (name[0] == '\'') name = replaced(name.substr(1, name.size() - 2), " ", "_");
            std::string with = std::string("\nCluster ") + (char)('a' + c) + " (" + name + "): ";
            EXPECT_TRUE(contains(report, with)) << with;
            // Takes the name out of the heading again, so that the whole report can be compared
            // with that of the dialogue and any other difference shows up.
            report = replaced(report, with, std::string("\nCluster ") + (char)('a' + c) + ": ");
        }
        EXPECT_EQ(report, menu.reportbody());
        // The diagrams: the names at the corners, all else the same.
        std::string eps = file.epsbody(), svg = file.svg;
        const char *named[3] = {k.top, k.left, k.right};
        for (int corner = 0; corner < 3; corner++) {
            std::string label =
                replaced(replaced(named[corner], "'Old world'", "Old_world"), "'", "");
            // For three clusters the index is 1, the row whose top corner reads (a,b)-(c,c).
            std::string letter = letters[k.nclust - 2][corner];
            EXPECT_TRUE(contains(eps, "(" + label + ") centershow")) << label;
            EXPECT_TRUE(contains(svg, ">" + label + "</text> <!--")) << label;
            // Left and right may be the same label: one at a time.
            auto first = [](std::string &text, const std::string &from, const std::string &to) {
                text.replace(text.find(from), from.size(), to);
            };
            // Where the left and right names are equal, with two or three clusters, their letters
            // are equal too, so it does not matter which of the two is replaced first.
            first(eps, "(" + label + ") centershow", "(" + letter + ") centershow");
            first(svg, ">" + label + "</text> <!--", ">" + letter + "</text> <!--");
        }
        EXPECT_EQ(eps, menu.epsbody());
        EXPECT_EQ(svg, menu.svg);
        file.checkdiagrams();
    }
}

// The menu's cluster dialogue replaces the clusters of the file: their
// letters at the corners again.
TEST(LmapE2E, TheDialogueReplacesTheClustersOfTheFile) {
    // The file's three clusters are set when the menu opens, and g is given twice before the new
    // number of clusters; from an ungrouped start, as in the tests above, one g is enough. The new
    // clusters differ in number and members, so leftovers of the old ones would show.
    LmapRun run("g\ng\n2\na\na\na\nb\nb\nb\nb\ny\n", {"-lmclust=clusters.nex"},
                {{"clusters.nex", clusterfile("abcbcac", 3, {"U", "A", "H"})}});
    ASSERT_EQ(run.r.exitcode, 0) << run.r.out;
    EXPECT_TRUE(contains(run.report, "\nCluster a: 3 sequences\n"));
    EXPECT_TRUE(contains(run.svg, "id=\"label_top_1\">(a,a)-(b,b)</text>"));
}

// A cluster file that does not fit the alignment ends the run before the
// menu, with a message that names the file and what is wrong.
TEST(LmapE2E, ClusterFilesThatDoNotFitAreRefused) {
    const std::string head = "#NEXUS\nbegin sets;\n";
    // Three members satisfy the minimum size on their own, so in the cases that use this line the
    // message is about what follows it.
    const std::string apes = "  charset Apes = Gibbon Orang Gorilla;\n";
    // An unterminated comment is reported at the line where it opens, and a block without END at
    // its begin line, not at the end of the file.
    struct badfile {
        const char *what;
        std::string text;
        std::string message;
    } cases[] = {
        {"an unknown name", head + apes + "  charset Others = Bovine Mouse Dog;\nend;\n",
         "cluster file 'clusters.nex', line 4: sequence 'Dog' of cluster 'Others' is not in the "
         "alignment"},
        {"a name in two clusters", head + apes + "  charset Others = Bovine Orang;\nend;\n",
         "cluster file 'clusters.nex', line 4: sequence 'Orang' is in the clusters 'Apes' and "
         "'Others'"},
        {"a name twice",
         head + "  charset Apes = Gibbon Orang Gibbon;\n  charset B = Mouse Bovine;\nend;\n",
         "cluster file 'clusters.nex', line 3: sequence 'Gibbon' is twice in cluster 'Apes'"},
        {"one cluster", head + apes + "end;\n",
         "cluster file 'clusters.nex': 1 cluster; likelihood mapping takes 2, 3 or 4"},
        {"five clusters",
         head + "charset a = Bovine;\ncharset b = Mouse;\ncharset c = Gibbon;\ncharset d = "
                "Orang;\ncharset e = Human;\nend;\n",
         "cluster file 'clusters.nex': 5 clusters; likelihood mapping takes 2, 3 or 4"},
        {"a pair short", head + apes + "  charset Others = Bovine;\nend;\n",
         "cluster file 'clusters.nex': cluster 'Others' holds 1 sequence; with 2 clusters it needs "
         "at least 2"},
        {"an empty cluster",
         head + apes + "  charset Others = Bovine Mouse;\n  charset None = ;\nend;\n",
         "cluster file 'clusters.nex': cluster 'None' holds 0 sequences; with 3 clusters it needs "
         "at least 2"},
        {"two clusters of one name", head + apes + "  charset Apes = Bovine Mouse;\nend;\n",
         "cluster file 'clusters.nex', line 4: two clusters named 'Apes'"},
        {"no sets block", "#NEXUS\nbegin trees;\n tree t = (a,b,c);\nend;\n",
         "cluster file 'clusters.nex': no cluster (a SETS block with CHARSET lines)"},
        {"no '='", head + "  charset Apes Gibbon Orang;\nend;\n",
         "cluster file 'clusters.nex', line 3: '=' expected after the name of cluster 'Apes'"},
        {"a comment that does not end", head + apes + "[ ...\nend;\n",
         "cluster file 'clusters.nex', line 4: a comment that does not end"},
        {"no END", head + apes + "  charset Others = Bovine Mouse;\n",
         "cluster file 'clusters.nex', line 2: the block has no END"},
    };
    for (const badfile &c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        dir.copydata("fixtures/alignments/nt_dna7.phy", "data.phy");
        writefile(dir.file("clusters.nex"), c.text);
        // If the menu did come up, this y would confirm it and start the analysis, and the checks
        // on the exit code and on the files would then fail.
        RunResult r = runvorran(dir, {"data.phy", "-lmclust=clusters.nex"}, "y\n");
        EXPECT_EQ(r.exitcode, 1);
        EXPECT_TRUE(contains(r.out, "\n\n\nUnable to proceed (" + c.message + ")\n\n\n")) << r.out;
        EXPECT_FALSE(contains(r.out, "Quit [q], confirm [y]")) << "the menu was shown";
        // The directory must hold just the two input files: the refusal comes before any report or
        // diagram is created. This is why each case gets a fresh directory.
        EXPECT_EQ(filesin(dir.path), (std::set<std::string>{"clusters.nex", "data.phy"}));
    }
    // A cluster file that does not exist is refused in the same way, with the system's own reason
    // at the end of the message.
    TempDir dir;
    dir.copydata("fixtures/alignments/nt_dna7.phy", "data.phy");
    RunResult r = runvorran(dir, {"data.phy", "-lmclust=none.nex"}, "y\n");
    EXPECT_EQ(r.exitcode, 1);
    EXPECT_TRUE(contains(r.out, "Unable to proceed (cluster file 'none.nex': cannot be opened: No "
                                "such file or directory)"))
        << r.out;
}

// Each switch is run alone and must suppress the other document, not merely add its own; the
// remaining one must still hold all 35 dots.
TEST(LmapE2E, DiagramSwitchesChooseOneDocument) {
    LmapRun eps("b\ny\n", {"-lmapeps"}), svg("b\ny\n", {"-lmapsvg"});
    ASSERT_EQ(eps.r.exitcode, 0) << eps.r.out;
    ASSERT_EQ(svg.r.exitcode, 0) << svg.r.out;
    EXPECT_TRUE(fileexists(eps.dir.file("data.phy.eps")));
    EXPECT_FALSE(fileexists(eps.dir.file("data.phy.svg")));
    EXPECT_FALSE(fileexists(svg.dir.file("data.phy.eps")));
    EXPECT_TRUE(fileexists(svg.dir.file("data.phy.svg")));
    EXPECT_EQ(count(eps.eps, " tl dot\n"), 35);
    EXPECT_EQ(count(svg.svg, "<circle "), 35);
    // In each run the text of the other document is empty, so only the diagram that was written is
    // checked.
    eps.checkdiagrams();
    svg.checkdiagrams();
    // without -wlmaptab there is no table
    EXPECT_FALSE(fileexists(eps.dir.file("data.phy.lmaptab")));
    EXPECT_FALSE(contains(eps.r.out, "Likelihood mapping table"));
}

} // namespace

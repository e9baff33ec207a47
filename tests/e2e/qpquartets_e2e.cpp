// The quartet files of the real program: a quartet file written with -wqf
// and read back with -rqf gives the same codes, statistics and results (and
// -rqf alone evaluates no quartet); the four all-quartet likelihood kinds,
// whose exact values equal user-tree evaluations of the three quartet trees
// on four-sequence alignments; and each refusal of a damaged quartet file.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "e2e/qprun.h"
#include "support/runcontext.h"

using namespace testsupport;

namespace {

// Seven sequences, giving 35 quartets. That is beyond the six up to which quartets are evaluated
// exactly by default, so the tests below get approximate values unless they type "v".
const char *DNA7 = "fixtures/alignments/nt_dna7.phy";
const char *BROWN5 = "fixtures/alignments/nt_brown5.phy";

// Takes the version from the first line of the run's own report, so no version is written into the
// tests. The line must begin with "VORRAN ", because that many characters are cut off without a
// look at them.
std::string version(const QpRun &run) {
    std::string first = run.report.substr(0, run.report.find('\n'));
    return first.substr(std::string("VORRAN ").size());
}

// The header of a quartet file of the run's sequences.
std::string quartetheader(const QpRun &run) {
    const int n = (int)run.names.size();
    // Two codes share a byte, so the number of bytes is rounded up: 7 sequences have 35 quartets
    // and (35 + 1) / 2 = 18 bytes, the last one half used.
    std::string h = "VORRAN\n" + version(run) + "\n\nspecies: " + std::to_string(n) +
                    "\nquartets: " + std::to_string(choose(n, 4)) +
                    "\nbytes: " + std::to_string((choose(n, 4) + 1) / 2) + "\n\n";
    // Names stand in the order of the alignment, one per line without padding, and an empty line
    // ends the header. The binary part starts right after it, so the length of this string is also
    // used as an offset.
    for (const std::string &name : run.names) h += name + "\n";
    return h + "\n";
}

// Prints with six decimals, as the text likelihood files do, so binary and computed values can be
// compared with them as strings. The largest double needs about 317 characters in this format,
// which the buffer holds.
std::string printed(double v) {
    char buf[512];
    snprintf(buf, sizeof buf, "%f", v);
    return buf;
}

// The quartets a < b < c < d in index order.
std::vector<std::vector<int>> quartets(int n) {
    // The last taxon varies slowest. For five sequences the order is 0123, 0124, 0134, 0234, 1234.
    // The position in this list is the index of a quartet's code and of its likelihood record, so
    // the loops must not be reordered.
    std::vector<std::vector<int>> out;
    for (int d = 3; d < n; d++)
        for (int c = 2; c < d; c++)
            for (int b = 1; b < c; b++)
                for (int a = 0; a < b; a++) out.push_back({a, b, c, d});
    return out;
}

// The records of a text likelihood file: taxa and the three (or six) values as printed.
struct lhrecord {
    std::vector<int> taxa;
    // Kept as strings, so that two files can be compared for exactly the same printed digits; they
    // are converted with atof where numbers are needed.
    std::vector<std::string> values;
};

std::vector<lhrecord> textrecords(const std::string &body) {
    std::vector<lhrecord> out;
    for (const std::string &line : splitlines(body)) {
        lhrecord r;
        int t[4];
        int used = 0;
        // The %n stores how many characters the taxa took and is not counted in the result, hence
        // the 4. Reading stops at the first line that is not a record, so callers compare the
        // number of records with the number of quartets.
        if (sscanf(line.c_str(), "(%d,%d,%d,%d)%n", &t[0], &t[1], &t[2], &t[3], &used) != 4) break;
        r.taxa.assign(t, t + 4);
        size_t p = (size_t)used;
        // Each value is introduced by a tab. In "(0,1,2,3)\t-10.5\t-11.0\t-12.5" the scan starts
        // at the first tab and collects three strings.
        while (p < line.size() && line[p] == '\t') {
            size_t q = line.find('\t', p + 1);
            // For the last value there is no further tab; q is then npos, which as a length means
            // the rest of the line.
            r.values.push_back(line.substr(p + 1, q == std::string::npos ? q : q - p - 1));
            p = q == std::string::npos ? line.size() : q;
        }
        out.push_back(r);
    }
    return out;
}

} // namespace

TEST(QpQuartetFile, WrittenThenReadGivesTheSameCodesStatisticsAndResults) {
    // Key u asks for the list of quartets, n 100 sets the puzzling steps and y confirms. All three
    // runs below use the same keys and seed, since only then must their trees and lists agree.
    const std::string param = "u\nn\n100\ny\n";
    QpRun written(DNA7, param, {"-randseed=31", "-wqf"});
    ASSERT_EQ(written.r.exitcode, 0) << written.r.out;
    const int n = (int)written.names.size();
    EXPECT_TRUE(has(written.r.out, "Computing quartet maximum likelihood trees\n"
                                   "Writing quartet file: data.phy.allquart\n"));
    EXPECT_TRUE(has(written.r.out, "       Quartet file (binary):        data.phy.allquart\n"));

    // Header, check values and one code per quartet, counted as in the report.
    std::string qf = written.file("allquart");
    std::string header = quartetheader(written);
    // The test stops here if the header differs, because its length is the offset at which the
    // codes are looked for next.
    ASSERT_EQ(qf.substr(0, header.size()), header);
    std::vector<int> codes = quartetcodes(qf, header.size(), n);
    ASSERT_EQ(codes.size(), (size_t)choose(n, 4));
    quartetrow overall;
    // One row for each sequence comes back as the result, and the totals over all quartets are
    // stored through the pointer.
    std::vector<quartetrow> rows = quartettable(written.report, &overall);
    long full = 0, part = 0, unres = 0;
    std::vector<quartetrow> pertaxon((size_t)n);
    std::vector<std::vector<int>> q = quartets(n);
    for (size_t i = 0; i < codes.size(); i++) {
        int c = codes[i];
        ASSERT_TRUE(c >= 1 && c <= 7) << "quartet " << i << " has code " << c;
        // A code has one bit for each of the three trees. 1, 2 and 4 name a single tree, so the
        // quartet is fully resolved; 3, 5 and 6 leave two trees and are partly resolved; 7 leaves
        // all three.
        bool one = c == 1 || c == 2 || c == 4;
        full += one;
        unres += c == 7;
        part += !one && c != 7;
        // A quartet counts for each of its four taxa, so the figures per taxon add up to four
        // times the totals.
        for (int t : q[i]) {
            pertaxon[(size_t)t].resolved += one;
            pertaxon[(size_t)t].unresolved += c == 7;
            pertaxon[(size_t)t].partly += !one && c != 7;
        }
    }
    EXPECT_EQ(full, overall.resolved);
    EXPECT_EQ(part, overall.partly);
    EXPECT_EQ(unres, overall.unresolved);
    for (int t = 0; t < n; t++) {
        EXPECT_EQ(pertaxon[(size_t)t].resolved, rows[(size_t)t].resolved);
        EXPECT_EQ(pertaxon[(size_t)t].partly, rows[(size_t)t].partly);
        EXPECT_EQ(pertaxon[(size_t)t].unresolved, rows[(size_t)t].unresolved);
    }

    // Read alone: no quartet is evaluated (no likelihood file either), and
    // the run goes on exactly as the one that computed the codes.
    QpRun read(DNA7, param, {"-randseed=31", "-rqf", "-wqla"}, false, {{"data.phy.allquart", qf}});
    ASSERT_EQ(read.r.exitcode, 0) << read.r.out;
    // Both absences matter. The run was also given -wqla, so a likelihood file would have appeared
    // if any quartet had been evaluated.
    EXPECT_FALSE(has(read.r.out, "Computing quartet maximum likelihood trees"));
    EXPECT_FALSE(read.exists("allquartlh"));
    // Both version lines show the same version, because the same program wrote and read the file.
    // The counts are computed from n as in the header.
    std::string listing = "Reading quartet file: data.phy.allquart\n   generated by: VORRAN " +
                          version(written) + "\n   current:      VORRAN " + version(written) +
                          "\n   " + std::to_string(n) + " species, " +
                          std::to_string(choose(n, 4)) + " quartets, " +
                          std::to_string((choose(n, 4) + 1) / 2) + " bytes\n";
    for (int i = 0; i < n; i++) {
        char line[64];
        snprintf(line, sizeof line, "   %3d. %s\n", i + 1, written.names[(size_t)i].c_str());
        listing += line;
    }
    listing +=
        "\nstart check double: OK\nfinal check double: OK\nComputing quartet puzzling trees\n";
    // The listing is searched for as one piece, from the opening of the file to the start of
    // puzzling, so a line printed in between would fail the test.
    EXPECT_TRUE(has(read.r.out, listing)) << read.r.out;
    // Equal reports and trees under the same seed show that evaluating quartets does not shift the
    // random numbers that the puzzling steps use.
    EXPECT_EQ(reportbody(read.report), reportbody(written.report));
    EXPECT_EQ(read.tree, written.tree);
    EXPECT_EQ(read.file("qlist"), written.file("qlist"));

    // Both: evaluated, written, read back.
    QpRun both(DNA7, param, {"-randseed=31", "-rqf", "-wqf"});
    ASSERT_EQ(both.r.exitcode, 0) << both.r.out;
    // The order of the lines matters: the file is read back only after it has been written by the
    // same run.
    EXPECT_TRUE(has(both.r.out, "Computing quartet maximum likelihood trees\n"
                                "Writing quartet file: data.phy.allquart\n"
                                "Reading quartet file: data.phy.allquart\n"));
    // Compared inside EXPECT_TRUE, so a difference does not print the binary contents of both
    // files.
    EXPECT_TRUE(both.file("allquart") == qf);
    EXPECT_EQ(reportbody(both.report), reportbody(written.report));
    EXPECT_EQ(both.file("qlist"), written.file("qlist"));
}

TEST(QpQuartetFile, DamagedFilesAreRefusedWithTheirMessage) {
    // This run supplies the intact file that the cases alter. The readers below use the same
    // alignment, so each refusal comes from the alteration alone.
    QpRun good(DNA7, "n\n10\ny\n", {"-randseed=32", "-wqf"});
    QpRun small(BROWN5, "n\n10\ny\n", {"-randseed=32", "-wqf"});
    ASSERT_EQ(good.r.exitcode, 0);
    ASSERT_EQ(small.r.exitcode, 0);
    const std::string qf = good.file("allquart");
    // The starting check value comes directly after the header, so this is the offset of its first
    // byte.
    const size_t header = quartetheader(good).size();
    double expected, zero = 0.0, flipped;
    // The program prints check values as numbers. The bytes are copied into a double to get the
    // same number in the expected message.
    memcpy(&expected, checkbytes().data(), 8);
    std::string bad = checkbytes();
    // The same byte is cleared here as in the damaged file below, so flipped is the number the
    // program will read there. This needs a first check byte that is not already zero.
    bad[0] = 0;
    memcpy(&flipped, bad.data(), 8);
    // A failure of either check value gives this same wording, so the flag startok is what tells
    // the two cases apart.
    const std::string checkmessage =
        "\n\n\nUnable to proceed (starting check double in quartet file does not match: '";

    std::string renamed = qf;
    // The new name has the same length as the old one, so the file keeps its size and only the
    // comparison of names can fail.
    renamed.replace(renamed.find("\nMouse\n"), 7, "\nMousy\n");
    std::string damaged = qf;
    damaged[header] = 0;
    struct Case {
        const char *name;
        std::string file, message;
        // Whether the program gets past the first check value. It does only for the truncated
        // file, whose beginning is intact.
        bool startok;
    } cases[] = {
        {"other size", small.file("allquart"),
         "ERROR: Parameters in quartet file data.phy.allquart do not match!!!\n", false},
        {"other names", renamed,
         "\n\n\nUnable to proceed (species in quartet file does not match: 'Mousy' != "
         "'Mouse')\n\n",
         false},
        {"truncated", qf.substr(0, qf.size() - 12),
         checkmessage + printed(zero) + "' != '" + printed(expected) + "')\n\n", true},
        {"bad check value", damaged,
         checkmessage + printed(flipped) + "' != '" + printed(expected) + "')\n\n", false},
    };
    for (const Case &c : cases) {
        QpRun run(DNA7, "n\n10\ny\n", {"-randseed=32", "-rqf"}, false,
                  {{"data.phy.allquart", c.file}});
        // These are EXPECTs, so one case reports all its differences and the following cases still
        // run.
        EXPECT_EQ(run.r.exitcode, 1) << c.name;
        EXPECT_TRUE(has(run.r.out, c.message)) << c.name << "\n" << run.r.out;
        EXPECT_EQ(has(run.r.out, "start check double: OK\n"), c.startok) << c.name;
        EXPECT_FALSE(has(run.r.out, "final check double: OK")) << c.name;
        EXPECT_FALSE(has(run.r.out, "Computing quartet puzzling trees")) << c.name;
        // A refused file must end the run before any tree is written, since the tree would rest on
        // codes that were not accepted.
        EXPECT_FALSE(run.exists("tree")) << c.name;
    }
}

// Each kind of all-quartet likelihood file: header, names, framing and one
// record per quartet in index order; the binary kinds hold the values of the
// text kinds, and the best topology of a fully resolved quartet is the one
// its code names.
TEST(QpLikelihoodFile, EveryKindHoldsAllQuartetsInIndexOrder) {
    struct Kind {
        const char *sw, *letters;
        // The two text kinds must stay before the binary ones, because each binary file is
        // compared with the text records stored by the earlier run of the same kind.
        bool binary, lengths;
    } kinds[] = {{"-wqla", "LA", false, false},
                 {"-wqlta", "EA", false, true},
                 {"-wqlb", "LB", true, false},
                 {"-wqltb", "EB", true, true}};
    std::vector<lhrecord> text[2]; // without and with lengths
    for (const Kind &k : kinds) {
        // The seed is the same for all kinds, so they evaluate the same quartets under the same
        // settings. -wqf adds the codes needed for the check of the best tree.
        QpRun run(DNA7, "n\n10\ny\n", {"-randseed=33", k.sw, "-wqf"});
        ASSERT_EQ(run.r.exitcode, 0) << k.sw;
        const int n = (int)run.names.size();
        std::string file = run.file("allquartlh");
        std::string head = "##VRQF-" + std::string(k.letters) + " (VORRAN " + version(run) + ")\n" +
                           std::to_string(n) + "\n";
        for (const std::string &name : run.names) head += name + "\n";
        head += "\n";
        ASSERT_EQ(file.substr(0, head.size()), head) << k.sw;
        std::vector<std::vector<int>> q = quartets(n);
        // Three log-likelihoods, followed in the kinds with lengths by three inner branch lengths.
        const size_t values = k.lengths ? 6 : 3;
        std::vector<lhrecord> records;
        if (k.binary) {
            const size_t body = q.size() * values * sizeof(double);
            // A check value of 8 bytes stands before and after the data. With 35 quartets the body
            // is 35 * 3 * 8 = 840 bytes, or 1680 with lengths, so the exact size leaves no room
            // for taxa or anything else in the records.
            ASSERT_EQ(file.size(), head.size() + 8 + body + 8) << k.sw;
            EXPECT_EQ(file.substr(head.size(), 8), checkbytes());
            EXPECT_EQ(file.substr(file.size() - 8), checkbytes());
            for (size_t i = 0; i < q.size(); i++) {
                lhrecord r;
                // Binary records do not name their taxa; the quartet follows from the position in
                // the file.
                r.taxa = q[i];
                for (size_t v = 0; v < values; v++) {
                    double x;
                    // The header has no fixed length, so a double may start at any byte. memcpy
                    // reads it without needing alignment.
                    memcpy(&x, file.data() + head.size() + 8 + (i * values + v) * sizeof x,
                           sizeof x);
                    r.values.push_back(printed(x));
                }
                records.push_back(r);
            }
            const std::vector<lhrecord> &t = text[k.lengths ? 1 : 0];
            ASSERT_EQ(t.size(), records.size());
            for (size_t i = 0; i < records.size(); i++)
                EXPECT_EQ(records[i].values, t[i].values) << k.sw << " quartet " << i;
        } else {
            records = textrecords(file.substr(head.size()));
            ASSERT_EQ(records.size(), q.size()) << k.sw;
            // textrecords stops at the first line it cannot read. Counting all lines as well makes
            // sure that nothing follows the last record.
            EXPECT_EQ(splitlines(file.substr(head.size())).size(), q.size()) << k.sw;
            for (size_t i = 0; i < q.size(); i++) {
                EXPECT_EQ(records[i].taxa, q[i]);
                EXPECT_EQ(records[i].values.size(), values);
            }
            text[k.lengths ? 1 : 0] = records;
        }
        std::string qf = run.file("allquart");
        std::vector<int> codes = quartetcodes(qf, quartetheader(run).size(), n);
        ASSERT_EQ(codes.size(), q.size());
        int resolved = 0;
        for (size_t i = 0; i < q.size(); i++) {
            int c = codes[i];
            // Only codes naming a single tree say which value must be the highest; the others
            // leave two or three trees.
            if (c != 1 && c != 2 && c != 4) continue;
            resolved++;
            // Bit to position: code 1 is the first tree, 2 the second and 4 the third.
            const size_t best = c == 1 ? 0 : c == 2 ? 1 : 2;
            for (size_t other = 0; other < 3; other++)
                if (other != best) {
                    EXPECT_GT(atof(records[i].values[best].c_str()),
                              atof(records[i].values[other].c_str()))
                        << k.sw << " quartet " << i;
                }
        }
        // Without a resolved quartet the loop above would have compared nothing and the test would
        // pass empty.
        EXPECT_GT(resolved, 0);
    }
    // The kinds with lengths hold the same log-likelihoods.
    for (size_t i = 0; i < text[0].size(); i++) {
        // The first three of the six values are cut off for the comparison. They come from another
        // run, so equal strings also show that asking for lengths does not change the likelihoods.
        std::vector<std::string> three(text[1][i].values.begin(), text[1][i].values.begin() + 3);
        EXPECT_EQ(three, text[0][i].values);
    }
}

// Exact quartet log-likelihoods and inner branch lengths equal those of a
// user-tree evaluation of the three quartet trees on the alignment of the
// four sequences, under the same fixed model.
TEST(QpLikelihoodFile, ExactValuesEqualUserTreeEvaluationsOfTheQuartetTrees) {
    // Every parameter is typed, with the fourth frequency as the remainder, 100 - 70 = 30.
    // Estimated or counted values would differ between the full alignment and the four sequences,
    // and the likelihoods could not be compared.
    const std::string model = "t\n2.5\nf\n30\n25\n15\n";
    QpRun run(BROWN5, model + "n\n10\ny\n", {"-randseed=34", "-wqlta"});
    ASSERT_EQ(run.r.exitcode, 0) << run.r.out;
    // No "v" is typed, so this confirms that an alignment this small is evaluated exactly by
    // default. With approximate values the comparison below would not hold.
    EXPECT_TRUE(has(run.report, "Quartet trees are based on exact maximum likelihood values"));
    const int n = (int)run.names.size();
    std::string file = run.file("allquartlh");
    // The first empty line ends the header, and the records begin after it.
    size_t body = file.find("\n\n") + 2;
    std::vector<lhrecord> records = textrecords(file.substr(body));
    ASSERT_EQ(records.size(), (size_t)choose(n, 4));

    // The sequences of the interleaved alignment: names in the first block.
    std::vector<std::string> rows((size_t)n);
    {
        std::vector<std::string> lines = splitlines(readfile(datafile(BROWN5)));
        size_t j = 0;
        for (size_t i = 1; i < lines.size(); i++) {
            if (withoutblanks(lines[i]).empty()) continue;
            // Lines that are not empty go to the sequences in turn. The first n carry a name in
            // their first 10 columns, which is cut off; later blocks have none. With five
            // sequences, line j = 7 continues row 7 % 5 = 2 and is taken whole.
            rows[j % (size_t)n] += withoutblanks(j < (size_t)n ? lines[i].substr(10) : lines[i]);
            j++;
        }
    }
    for (const lhrecord &r : records) {
        std::string sub = "4 " + std::to_string(rows[0].size()) + "\n";
        std::vector<std::string> nm;
        for (int t : r.taxa) {
            std::string name = run.names[(size_t)t];
            nm.push_back(name);
            // The name field is exactly 10 columns wide, so shorter names are filled up with
            // blanks before the sequence follows.
            name.resize(10, ' ');
            sub += name + rows[(size_t)t] + "\n";
        }
        // The first taxon is joined with the second, the third and the fourth in turn, which is
        // the order of the three values in a record. With another order the values would be
        // compared with the wrong trees.
        std::string trees = "((" + nm[0] + "," + nm[1] + ")," + nm[2] + "," + nm[3] + ");\n" +
                            "((" + nm[0] + "," + nm[2] + ")," + nm[1] + "," + nm[3] + ");\n" +
                            "((" + nm[0] + "," + nm[3] + ")," + nm[1] + "," + nm[2] + ");\n";
        TempDir dir;
        writefile(dir.file("sub.phy"), sub);
        writefile(dir.file("trees"), trees);
        writefile(dir.file("param"), model + "y\n");
        RunResult u = runvorran(dir, {"sub.phy", "trees", "-param=param", "-notreetest"}, nullptr);
        ASSERT_EQ(u.exitcode, 0) << u.out;
        std::string treefile = readfile(dir.file("trees.tree"));
        std::vector<double> lh = lhcomments(treefile);
        std::vector<std::string> lines = splitlines(treefile);
        ASSERT_EQ(lh.size(), 3u);
        for (int k = 0; k < 3; k++) {
            // Six decimals are printed, so rounding alone can put a value off by 5e-7; the
            // tolerance leaves a little more than that for the two optimisations.
            EXPECT_NEAR(atof(r.values[(size_t)k].c_str()), lh[(size_t)k], 2e-6)
                << "quartet " << nm[0] << nm[1] << nm[2] << nm[3] << " topology " << k + 1;
            // The one inner branch of the user tree, in substitutions per site:
            // printed to 5 decimals, and both fits settle the lengths to the
            // printed precision (1e-5), along different paths.
            parsedtree t = parsetree(afterlh(lines[(size_t)k]), nm);
            ASSERT_TRUE(t.ok);
            // An unrooted tree of four taxa has a single inner branch, so its one clade carries
            // the length to compare.
            ASSERT_EQ(t.clades.size(), 1u);
            // The likelihood file gives lengths per 100 sites, hence the division. The tolerance
            // is half a unit of the fifth decimal, 5e-6, plus the 1e-5 of the fits, together
            // 1.5e-5.
            EXPECT_NEAR(atof(r.values[3 + (size_t)k].c_str()) / 100.0,
                        atof(t.clades[0].length.c_str()), 5e-6 + 1e-5)
                << "quartet " << nm[0] << nm[1] << nm[2] << nm[3] << " topology " << k + 1;
        }
    }
}

// Approximate quartet likelihoods take least-squares branch lengths as they
// are; optimising the lengths cannot do worse.
TEST(QpLikelihoodFile, ApproximateValuesDoNotExceedTheExactOnes) {
    QpRun approx(DNA7, "n\n10\ny\n", {"-randseed=35", "-wqla"});
    // The key v switches to exact evaluation; everything else is the same as in the first run.
    QpRun exact(DNA7, "v\nn\n10\ny\n", {"-randseed=35", "-wqla"});
    ASSERT_EQ(approx.r.exitcode, 0);
    ASSERT_EQ(exact.r.exitcode, 0);
    EXPECT_TRUE(has(approx.report, "Quartet trees are based on approximate maximum likelihood"));
    EXPECT_TRUE(has(exact.report, "Quartet trees are based on exact maximum likelihood"));
    std::string a = approx.file("allquartlh"), e = exact.file("allquartlh");
    std::vector<lhrecord> ra = textrecords(a.substr(a.find("\n\n") + 2)),
                          re = textrecords(e.substr(e.find("\n\n") + 2));
    ASSERT_EQ(ra.size(), choose(7, 4));
    ASSERT_EQ(re.size(), ra.size());
    int lower = 0;
    for (size_t i = 0; i < ra.size(); i++)
        for (size_t k = 0; k < 3; k++) {
            double x = atof(ra[i].values[k].c_str()), y = atof(re[i].values[k].c_str());
            // The slack of 1e-6 covers the rounding of two numbers printed with six decimals, each
            // off by up to 5e-7.
            EXPECT_LE(x, y + 1e-6) << "quartet " << i << " topology " << k + 1;
            lower += x < y - 1e-3;
        }
    // At least one value must be clearly lower, by more than 1e-3. If v had no effect, both files
    // would be equal and the comparison above would pass all the same.
    EXPECT_GT(lower, 0) << "the two kinds of value differ";
}

// With -bestq every quartet takes the code of its best tree alone.
TEST(QpLikelihoodFile, BestQuartetCodesNameTheTreeOfHighestLikelihood) {
    QpRun run(DNA7, "n\n10\ny\n", {"-randseed=36", "-bestq", "-wqf", "-wqla"});
    ASSERT_EQ(run.r.exitcode, 0) << run.r.out;
    const int n = (int)run.names.size();
    // With a single tree for each quartet none can be partly resolved or unresolved, so the count
    // is all 35.
    EXPECT_TRUE(has(run.report,
                    "Fully resolved quartets:  " + std::to_string(choose(n, 4)) + " (= 100.0%)\n"));
    std::vector<int> codes = quartetcodes(run.file("allquart"), quartetheader(run).size(), n);
    std::string lh = run.file("allquartlh");
    std::vector<lhrecord> records = textrecords(lh.substr(lh.find("\n\n") + 2));
    ASSERT_EQ(codes.size(), records.size());
    ASSERT_EQ(codes.size(), (size_t)choose(n, 4));
    for (size_t i = 0; i < codes.size(); i++) {
        size_t best = 0;
        // Only a strictly higher value replaces the current best, so of two equal printed values
        // the earlier tree is kept.
        for (size_t k = 1; k < 3; k++)
            if (atof(records[i].values[k].c_str()) > atof(records[i].values[best].c_str()))
                best = k;
        // Position 0, 1 or 2 becomes code 1, 2 or 4, the bit of that tree.
        EXPECT_EQ(codes[i], 1 << best) << "quartet " << i;
    }
}

// The text values of a run are the log-likelihoods the engine computes for
// the three trees of each quartet, approximate and exact, under the run's
// model (here fixed, so that the engine in this process has the same one).
TEST(QpLikelihoodFile, TextValuesAreTheEngineQuartetLikelihoods) {
    // The approximate values are checked in the first round and the exact ones in the second, each
    // against a new run of the program.
    for (int exact = 0; exact <= 1; exact++) {
        QpRun run(DNA7, std::string("t\n2.0\n") + (exact ? "v\n" : "") + "n\n10\ny\n",
                  {"-randseed=37", "-wqlta"});
        ASSERT_EQ(run.r.exitcode, 0) << run.r.out;
        std::string file = run.file("allquartlh");
        std::vector<lhrecord> records = textrecords(file.substr(file.find("\n\n") + 2));
        ASSERT_EQ(records.size(), choose(7, 4));

        // From here the engine runs inside the test process on its global state. The order is
        // fixed: alignment and settings first, then mlstart, then the distances, and only then the
        // quartets.
        loadalignment(datafile(DNA7));
        // The same ratio as "t 2.0" in the parameter file, set directly because no menu runs here.
        TSparam = 2.0;
        optim_optn = 0;
        mlstart();
        fitdistances();
        ASSERT_EQ(approxqp_optn, 1) << "approximate beyond six sequences";
        // The work area is built from the run's model and patterns, so it is created after they
        // have been set up and freed before mlfinish.
        lkwork *w = new_lkwork(&Runmodel, &Runpatterns);
        for (const lhrecord &r : records) {
            const int a = r.taxa[0], b = r.taxa[1], c = r.taxa[2], d = r.taxa[3];
            double l[3], ib[3];
            // The last argument is 1 for approximate values and 0 for exact ones. It is passed
            // explicitly, so the loop does not depend on the engine's own default for seven
            // sequences.
            compute_quartlklhds(w, a, b, c, d, &l[0], &l[1], &l[2], &ib[0], &ib[1], &ib[2],
                                exact ? 0 : 1);
            for (int k = 0; k < 3; k++) {
                // Compared as printed text, so the values must agree in all six decimals, without
                // a tolerance.
                EXPECT_EQ(r.values[(size_t)k], printed(l[k])) << a << b << c << d << " " << k;
                EXPECT_EQ(r.values[3 + (size_t)k], printed(ib[k])) << a << b << c << d << " " << k;
            }
        }
        free_lkwork(w);
        // Ends the engine's state of this round; the next one loads the alignment again and starts
        // anew.
        mlfinish();
    }
}

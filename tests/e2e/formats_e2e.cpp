// The program on one alignment in its layouts (strict PHYLIP, relaxed
// sequential and interleaved PHYLIP, FASTA, NEXUS), and on long names: the
// full names in the tree, NEXUS, distance and quartet files, the first 10
// characters or a label in the report.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "support/runprog.h"

using namespace testsupport;

namespace {

bool contains(const std::string &text, const std::string &part) {
    return text.find(part) != std::string::npos;
}

struct Alignment {
    std::vector<std::string> names, seqs;
};

// nt_dna7: its names and sequences.
Alignment dna7() {
    std::string text = readfile(datafile("fixtures/alignments/nt_dna7.phy"));
    Alignment a;
    size_t pos = text.find('\n') + 1;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        std::string line = text.substr(pos, end - pos);
        pos = end + 1;
        if (line.empty()) continue;
        std::string name = line.substr(0, 10);
        name.erase(name.find_last_not_of(' ') + 1);
        std::string seq;
        for (char c : line.substr(10))
            if (c != ' ') seq += c;
        a.names.push_back(name);
        a.seqs.push_back(seq);
    }
    return a;
}

std::string header(const Alignment &a) {
    return std::to_string(a.names.size()) + " " + std::to_string(a.seqs[0].size()) + "\n";
}

// One line per sequence: the 10-character name field and the characters.
std::string strictphylip(const Alignment &a) {
    std::string text = header(a);
    for (size_t i = 0; i < a.names.size(); i++) {
        std::string field = a.names[i];
        field.resize(10, ' ');
        text += field + a.seqs[i] + "\n";
    }
    return text;
}

// Sequential relaxed PHYLIP: name, a tab or a blank, the characters in lines
// of 50 with blanks between groups of 10.
std::string relaxedphylip(const Alignment &a) {
    std::string text = header(a);
    for (size_t i = 0; i < a.names.size(); i++) {
        text += a.names[i] + (i % 2 ? "\t" : " ");
        for (size_t k = 0; k < a.seqs[i].size(); k++) {
            if (k > 0 && k % 50 == 0)
                text += "\n";
            else if (k > 0 && k % 10 == 0)
                text += " ";
            text += a.seqs[i][k];
        }
        text += "\n";
    }
    return text;
}

// Interleaved relaxed PHYLIP as Biopython's "phylip-relaxed" writes it: the
// names padded to the longest and one blank in the first block, five groups
// of ten characters a line, each after a blank, and the later blocks
// indented by the width of the names.
std::string interleavedphylip(const Alignment &a) {
    size_t width = 0;
    for (const std::string &n : a.names) width = std::max(width, n.size() + 1);
    std::string text = " " + header(a);
    const size_t length = a.seqs[0].size();
    for (size_t block = 0; block * 50 < length; block++) {
        if (block > 0) text += "\n";
        for (size_t i = 0; i < a.names.size(); i++) {
            std::string name = block == 0 ? a.names[i] : "";
            name.resize(width, ' ');
            text += name;
            for (size_t k = block * 50; k < length && k < block * 50 + 50; k += 10) {
                text += ' ';
                text += a.seqs[i].substr(k, 10);
            }
            text += "\n";
        }
    }
    return text;
}

// NEXUS: a DATA block with one line per sequence, or a TAXA block and an
// interleaved CHARACTERS block of 60 characters a line with the names
// quoted, and a comment.
std::string nexus(const Alignment &a, bool interleaved) {
    const std::string ntax = std::to_string(a.names.size());
    const std::string nchar = std::to_string(a.seqs[0].size());
    std::string text = "#NEXUS\n[an alignment for the tests]\n";
    if (!interleaved) {
        text += "BEGIN DATA;\n  DIMENSIONS NTAX=" + ntax + " NCHAR=" + nchar +
                ";\n  FORMAT DATATYPE=DNA MISSING=? GAP=-;\n  MATRIX\n";
        for (size_t i = 0; i < a.names.size(); i++)
            text += "    " + a.names[i] + "  " + a.seqs[i] + "\n";
        return text + "  ;\nEND;\n";
    }
    text += "BEGIN TAXA;\n  DIMENSIONS NTAX=" + ntax + ";\n  TAXLABELS";
    for (const std::string &n : a.names) text += " " + n;
    text += ";\nEND;\n\nBEGIN CHARACTERS;\n  DIMENSIONS NCHAR=" + nchar +
            ";\n  FORMAT DATATYPE=DNA GAP=- MISSING=? INTERLEAVE;\n  MATRIX\n";
    for (size_t k = 0; k < a.seqs[0].size(); k += 60) {
        for (size_t i = 0; i < a.names.size(); i++)
            text += "    '" + a.names[i] + "'  " + a.seqs[i].substr(k, 60) + "\n";
        text += "\n";
    }
    return text + "  ;\nEND;\n";
}

// FASTA with a description after each name, lower case, lines of 60.
std::string fasta(const Alignment &a) {
    std::string text;
    for (size_t i = 0; i < a.names.size(); i++) {
        text += ">" + a.names[i] + " sequence " + std::to_string(i + 1) + "\n";
        for (size_t k = 0; k < a.seqs[i].size(); k += 60) {
            std::string part = a.seqs[i].substr(k, 60);
            for (char &c : part) c = (char)tolower((unsigned char)c);
            text += part + "\n";
        }
    }
    return text;
}

// The report without the input file line and the time stamp.
std::string reportbody(const std::string &report) {
    std::string text = report.substr(0, report.find("TIME STAMP"));
    size_t p = text.find("Input file name: ");
    if (p == std::string::npos) return text;
    return text.erase(p, text.find('\n', p) + 1 - p);
}

struct Results {
    std::string out, inputline, report, tree, dist;
};

Results runon(const std::string &name, const std::string &text,
              const std::vector<std::string> &extra = {}) {
    TempDir dir;
    writefile(dir.file(name), text);
    std::vector<std::string> args = {name, "-prefix=out", "-randseed=7"};
    args.insert(args.end(), extra.begin(), extra.end());
    RunResult r = runvorran(dir, args, "y\n");
    EXPECT_EQ(r.exitcode, 0) << r.out << r.err;
    EXPECT_EQ(r.err, "WARNING: random seed set to 7 for debugging!\n");
    Results res;
    res.out = r.out;
    std::string report = readfile(dir.file("out.vorran"));
    size_t p = report.find("Input file name: ");
    if (p != std::string::npos) res.inputline = report.substr(p, report.find('\n', p) - p);
    res.report = reportbody(report);
    res.tree = readfile(dir.file("out.tree"));
    res.dist = readfile(dir.file("out.dist"));
    return res;
}

TEST(FormatsE2E, TheThreeLayoutsOfOneAlignmentGiveTheSameResults) {
    Alignment a = dna7();
    ASSERT_EQ(a.names.size(), 7u);
    Results strict = runon("data.phy", strictphylip(a));
    Results relaxed = runon("data.rphy", relaxedphylip(a));
    Results fas = runon("data.fas", fasta(a));
    EXPECT_EQ(strict.inputline, "Input file name: data.phy");
    EXPECT_EQ(relaxed.inputline, "Input file name: data.rphy (relaxed PHYLIP)");
    EXPECT_EQ(fas.inputline, "Input file name: data.fas (FASTA)");
    EXPECT_FALSE(contains(strict.out, "Input format:"));
    EXPECT_TRUE(contains(relaxed.out, "\nInput format: relaxed PHYLIP\n"));
    EXPECT_TRUE(contains(fas.out, "\nInput format: FASTA\n"));
    ASSERT_TRUE(contains(strict.report, "QUARTET PUZZLING TREE"));
    ASSERT_TRUE(contains(strict.tree, "[ lh=-"));
    for (const Results *r : {&relaxed, &fas}) {
        EXPECT_EQ(r->report, strict.report);
        EXPECT_EQ(r->tree, strict.tree);
        EXPECT_EQ(r->dist, strict.dist);
    }
}

// nt_dna7 with every name made long ("Bovine" becomes
// "Bovine_sequence_1_of_the_alignment"): their first 10 characters differ.
Alignment longnames() {
    Alignment a = dna7();
    for (size_t i = 0; i < a.names.size(); i++)
        a.names[i] += "_sequence_" + std::to_string(i + 1) + "_of_the_alignment";
    return a;
}

// The tree of the alignment with its names as given.
std::string usertree(const std::vector<std::string> &n) {
    return "(" + n[0] + "," + n[1] + ",(" + n[2] + ",(" + n[3] + ",(" + n[4] + ",(" + n[5] + "," +
           n[6] + ")))));\n";
}

TEST(FormatsE2E, LongNamesSurviveIntoTheFilesForOtherPrograms) {
    Alignment a = longnames();
    TempDir dir;
    writefile(dir.file("long.fas"), fasta(a));
    RunResult r =
        runvorran(dir, {"long.fas", "-prefix=out", "-randseed=7", "-wallnex", "-wqf"}, "y\n");
    ASSERT_EQ(r.exitcode, 0) << r.out << r.err;
    std::string tree = readfile(dir.file("out.tree"));
    std::string nexus = readfile(dir.file("out.nex"));
    std::string dist = readfile(dir.file("out.dist"));
    std::string report = readfile(dir.file("out.vorran"));
    size_t longest = 0;
    for (const std::string &n : a.names) longest = std::max(longest, n.size());
    for (size_t i = 0; i < a.names.size(); i++) {
        const std::string &n = a.names[i];
        SCOPED_TRACE(n);
        EXPECT_TRUE(contains(tree, "(" + n + ":") || contains(tree, "," + n + ":"));
        EXPECT_TRUE(contains(nexus, "    [" + std::to_string(i + 1) + "] " + n + "\n"));
        EXPECT_TRUE(contains(nexus, "\t'" + n + "'\t"));
        // The distance matrix: the names in a column as wide as the longest
        // and a blank.
        std::string column = n;
        column.resize(longest + 1, ' ');
        EXPECT_TRUE(contains(dist, "\n" + column + "  ")) << dist;
        // The report's columns show the first 10 characters.
        EXPECT_TRUE(contains(report, "\n" + n.substr(0, 10) + "  ")) << n.substr(0, 10);
    }
    EXPECT_FALSE(contains(tree, "_of_the_alig:"));

    // The quartet file holds the full names, and a later run reads it back.
    r = runvorran(dir, {"long.fas", "-prefix=out", "-randseed=7", "-rqf"}, "y\n");
    ASSERT_EQ(r.exitcode, 0) << r.out << r.err;
    EXPECT_TRUE(contains(r.out, "     1. " + a.names[0] + "\n")) << r.out;
    EXPECT_EQ(readfile(dir.file("out.tree")), tree);
}

// A user tree with the long names is evaluated as the same tree with the
// names of the strict file; the tree file keeps the long names.
TEST(FormatsE2E, UserTreesWithLongNames) {
    Alignment shortnames = dna7(), a = longnames();
    TempDir dir;
    writefile(dir.file("short.phy"), strictphylip(shortnames));
    writefile(dir.file("short.tree"), usertree(shortnames.names));
    writefile(dir.file("long.rphy"), relaxedphylip(a));
    writefile(dir.file("long.tree"), usertree(a.names));
    RunResult s = runvorran(dir, {"short.phy", "short.tree", "-prefix=s"}, "y\n");
    RunResult l = runvorran(dir, {"long.rphy", "long.tree", "-prefix=l"}, "y\n");
    ASSERT_EQ(s.exitcode, 0) << s.out << s.err;
    ASSERT_EQ(l.exitcode, 0) << l.out << l.err;
    std::string stree = readfile(dir.file("s.tree")), ltree = readfile(dir.file("l.tree"));
    // The same tree file once the names are replaced.
    std::string renamed = stree;
    for (size_t i = 0; i < a.names.size(); i++) {
        const std::string &from = shortnames.names[i];
        for (size_t p = renamed.find(from + ":"); p != std::string::npos;
             p = renamed.find(from + ":", p + a.names[i].size()))
            renamed.replace(p, from.size(), a.names[i]);
    }
    ASSERT_TRUE(contains(stree, "[ lh=-"));
    EXPECT_EQ(ltree, renamed);
}

// ------------------------------------------------- the strict copy of a file

// Replaces every whole name of `from` in text by the name at the same place
// of `to` (a name is whole between characters that cannot be in a name).
std::string renamed(std::string text, const std::vector<std::string> &from,
                    const std::vector<std::string> &to) {
    auto namechar = [](char c) { return isalnum((unsigned char)c) || c == '_' || c == '~'; };
    std::string out;
    size_t i = 0;
    while (i < text.size()) {
        if (!namechar(text[i])) {
            out += text[i++];
            continue;
        }
        size_t e = i;
        while (e < text.size() && namechar(text[e])) e++;
        std::string word = text.substr(i, e - i);
        for (size_t k = 0; k < from.size(); k++)
            if (word == from[k]) word = to[k];
        out += word;
        i = e;
    }
    return out;
}

// The lines of a text split into blank-separated words.
std::vector<std::vector<std::string>> words(const std::string &text) {
    std::vector<std::vector<std::string>> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream l(line);
        std::vector<std::string> w;
        std::string word;
        while (l >> word) w.push_back(word);
        lines.push_back(w);
    }
    return lines;
}

// nt_dna7 with names that share their first 10 characters (all but Mouse's),
// and the labels that the report shows for them.
Alignment sharednames(std::vector<std::string> *labels) {
    Alignment a = dna7();
    labels->clear();
    int number = 1;
    for (std::string &n : a.names) {
        if (n == "Mouse") {
            labels->push_back(n);
            continue;
        }
        n = "Mammalia_mitochondrion_" + n;
        labels->push_back("Mammalia~" + std::to_string(number++));
    }
    return a;
}

// The runs of an input and of its strict PHYLIP copy, whose names are the
// labels the input's names get in the report: the same report once the list
// of labels is taken out, the same tree and distance files once the names
// are replaced.
void expectsameasstrict(const std::string &name, const std::string &text, const Alignment &a,
                        const std::vector<std::string> &labels, const std::string &format) {
    Alignment copy = a;
    copy.names = labels;
    Results strict = runon("copy.phy", strictphylip(copy));
    Results r = runon(name, text);
    EXPECT_EQ(r.inputline, "Input file name: " + name + " (" + format + ")");
    ASSERT_TRUE(contains(strict.report, "QUARTET PUZZLING TREE"));
    std::string list;
    bool anylabel = false;
    for (size_t i = 0; i < a.names.size(); i++) {
        if (labels[i] == a.names[i].substr(0, 10)) continue;
        char number[16];
        snprintf(number, sizeof number, " %-3d ", (int)i + 1);
        std::string field = labels[i];
        field.resize(10, ' ');
        list += number + field + "  " + a.names[i] + "\n";
        anylabel = true;
    }
    std::string report = r.report;
    if (anylabel) {
        list = "Sequence names that share their first 10 characters are shown in the\n"
               "tables of this report by these labels:\n\n" +
               list + "\n";
        size_t p = report.find(list);
        ASSERT_NE(p, std::string::npos) << report;
        EXPECT_EQ(report.substr(p - 2, 2), "\n\n");
        report.erase(p, list.size());
    }
    // The tables show the labels: the same up to the first tree string.
    const std::string firsttree = "(in CLUSTAL W notation)";
    ASSERT_TRUE(contains(report, firsttree));
    EXPECT_EQ(report.substr(0, report.find(firsttree)),
              strict.report.substr(0, strict.report.find(firsttree)));
    // The tree strings and the drawings show the full names, which the
    // lines fold elsewhere: the same characters with the labels in their
    // place.
    auto visible = [](const std::string &t) {
        std::string v;
        for (char c : t)
            if (!isspace((unsigned char)c)) v += c;
        return v;
    };
    EXPECT_EQ(visible(renamed(report, a.names, labels)), visible(strict.report));
    EXPECT_EQ(r.tree, renamed(strict.tree, labels, a.names));
    EXPECT_EQ(words(r.dist), words(renamed(strict.dist, labels, a.names)));
}

TEST(FormatsE2E, NamesSharingTheirFirst10CharactersGiveTheResultsOfTheStrictCopy) {
    std::vector<std::string> labels;
    Alignment a = sharednames(&labels);
    expectsameasstrict("shared.fas", fasta(a), a, labels, "FASTA");
    expectsameasstrict("shared.rphy", relaxedphylip(a), a, labels, "relaxed PHYLIP");
    expectsameasstrict("shared.iphy", interleavedphylip(a), a, labels,
                       "relaxed interleaved PHYLIP");
    expectsameasstrict("shared.nex", nexus(a, true), a, labels, "NEXUS");
}

TEST(FormatsE2E, NexusGivesTheResultsOfTheStrictFile) {
    Alignment a = dna7();
    expectsameasstrict("data.nex", nexus(a, false), a, a.names, "NEXUS");
    expectsameasstrict("data.inex", nexus(a, true), a, a.names, "NEXUS");
}

// The short names of nt_dna7 padded to the longest: the strict layout would
// take the start of the characters for part of the names.
TEST(FormatsE2E, RelaxedInterleavedPhylipGivesTheResultsOfTheStrictFile) {
    Alignment a = dna7();
    expectsameasstrict("data.iphy", interleavedphylip(a), a, a.names, "relaxed interleaved PHYLIP");
}

// A user tree of the full names is the strict copy's tree of the labels.
TEST(FormatsE2E, UserTreesOfNamesSharingTheirFirst10Characters) {
    std::vector<std::string> labels;
    Alignment a = sharednames(&labels), copy = a;
    copy.names = labels;
    TempDir dir;
    writefile(dir.file("copy.phy"), strictphylip(copy));
    writefile(dir.file("copy.tree"), usertree(labels));
    writefile(dir.file("shared.fas"), fasta(a));
    writefile(dir.file("shared.tree"), usertree(a.names));
    RunResult s = runvorran(dir, {"copy.phy", "copy.tree", "-prefix=s"}, "y\n");
    RunResult l = runvorran(dir, {"shared.fas", "shared.tree", "-prefix=l"}, "y\n");
    ASSERT_EQ(s.exitcode, 0) << s.out << s.err;
    ASSERT_EQ(l.exitcode, 0) << l.out << l.err;
    std::string stree = readfile(dir.file("s.tree"));
    ASSERT_TRUE(contains(stree, "[ lh=-"));
    EXPECT_EQ(readfile(dir.file("l.tree")), renamed(stree, labels, a.names));
    // A tree name that only begins with a shared field is no taxon.
    std::vector<std::string> cut = a.names;
    cut[0] = a.names[0].substr(0, 10) + "_Bovine";
    writefile(dir.file("cut.tree"), usertree(cut));
    RunResult c = runvorran(dir, {"shared.fas", "cut.tree", "-prefix=c"}, "y\n");
    EXPECT_EQ(c.exitcode, 1);
    EXPECT_TRUE(contains(c.out, "Unable to proceed (unknown sequence '" + cut[0] + "' in tree)"))
        << c.out;
}

} // namespace

// The layouts besides strict PHYLIP: FASTA, relaxed PHYLIP where strict
// reading fails, the name store of long names, and the checks of the names.
#include <string>
#include <vector>

#include "alignment_testutil.h"

namespace {

using alitest::row;

using FormatsTest = alitest::FreshContextTest;

struct LayoutCase {
    const char *label;
    std::string text;
    int format;
    std::vector<std::string> names, seqs;
};

const std::string LONG1 = "Pan_troglodytes_verus", LONG2 = "Homo_sapiens_sapiens";

std::vector<LayoutCase> layoutcases() {
    const std::vector<std::string> seqs = {"ACGTAC", "ACGTTT", "TTGTAC", "ACCCAC"};
    const std::vector<std::string> names = {"Alpha", "Beta", "Gamma", "Delta"};
    return {
        // Descriptions after the name, lines of any length, lower case, "."
        // for the character of the first sequence, blank lines, leading white
        // space before the first ">", blanks before a name.
        {"FASTA",
         "\n  \n>Alpha first sequence\nACG\ntac\n>Beta\tsecond\nAC\nG.TT\n\n>Gamma\nTTGTAC\n"
         "> Delta\nACCCAC",
         FORMAT_FASTA, names, seqs},
        {"FASTA with CR LF line ends",
         ">Alpha\r\nACGTAC\r\n>Beta\r\nACGTTT\r\n>Gamma\r\nTTGTAC\r\n>Delta\r\nACCCAC\r\n",
         FORMAT_FASTA, names, seqs},
        {"FASTA with long names",
         ">" + LONG1 + "\nACGTAC\n>" + LONG2 + "\nACGTTT\n>Gamma\nTTGTAC\n>Delta\nACCCAC\n",
         FORMAT_FASTA,
         {LONG1, LONG2, "Gamma", "Delta"},
         seqs},
        // Shorter than a strict file of 4 sequences of 6 characters can be.
        {"relaxed PHYLIP with names of one character",
         "4 6\nA ACGTAC\nB ACGTTT\nC TTGTAC\nD ACCCAC\n",
         FORMAT_RELAXED,
         {"A", "B", "C", "D"},
         seqs},
        {"relaxed PHYLIP with long names and tabs",
         "4 6\n" + LONG1 + "\tACGTAC\n" + LONG2 + "  \t ACG.TT\nGamma TTGTAC\nDelta ACCCAC",
         FORMAT_RELAXED,
         {LONG1, LONG2, "Gamma", "Delta"},
         seqs},
        // Sequential: a sequence continues over lines until it is complete.
        {"relaxed sequential PHYLIP",
         "4 6 some words\n" + LONG1 + " ACG\nTAC\n" + LONG2 + " A\nC\nGTTT\n\nGamma TTGTAC\n" +
             "Delta ACC CAC\n\n",
         FORMAT_RELAXED,
         {LONG1, LONG2, "Gamma", "Delta"},
         seqs},
        // Interleaved as Biopython's "phylip-relaxed" writes it: the names
        // padded to a common width in the first block, the later blocks
        // indented by that width.
        {"relaxed interleaved PHYLIP",
         "4 6\n" + LONG1 + "  ACG\n" + LONG2 +
             "   AC.\nGamma                 TTG\n"
             "Delta                 ACC\n\n                      TAC\n                      TTT\n"
             "                      TAC\n                      CAC\n",
         FORMAT_INTERLEAVED,
         {LONG1, LONG2, "Gamma", "Delta"},
         seqs},
        // The strict layout would take "name" of the second line for
        // characters (and skip the rest of the line, as it may).
        {"relaxed interleaved PHYLIP whose first name fits the name field",
         "4 6\nAlpha          ACG\nBeta_long_name ACG\nGamma          TTG\nDelta          ACC\n\n"
         "TAC\nTTT\nTAC\nCAC\n",
         FORMAT_INTERLEAVED,
         {"Alpha", "Beta_long_name", "Gamma", "Delta"},
         {"ACGTAC", "ACGTTT", "TTGTAC", "ACCCAC"}},
        // A file that is strict PHYLIP is read as such, even where a name
        // field holds a blank that the relaxed form would take for its end.
        {"strict PHYLIP",
         "4 6\nAlpha     ACGTAC\nBeta      ACGTTT\nGa mma    TTGTAC\nDelta     ACCCAC\n",
         FORMAT_PHYLIP,
         {"Alpha", "Beta", "Ga_mma", "Delta"},
         seqs},
    };
}

TEST_F(FormatsTest, ReadsEachLayoutIntoTheNameStore) {
    for (const LayoutCase &c : layoutcases()) {
        SCOPED_TRACE(c.label);
        alitest::resetcontext();
        testsupport::Output o =
            testsupport::capturestdio([&] { alitest::readalignmenttext(c.text); });
        EXPECT_EQ(o.out, "");
        EXPECT_EQ(o.err, "");
        EXPECT_EQ(Inputformat, c.format);
        ASSERT_EQ(Maxspc, (int)c.names.size());
        ASSERT_EQ(Maxseqc, (int)c.seqs[0].size());
        size_t longest = 0;
        for (int i = 0; i < Maxspc; i++) {
            const std::string &name = c.names[i];
            longest = std::max(longest, name.size());
            std::string field = name.substr(0, 10);
            field.resize(10, ' ');
            EXPECT_STREQ(Fullname[i], name.c_str());
            EXPECT_STREQ(seqname(i), name.c_str());
            EXPECT_EQ(row(Identif, i, 10), field);
            EXPECT_STREQ(Namestr[i], name.substr(0, 10).c_str());
            EXPECT_EQ(row(Seqchars, i, Maxseqc), c.seqs[i]);
            int written = -1;
            EXPECT_EQ(testsupport::capturewriter([&](FILE *fp) { written = fputid(fp, i); }), name);
            EXPECT_EQ(written, (int)name.size());
            EXPECT_EQ(testsupport::capturewriter([&](FILE *fp) { fputid10(fp, i); }), field);
        }
        EXPECT_EQ(Namelength, (int)longest);
        // The first column of a PHYLIP-layout matrix: the strict field while
        // every name fits it, else the full names in a column of their own.
        for (int i = 0; i < Maxspc; i++) {
            std::string column = c.names[i];
            if (longest <= 10)
                column.resize(10, ' ');
            else
                column.resize(longest + 1, ' ');
            EXPECT_EQ(testsupport::capturewriter([&](FILE *fp) { fputidphylip(fp, i); }), column);
        }
    }
}

// Three sequences give the note of three sequences once, after the file has
// been read, in every layout.
TEST_F(FormatsTest, ThreeSequencesInEveryLayout) {
    const std::string note = "\n\n\nLess than 4 sequences: No quartet methods possible!!!\n\n\n"
                             "Parameter estimation and tree testing is still possible.\n\n\n";
    for (const std::string &text :
         {std::string(">a\nAC\n>b\nAG\n>c\nAT\n"), std::string("3 2\na AC\nb AG\nc AT\n"),
          std::string("3 2\na         AC\nb         AG\nc         AT\n")}) {
        SCOPED_TRACE(text);
        alitest::resetcontext();
        testsupport::Output o =
            testsupport::capturestdio([&] { alitest::readalignmenttext(text); });
        EXPECT_EQ(o.out, note);
        EXPECT_EQ(seqnumcheck, 1);
        EXPECT_STREQ(Fullname[2], "c");
    }
}

// Names that share their first 10 characters are read; the ones longer
// than the field get a label of their own there (what the report shows),
// every other output keeps the full name.
TEST_F(FormatsTest, NamesSharingTheirFirst10CharactersGetLabels) {
    struct {
        const char *label;
        std::vector<std::string> names, fields;
    } cases[] = {
        {"two groups and a name that fits the field",
         {"Chimpanzee_1", "Gorilla", "Chimpanzee_2", "Chimpanzee", "Orang_1234A", "Orang_1234B"},
         {"Chimpanz~1", "Gorilla", "Chimpanz~2", "Chimpanzee", "Orang_12~1", "Orang_12~2"}},
        // Two groups whose labels would be the same, and a name that is
        // one of the labels: every field stays unique.
        {"labels that would collide",
         {"Lungfish_African", "Lungfish_Australian", "Lungfish_South_American", "Lungfish~1",
          "Lungfish_Asian_x", "Lungfish_South_Brazil", "Frog"},
         {"Lungfish~2", "Lungfish~3", "Lungfish~4", "Lungfish~1", "Lungfish~5", "Lungfish~6",
          "Frog"}},
        {"ten names of one group",
         {"Sequence_of_a", "Sequence_of_b", "Sequence_of_c", "Sequence_of_d", "Sequence_of_e",
          "Sequence_of_f", "Sequence_of_g", "Sequence_of_h", "Sequence_of_i", "Sequence_of_j"},
         {"Sequence~1", "Sequence~2", "Sequence~3", "Sequence~4", "Sequence~5", "Sequence~6",
          "Sequence~7", "Sequence~8", "Sequence~9", "Sequenc~10"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        alitest::resetcontext();
        std::string text;
        for (const std::string &n : c.names) text += ">" + n + "\nACGT\n";
        testsupport::Output o =
            testsupport::capturestdio([&] { alitest::readalignmenttext(text); });
        EXPECT_EQ(o.out, "");
        ASSERT_EQ(Maxspc, (int)c.names.size());
        for (int i = 0; i < Maxspc; i++) {
            SCOPED_TRACE(c.names[i]);
            std::string field = c.fields[i];
            field.resize(10, ' ');
            EXPECT_EQ(row(Identif, i, 10), field);
            EXPECT_STREQ(Namestr[i], c.fields[i].c_str());
            EXPECT_STREQ(seqname(i), c.names[i].c_str());
            bool labelled = c.fields[i] != c.names[i].substr(0, 10);
            EXPECT_EQ(namelabelled(i), labelled ? 1 : 0);
            EXPECT_EQ(testsupport::capturewriter([&](FILE *fp) { fputid(fp, i); }), c.names[i]);
            EXPECT_EQ(testsupport::capturewriter([&](FILE *fp) { fputidfield(fp, i); }),
                      labelled ? c.names[i] : field);
        }
        EXPECT_EQ(anynamelabelled(), 1);
    }
    // Names that differ within their first 10 characters keep them.
    alitest::resetcontext();
    alitest::readalignmenttext(">Lungfish_Australian\nACGT\n>Lungfish_X\nACGT\n>Frog\nACGT\n");
    EXPECT_EQ(row(Identif, 0, 10), "Lungfish_A");
    EXPECT_EQ(anynamelabelled(), 0);
}

// ---------------------------------------------------------------- refusals

struct RefusalCase {
    const char *label;
    std::string text;
    std::string message; // all of standard output
    // Read from a pipe, where the relaxed form cannot be tried: "" when the
    // message is the same.
    std::string pipemessage = "";
};

std::string unable(const std::string &cause) {
    return "\n\n\nUnable to proceed (" + cause + ")\n\n\n";
}

std::vector<RefusalCase> refusalcases() {
    const std::string name1000(1000, 'n'), name1001(1001, 'n');
    const std::string rest = "\nACGT\n>b\nACGT\n>c\nACGT\n>d\nACGT\n";
    const std::string newick = "sequence names with characters that a tree file cannot hold "
                               "(blanks, parentheses, commas, colons, semicolons, brackets): ";
    // The strict reader takes "Alpha ACGT" for the name field of the first
    // sequence, which leaves it no characters.
    const std::string alphafield = "\n\n\nUnable to proceed (line with length 0 at position 1 in "
                                   "sequence 'Alpha_ACGT')\n\n\n";
    return {
        {"FASTA name without a name", ">\nACGT\n>b\nACGT\n>c\nACGT\n",
         unable("no name after '>' for sequence 1")},
        {"FASTA name with a character that is not printable",
         ">a\xC3\xA9"
         "z" +
             rest,
         unable("character that is not printable in the name of sequence 1")},
        {"FASTA name of 1001 characters", ">" + name1001 + rest,
         unable("the name of sequence 1 is longer than 1000 characters")},
        {"FASTA sequence without characters", ">a\nACGT\n>b\n\n>c\nACGT\n>d\nACGT\n",
         unable("no characters in sequence 'b'")},
        {"FASTA sequence longer than the first", ">a\nACGT\n>b\nACGTA\n>c\nACGT\n",
         unable("sequence 'b' has 5 characters, the first sequence 4: all sequences must have "
                "the same length")},
        {"FASTA sequence shorter than the first", ">a\nACGT\n>b\nACGT\n>c\nAC\nG\n",
         unable("sequence 'c' has 3 characters, the first sequence 4: all sequences must have "
                "the same length")},
        {"FASTA with two sequences", ">a\nACGT\n>b\nACGT\n",
         unable("less than 3 sequences - no tree possible")},
        {"FASTA with a dot in the first sequence", ">a\nAC\n.T" + rest.substr(5),
         unable("invalid character '.' at position 3 in first sequence")},
        {"FASTA with duplicate names", ">a" + rest + ">b\nACGT\n",
         unable("multiple occurence of sequence name 'b'")},
        {"FASTA names with characters for trees",
         ">a(1)\nACGT\n>b,2\nACGT\n>c\nACGT\n>d:e;f[g]\nACGT\n",
         unable(newick + "'a(1)', 'b,2', 'd:e;f[g]'")},
        // Strict PHYLIP names hold these characters too; the tree files
        // could not be read back.
        {"strict PHYLIP names with characters for trees",
         "4 4\nHomo(sap) ACGT\nPan       ACGT\nGor:2     ACGT\nPongo     ACGT\n",
         unable(newick + "'Homo(sap)', 'Gor:2'")},
        {"relaxed PHYLIP name of 1001 characters",
         "4 4\n" + name1001 + " ACGT\nb ACGT\nc ACGT\nd ACGT\n",
         unable("the name of sequence 1 is longer than 1000 characters"),
         unable("no name for sequence 2")},
        {"relaxed PHYLIP with duplicate names",
         "4 4\n" + name1000 + " ACGT\nb ACGT\nc ACGT\n" + name1000 + " ACGT\n",
         unable("multiple occurence of sequence name '" + name1000 + "'"),
         unable("no name for sequence 2")},
        // What the relaxed form does not explain gets the strict reader's
        // message.
        {"relaxed PHYLIP row with a character missing", "4 4\na ACGT\nb ACG\nc ACGT\nd ACGT\n",
         unable("no name for sequence 1")},
        {"relaxed PHYLIP row with a character too many",
         "4 4\nAlpha ACGT\nBeta ACGTA\nGamma ACGT\nDelta ACGT\n", alphafield},
        {"relaxed interleaved PHYLIP with a line shorter than the first sequence's",
         "4 8\nAlpha ACGT\nBeta ACGT\nGamma ACGT\nDelta ACGT\n\nACGT\nACG\nACGTA\nACGT\n",
         alphafield},
        {"relaxed interleaved PHYLIP with a character too many",
         "4 8\nAlpha ACGT\nBeta ACGT\nGamma ACGT\nDelta ACGT\n\nACGT\nACGT\nACGT\nACGT\nA\n",
         alphafield},
        {"relaxed PHYLIP with characters after the last sequence",
         "4 4\nAlpha ACGT\nBeta ACGT\nGamma ACGT\nDelta ACGT\nmore\n", alphafield},
        // Long enough for the strict layout: the strict reader's own message.
        {"relaxed PHYLIP with a character missing in a long file",
         "4 4\nAlpha ACGT\nBeta ACG\nGamma ACGT\nDelta ACGT\n" + std::string(40, '\n'), alphafield},
    };
}

TEST_F(FormatsTest, RefusesWithMessage) {
    for (const RefusalCase &c : refusalcases()) {
        SCOPED_TRACE(c.label);
        testsupport::ChildRun r = alitest::readrefusedtext(c.text);
        EXPECT_EQ(r.exitcode, 1);
        EXPECT_EQ(r.out, c.message);
        r = testsupport::runinchild([&] { alitest::readalignmentpipe(c.text); });
        EXPECT_EQ(r.exitcode, 1);
        EXPECT_EQ(r.out, c.pipemessage.empty() ? c.message : c.pipemessage);
    }
}

} // namespace

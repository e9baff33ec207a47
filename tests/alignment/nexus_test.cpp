// The NEXUS reader: the layouts of a DATA or CHARACTERS block that it reads
// into the name store and the characters, and the files it refuses.
#include <string>
#include <vector>

#include "alignment_testutil.h"

namespace {

using alitest::row;

using NexusTest = alitest::FreshContextTest;

// One readable file and what must be in the globals after reading it. The names and seqs are
// parallel: entry i of both describes sequence i, so a new case needs the two lists in the same
// order and of the same length.
struct NexusCase {
    const char *label;
    std::string text;
    // These hold the stored form, not the spelling in the file: quotes gone, blanks in a name as
    // "_", letters in upper case, gaps as "-" and unknown characters as "?".
    std::vector<std::string> names, seqs;
    // The expected Inputdatatype: 0 for DNA or NUCLEOTIDE, 1 for PROTEIN, 2 for STANDARD, and -1
    // when FORMAT names no DATATYPE.
    int datatype = -1;
};

// Shared by the cases that write the same alignment in different ways, so a difference between
// layouts shows up as a failure. Changing a name or a character here means changing the text of
// each case that uses it.
const std::vector<std::string> NAMES = {"Alpha", "Beta", "Gamma", "Delta"};
// The last row ends in a gap, a G and an unknown character so that the symbols of FORMAT are
// exercised. With GAP=*, MISSING=N and MATCHCHAR=., the row "ACCCAC.*.N" must become "ACCCACG-G?":
// both dots copy the G that Alpha has at positions 7 and 9.
const std::vector<std::string> SEQS = {"ACGTACGGGG", "ACGTTTGGGC", "TTGTACGGGA", "ACCCACG-G?"};

// Each text has to yield exactly NCHAR characters per sequence after sets of states are reduced.
// In "0101(01)10101" the four characters before the set, one "?" for the set and the five after it
// make the 10 that NCHAR announces.
std::vector<NexusCase> nexuscases() {
    return {
        {"DATA block, one line per sequence",
         "#NEXUS\nBEGIN DATA;\n  DIMENSIONS NTAX=4 NCHAR=10;\n  FORMAT DATATYPE=DNA MISSING=? "
         "GAP=-;\n  MATRIX\n    Alpha ACGTACGGGG\n    Beta  ACGTTTGGGC\n    Gamma TTGTACGGGA\n"
         "    Delta ACCCACG-G?\n  ;\nEND;\n",
         NAMES, SEQS, 0},
        // A sequence continues over lines until it is complete; the next
        // name may follow on the same line.
        {"DATA block, sequences over several lines, lower-case keywords",
         "#nexus\nbegin data;\ndimensions ntax=4 nchar=10;\nformat datatype=protein;\nmatrix\n"
         "Alpha ACGTA\nCGGGG Beta ACGT\nTTGGGC\nGamma TTGTACGGGA Delta ACCCACG-G?;\nend;\n",
         NAMES, SEQS, 1},
        // As written by many programs: a TAXA block, then CHARACTERS with
        // the interleaved matrix, its names repeated in every block (in
        // another order in the second), comments, quoted names, CR LF.
        {"TAXA and interleaved CHARACTERS",
         "#NEXUS\r\n[written by hand [nested comment]]\r\nBEGIN TAXA;\r\n DIMENSIONS NTAX=4;\r\n"
         " TAXLABELS Alpha 'Beta' Gamma Delta;\r\nEND;\r\nBEGIN CHARACTERS;\r\n DIMENSIONS "
         "NCHAR=10;\r\n FORMAT DATATYPE=NUCLEOTIDE INTERLEAVE=YES;\r\n MATRIX\r\n Alpha ACGTAC\r\n"
         " 'Beta' ACGTTT [six]\r\n Gamma TTGTAC\r\n Delta ACCCAC\r\n\r\n Beta GGGC\r\n"
         " Alpha GGGG\r\n Delta G-G?\r\n Gamma GGGA\r\n ;\r\nEND;\r\n",
         NAMES, SEQS, 0},
        // The symbols of FORMAT: the gap "*", the missing "N", the match
        // character "."; a set of states is one unknown character; other
        // blocks and commands are skipped.
        {"symbols, sets of states and other blocks",
         "#NEXUS\nBEGIN TREES;\n TREE t = ((Alpha,Beta),(Gamma,Delta));\nEND;\nBEGIN DATA;\n"
         " DIMENSIONS NTAX=4 NCHAR=10;\n FORMAT MISSING=N GAP=* MATCHCHAR=. RESPECTCASE "
         "EQUATE=\"R={AG}\" INTERLEAVE;\n OPTIONS GAPMODE=MISSING;\n MATRIX\n Alpha acgtacgggg\n"
         " Beta ....TT...C\n Gamma TTGTAC...A\n Delta ACCCAC.*.N\n;\nEND;\nBEGIN ASSUMPTIONS;\n"
         " CHARSET one = 1-5;\nEND;\n",
         NAMES, SEQS, -1},
        {"a name with blanks and a quote",
         "#NEXUS\nBEGIN DATA;\nDIMENSIONS NTAX=4 NCHAR=10;\nMATRIX\n'Homo sapiens' ACGTACGGGG\n"
         "'Pan''s' ACGTTTGGGC\nGamma TTGTACGGGA\nDelta ACCCACG-G?\n;\nEND;\n",
         {"Homo_sapiens", "Pan's", "Gamma", "Delta"},
         SEQS,
         -1},
        {"a set of states in parentheses",
         "#NEXUS\nBEGIN DATA;\nDIMENSIONS NTAX=4 NCHAR=10;\nFORMAT DATATYPE=STANDARD "
         "SYMBOLS=\"0 1\";\nMATRIX\nAlpha 0101010101\nBeta 0101(01)10101\nGamma 1111111111\n"
         "Delta 0000000000\n;\nEND;\n",
         NAMES,
         {"0101010101", "0101?10101", "1111111111", "0000000000"},
         2},
    };
}

TEST_F(NexusTest, ReadsEachLayout) {
    for (const NexusCase &c : nexuscases()) {
        // All cases run through the same assertions, so the label in the trace is what tells which
        // layout failed.
        SCOPED_TRACE(c.label);
        // The fixture is set up once per test, not once per case; without the reset a case would
        // start from the names, characters and data type that the previous one left in the
        // globals.
        alitest::resetcontext();
        testsupport::Output o =
            testsupport::capturestdio([&] { alitest::readalignmenttext(c.text); });
        // An accepted file must be read silently. The cases have four sequences each, because
        // three would print the note about quartet methods.
        EXPECT_EQ(o.out, "");
        EXPECT_EQ(o.err, "");
        EXPECT_EQ(Inputformat, FORMAT_NEXUS);
        // ASSERT and not EXPECT, because the loop below indexes the expected lists up to Maxspc,
        // and a larger count would run past their end. A failure here leaves the whole test, so
        // the cases after it are not tried.
        ASSERT_EQ(Maxspc, (int)c.names.size());
        // The length is taken from the first expected sequence alone, which relies on all
        // sequences of a case being equally long.
        ASSERT_EQ(Maxseqc, (int)c.seqs[0].size());
        // The index also checks the order: sequences keep the order of the first block. In the
        // interleaved case the second block lists Beta before Alpha, yet sequence 0 must still be
        // Alpha with "ACGTAC" + "GGGG".
        for (int i = 0; i < Maxspc; i++) {
            EXPECT_STREQ(seqname(i), c.names[i].c_str());
            EXPECT_EQ(row(Seqchars, i, Maxseqc), c.seqs[i]) << c.names[i];
        }
        EXPECT_EQ(Inputdatatype, c.datatype);
    }
}

// The DATATYPE is the data type of the run, whatever the characters look
// like; without one the characters decide.
TEST_F(NexusTest, TheDataTypeOfTheFileIsTheGuess) {
    // Starts with the ";" that closes the FORMAT command, so the text put before it must end
    // inside that command. The rows hold only A, C, G and T, which makes a protein result
    // impossible to reach from the characters.
    const std::string body = ";\nMATRIX\na ACGTACGTAC\nb ACGTACGTAA\nc ACGTACGTCC\nd "
                             "ACGTACGTGG\n;\nEND;\n";
    alitest::readalignmenttext("#NEXUS\nBEGIN DATA;\nDIMENSIONS NTAX=4 NCHAR=10;\nFORMAT "
                               "DATATYPE=PROTEIN" +
                               body);
    // The 1 can come only from DATATYPE=PROTEIN, as the second half of the test gets 0 for the
    // same rows.
    EXPECT_EQ(guessdatatype(Seqchars, Maxspc, Maxseqc), 1);
    alitest::resetcontext();
    // FORMAT is still present here, with GAP only, so the difference between the two reads is the
    // missing DATATYPE and not a missing command.
    alitest::readalignmenttext("#NEXUS\nBEGIN DATA;\nDIMENSIONS NTAX=4 NCHAR=10;\nFORMAT GAP=-" +
                               body);
    EXPECT_EQ(guessdatatype(Seqchars, Maxspc, Maxseqc), 0);
}

// One file that must be refused. The cause is only the text between the parentheses of the
// message; the test adds the fixed words around it.
struct NexusRefusal {
    const char *label;
    std::string text;
    std::string cause;
};

// The line numbers in the causes count from the "#NEXUS" line as 1, so adding or removing a line
// in a text shifts them. Causes without a line number concern something known only at the end of a
// block or of the file, or a check on the data as a whole.
std::vector<NexusRefusal> nexusrefusals() {
    const std::string head = "#NEXUS\nBEGIN DATA;\nDIMENSIONS NTAX=4 NCHAR=4;\n";
    const std::string rows = "MATRIX\na ACGT\nb ACGT\nc ACGT\nd ACGT\n;\nEND;\n";
    return {
        {"# without NEXUS", "#NEXOS\n", "the file begins with '#', but not with #NEXUS"},
        {"no alignment block", "#NEXUS\nBEGIN TAXA;\nDIMENSIONS NTAX=4;\nEND;\n",
         "NEXUS file: no DATA or CHARACTERS block with a MATRIX"},
        {"no NTAX", "#NEXUS\nBEGIN DATA;\nDIMENSIONS NCHAR=4;\n" + rows,
         "NEXUS file: the DIMENSIONS of the DATA block give no NTAX"},
        {"CHARACTERS without NTAX", "#NEXUS\nBEGIN CHARACTERS;\nDIMENSIONS NCHAR=4;\n" + rows,
         "NEXUS file: NTAX is given neither in the DIMENSIONS of the CHARACTERS block nor in a "
         "TAXA block"},
        {"MATRIX before NCHAR", "#NEXUS\nBEGIN DATA;\nDIMENSIONS NTAX=4;\n" + rows,
         "NEXUS file, line 4: the MATRIX comes before a DIMENSIONS command with NCHAR"},
        {"NTAX not a number", "#NEXUS\nBEGIN DATA;\nDIMENSIONS NTAX=four NCHAR=4;\n" + rows,
         "NEXUS file, line 3: NTAX=four is not a number of at most 2147483647"},
        {"NCHAR too large", "#NEXUS\nBEGIN DATA;\nDIMENSIONS NTAX=4 NCHAR=4294967296;\n" + rows,
         "NEXUS file, line 3: NCHAR=4294967296 is not a number of at most 2147483647"},
        {"two sequences", "#NEXUS\nBEGIN DATA;\nDIMENSIONS NTAX=2 NCHAR=4;\n" + rows,
         "less than 3 sequences - no tree possible"},
        {"a row too short at the end", head + "MATRIX\na ACGT\nb ACGT\nc ACGT\nd ACG\n;\nEND;\n",
         "NEXUS file: sequence 'd' has 3 characters, NCHAR is 4"},
        {"fewer rows than NTAX", head + "MATRIX\na ACGT\nb ACGT\nc ACGT\n;\nEND;\n",
         "NEXUS file: the MATRIX holds 3 sequences, NTAX is 4"},
        {"a name twice", head + "MATRIX\na ACGT\nb ACGT\na ACGT\nd ACGT\n;\nEND;\n",
         "NEXUS file, line 7: sequence 'a' has a second row in the MATRIX"},
        {"interleaved, an unknown name in the second block",
         head + "FORMAT INTERLEAVE;\nMATRIX\na AC\nb AC\nc AC\nd AC\na GT\nb GT\ne GT\nd GT\n;\n"
                "END;\n",
         "NEXUS file, line 12: sequence 'e' of the MATRIX is not in its first block, which "
         "holds NTAX=4 sequences"},
        {"interleaved, a line too long",
         head + "FORMAT INTERLEAVE;\nMATRIX\na AC\nb AC\nc AC\nd AC\na GT\nb GTA\nc GT\nd GT\n;\n"
                "END;\n",
         "NEXUS file, line 11: sequence 'b' has more than NCHAR=4 characters"},
        {"more rows than NTAX", head + "MATRIX\na ACGT\nb ACGT\nc ACGT\nd ACGT\ne ACGT\n;\nEND;\n",
         "NEXUS file, line 9: sequence 'e' is one more than the NTAX=4 sequences"},
        {"a name not in TAXLABELS",
         "#NEXUS\nBEGIN TAXA;\nDIMENSIONS NTAX=4;\nTAXLABELS a b c d;\nEND;\nBEGIN "
         "CHARACTERS;\nDIMENSIONS NCHAR=4;\nMATRIX\na ACGT\nb ACGT\nx ACGT\nd ACGT\n;\nEND;\n",
         "NEXUS file, line 11: sequence 'x' of the MATRIX is not in TAXLABELS"},
        {"the match character in the first sequence",
         head + "FORMAT MATCHCHAR=.;\nMATRIX\na AC.T\nb ACGT\nc ACGT\nd ACGT\n;\nEND;\n",
         "NEXUS file, line 6: the MATCHCHAR '.' at position 3 of sequence 'a' has no character "
         "of the first sequence to stand for"},
        {"continuous data", head + "FORMAT DATATYPE=CONTINUOUS;\n" + rows,
         "NEXUS file, line 4: DATATYPE=CONTINUOUS is not one this program analyses (DNA, RNA, "
         "NUCLEOTIDE, PROTEIN, or STANDARD or RESTRICTION with the states 0 and 1)"},
        {"standard data with more states",
         head + "FORMAT DATATYPE=STANDARD SYMBOLS=\"012\";\n" + rows,
         "NEXUS file: DATATYPE=STANDARD with the symbols \"012\": only the states 0 and 1 can be "
         "analysed"},
        {"a transposed matrix", head + "FORMAT TRANSPOSE;\n" + rows,
         "NEXUS file, line 4: a TRANSPOSE'd matrix is not read"},
        {"a comment that does not end", head + "[ comment\n" + rows,
         "NEXUS file, line 4: a comment that does not end"},
        {"a quoted name that does not end", head + "MATRIX\n'a ACGT\n",
         "NEXUS file, line 5: a quoted text that does not end"},
        {"no end of the MATRIX", head + "MATRIX\na ACGT\nb ACGT\nc ACGT\nd ACGT\n",
         "NEXUS file: the MATRIX has no ';'"},
        {"no END", head + "MATRIX\na ACGT\nb ACGT\nc ACGT\nd ACGT\n;\n",
         "NEXUS file: the DATA block has no END"},
        {"two alignments", head + rows + head + rows,
         "NEXUS file, line 12: a second DATA or CHARACTERS block; give one alignment per file"},
        {"a name of 1001 characters",
         head + "MATRIX\n" + std::string(1001, 'n') + " ACGT\nb ACGT\nc ACGT\nd ACGT\n;\nEND;\n",
         "NEXUS file, line 5: the name of sequence 1 is longer than 1000 characters"},
        {"a name that a tree file cannot hold",
         head + "MATRIX\n'a,b' ACGT\nb ACGT\nc ACGT\nd ACGT\n;\nEND;\n",
         "sequence names with characters that a tree file cannot hold (blanks, parentheses, "
         "commas, colons, semicolons, brackets): 'a,b'"},
    };
}

TEST_F(NexusTest, RefusesWithMessage) {
    for (const NexusRefusal &c : nexusrefusals()) {
        SCOPED_TRACE(c.label);
        // A refusal ends the process with an exit status, so the read is made in a child and the
        // loop can go on to the next case. The globals of the test itself are not looked at here,
        // which is why there is no reset as in ReadsEachLayout.
        testsupport::ChildRun r = alitest::readrefusedtext(c.text);
        EXPECT_EQ(r.exitcode, 1);
        // Compares all of standard output, so a second message or a note printed before the
        // refusal would fail too.
        EXPECT_EQ(r.out, "\n\n\nUnable to proceed (" + c.cause + ")\n\n\n");
    }
}

} // namespace

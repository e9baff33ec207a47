// The PHYLIP reader: accepted layouts, the name store, every error message,
// and the classification of the number of sequences.
#include <string>
#include <vector>

#include "alignment_testutil.h"

namespace {

using alitest::row;

using ReaderTest = alitest::FreshContextTest;

// ---------------------------------------------------------------- good input

struct GoodCase {
    // Shown through SCOPED_TRACE when a check fails, as the cases share one test body.
    const char *label;
    std::string text;
    int maxspc, maxseqc;
    // identif is the name padded with blanks to ten characters, namestr the same name without the
    // trailing blanks, and seqs the sequence joined over the blocks, cut to maxseqc characters.
    std::vector<std::string> identif, namestr, seqs;
    // What the reader writes to standard error about characters it ignored.
    std::string warning = "";
};

// Returns the text of a file in the alignment folder of the test data, so that a case can alter it
// before it is read.
std::string datatext(const char *name) {
    return testsupport::readfile(testsupport::datafile(std::string("alignment/") + name));
}

// Puts a carriage return before each line feed and leaves the other characters alone.
std::string crlf(const std::string &s) {
    std::string out;
    for (char c : s) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

// Several cases are copies of an earlier one with a new label and text. They keep the expected
// names and sequences, which states that the altered layout must give the same alignment.
std::vector<GoodCase> goodcases() {
    // Header with leading blanks and extra words; inner blanks of names become
    // "_"; trailing blanks stay in Identif; lower case is raised; a tab inside
    // a sequence line is ignored; "." copies the first sequence; characters
    // beyond the block's line length are dropped; blank lines between blocks
    // and between the lines of a later block are skipped.
    GoodCase mixed{"mixed layout",
                   datatext("mixed_layout.phy"),
                   4,
                   10,
                   {"ab_cd     ", "Second    ", "thIrd_seq ", "Fourth    "},
                   {"ab_cd", "Second", "thIrd_seq", "Fourth"},
                   {"ACGTACCCCC", "ACGTTGGCGG", "ACGTATTTTT", "A-?NNAAAAA"}};
    // The expected values are those of the original text, so a carriage return must end up neither
    // in a name nor in a sequence, and must not cause a warning either.
    GoodCase windows = mixed;
    windows.label = "mixed layout with CR LF line ends";
    windows.text = crlf(mixed.text);
    // The third block needs 2 characters although its lines hold more.
    GoodCase three{"third block longer than needed",
                   datatext("three_blocks.phy"),
                   4,
                   10,
                   {"Alpha     ", "Beta      ", "Gamma     ", "Delta     "},
                   {"Alpha", "Beta", "Gamma", "Delta"},
                   {"AAAAACGTGG", "CCCCCGTACC", "GGGGGTACAA", "TTTTTACGTT"},
                   "WARNING: characters beyond the announced length of 10 ignored: 2 in sequence "
                   "'Alpha' (the first such sequence), 10 in all\n"};
    // The two numbers may stand on different lines. The last line has no line end, which is
    // accepted here because the alignment is complete after it.
    GoodCase oneblock{"one block, header split over two lines",
                      "3\n 6\nOne       acgtac\nTwo       ......\nThree     TTTTTT",
                      3,
                      6,
                      {"One       ", "Two       ", "Three     "},
                      {"One", "Two", "Three"},
                      {"ACGTAC", "ACGTAC", "TTTTTT"}};
    // The name is always the first ten characters of the line, blanks included, so the sequence
    // starts at the eleventh even when no blank separates them.
    GoodCase touching{"ten-character name touching the sequence",
                      "4 4\nABCDEFGHIJACGT\nab        CCCC\nx y z     GGGG\nLast      TTTT\n",
                      4,
                      4,
                      {"ABCDEFGHIJ", "ab        ", "x_y_z     ", "Last      "},
                      {"ABCDEFGHIJ", "ab", "x_y_z", "Last"},
                      {"ACGT", "CCCC", "GGGG", "TTTT"}};
    // A header that announces fewer characters or sequences than the file
    // holds: the reading rule stays, and the ignored characters are named.
    GoodCase fewersites{"fewer characters announced than the lines hold",
                        "4 3\nAlpha     ACGT\nBeta      ACG\nGamma     ACGTTT\nDelta     ACG",
                        4,
                        3,
                        {"Alpha     ", "Beta      ", "Gamma     ", "Delta     "},
                        {"Alpha", "Beta", "Gamma", "Delta"},
                        {"ACG", "ACG", "ACG", "ACG"},
                        "WARNING: characters beyond the announced length of 3 ignored: 1 in "
                        "sequence 'Alpha' (the first such sequence), 4 in all\n"};
    // The copy keeps the expected sequences ACG. The two characters too many stand in the last
    // sequence and run to the end of the file, so the count must work there without a line end.
    GoodCase lastonly = fewersites;
    lastonly.label = "only the last line longer, without a line end";
    lastonly.text = "4 3\nAlpha     ACG\nBeta      ACG\nGamma     ACG\nDelta     ACGTA";
    lastonly.warning = "WARNING: characters beyond the announced length of 3 ignored: 2 in "
                       "sequence 'Delta' (the first such sequence), 2 in all\n";
    // The surplus stands after the complete alignment and not at the end of a needed line, so it
    // is reported by the other warning, which names no sequence.
    GoodCase fewerblocks = fewersites;
    fewerblocks.label = "a block more than announced";
    fewerblocks.text =
        "4 3\nAlpha     ACG\nBeta      ACG\nGamma     ACG\nDelta     ACG\n\nTT\nTT\nTT\nTT\n";
    // The four lines TT hold 8 visible characters; the line ends between them are not counted.
    fewerblocks.warning =
        "WARNING: 8 characters after the announced 4 sequences of 3 characters ignored\n";
    // Reading stops after the announced three sequences, so the fourth line is surplus as a whole,
    // its name included: the 4 letters of Four and the 2 of CC make 6, and blanks do not count.
    GoodCase fewerseqs{"fewer sequences announced than the file holds",
                       "3 2\nOne       AC\nTwo       AG\nThree     AT\nFour      CC\n \n",
                       3,
                       2,
                       {"One       ", "Two       ", "Three     "},
                       {"One", "Two", "Three"},
                       {"AC", "AG", "AT"},
                       "WARNING: 6 characters after the announced 3 sequences of 2 characters "
                       "ignored\n"};
    // The copied warning is empty, so white space after the last sequence must pass without a
    // message.
    GoodCase trailingblank = touching;
    trailingblank.label = "blank lines and blanks after the last sequence";
    trailingblank.text = touching.text + "\n  \t\n\n";
    return {mixed,      windows,  three,       oneblock,  touching,
            fewersites, lastonly, fewerblocks, fewerseqs, trailingblank};
}

TEST_F(ReaderTest, ReadsAcceptedLayouts) {
    for (const GoodCase &c : goodcases()) {
        SCOPED_TRACE(c.label);
        alitest::resetcontext();
        // Both streams are captured in one run, since the warnings go to standard error and the
        // note on three sequences goes to standard output.
        testsupport::Output o =
            testsupport::capturestdio([&] { alitest::readalignmenttext(c.text); });
        const std::string &out = o.out;
        EXPECT_EQ(o.err, c.warning);
        // The sizes are asserted because the loop below uses them to index the expected vectors; a
        // larger Maxspc would read past their ends.
        ASSERT_EQ(Maxspc, c.maxspc);
        ASSERT_EQ(Maxseqc, c.maxseqc);
        for (int i = 0; i < Maxspc; i++) {
            // Identif is compared over a fixed width of ten characters, padding included, while
            // Namestr is compared as a terminated string.
            EXPECT_EQ(row(Identif, i, 10), c.identif[i]) << "sequence " << i;
            EXPECT_STREQ(Namestr[i], c.namestr[i].c_str()) << "sequence " << i;
            EXPECT_EQ(row(Seqchars, i, Maxseqc), c.seqs[i]) << "sequence " << i;
        }
        // Only exactly 3 sequences produce a note on standard output.
        if (c.maxspc > 3) {
            EXPECT_EQ(out, "");
        }
    }
}

TEST_F(ReaderTest, ReadsInterleavedFixtureWithTouchingName) {
    std::string text =
        testsupport::readfile(testsupport::datafile("fixtures/alignments/nt_brown5.phy"));
    alitest::readalignmenttext(text);
    ASSERT_EQ(Maxspc, 5);
    ASSERT_EQ(Maxseqc, 895);
    const char *names[5] = {"Human", "Chimpanzee", "Gorilla", "Orangutan", "Gibbon"};
    for (int i = 0; i < 5; i++) EXPECT_STREQ(Namestr[i], names[i]);
    EXPECT_EQ(row(Identif, 1, 10), "Chimpanzee");
    EXPECT_EQ(row(Seqchars, 1, 20), "AAGCTTCACCGGCGCAATTA");
    // Offset 880 plus 15 characters reaches 895, the end of the row, so this checks that the last
    // block was joined in the right place.
    EXPECT_EQ(std::string(Seqchars[1] + 880, 15), "GCTCTCCCTAAGCTT");
    EXPECT_EQ(std::string(Seqchars[4] + 880, 15), "ACTCTCCCTAAGCTT");
    // Five sequences lie between 4 and 257, the range in which the quartet methods stay available.
    EXPECT_EQ(seqnumcheck, 0);
}

TEST_F(ReaderTest, NamePrinters) {
    // Ten_chars_ fills the name field completely and is followed directly by its sequence. In the
    // last row the tenth character is a blank, so it is padding and does not become an underscore
    // like the inner ones.
    alitest::readalignmenttext("4 2\nab c      AC\nTen_chars_AC\nx         AC\nq r s t u AC\n");
    struct {
        int t;
        const char *padded, *trimmed;
    } cases[] = {{0, "ab_c      ", "ab_c"},
                 {1, "Ten_chars_", "Ten_chars_"},
                 {2, "x         ", "x"},
                 {3, "q_r_s_t_u ", "q_r_s_t_u"}};
    for (const auto &c : cases) {
        // The start value cannot be a real length, so the check below fails if fputid's result is
        // never stored.
        int written = -1;
        std::string padded = testsupport::capturewriter([&](FILE *fp) { fputid10(fp, c.t); });
        std::string trimmed =
            testsupport::capturewriter([&](FILE *fp) { written = fputid(fp, c.t); });
        EXPECT_EQ(padded, c.padded);
        EXPECT_EQ(trimmed, c.trimmed);
        // fputid returns the number of characters it wrote, which is the length without padding.
        EXPECT_EQ(written, (int)std::string(c.trimmed).size());
    }
}

TEST_F(ReaderTest, NameStoreConversion) {
    cmatrix ident = nullptr, names = nullptr;
    // Allocates both tables and sets them to the empty state: ten blanks in each row of ident and
    // an empty string in each row of names. The caller frees them.
    initid(3, &ident, &names);
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(row(ident, i, 10), "          ");
        EXPECT_STREQ(names[i], "");
    }
    // Exactly ten bytes are copied, without a terminator, because a row of ident is a fixed field
    // and not a C string.
    memcpy(ident[0], "A_b       ", 10);
    memcpy(ident[1], "0123456789", 10);
    // The three rows cover the ways a field can end: blanks after the name, a name that uses all
    // ten characters, and a field with nothing but blanks, which gives an empty name.
    identif2namestr(3, ident, names);
    EXPECT_STREQ(names[0], "A_b");
    EXPECT_STREQ(names[1], "0123456789");
    EXPECT_STREQ(names[2], "");
    free_cmatrix(ident);
    free_cmatrix(names);
}

TEST_F(ReaderTest, CharacterScanners) {
    testsupport::TempDir dir;
    std::string path = dir.file("scan");
    // Mixes blanks, tabs, a line feed and carriage returns around the letters, so that each
    // scanner has to choose what to skip and where to stop.
    testsupport::writefile(path, " \t\n\r  xA \tB\nC\rD");
    FILE *fp = fopen(path.c_str(), "r");
    // Reading from a null stream would crash the test program, so the test ends here if the file
    // did not open.
    ASSERT_NE(fp, nullptr);
    skipcntrl(fp, 0, 0); // leaves the first visible character in the stream
    EXPECT_EQ(getc(fp), 'x');
    EXPECT_EQ(readnextcharacter(fp, 0, 0), 'A');
    EXPECT_EQ(readnextcharacter(fp, 0, 0), 'B'); // blank and tab skipped
    // Unlike skipcntrl, readnextcharacter does not pass over a line feed but returns it, so a
    // caller can tell that the line has ended.
    EXPECT_EQ(readnextcharacter(fp, 0, 0), '\n');
    // A lone carriage return ends the line as well; if it did not, D would be dropped together
    // with the rest of the line.
    skiprestofline(fp, 0, 0); // "C\r"
    EXPECT_EQ(readnextcharacter(fp, 0, 0), 'D');
    fclose(fp);
}

// ---------------------------------------------------------------- errors

// A damaged file and the message it ends the run with when it is read from a
// stream that is not a regular file (a pipe: only the characters tell), and,
// where it differs, when it is read from a file (whose size also bounds what
// the header may announce).
struct ErrorCase {
    // The label also becomes part of the test's name, with each character that is not a letter or
    // digit turned into an underscore, so two labels must still differ after that change.
    const char *label;
    std::string text;
    std::string expected;
    std::string fileexpected = "";
};

// Builds the message for a header that announces more than the file can hold. It repeats the two
// announced numbers, so a test passes the values from its header.
std::string tooshort(int nseq, int nchar) {
    return "\n\n\nUnable to proceed (the file is too short for " + std::to_string(nseq) +
           " sequences of " + std::to_string(nchar) + " characters)\n\n\n";
}

// Four complete lines of 16 bytes each: ten for the name, five for the sequence and the line end.
// The cases put their own header in front of these 64 bytes.
const std::string good4 = "Alpha     ACGTA\nBeta      ACGTT\nGamma     ACGTC\nDelta     ACGTG\n";
// This string and good4 must stay above the table that uses them, because objects with dynamic
// initialisation at namespace scope are built in the order of their definition.
const std::string threenote = "\n\n\nLess than 4 sequences: No quartet methods possible!!!\n\n\n"
                              "Parameter estimation and tree testing is still possible.\n\n\n";

// A file must hold at least sequences times sites bytes after the header numbers. For 4 5 that is
// 20: the line end and one line of 16 bytes make 17 and give the too-short message, whereas two
// lines make 33 and reach the reader's own check. Positions in the messages start at 1 and run on
// over the blocks, so the dot in the second place of a block that follows three characters is at
// position 5.
const ErrorCase errorcases[] = {
    {"empty file", "", "\n\n\nUnable to proceed (missing number of sequences)\n\n\n"},
    {"UTF-8 byte order mark",
     "\xEF\xBB\xBF"
     "4 5\n" +
         good4,
     "\n\n\nUnable to proceed (the file begins with a UTF-8 byte order mark: save it as plain "
     "text)\n\n\n"},
    {"first byte of a byte order mark only",
     "\xEF"
     "4 5\n" +
         good4,
     "\n\n\nUnable to proceed (missing number of sequences)\n\n\n"},
    {"no number", "four 5\n" + good4,
     "\n\n\nUnable to proceed (missing number of sequences)\n\n\n"},
    {"one number only", "4\n", "\n\n\nUnable to proceed (missing number of sites)\n\n\n"},
    {"sites not a number", "4 sites\n" + good4,
     "\n\n\nUnable to proceed (missing number of sites)\n\n\n"},
    {"two sequences", "2 5\nAlpha     ACGTA\nBeta      ACGTT\n",
     "\n\n\nUnable to proceed (less than 3 sequences - no tree possible)\n\n\n"},
    {"negative number of sequences", "-4 5\n" + good4,
     "\n\n\nUnable to proceed (less than 3 sequences - no tree possible)\n\n\n"},
    {"no sites", "4 0\n" + good4, "\n\n\nUnable to proceed (no sequence sites)\n\n\n"},
    // The note on 3 sequences comes before the check of the number of sites.
    {"three sequences without sites", "3 -1\n",
     threenote + "\n\n\nUnable to proceed (no sequence sites)\n\n\n"},
    {"header line without line end", "4 5",
     "Unable to proceed (missing newline at position 1 in sequence '')\n\n\n", tooshort(4, 5)},
    {"header only", "4 5\n",
     "\n\n\nUnable to proceed (missing character at position 1 in sequence '')\n\n\n",
     tooshort(4, 5)},
    {"name cut by the end of the file", "4 5\nAlpha",
     "\n\n\nUnable to proceed (no name for sequence 1)\n\n\n", tooshort(4, 5)},
    {"tab inside the second name", "4 5\nAlpha     ACGTA\nBe\tta     ACGTT\n",
     "\n\n\nUnable to proceed (no name for sequence 2)\n\n\n"},
    {"first line holds only the name", "4 5\nAlpha     \nACGTA\n",
     "\n\n\nUnable to proceed (line with length 0 at position 1 in sequence 'Alpha')\n\n\n",
     tooshort(4, 5)},
    {"dot in the first sequence", "4 5\nAlpha     AC.TA\n",
     "\n\n\nUnable to proceed (invalid character '.' at position 3 in first sequence)\n\n\n",
     tooshort(4, 5)},
    {"dot in the first sequence of the second block",
     "4 6\nAlpha     ACG\nBeta      ACG\nGamma     ACG\nDelta     ACG\n\nT.A\n",
     "\n\n\nUnable to proceed (invalid character '.' at position 5 in first sequence)\n\n\n"},
    {"short line", "4 5\nAlpha     ACGTA\nBeta      ACG\nGamma     ACGTC\nDelta     ACGTG\n",
     "\n\n\nUnable to proceed (line to short at position 4 in sequence 'Beta')\n\n\n"},
    // Shorter than 4 sequences of 10-character names and 8 characters can
    // be, but long enough for the characters.
    {"short second line",
     "4 8\nSeqA      ACGTACGT\nSeqB      ACGT\nSeqC      ACGTACGT\nSeqD      ACGTACGT\n",
     "\n\n\nUnable to proceed (line to short at position 5 in sequence 'SeqB')\n\n\n"},
    {"short line in the second block", datatext("short_line.phy"),
     "\n\n\nUnable to proceed (line to short at position 8 in sequence 'Gamma')\n\n\n"},
    {"duplicate name", datatext("duplicate_name.phy"),
     "\n\n\nUnable to proceed (multiple occurence of sequence name 'Alpha')\n\n\n"},
    {"names equal in their first 10 characters",
     "4 4\nChimpanzee1ACG\nHuman     ACGT\nChimpanzee2ACG\nGorilla   ACGT\n",
     "\n\n\nUnable to proceed (multiple occurence of sequence name 'Chimpanzee')\n\n\n"},
    {"inner blank equals underscore",
     "4 2\nab cd     AC\nab_cd     AC\nx         AC\ny         AC\n",
     "\n\n\nUnable to proceed (multiple occurence of sequence name 'ab_cd')\n\n\n"},
    {"fewer sequences than announced", "4 5\nAlpha     ACGTA\nBeta      ACGTT\nGamma     ACGTC\n",
     "\n\n\nUnable to proceed (missing character at position 1 in sequence '')\n\n\n"},
    {"second block missing", "4 10\n" + good4,
     "\n\n\nUnable to proceed (missing character at position 6 in sequence 'Alpha')\n\n\n"},
    {"second block cut after two lines", "4 10\n" + good4 + "\nCCCCC\nGGGGG\n",
     "\n\n\nUnable to proceed (missing character at position 6 in sequence 'Gamma')\n\n\n"},
    {"last line of a block without line end", "4 10\n" + good4.substr(0, good4.size() - 1),
     "Unable to proceed (missing newline at position 5 in sequence 'Delta')\n\n\n"},
    {"line of a later sequence without line end", "4 5\nAlpha     ACGTA\nBeta      ACGTAXX",
     "Unable to proceed (missing newline at position 5 in sequence 'Beta')\n\n\n"},
    {"end of file inside a line",
     "4 5\nAlpha     ACGTA\nBeta      ACGTT\nGamma     ACGTC\nDelta     AC",
     "\n\n\nUnable to proceed (missing character at position 3 in sequence 'Delta')\n\n\n"},
};

// Joins the reset of the context with a parameter, so that each damaged file is a test of its own
// and can be run alone.
class ReaderErrorTest : public ReaderTest, public ::testing::WithParamInterface<ErrorCase> {};

// Reads the same text twice, first as a file and then through a pipe. Each read runs in a child
// process because the reader ends the process with exit code 1.
TEST_P(ReaderErrorTest, StopsWithMessage) {
    const ErrorCase &c = GetParam();
    testsupport::ChildRun r = alitest::readrefusedtext(c.text);
    EXPECT_EQ(r.exitcode, 1);
    // An empty fileexpected means that the file's size does not reveal the damage, so both ways of
    // reading must end with the same message.
    EXPECT_EQ(r.out, c.fileexpected.empty() ? c.expected : c.fileexpected);
    r = testsupport::runinchild([&] { alitest::readalignmentpipe(c.text); });
    EXPECT_EQ(r.exitcode, 1);
    EXPECT_EQ(r.out, c.expected);
}

// GoogleTest accepts only letters, digits and underscores in the name of a parameterised test, so
// the label is converted: "UTF-8 byte order mark" becomes UTF_8_byte_order_mark.
INSTANTIATE_TEST_SUITE_P(Messages, ReaderErrorTest, ::testing::ValuesIn(errorcases),
                         [](const ::testing::TestParamInfo<ErrorCase> &tp) {
                             std::string name;
                             // The cast is needed because isalnum is undefined for negative
                             // values, which a plain char can have.
                             for (const char *p = tp.param.label; *p; p++)
                                 name += isalnum((unsigned char)*p) ? *p : '_';
                             return name;
                         });

// ---------------------------------------------------------------- number of sequences

std::string manysequences(int n) {
    // Builds a valid alignment of n sequences with three sites each. The names have to differ,
    // because the reader stops at a name that occurs twice.
    std::string text = std::to_string(n) + " 3\n";
    char name[16];
    for (int i = 0; i < n; i++) {
        // The letter S and nine digits fill the ten-character name field exactly, so ACG can
        // follow without a blank. The buffer of 16 has room for the ten characters and the
        // terminator.
        snprintf(name, sizeof name, "S%09d", i);
        text += std::string(name) + "ACG\n";
    }
    return text;
}

// Expected on standard output from 258 sequences on. It is compared character by character, the
// blank before the line end after "still" included.
const std::string manynote =
    "\n\n\nMore than 257 sequences: No quartet puzzling available!!!\n"
    "because your compiler can only handle ULIs of 4byte size!\n"
    "It usually works on 64bit computers!\n\n"
    "Parameter estimation, likelihood mapping, and tree testing is still \n"
    "possible for larger sets.\n\n\n";

TEST_F(ReaderTest, NumberOfSequencesDecidesQuartetMethods) {
    struct {
        // The values set before reading, followed by the expected state after it. check is 1 for
        // three sequences, 0 for 4 to 257 and 2 above that. Mode 0 changes to 1 in both restricted
        // ranges, while modes 2 and 3 are kept where they are tested; typ_optn 1 falls to 0 for
        // three sequences but survives for 258.
        int n, mode, typ;
        int check, modeafter, typafter;
        std::string note;
    } cases[] = {
        {3, 0, 1, 1, 1, 0, threenote},  // no quartet methods at all
        {3, 2, 0, 1, 2, 0, threenote},  // consensus of user trees is kept
        {4, 0, 1, 0, 0, 1, ""},         // the smallest set with quartets
        {257, 0, 1, 0, 0, 1, ""},       // the largest set quartet numbers fit
        {258, 0, 1, 2, 1, 1, manynote}, // no puzzling, likelihood mapping kept
        {258, 3, 0, 2, 3, 0, manynote}, // distances only is kept
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.n);
        alitest::resetcontext();
        // The options are set after the reset, which would undo them, and before the reading,
        // because the reader itself adjusts them to the number of sequences.
        vorranmode = c.mode;
        typ_optn = c.typ;
        std::string text = manysequences(c.n);
        std::string out = testsupport::capturestdout([&] { alitest::readalignmenttext(text); });
        EXPECT_EQ(out, c.note);
        EXPECT_EQ(seqnumcheck, c.check);
        EXPECT_EQ(vorranmode, c.modeafter);
        EXPECT_EQ(typ_optn, c.typafter);
        // Asserted because the last name and sequence are looked up at index n - 1 below.
        ASSERT_EQ(Maxspc, c.n);
        char lastname[16];
        snprintf(lastname, sizeof lastname, "S%09d", c.n - 1);
        EXPECT_STREQ(Namestr[c.n - 1], lastname);
        EXPECT_EQ(row(Seqchars, c.n - 1, 3), "ACG");
    }
}

// A header that announces more characters than the file holds bytes is
// refused before anything is allocated for it, whatever the characters of
// the file; a file that holds them reaches the reader.
TEST_F(ReaderTest, HeaderBeyondTheFileSizeIsRefusedAtOnce) {
    // With both numbers at 2147483647 the product needs 64-bit arithmetic; in 32 bits it would
    // wrap round to 1 and even a tiny file would seem large enough. For 17 sequences of 4
    // characters 68 bytes are needed, but the line end and good4 give 65.
    struct {
        const char *what;
        std::string text;
        std::string expected;
    } cases[] = {
        {"the largest number of sequences", "2147483647 5\n" + good4, tooshort(2147483647, 5)},
        {"the largest number of sites", "4 2147483647\n" + good4, tooshort(4, 2147483647)},
        {"both", "2147483647 2147483647\n" + good4, tooshort(2147483647, 2147483647)},
        // After the header 31 bytes, where 4 x 8 characters need 32.
        {"one byte fewer than the characters need", "4 8\n" + std::string(30, 'A'), tooshort(4, 8)},
        {"17 sequences of 4 characters in a file of 4", "17 4\n" + good4, tooshort(17, 4)},
        {"more than 257 sequences: refused before the note", "300 5\n" + good4, tooshort(300, 5)},
    };
    for (const auto &c : cases) {
        // The refusal ends the process, so each text is read in a child; the exact output also
        // shows that no note on the number of sequences was printed before it.
        testsupport::ChildRun r = alitest::readrefusedtext(c.text);
        EXPECT_EQ(r.exitcode, 1) << c.what;
        EXPECT_EQ(r.out, c.expected) << c.what;
    }
    // Exactly the 32 bytes the characters need: the reader's own message.
    testsupport::ChildRun r = alitest::readrefusedtext("4 8\n" + std::string(31, 'A'));
    EXPECT_EQ(r.exitcode, 1);
    // The size check passes, and the reader takes ten letters as the name and eight as the
    // sequence. It then skips the remaining 13 letters in search of the line end and meets the end
    // of the file, hence position 8.
    EXPECT_EQ(r.out,
              "Unable to proceed (missing newline at position 8 in sequence 'AAAAAAAAAA')\n\n\n");
}

// A file that cannot be read is not taken for an empty one.
TEST_F(ReaderTest, AReadErrorIsNamed) {
    // Reading a process's memory at address 0 fails with an I/O error.
    testsupport::ChildRun r =
        testsupport::runinchild([] { alitest::readalignmentfile("/proc/self/mem"); });
    // At the character level a failed read looks like the end of the file. Without a separate
    // check the run would end with the message for an empty file, that the number of sequences is
    // missing.
    EXPECT_EQ(r.exitcode, 1);
    EXPECT_EQ(r.out, "\n\n\nUnable to proceed (cannot read the file: Input/output error)\n\n\n");
}

// The smallest file that can hold what its header announces is read.
TEST_F(ReaderTest, HeaderThatTheFileJustHoldsIsRead) {
    // After the header numbers there are three line ends, three names of ten characters and 3 * 2
    // sequence characters, 39 bytes in all. Leaving out the last line end is allowed, so a size
    // check that asked for it would wrongly refuse this file.
    alitest::readalignmenttext("3 2\nOne       AC\nTwo       AG\nThree     AT");
    ASSERT_EQ(Maxspc, 3);
    // The third sequence stands at the very end of the file, so its two characters show that
    // nothing was cut off.
    EXPECT_EQ(row(Seqchars, 2, 2), "AT");
}

} // namespace

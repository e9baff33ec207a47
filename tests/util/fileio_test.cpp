// Tests of the bounded line reader and of the renaming dialogue of the
// file-opening helpers.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "control/driver.h"
#include "control/options.h"
#include "support/capture.h"
#include "util/fileio.h"

using testsupport::readfile;
using testsupport::TempDir;
using testsupport::writefile;

namespace {

// A stream over the given bytes, positioned at its start.
FILE *streamof(const std::string &text) {
    FILE *fp = tmpfile();
    if (fp == nullptr) return nullptr;
    fwrite(text.data(), 1, text.size(), fp);
    rewind(fp);
    return fp;
}

std::vector<std::string> readlines(const std::string &text, int nreads) {
    std::vector<std::string> got;
    FILE *fp = streamof(text);
    if (fp == nullptr) return got;
    for (int i = 0; i < nreads; i++) {
        cvector line = myfgets(fp);
        got.push_back(line);
        free_cvector(line);
    }
    fclose(fp);
    return got;
}

std::string letters(int n, int from = 0) {
    std::string s;
    for (int i = from; i < from + n; i++) s += (char)('A' + i % 26);
    return s;
}

} // namespace

TEST(LineReader, Lines) {
    struct {
        const char *what;
        std::string input;
        std::vector<std::string> expected;
    } cases[] = {
        {"plain lines", "y\nabc\n", {"y", "abc"}},
        {"empty line", "\nx\n", {"", "x"}},
        {"99 characters fit", letters(99) + "\nnext\n", {letters(99), "next"}},
        {"100th character is dropped", letters(100) + "\nnext\n", {letters(99), "", "next"}},
        {"150 characters", letters(150) + "\nnext\n", {letters(99), letters(50, 100), "next"}},
        {"last line without newline", "first\nabc", {"first", ""}},
        {"end of input", "", {"", ""}},
        {"carriage return ends a line", "ab\rcd\n", {"ab", "cd"}},
    };
    for (auto &c : cases) {
        EXPECT_EQ(readlines(c.input, (int)c.expected.size()), c.expected) << c.what;
    }
}

TEST(LineReader, CarriageReturnNewlinePairIsOneLineEnd) {
    // Parameter files written with DOS line ends must give the same answers
    // as with plain newlines, also where text mode does not translate them.
    std::vector<std::string> expected = {"ab", "cd", "e"};
    EXPECT_EQ(readlines("ab\r\ncd\r\ne\r\n", 3), expected);
}

// ---- renaming dialogue ----

class OpenDialogue : public testing::Test {
  protected:
    TempDir dir;
    char name[FILENAMELENGTH];
    void SetUp() override { exit_wait_optn = 0; }
    void setname(const std::string &s) { snprintf(name, sizeof name, "%s", s.c_str()); }
    // Runs open with a stream of the answers to the renaming dialogue and
    // returns what the dialogue wrote.
    std::string dialogue(const std::string &answers, const std::function<void(FILE *)> &open) {
        FILE *in = streamof(answers);
        EXPECT_NE(in, nullptr);
        if (in == nullptr) return "<no answers>";
        std::string out = testsupport::capturestdout([&] { open(in); });
        fclose(in);
        return out;
    }
    // Text for eleven failed names missing1 ... missing11 in the directory.
    std::string missingnames(int n) {
        std::string s;
        for (int i = 1; i <= n; i++) s += dir.file("missing" + std::to_string(i)) + "\n";
        return s;
    }
};

TEST_F(OpenDialogue, ExistingFileOpensWithoutQuestions) {
    writefile(dir.file("infile"), "data\n");
    setname(dir.file("infile"));
    FILE *fp = nullptr;
    int replaced = -1;
    EXPECT_EQ(testsupport::capturestdout(
                  [&] { replaced = openfiletoread(&fp, name, "sequence data", stdin); }),
              "");
    EXPECT_EQ(replaced, 0);
    ASSERT_NE(fp, nullptr);
    EXPECT_EQ(getc(fp), 'd');
    closefile(fp);
}

TEST_F(OpenDialogue, ExistingNameOnTheThirdTry) {
    writefile(dir.file("good"), "hello\n");
    setname(dir.file("infile"));
    FILE *fp = nullptr;
    int replaced = -1;
    std::string out = dialogue(missingnames(2) + dir.file("good") + "\n", [&](FILE *answers) {
        replaced = openfiletoread(&fp, name, "sequence data", answers);
    });
    EXPECT_EQ(replaced, 1);
    EXPECT_STREQ(name, dir.file("good").c_str());
    ASSERT_NE(fp, nullptr);
    EXPECT_EQ(getc(fp), 'h');
    closefile(fp);
    EXPECT_EQ(out, "\n\n\nPlease enter a file name for the sequence data: "
                   "File '" +
                       dir.file("missing1") +
                       "' not found, please enter alternative name: "
                       "File '" +
                       dir.file("missing2") +
                       "' not found, please enter alternative name: "
                       "\n");
}

TEST_F(OpenDialogue, WriteModeMessagesAndTruncation) {
    writefile(dir.file("out"), "old contents");
    setname(dir.file("nodir/out"));
    FILE *fp = nullptr;
    std::string out =
        dialogue(dir.file("nodir/other") + "\n" + dir.file("out") + "\n",
                 [&](FILE *answers) { openfiletowrite(&fp, name, "general output", answers); });
    ASSERT_NE(fp, nullptr);
    fputs("new", fp);
    closefile(fp);
    EXPECT_STREQ(name, dir.file("out").c_str());
    EXPECT_EQ(readfile(dir.file("out")), "new");
    EXPECT_EQ(out, "\n\n\nPlease enter a file name for the general output: "
                   "File '" +
                       dir.file("nodir/other") +
                       "' not created, please enter other name: "
                       "\n");
}

TEST_F(OpenDialogue, AppendModeKeepsContents) {
    writefile(dir.file("log"), "abc");
    setname(dir.file("nodir/log"));
    FILE *fp = nullptr;
    std::string out = dialogue("\n" + dir.file("log") + "\n", [&](FILE *answers) {
        openfiletoappend(&fp, name, "pairwise distances", answers);
    });
    ASSERT_NE(fp, nullptr);
    fputs("def", fp);
    closefile(fp);
    EXPECT_EQ(readfile(dir.file("log")), "abcdef");
    EXPECT_EQ(out, "\n\n\nPlease enter a file name for the pairwise distances: "
                   "File '' not created, please enter other name: \n");
}

TEST_F(OpenDialogue, DirectOpenInAppendModeAppends) {
    writefile(dir.file("log"), "abc");
    setname(dir.file("log"));
    FILE *fp = nullptr;
    openfiletoappend(&fp, name, "pairwise distances", stdin);
    ASSERT_NE(fp, nullptr);
    fputs("def", fp);
    closefile(fp);
    EXPECT_EQ(readfile(dir.file("log")), "abcdef");
}

TEST_F(OpenDialogue, ElevenMissingNamesQuit) {
    setname(dir.file("infile"));
    testsupport::ChildRun r = testsupport::runinchild(
        [&] {
            FILE *fp = nullptr;
            openfiletoread(&fp, name, "sequence data", stdin);
        },
        missingnames(12));
    EXPECT_EQ(r.exitcode, 1);
    std::string expected = "\n\n\nPlease enter a file name for the sequence data: ";
    for (int i = 1; i <= 10; i++)
        expected += "File '" + dir.file("missing" + std::to_string(i)) +
                    "' not found, please enter alternative name: ";
    expected += "\n\n\nToo many trials - quitting ...\n";
    EXPECT_EQ(r.out, expected);
}

TEST_F(OpenDialogue, ClosedInputEndsAfterElevenTrials) {
    setname(dir.file("nodir/tree"));
    testsupport::ChildRun r = testsupport::runinchild([&] {
        FILE *fp = nullptr;
        openfiletowrite(&fp, name, "output tree(s)", stdin);
    });
    EXPECT_EQ(r.exitcode, 1);
    // End of input gives empty names, and an empty name never opens.
    std::string expected = "\n\n\nPlease enter a file name for the output tree(s): ";
    for (int i = 1; i <= 10; i++) expected += "File '' not created, please enter other name: ";
    expected += "\n\n\nToo many trials - quitting ...\n";
    EXPECT_EQ(r.out, expected);
}

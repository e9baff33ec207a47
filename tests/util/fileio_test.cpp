// Tests of the bounded line reader, of the renaming dialogue of the
// file-opening helpers, and of the result files that a run ending with an
// error removes.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "control/driver.h"
#include "control/options.h"
#include "support/capture.h"
#include "util/exit.h"
#include "util/fileio.h"

using testsupport::readfile;
using testsupport::TempDir;
using testsupport::writefile;

namespace {

// A stream over the given bytes, positioned at its start.
FILE *streamof(const std::string &text) {
    // tmpfile opens the stream in binary update mode, so carriage returns and a missing last
    // newline reach the reader unchanged. The file disappears when the stream is closed.
    FILE *fp = tmpfile();
    if (fp == nullptr) return nullptr;
    fwrite(text.data(), 1, text.size(), fp);
    // A stream that was just written must be repositioned before it may be read, and the rewind
    // does that too.
    rewind(fp);
    return fp;
}

// Reads exactly nreads times, also past the end of the input, so a test can see what a read at end
// of file gives. Without a stream the result is empty and fails the comparison with any non-empty
// expectation.
std::vector<std::string> readlines(const std::string &text, int nreads) {
    std::vector<std::string> got;
    FILE *fp = streamof(text);
    if (fp == nullptr) return got;
    for (int i = 0; i < nreads; i++) {
        cvector line = myfgets(fp);
        // The string stored here is a copy, so the buffer of the line can be freed right after.
        got.push_back(line);
        free_cvector(line);
    }
    fclose(fp);
    return got;
}

// Runs through the alphabet cyclically. The start index lets a test name a piece of a longer text:
// letters(50, 100) starts with 'W' (100 % 26 = 22) and equals characters 100 to 149 of
// letters(150).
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
        // The size of this list also sets the number of reads. With 100 letters the first read
        // gives 99 and drops the one at index 99; the newline is still unread, so the second read
        // gives an empty line. With 150 letters the second read goes on at index 100.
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
    // If the newline after a carriage return counted as a line end of its own, the second of these
    // three reads would give "" instead of "cd".
    EXPECT_EQ(readlines("ab\r\ncd\r\ne\r\n", 3), expected);
}

// ---- renaming dialogue ----

class OpenDialogue : public testing::Test {
  protected:
    TempDir dir;
    // Goes both ways: it holds the name to try first, and after a dialogue the name that was
    // opened in the end.
    char name[FILENAMELENGTH];
    void SetUp() override { exit_wait_optn = 0; }
    // Names too long for the buffer are cut, and the result is always terminated.
    void setname(const std::string &s) { snprintf(name, sizeof name, "%s", s.c_str()); }
    // Runs open with a stream of the answers to the renaming dialogue and
    // returns what the dialogue wrote.
    std::string dialogue(const std::string &answers, const std::function<void(FILE *)> &open) {
        FILE *in = streamof(answers);
        // An ASSERT would return without a value, which this function cannot do, so the failure is
        // recorded here and the next line leaves by hand.
        EXPECT_NE(in, nullptr);
        if (in == nullptr) return "<no answers>";
        std::string out = testsupport::capturestdout([&] { open(in); });
        fclose(in);
        return out;
    }
    // Text for eleven failed names missing1 ... missing11 in the directory.
    std::string missingnames(int n) {
        // Nothing creates these files, so each line is one failing answer for a dialogue that
        // opens for reading.
        std::string s;
        for (int i = 1; i <= n; i++) s += dir.file("missing" + std::to_string(i)) + "\n";
        return s;
    }
};

TEST_F(OpenDialogue, ExistingFileOpensWithoutQuestions) {
    writefile(dir.file("infile"), "data\n");
    setname(dir.file("infile"));
    FILE *fp = nullptr;
    // Starts at a value that is neither of the expected results 0 and 1, so a result that was
    // never assigned shows up.
    int replaced = -1;
    // An empty output proves that no question was asked, so stdin is passed but not needed.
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
    // The first name fails and brings the opening question, the next two answers each bring a "not
    // found" message, and the third answer opens.
    std::string out = dialogue(missingnames(2) + dir.file("good") + "\n", [&](FILE *answers) {
        replaced = openfiletoread(&fp, name, "sequence data", answers);
    });
    EXPECT_EQ(replaced, 1);
    EXPECT_STREQ(name, dir.file("good").c_str());
    ASSERT_NE(fp, nullptr);
    EXPECT_EQ(getc(fp), 'h');
    closefile(fp);
    // The name that failed before the dialogue is not quoted; only failed answers are. The newline
    // at the end follows the answer that opened.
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
    // The directory nodir does not exist, so not even opening for writing can create this file,
    // and the dialogue starts.
    setname(dir.file("nodir/out"));
    FILE *fp = nullptr;
    std::string out =
        dialogue(dir.file("nodir/other") + "\n" + dir.file("out") + "\n",
                 [&](FILE *answers) { openfiletowrite(&fp, name, "general output", answers); });
    ASSERT_NE(fp, nullptr);
    fputs("new", fp);
    closefile(fp);
    EXPECT_STREQ(name, dir.file("out").c_str());
    // The three new characters replace all twelve old ones, so the name accepted in the dialogue
    // was opened with truncation.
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
    // The first answer is an empty line. It counts as a failed name and is quoted as '' in the
    // message.
    std::string out = dialogue("\n" + dir.file("log") + "\n", [&](FILE *answers) {
        openfiletoappend(&fp, name, "pairwise distances", answers);
    });
    ASSERT_NE(fp, nullptr);
    fputs("def", fp);
    closefile(fp);
    // The old text must survive although the file was reached through the dialogue and not by the
    // first name.
    EXPECT_EQ(readfile(dir.file("log")), "abcdef");
    EXPECT_EQ(out, "\n\n\nPlease enter a file name for the pairwise distances: "
                   "File '' not created, please enter other name: \n");
}

TEST_F(OpenDialogue, DirectOpenInAppendModeAppends) {
    writefile(dir.file("log"), "abc");
    setname(dir.file("log"));
    FILE *fp = nullptr;
    // The first name opens here, so this covers the append mode on the path without a dialogue.
    openfiletoappend(&fp, name, "pairwise distances", stdin);
    ASSERT_NE(fp, nullptr);
    fputs("def", fp);
    closefile(fp);
    EXPECT_EQ(readfile(dir.file("log")), "abcdef");
}

TEST_F(OpenDialogue, ElevenMissingNamesQuit) {
    setname(dir.file("infile"));
    // Giving up ends the process, so the dialogue runs in a child and the test looks at its exit
    // code and output.
    testsupport::ChildRun r = testsupport::runinchild(
        [&] {
            FILE *fp = nullptr;
            openfiletoread(&fp, name, "sequence data", stdin);
        },
        missingnames(12));
    EXPECT_EQ(r.exitcode, 1);
    std::string expected = "\n\n\nPlease enter a file name for the sequence data: ";
    // Ten failed answers bring a new question each; the eleventh brings the quitting message
    // instead. Twelve names are supplied, so the input has not run out when the dialogue gives up.
    for (int i = 1; i <= 10; i++)
        expected += "File '" + dir.file("missing" + std::to_string(i)) +
                    "' not found, please enter alternative name: ";
    expected += "\n\n\nToo many trials - quitting ...\n";
    EXPECT_EQ(r.out, expected);
}

TEST_F(OpenDialogue, ClosedInputEndsAfterElevenTrials) {
    setname(dir.file("nodir/tree"));
    // No answers are given to the child. Without the limit on trials a closed input would keep the
    // dialogue asking forever.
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

// ---- result files of a run that ends with an error ----

class ResultFiles : public OpenDialogue {
  protected:
    // Opens the file of the directory for writing or appending and writes a line.
    void output(const std::string &file, bool append) {
        setname(dir.file(file));
        FILE *fp = nullptr;
        if (append)
            openfiletoappend(&fp, name, "general output", stdin);
        else
            openfiletowrite(&fp, name, "general output", stdin);
        // A failed ASSERT returns from this function only; the caller goes on with its next step.
        ASSERT_NE(fp, nullptr);
        fputs("line\n", fp);
        // Each file is closed before the run ends, so the removal has to cover results whose
        // streams are no longer open.
        closefile(fp);
    }
    // The files of the directory after a child wrote the run's outputs and
    // ended through `end`.
    std::set<std::string> leftafter(const std::function<void()> &end, int *exitcode) {
        // The endings terminate the process, so the files are written in a child and the parent
        // lists what remains.
        testsupport::ChildRun r = testsupport::runinchild([&] {
            output("report", false);
            // The file exists by now, but this run created it. Opening it again for appending must
            // not turn it into a file from before the run.
            output("report", true);
            output("tree", false);
            // Appending to a name that does not exist creates the file, so it counts as a result
            // of this run.
            output("created-by-append", true);
            // The caller has to write this file beforehand; appending to it must not make it
            // removable.
            output("existing", true);
            end();
        });
        *exitcode = r.exitcode;
        return testsupport::filesin(dir.path);
    }
};

TEST_F(ResultFiles, AnErrorExitRemovesWhatTheRunCreated) {
    struct {
        const char *what;
        std::function<void()> end;
        // A process passes on only the low eight bits of its exit code, so 999 arrives as 999 %
        // 256 = 231.
        int exitcode;
        std::set<std::string> left;
    } cases[] = {
        {"error exit", [] { vr_exit(1, nullptr, 0, __FILE__, __LINE__, 0); }, 1, {"existing"}},
        {"internal failure",
         [] { vr_exit(999, nullptr, 0, __FILE__, __LINE__, 0); },
         999 % 256,
         {"existing"}},
        {"out of memory", [] { maerror("a table"); }, 1, {"existing"}},
        {"normal end",
         [] { vr_exit(0, nullptr, 0, __FILE__, __LINE__, 0); },
         0,
         {"created-by-append", "existing", "report", "tree"}},
    };
    for (const auto &c : cases) {
        // Written anew for each case, since the end of the loop body empties the directory.
        testsupport::writefile(dir.file("existing"), "from before the run\n");
        int exitcode = -1;
        EXPECT_EQ(leftafter(c.end, &exitcode), c.left) << c.what;
        EXPECT_EQ(exitcode, c.exitcode) << c.what;
        // An error exit keeps the file with the line the run appended; its contents are not rolled
        // back.
        EXPECT_EQ(readfile(dir.file("existing")), "from before the run\nline\n") << c.what;
        // A file left over from one case would count as existing before the run in the next.
        for (const std::string &f : testsupport::filesin(dir.path)) unlink(dir.file(f).c_str());
    }
}

TEST_F(ResultFiles, AFailedWriteEndsTheRunAndRemovesTheResults) {
    // Writes to /dev/full fail as on a full disk.
    ASSERT_EQ(symlink("/dev/full", dir.file("full").c_str()), 0);
    // The short line fits into the stream's buffer, so the failure may show only when closing the
    // file flushes it. By then "report" is complete and closed, and it has to go as well.
    testsupport::ChildRun r = testsupport::runinchild([&] {
        output("report", false);
        output("full", false);
    });
    EXPECT_EQ(r.exitcode, 1);
    EXPECT_EQ(r.out, "\n\n\nUnable to proceed (cannot write file '" + dir.file("full") +
                         "': No space left on device)\n\n\n");
    // The directory must be empty, so the link "full" is gone along with the report.
    EXPECT_EQ(testsupport::filesin(dir.path), std::set<std::string>{});
}

TEST_F(ResultFiles, ClosingAnInputStreamIsPlain) {
    writefile(dir.file("input"), "data\n");
    setname(dir.file("input"));
    FILE *fp = nullptr;
    openfiletoread(&fp, name, "sequence data", stdin);
    ASSERT_NE(fp, nullptr);
    closefile(fp);
    // The input was opened and closed before this error exit, which must remove only files that
    // were written.
    testsupport::ChildRun r =
        testsupport::runinchild([] { vr_exit(1, nullptr, 0, __FILE__, __LINE__, 0); });
    EXPECT_EQ(r.exitcode, 1);
    EXPECT_EQ(readfile(dir.file("input")), "data\n");
}

// ---- the exit hook of the fuzzing harnesses ----

namespace {

// At namespace scope because the hook receives nothing but the exit code and has to find its way
// back by itself.
jmp_buf hookreturn;
int hookcode = -1;

[[noreturn]] void jumpback(int exitcode) {
    // The code is stored first because longjmp does not return. Its value 1 makes setjmp return
    // nonzero, so the ending is not started a second time.
    hookcode = exitcode;
    longjmp(hookreturn, 1);
}

} // namespace

TEST(ExitHook, AnEndOfTheRunReturnsToTheHarnessWithTheExitCode) {
    struct {
        const char *what;
        void (*end)();
        int exitcode;
        std::string out;
    } cases[] = {
        {"error", [] { vr_exit(1, nullptr, 0, __FILE__, __LINE__, 0); }, 1, ""},
        {"normal end", [] { vr_exit(0, nullptr, 0, __FILE__, __LINE__, 0); }, 0, ""},
        {"out of memory", [] { maerror("a table"); }, 1,
         "\n\n\nUnable to proceed (lack of memory: a table)\n\n"
         "Hint for Macintosh users:\n"
         "Use the <Get Info> command of the Finder to increase the memory partition!\n\n"},
    };
    for (const auto &c : cases) {
        vr_exithook = jumpback;
        // Reset for each case, so that a code left by the case before cannot pass for a call of
        // the hook.
        hookcode = -1;
        std::string out = testsupport::capturestdout([&] {
            // setjmp and the ending share one lambda because longjmp may only go back to a
            // function that is still active. The jump lands inside the capture, which then
            // finishes normally.
            if (setjmp(hookreturn) == 0) c.end();
        });
        // Cleared before the checks, so that later tests do not jump to a place that no longer
        // exists.
        vr_exithook = nullptr;
        EXPECT_EQ(hookcode, c.exitcode) << c.what;
        EXPECT_EQ(out, c.out) << c.what;
    }
}

// A directory opens for reading but holds nothing: it is a name that does
// not open, and the dialogue asks for another one.
TEST_F(OpenDialogue, ADirectoryIsNotAFileToRead) {
    writefile(dir.file("good"), "data\n");
    ASSERT_EQ(mkdir(dir.file("adir").c_str(), 0755), 0);
    setname(dir.file("adir"));
    FILE *fp = nullptr;
    int replaced = -1;
    // The directory is tried twice, as the first name and as an answer. Only the answer is quoted
    // in a message, so "adir" appears once in the output.
    std::string out = dialogue(dir.file("adir") + "\n" + dir.file("good") + "\n", [&](FILE *in) {
        replaced = openfiletoread(&fp, name, "sequence data", in);
    });
    EXPECT_EQ(replaced, 1);
    ASSERT_NE(fp, nullptr);
    EXPECT_EQ(getc(fp), 'd');
    closefile(fp);
    EXPECT_EQ(out, "\n\n\nPlease enter a file name for the sequence data: File '" +
                       dir.file("adir") + "' not found, please enter alternative name: \n");
}

namespace {

// Only differences between two counts mean anything, because listing the directory may itself hold
// a descriptor open.
int openfds() {
    int n = 0;
    for (const std::string &f : testsupport::filesin("/proc/self/fd")) n += !f.empty();
    return n;
}

} // namespace

// What a harness calls when a run ended by its input left streams open.
TEST_F(OpenDialogue, CloseOpenFilesClosesWhatTheOpenersLeftOpen) {
    writefile(dir.file("input"), "data\n");
    int before = openfds();
    FILE *in = nullptr, *out = nullptr, *closed = nullptr;
    setname(dir.file("input"));
    openfiletoread(&in, name, "sequence data", stdin);
    setname(dir.file("output"));
    openfiletowrite(&out, name, "general output", stdin);
    setname(dir.file("other"));
    openfiletowrite(&closed, name, "general output", stdin);
    // This stream is already closed, so two descriptors remain above the starting count, and
    // closeopenfiles must cope with one opened file that is closed.
    closefile(closed);
    ASSERT_NE(in, nullptr);
    ASSERT_NE(out, nullptr);
    // The text may still be in the stream's buffer. Reading it back below shows that
    // closeopenfiles flushes what it closes.
    fputs("written\n", out);
    EXPECT_EQ(openfds(), before + 2);
    closeopenfiles();
    EXPECT_EQ(openfds(), before);
    EXPECT_EQ(readfile(dir.file("output")), "written\n");
    // Also after a run that its input ended: the error exit removes the
    // result files, and the streams are still closed afterwards.
    setname(dir.file("input"));
    openfiletoread(&in, name, "sequence data", stdin);
    setname(dir.file("output"));
    openfiletowrite(&out, name, "general output", stdin);
    EXPECT_EQ(openfds(), before + 2);
    vr_exithook = jumpback;
    // The jump returns here with both streams still open. The locals read afterwards do not change
    // between setjmp and longjmp, so their values stay defined.
    if (setjmp(hookreturn) == 0) vr_exit(1, nullptr, 0, __FILE__, __LINE__, 0);
    vr_exithook = nullptr;
    // The name is removed while its stream is still open; the descriptor lasts until
    // closeopenfiles.
    EXPECT_FALSE(testsupport::fileexists(dir.file("output")));
    closeopenfiles();
    EXPECT_EQ(openfds(), before);
}

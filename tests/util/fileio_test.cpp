// Tests of the bounded line reader, of the renaming dialogue of the
// file-opening helpers (at a terminal) and the messages without one, and of
// the result files: written under temporary names, put in place when the run
// succeeds, removed when it fails; the inputs never opened for writing.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "control/driver.h"
#include "control/options.h"
#include "support/capture.h"
#include "support/terminal.h"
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
    char name[FILENAMELENGTH];
    void SetUp() override { exit_wait_optn = 0; }
    void setname(const std::string &s) { snprintf(name, sizeof name, "%s", s.c_str()); }
    // Runs open with the answers to the renaming dialogue typed at a
    // terminal and returns what the dialogue wrote.
    std::string dialogue(const std::string &answers, const std::function<void(FILE *)> &open) {
        testsupport::Terminal term(answers);
        EXPECT_NE(term.in, nullptr);
        if (term.in == nullptr) return "<no terminal>";
        return testsupport::capturestdout([&] { open(term.in); });
    }
    // Text for failed names missing1 ... missingn in the directory.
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
    setname(dir.file("nodir/out"));
    FILE *fp = nullptr;
    std::string out =
        dialogue(dir.file("nodir/other") + "\n" + dir.file("out") + "\n",
                 [&](FILE *answers) { openfiletowrite(&fp, name, "general output", answers); });
    ASSERT_NE(fp, nullptr);
    fputs("new", fp);
    closefile(fp);
    EXPECT_STREQ(name, dir.file("out").c_str());
    // Until the run has succeeded the file keeps what it held.
    EXPECT_EQ(readfile(dir.file("out")), "old contents");
    commitresultfiles();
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
    commitresultfiles();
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
    // Appended twice in one run, then put in place.
    openfiletoappend(&fp, name, "pairwise distances", stdin);
    fputs("g", fp);
    closefile(fp);
    EXPECT_EQ(readfile(dir.file("log")), "abc");
    commitresultfiles();
    EXPECT_EQ(readfile(dir.file("log")), "abcdefg");
    EXPECT_FALSE(testsupport::fileexists(dir.file("log.tmp")));
}

TEST_F(OpenDialogue, ElevenMissingNamesQuit) {
    setname(dir.file("infile"));
    testsupport::ChildRun r = testsupport::runinchild([&] {
        testsupport::Terminal term(missingnames(12));
        FILE *fp = nullptr;
        openfiletoread(&fp, name, "sequence data", term.in);
    });
    EXPECT_EQ(r.exitcode, 1);
    std::string expected = "\n\n\nPlease enter a file name for the sequence data: ";
    for (int i = 1; i <= 10; i++)
        expected += "File '" + dir.file("missing" + std::to_string(i)) +
                    "' not found, please enter alternative name: ";
    expected += "\n\n\nToo many trials - quitting ...\n";
    EXPECT_EQ(r.out, expected);
}

// The end of the terminal's input (control-D) stops the dialogue at once,
// with one message.
TEST_F(OpenDialogue, TheEndOfTheInputStopsTheDialogueAtOnce) {
    setname(dir.file("nodir/tree"));
    testsupport::ChildRun r = testsupport::runinchild([&] {
        testsupport::Terminal term(std::string(1, testsupport::Terminal::ENDOFINPUT));
        FILE *fp = nullptr;
        openfiletowrite(&fp, name, "output tree(s)", term.in);
    });
    EXPECT_EQ(r.exitcode, 1);
    EXPECT_EQ(r.out, "\n\n\nPlease enter a file name for the output tree(s): "
                     "\n\n\nUnable to proceed (end of input while asking for a file name for the "
                     "output tree(s))\n\n\n");
}

// Without a terminal nobody can be asked (a parameter file, a pipe, a closed
// input): the file is named with the system's reason, and the run ends
// without reading a single answer.
TEST_F(OpenDialogue, WithoutATerminalTheFileIsNamedWithTheReason) {
    writefile(dir.file("answers"), "y\nother\n");
    ASSERT_EQ(mkdir(dir.file("adir").c_str(), 0755), 0);
    struct {
        const char *what;
        std::string file;
        char mode;
        const char *descr;
        std::string message;
    } cases[] = {
        {"a missing alignment", dir.file("nosuchfile.phy"), 'r', "sequence data",
         "Unable to proceed (cannot read the sequence data file '" + dir.file("nosuchfile.phy") +
             "': No such file or directory)"},
        {"a directory as the tree file", dir.file("adir"), 'r', "user trees",
         "Unable to proceed (cannot read the user trees file '" + dir.file("adir") +
             "': Is a directory)"},
        {"a missing parameter file", dir.file("missing.param"), 'r', "parameter input",
         "Unable to proceed (cannot read the parameter input file '" + dir.file("missing.param") +
             "': No such file or directory)"},
        {"an output in a missing folder", dir.file("nodir/out.vorran"), 'w', "general output",
         "Unable to proceed (cannot create the general output file '" +
             dir.file("nodir/out.vorran") + "': No such file or directory)"},
        {"an output in a folder that is a file", dir.file("answers/out.dist"), 'a',
         "pairwise distances",
         "Unable to proceed (cannot create the pairwise distances file '" +
             dir.file("answers/out.dist") + "': Not a directory)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        setname(c.file);
        long after = -1;
        testsupport::ChildRun r = testsupport::runinchild([&] {
            FILE *answers = fopen(dir.file("answers").c_str(), "r");
            FILE *fp = nullptr;
            if (c.mode == 'r')
                openfiletoread(&fp, name, c.descr, answers);
            else if (c.mode == 'w')
                openfiletowrite(&fp, name, c.descr, answers);
            else
                openfiletoappend(&fp, name, c.descr, answers);
            after = ftell(answers);
        });
        EXPECT_EQ(r.exitcode, 1);
        EXPECT_EQ(r.out, "\n\n\n" + c.message + "\n\n\n");
        EXPECT_EQ(after, -1) << "the run went on";
    }
}

// ---- result files: written under temporary names, in place at the end ----

class ResultFiles : public OpenDialogue {
  protected:
    // Opens the file of the directory for writing or appending and writes text.
    void output(const std::string &file, bool append, const std::string &text = "line\n") {
        setname(dir.file(file));
        FILE *fp = nullptr;
        if (append)
            openfiletoappend(&fp, name, "general output", stdin);
        else
            openfiletowrite(&fp, name, "general output", stdin);
        ASSERT_NE(fp, nullptr);
        fputs(text.c_str(), fp);
        closefile(fp);
    }
    // The files of the directory and their contents after a child wrote the
    // run's outputs and ended through `end`.
    std::map<std::string, std::string> leftafter(const std::function<void()> &end, int *exitcode) {
        testsupport::ChildRun r = testsupport::runinchild([&] {
            output("report", false);
            output("report", true);
            output("tree", false);
            output("created-by-append", true);
            output("existing", true);
            end();
        });
        *exitcode = r.exitcode;
        return testsupport::filecontents(dir.path);
    }
};

TEST_F(ResultFiles, AnErrorExitLeavesTheFilesAsTheyWereAndTheNormalEndPutsTheResultsInPlace) {
    const std::map<std::string, std::string> before = {{"existing", "from before the run\n"},
                                                       {"tree", "the tree of an earlier run\n"}};
    const std::map<std::string, std::string> results = {{"created-by-append", "line\n"},
                                                        {"existing", "from before the run\nline\n"},
                                                        {"report", "line\nline\n"},
                                                        {"tree", "line\n"}};
    struct {
        const char *what;
        std::function<void()> end;
        int exitcode;
        std::map<std::string, std::string> left;
    } cases[] = {
        {"error exit", [] { vr_exit(1, nullptr, 0, __FILE__, __LINE__, 0); }, 1, before},
        {"internal failure", [] { vr_exit(999, nullptr, 0, __FILE__, __LINE__, 0); }, 999 % 256,
         before},
        {"out of memory", [] { maerror("a table"); }, 1, before},
        {"normal end", [] { vr_exit(0, nullptr, 0, __FILE__, __LINE__, 0); }, 0, results},
        {"a stream still open at the normal end",
         [this] {
             FILE *fp = nullptr;
             setname(dir.file("report"));
             openfiletoappend(&fp, name, "general output", stdin);
             fputs("open\n", fp);
             vr_exit(0, nullptr, 0, __FILE__, __LINE__, 0);
         },
         0,
         {{"created-by-append", "line\n"},
          {"existing", "from before the run\nline\n"},
          {"report", "line\nline\nopen\n"},
          {"tree", "line\n"}}},
    };
    for (const auto &c : cases) {
        for (const auto &[file, text] : before) writefile(dir.file(file), text);
        int exitcode = -1;
        EXPECT_EQ(leftafter(c.end, &exitcode), c.left) << c.what;
        EXPECT_EQ(exitcode, c.exitcode) << c.what;
        for (const std::string &f : testsupport::filesin(dir.path)) unlink(dir.file(f).c_str());
    }
}

// A write that fails (here beyond the process's file size limit, as on a
// full disk) ends the run naming the file and the reason; the files of the
// earlier run stay as they were.
TEST_F(ResultFiles, AFailedWriteEndsTheRunNamingTheFileAndTheReason) {
    writefile(dir.file("report"), "the report of an earlier run\n");
    testsupport::ChildRun r = testsupport::runinchild([&] {
        signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit = {100, 100};
        setrlimit(RLIMIT_FSIZE, &limit);
        output("report", false);
        output("big", false, std::string(5000, 'x'));
    });
    EXPECT_EQ(r.exitcode, 1);
    EXPECT_EQ(r.out, "\n\n\nUnable to proceed (cannot write file '" + dir.file("big") +
                         "': File too large)\n\n\n");
    EXPECT_EQ(testsupport::filecontents(dir.path),
              (std::map<std::string, std::string>{{"report", "the report of an earlier run\n"}}));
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

// A file the run reads is never opened for writing, under whatever name it
// is reached (the same name, a hard link, a symbolic link), nor is the
// temporary name of a result; the run ends before anything is written.
TEST_F(ResultFiles, AnInputIsNeverOpenedForWriting) {
    writefile(dir.file("data.tree"), "(a,b,c);\n");
    ASSERT_EQ(link(dir.file("data.tree").c_str(), dir.file("hard").c_str()), 0);
    ASSERT_EQ(symlink(dir.file("data.tree").c_str(), dir.file("soft").c_str()), 0);
    ASSERT_EQ(symlink(dir.file("data.tree").c_str(), dir.file("out.tmp").c_str()), 0);
    for (const char *output : {"data.tree", "hard", "soft", "out"}) {
        SCOPED_TRACE(output);
        testsupport::ChildRun r = testsupport::runinchild([&] {
            FILE *fp = nullptr;
            setname(dir.file("data.tree"));
            openfiletoread(&fp, name, "user trees", stdin);
            closefile(fp);
            setname(dir.file(output));
            openfiletowrite(&fp, name, "output tree(s)", stdin);
        });
        EXPECT_EQ(r.exitcode, 1);
        const std::string at =
            std::string(output) == "out" ? dir.file("out.tmp") : dir.file(output);
        EXPECT_EQ(r.out, "\n\n\nUnable to proceed (output file '" + at + "' is the input file '" +
                             dir.file("data.tree") +
                             "': give the results another prefix with -prefix=)\n\n\n");
        EXPECT_EQ(readfile(dir.file("data.tree")), "(a,b,c);\n");
    }
}

// A link that stands at the temporary name of a result is not followed: the
// file it points to stays as it was.
TEST_F(ResultFiles, ALinkAtTheTemporaryNameIsNotFollowed) {
    writefile(dir.file("victim"), "keep\n");
    ASSERT_EQ(symlink(dir.file("victim").c_str(), dir.file("out.tmp").c_str()), 0);
    output("out", false, "result\n");
    commitresultfiles();
    EXPECT_EQ(readfile(dir.file("victim")), "keep\n");
    EXPECT_EQ(readfile(dir.file("out")), "result\n");
}

// A result of this run read back before the run has ended (a quartet file
// written and then read) comes from where the run wrote it.
TEST_F(ResultFiles, AResultIsReadBackFromItsTemporaryName) {
    writefile(dir.file("q"), "old\n");
    output("q", false, "new\n");
    setname(dir.file("q"));
    FILE *fp = nullptr;
    openfiletoread(&fp, name, "all quartets", stdin);
    ASSERT_NE(fp, nullptr);
    EXPECT_EQ(getc(fp), 'n');
    closefile(fp);
    EXPECT_TRUE(resultfilewritten(dir.file("q").c_str()));
    EXPECT_FALSE(resultfilewritten(dir.file("other").c_str()));
}

// The files a checkpoint names stay under their temporary names when the
// run fails, and a resumed run continues them, cut to the checkpoint's
// length.
TEST_F(ResultFiles, FilesOfACheckpointStayAndAreContinued) {
    testsupport::ChildRun r = testsupport::runinchild([&] {
        output("list", false, "first part\nrest\n");
        output("other", false, "x\n");
        setresumable(dir.file("list").c_str(), 1);
        vr_exit(1, nullptr, 0, __FILE__, __LINE__, 0);
    });
    EXPECT_EQ(r.exitcode, 1);
    EXPECT_EQ(testsupport::filecontents(dir.path),
              (std::map<std::string, std::string>{{"list.tmp", "first part\nrest\n"}}));
    FILE *fp = nullptr;
    ASSERT_TRUE(openfiletocontinue(&fp, dir.file("list").c_str(), 11));
    fputs("more\n", fp);
    closefile(fp);
    commitresultfiles();
    EXPECT_EQ(testsupport::filecontents(dir.path),
              (std::map<std::string, std::string>{{"list", "first part\nmore\n"}}));
    EXPECT_FALSE(openfiletocontinue(&fp, dir.file("nothing").c_str(), 0));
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
    closefile(closed);
    ASSERT_NE(in, nullptr);
    ASSERT_NE(out, nullptr);
    fputs("written\n", out);
    // The two streams, and the input held by its path until the reset.
    EXPECT_EQ(openfds(), before + 3);
    closeopenfiles();
    EXPECT_EQ(openfds(), before + 1);
    EXPECT_EQ(readfile(dir.file("output.tmp")), "written\n");
    // Also after a run that its input ended: the error exit removes the
    // result files, and the streams are still closed afterwards.
    setname(dir.file("input"));
    openfiletoread(&in, name, "sequence data", stdin);
    setname(dir.file("output"));
    openfiletowrite(&out, name, "general output", stdin);
    EXPECT_EQ(openfds(), before + 3);
    vr_exithook = jumpback;
    if (setjmp(hookreturn) == 0) vr_exit(1, nullptr, 0, __FILE__, __LINE__, 0);
    vr_exithook = nullptr;
    EXPECT_FALSE(testsupport::fileexists(dir.file("output")));
    EXPECT_FALSE(testsupport::fileexists(dir.file("output.tmp")));
    closeopenfiles();
    EXPECT_EQ(openfds(), before + 1);
    forgetresultfiles();
    EXPECT_EQ(openfds(), before);
}

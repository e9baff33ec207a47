// Click-start detection and the dialogue in which a click-started user types
// the command line. Every case runs in a child process with standard input
// from a prepared text and a time limit, so a dialogue that waits or loops
// on a closed input fails instead of hanging the tests.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cmdtest.h"
#include "control/vorran.h"

namespace {

using testsupport::RETURNED;

// A scan in a child process: how it ended, what it wrote, and, after a
// normal return, the resulting flags "exit_wait savesitelh savesiterate savetstv".
struct ScanRun {
    testsupport::ChildRun run;
    std::string flags;
};

// Runs scancmdline in a child on "program args..." with the given input.
ScanRun scaninchild(const std::string &program, const std::vector<std::string> &args,
                    const std::string &input) {
    testsupport::TempDir dir;
    std::string result = dir.file("result");
    ScanRun r;
    r.run = testsupport::runinchild(
        [&] {
            cmdtest::resetsettings();
            cmdtest::scanraw(args, program);
            FILE *fp = fopen(result.c_str(), "w");
            fprintf(fp, "%d %d %d %d", exit_wait_optn, savesitelh_optn, savesiterate_optn,
                    savetstv_optn);
            fclose(fp);
        },
        input, 20);
    r.flags = testsupport::readfile(result);
    return r;
}

const char *const PROMPT = "You seem to have click-started this program,";

struct clickcase {
    std::string program;
    bool dialogue;
};

TEST(ClickStart, RecognisedOnlyInTheProgramFileName) {
    const std::vector<clickcase> cases = {
        {"/usr/local/bin/vorranClick", true},
        {"/opt/CLICKvorran", true},
        {"clickvorran", true},
        {"Click", true},
        {"C:\\Programs\\vorran_click.exe", true},
        {"/usr/local/bin/vorran", false},
        {"vorran", false},
        {"/home/click/vorran", false},
        {"/home/Click/bin/vorran", false},
        // A file name too short to hold the word after a directory that has it.
        {"/tmp/click/vr", false},
        {"/tmp/CLICK/x", false},
        {"C:\\click\\vorran.exe", false},
        {"/opt/cLiCk", false},
        {"/opt/clic", false},
    };
    for (const clickcase &c : cases) {
        SCOPED_TRACE(c.program);
        ScanRun r = scaninchild(c.program, {}, "n\n");
        EXPECT_EQ(r.run.exitcode, RETURNED);
        EXPECT_EQ(r.run.out.find(PROMPT) != std::string::npos, c.dialogue) << r.run.out;
        EXPECT_EQ(r.flags.substr(0, 1), c.dialogue ? "1" : "0");
    }
}

struct dialoguecase {
    std::string label;
    std::string input;             // what the user types
    std::vector<std::string> args; // the real command line
    int exitcode;                  // RETURNED or the code of the ended run
    std::string flags; // "exit_wait savesitelh savesiterate savetstv" after a normal return
    std::string outcontains = ""; // a text the dialogue must have written
};

TEST(ClickStart, DialogueBuildsTheCommandLine) {
    const std::string long100(100, 'x');
    const std::string wsl99 = "-wsl" + std::string(95, 'z');
    const std::vector<dialoguecase> cases = {
        {"declined: the real command line is used", "n\n", {"-wsr"}, RETURNED, "1 0 1 0"},
        {"answer other than y declines", "x\n", {"-wsr"}, RETURNED, "1 0 1 0"},
        {"closed input declines", "", {"-wsr"}, RETURNED, "1 0 1 0"},
        {"accepted and confirmed", "y\n-wsl\ny\n", {"-wsr"}, RETURNED, "1 1 0 0"},
        {"upper-case answers, rest of line ignored",
         "Yes\n-wsl more words\nY\n",
         {},
         RETURNED,
         "1 1 0 0"},
        {"extend", "y\n-wsl\ne\n-wsr\ny\n", {}, RETURNED, "1 1 1 0"},
        {"delete last", "y\n-wsl\ne\n-wsr\nl\ny\n", {}, RETURNED, "1 1 0 0"},
        {"delete all then extend", "y\n-wsl\ne\n-wsr\na\ne\n-wtstv\ny\n", {}, RETURNED, "1 0 0 1"},
        {"unknown choice shows the loop again", "y\n-wsl\nz\n\ny\n", {}, RETURNED, "1 1 0 0"},
        {"! adds nothing, real command line kept", "y\n!\ny\n", {"-wsr"}, RETURNED, "1 0 1 0"},
        {"everything deleted, real command line kept",
         "y\n-wsl\na\ny\n",
         {"-wsr"},
         RETURNED,
         "1 0 1 0"},
        {"too long parameter refused",
         "y\n" + long100 + "\ny\n",
         {"-wsr"},
         RETURNED,
         "1 0 1 0",
         "\nParameter too long!!!\n"},
        {"99 characters accepted", "y\n" + wsl99 + "\ny\n", {}, RETURNED, "1 1 0 0"},
        {"quit", "y\n-wsl\nq\n", {}, 0, ""},
        {"input ends before confirming", "y\n-wsl\n", {}, 0, ""},
        {"input ends while entering", "y\n", {}, 0, ""},
    };
    for (const dialoguecase &c : cases) {
        SCOPED_TRACE(c.label);
        ScanRun r = scaninchild("/opt/vorranClick", c.args, c.input);
        EXPECT_EQ(r.run.exitcode, c.exitcode);
        if (c.exitcode == RETURNED) {
            EXPECT_EQ(r.flags, c.flags);
        }
        if (!c.outcontains.empty()) {
            EXPECT_NE(r.run.out.find(c.outcontains), std::string::npos);
        }
    }
}

TEST(ClickStart, DialogueTexts) {
    ScanRun r = scaninchild("/opt/vorranClick", {"-wsr"}, "y\n-wsl\ne\n!\nl\ny\n");
    EXPECT_EQ(r.run.exitcode, RETURNED);
    EXPECT_EQ(r.run.out, "\nYou seem to have click-started this program,"
                         "\ndo you want to enter commandline parameters: [y]es, [n]o: "
                         "\nEnter single parameter [! for none]: "
                         "\nCurrent commandline: -wsl "
                         "\nQuit [q]; confirm [y], extend [e], delete last [l], delete all [a]: "
                         "\nEnter single parameter [! for none]: "
                         "\nCurrent commandline: -wsl "
                         "\nQuit [q]; confirm [y], extend [e], delete last [l], delete all [a]: "
                         "\nCurrent commandline: "
                         "\nQuit [q]; confirm [y], extend [e]: "
                         "\n\n"
                         "argv[1] = '-wsr'\n");
    EXPECT_EQ(r.flags, "1 0 1 0");
}

TEST(ClickStart, ParametersAfterTheDialogueAreScannedAsArguments) {
    ScanRun r = scaninchild("/opt/vorranClick", {}, "y\n-prefix=clicked\ne\ndata.phy\ny\n");
    EXPECT_EQ(r.run.exitcode, RETURNED);
    const std::string &out = r.run.out;
    EXPECT_NE(out.find("argv[1] = '-prefix=clicked'\nPREFIX set to = \"clicked\"\n"
                       "argv[2] = 'data.phy'\nInput file: data.phy\n"),
              std::string::npos)
        << out;
}

// The quit answer ends through the exit routine, which waits for return
// after a click start; a closed input releases that wait.
TEST(ClickStart, QuitWaitsForReturnUntilInputEnds) {
    ScanRun r = scaninchild("/opt/vorranClick", {}, "y\nq\n");
    EXPECT_EQ(r.run.exitcode, 0);
    const std::string &out = r.run.out;
    EXPECT_NE(out.find("\npress [return] to finish: "), std::string::npos) << out;
}

} // namespace

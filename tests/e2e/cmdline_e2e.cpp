// The usage and version switches of the real program: the texts of the usage
// and version functions on standard error, with the program's own name, and
// the exit codes.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "control/vorran.h"
#include "support/capture.h"
#include "support/runprog.h"

namespace {

struct e2ecase {
    std::vector<std::string> args;
    int exitcode;
    std::string err;
};

TEST(CmdlineE2E, UsageAndVersion) {
    const std::string prog = VORRAN_BIN;
    const std::string version = testsupport::runinchild([] { printversion(); }).err;
    const std::string shorttext = testsupport::runinchild([&] { printusage(prog.c_str()); }).err;
    const std::string extended = testsupport::runinchild([&] { printusagehhh(prog.c_str()); }).err;
    ASSERT_EQ(version, std::string("vorran (vorran) ") + VORRAN_VERSION + "\n");
    ASSERT_EQ(shorttext.rfind("\n\nUsage: " + prog + " ", 0), 0u) << shorttext;
    ASSERT_EQ(extended.rfind("\n\nUsage: " + prog + " ", 0), 0u) << extended;
    const std::vector<e2ecase> cases = {
        {{"-V"}, 0, version},   {{"-version"}, 0, version}, {{"--version"}, 0, version},
        {{"-h"}, 1, shorttext}, {{"-help"}, 1, shorttext},  {{"-hhh"}, 2, extended},
    };
    for (const e2ecase &c : cases) {
        SCOPED_TRACE(c.args[0]);
        testsupport::TempDir dir;
        testsupport::RunResult r = testsupport::runvorran(dir, c.args, nullptr);
        EXPECT_EQ(r.exitcode, c.exitcode);
        EXPECT_EQ(r.err, c.err);
        EXPECT_NE(r.out.find("argv[1] = '" + c.args[0] + "'\n"), std::string::npos) << r.out;
    }
}

// A bad -threads value stops the run before the alignment is read, with
// exit code 1; a good one is reported on the console.
TEST(CmdlineE2E, NumberOfThreads) {
    const std::vector<std::pair<std::string, std::string>> bad = {{"-threads=0", "0"},
                                                                  {"-threads=", ""},
                                                                  {"-threads=many", "many"},
                                                                  {"-threads=5000", "5000"}};
    for (const auto &b : bad) {
        SCOPED_TRACE(b.first);
        testsupport::TempDir dir;
        testsupport::RunResult r = testsupport::runvorran(dir, {b.first}, nullptr);
        EXPECT_EQ(r.exitcode, 1);
        EXPECT_NE(r.out.find("\n\n\nUnable to proceed (number of threads '" + b.second +
                             "' is not an integer from 1 to 1024)\n\n\n"),
                  std::string::npos)
            << r.out;
        EXPECT_EQ(r.out.find("RANDOM SEED"), std::string::npos) << r.out;
    }
    testsupport::TempDir dir;
    testsupport::RunResult r = testsupport::runvorran(dir, {"-threads=3", "missing.phy"}, nullptr);
    EXPECT_NE(r.out.find("RANDOM SEED: "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\nNumber of threads: 3\n"), std::string::npos) << r.out;
}

} // namespace

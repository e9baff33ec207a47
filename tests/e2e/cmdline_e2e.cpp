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

} // namespace

// The usage and version switches of the real program: texts on standard
// error, byte for byte, and the exit codes.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "control/driver.h"
#include "support/runprog.h"
#include "support/usagetexts.h"

namespace {

struct e2ecase {
    std::vector<std::string> args;
    int exitcode;
    std::string err;
};

TEST(CmdlineE2E, UsageAndVersion) {
    const std::string version = std::string("vorran (vorran) ") + VORRAN_VERSION + "\n";
    const std::string prog = VORRAN_BIN;
    const std::vector<e2ecase> cases = {
        {{"-V"}, 0, version},
        {{"-version"}, 0, version},
        {{"--version"}, 0, version},
        {{"-h"}, 1, testsupport::shortusage(prog)},
        {{"-help"}, 1, testsupport::shortusage(prog)},
        {{"-hhh"}, 2, testsupport::extendedusage(prog, 1)},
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

// A malformed alignment given to the real program: the reader's message is
// the last thing on standard output, the exit code is 1 and no output file
// is created.
#include <dirent.h>

#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "control/driver.h"
#include "support/runprog.h"

namespace {

// What follows the "RANDOM SEED: ..." line, the last line written before the
// alignment is read.
// What follows the seed line and the thread line.
std::string afterseedline(const std::string &out) {
    size_t p = out.find("RANDOM SEED: ");
    if (p == std::string::npos) return "<no seed line>";
    p = out.find("\nNumber of threads: ", p);
    if (p == std::string::npos) return "<no thread line>";
    size_t end = out.find('\n', p + 1);
    return end == std::string::npos ? "" : out.substr(end + 1);
}

struct BadAlignment {
    const char *label;
    std::string text;    // written as the input file
    bool defaultname;    // named "infile" and not given on the command line
    std::string message; // the whole rest of standard output
};

TEST(AlignmentE2E, MalformedAlignmentStopsTheRun) {
    const std::string dataprefix = "alignment/";
    const std::string threenote =
        "\n\n\nLess than 4 sequences: No quartet methods possible!!!\n\n\n"
        "Parameter estimation and tree testing is still possible.\n\n\n";
    const std::vector<BadAlignment> cases = {
        {"short line", testsupport::readfile(testsupport::datafile(dataprefix + "short_line.phy")),
         false, "\n\n\nUnable to proceed (line to short at position 8 in sequence 'Gamma')\n\n\n"},
        {"duplicate name",
         testsupport::readfile(testsupport::datafile(dataprefix + "duplicate_name.phy")), true,
         "\n\n\nUnable to proceed (multiple occurence of sequence name 'Alpha')\n\n\n"},
        {"dot in the first sequence",
         "4 5\nAlpha     AC.TA\nBeta      ACGTA\nGamma     ACGTA\nDelta     ACGTA\n", false,
         "\n\n\nUnable to proceed (invalid character '.' at position 3 in first sequence)\n\n\n"},
        {"missing number of sites", "4\n", false,
         "\n\n\nUnable to proceed (missing number of sites)\n\n\n"},
        {"three sequences without sites", "3 0\n", true,
         threenote + "\n\n\nUnable to proceed (no sequence sites)\n\n\n"},
        // The reader finds the missing sequence itself.
        {"missing sequence", "4 3\nAlpha     ACG\nBeta      ACG\nGamma     ACG\n", false,
         "\n\n\nUnable to proceed (missing character at position 1 in sequence '')\n\n\n"},
        // 4 x 20 characters cannot be in a file of 43 bytes.
        {"header beyond the file", "4 20\nAlpha     ACG\nBeta      ACG\nGamma     ACG\n", false,
         "\n\n\nUnable to proceed (the file is too short for 4 sequences of 20 characters)\n\n\n"},
    };
    const std::string banner =
        std::string("\n\n\nWELCOME TO VORRAN ") + VORRAN_VERSION + "!\n\n\n\n";
    for (const BadAlignment &c : cases) {
        SCOPED_TRACE(c.label);
        testsupport::TempDir dir;
        std::string name = c.defaultname ? "infile" : "bad.phy";
        testsupport::writefile(dir.file(name), c.text);
        std::vector<std::string> args;
        if (!c.defaultname) args.push_back(name);
        testsupport::RunResult r = testsupport::runvorran(dir, args, nullptr);
        EXPECT_EQ(r.exitcode, 1);
        EXPECT_EQ(r.out.substr(0, banner.size()), banner);
        if (!c.defaultname) {
            std::string argvlines = "argv[1] = 'bad.phy'\nInput file: bad.phy\n";
            EXPECT_EQ(r.out.substr(banner.size(), argvlines.size()), argvlines);
        }
        EXPECT_EQ(afterseedline(r.out), c.message) << r.out;
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(testsupport::filesin(dir.path), std::set<std::string>{name});
    }
}

} // namespace

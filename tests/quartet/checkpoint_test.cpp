// The checkpoint file apart from a pass: the interval setting, the write
// through a temporary file, a write that fails, the seed read back at the
// start of a resumed run and the refusal of damaged files.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "quartet/checkpoint.h"
#include "support/capture.h"
#include "support/runprog.h"

using namespace testsupport;

namespace {

// A record without fingerprints or streams: enough for the file's frame.
passcheckpoint bareckp(int seed) {
    passcheckpoint ck;
    // Clearing comes before the assignments, since it would wipe them; fields not set below, such
    // as failed, start at zero.
    memset(&ck, 0, sizeof ck);
    ck.kind = CKPQUARTETS;
    // The name comes from the global buffer, so outckpname must be filled before this is called.
    ck.name = outckpname;
    ck.seed = seed;
    ck.total = 100;
    ck.interval = 60.0;
    return ck;
}

rngen seeded(int seed) {
    rngen g;
    seedstream(&g, seed);
    return g;
}

class Checkpoint : public ::testing::Test {
  protected:
    TempDir dir;
    void SetUp() override {
        snprintf(outckpname, FILENAMELENGTH, "%s", dir.file("run.ckp").c_str());
    }
    void TearDown() override {
        resetcheckpointcontext();
        // TearDown also runs after a failed expectation, so a value set by the interval test
        // cannot leak into later tests of the same process.
        unsetenv("VORRAN_CKP_SECONDS");
    }
};

TEST_F(Checkpoint, IntervalIsAMinuteUnlessTheVariableGivesANumber) {
    // Zero is a valid interval; negative, empty, non-numeric and partly numeric values such as
    // "5s" fall back to 60. The expected values are exact in binary, so they can be compared with
    // EXPECT_EQ.
    const struct {
        const char *value; // null: unset
        double seconds;
    } cases[] = {
        {nullptr, 60.0}, {"", 60.0},    {"0", 0.0},   {"2.5", 2.5},
        {"-1", 60.0},    {"abc", 60.0}, {"5s", 60.0}, {"nan", 60.0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.value != nullptr ? c.value : "(unset)");
        if (c.value != nullptr)
            setenv("VORRAN_CKP_SECONDS", c.value, 1);
        else
            unsetenv("VORRAN_CKP_SECONDS");
        EXPECT_EQ(checkpointinterval(), c.seconds);
    }
}

TEST_F(Checkpoint, WrittenThroughATemporaryFileThatDoesNotStay) {
    passcheckpoint ck = bareckp(4711);
    const unsigned char codes[4] = {0x12, 0x47, 0x70, 0x21};
    const rngen g = seeded(3);
    // A temporary file left by a killed write is replaced.
    writefile(std::string(outckpname) + ".tmp", "left over");
    writecheckpoint(&ck, 8, codes, sizeof codes, &g);
    EXPECT_EQ(ck.failed, 0);
    EXPECT_TRUE(fileexists(outckpname));
    EXPECT_FALSE(fileexists(std::string(outckpname) + ".tmp"));
    const std::string first = readfile(outckpname);
    // Searching backwards from position 0 can match only there, so this tests the prefix.
    EXPECT_EQ(first.rfind("VORRAN CHECKPOINT\n", 0), 0u);
    EXPECT_NE(first.find(std::string((const char *)codes, sizeof codes)), std::string::npos);
    EXPECT_EQ(checkpointseed(outckpname), 4711);

    // A later checkpoint replaces the file as a whole.
    const unsigned char more[6] = {0x12, 0x47, 0x70, 0x21, 0x44, 0x11};
    writecheckpoint(&ck, 12, more, sizeof more, &g);
    // Two more code bytes (6 against 4) make the file exactly two bytes longer; appending a second
    // record would add at least six.
    EXPECT_EQ(readfile(outckpname).size(), first.size() + 2);

    finishcheckpoint(&ck);
    EXPECT_FALSE(fileexists(outckpname));
}

TEST_F(Checkpoint, AFailedWriteWarnsOnceAndTheRunGoesOn) {
    // The directory "missing" is not created, so the file cannot be opened whatever the user's
    // permissions. The path must change before bareckp reads it.
    snprintf(outckpname, FILENAMELENGTH, "%s", dir.file("missing/run.ckp").c_str());
    passcheckpoint ck = bareckp(1);
    const unsigned char codes[2] = {1, 2};
    const rngen g = seeded(1);
    // Both writes share one capture, so that a repeated warning would show up in the same text.
    Output o = capturestdio([&] {
        writecheckpoint(&ck, 4, codes, sizeof codes, &g);
        writecheckpoint(&ck, 6, codes, sizeof codes, &g);
    });
    EXPECT_EQ(ck.failed, 1);
    EXPECT_EQ(checkpointdue(&ck), 0);
    const std::string warning = "WARNING: cannot write checkpoint " + std::string(outckpname);
    EXPECT_NE(o.out.find(warning), std::string::npos) << o.out;
    // First and last occurrence coincide when there is just one. They would also be equal if the
    // text were absent, which the check before rules out.
    EXPECT_EQ(o.out.find(warning), o.out.rfind(warning)) << "warned twice";
}

TEST_F(Checkpoint, AMissingOrDamagedFileStopsTheResumedRun) {
    passcheckpoint ck = bareckp(99);
    const unsigned char codes[4] = {7, 7, 7, 7};
    const rngen g = seeded(99);
    writecheckpoint(&ck, 8, codes, sizeof codes, &g);
    const std::string good = readfile(outckpname);
    const std::string name = outckpname;
    std::string changed = good;
    // Flipping one bit always changes the byte and keeps the length. Index 40 lies beyond the 18
    // bytes of the magic line, so the damage must be noticed from the rest of the file.
    changed[40] ^= 1;

    const struct {
        const char *what;
        std::string content; // empty: no file
        const char *message;
    } cases[] = {
        {"no file", "", " to resume from)"},
        {"cut short", good.substr(0, good.size() - 1), " is damaged)"},
        {"only the magic line", "VORRAN CHECKPOINT\n", " is damaged)"},
        {"a byte changed", changed, " is damaged)"},
        {"another file", "VORRAN\n1.0\n", " is damaged)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Removes the intact checkpoint before the first case, which needs no file at all, and the
        // previous case's file after that.
        unlink(name.c_str());
        if (!c.content.empty()) writefile(name, c.content);
        // The refusal ends the process with exit code 1, so it runs in a child to keep the test
        // program alive.
        ChildRun r = runinchild([&] { checkpointseed(name.c_str()); });
        EXPECT_EQ(r.exitcode, 1);
        EXPECT_NE(r.out.find("Unable to proceed ("), std::string::npos) << r.out;
        EXPECT_NE(r.out.find(name + c.message), std::string::npos) << r.out;
    }
}

} // namespace

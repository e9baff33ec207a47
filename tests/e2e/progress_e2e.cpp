// The live progress line of the real program: with standard error on a
// pseudo-terminal (opened by the test) it shows each long step and is
// rewritten at most once a second; with standard error in a file nothing of
// it appears, and standard output never holds it.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/runprog.h"
#include "support/simulate.h"
#include "support/text.h"

using namespace testsupport;

namespace {

struct ptyrun {
    int exitcode = -1;
    std::string err; // what reached the terminal
    double seconds = 0;
};

// Runs the program in dir with standard error on a new pseudo-terminal and
// standard output into the file "out".
ptyrun runonpty(const TempDir &dir, const std::vector<std::string> &args) {
    ptyrun r;
    int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return r;
    const std::string slave = ptsname(master);
    const std::string out = dir.file("out");
    std::vector<std::string> argv = {VORRAN_BIN};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char *> cargv;
    for (std::string &a : argv) cargv.push_back(a.data());
    cargv.push_back(nullptr);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = fork();
    if (pid == 0) {
        setsid();
        int s = open(slave.c_str(), O_RDWR);
        int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int n = open("/dev/null", O_RDONLY);
        if (s < 0 || o < 0 || n < 0 || chdir(dir.path.c_str()) != 0) _exit(127);
        dup2(n, 0);
        dup2(o, 1);
        dup2(s, 2);
        close(master);
        execv(cargv[0], cargv.data());
        _exit(127);
    }
    char buf[4096];
    for (;;) {
        ssize_t got = read(master, buf, sizeof buf);
        if (got > 0)
            r.err.append(buf, (size_t)got);
        else if (got < 0 && errno == EINTR)
            continue;
        else
            break; // EIO: the terminal's last user has gone
    }
    int status = 0;
    waitpid(pid, &status, 0);
    close(master);
    r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    r.exitcode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

// The drawings of the line: the texts between carriage returns that name a
// step.
std::vector<std::string> drawings(const std::string &err) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < err.size()) {
        size_t end = err.find_first_of("\r\n", start);
        if (end == std::string::npos) end = err.size();
        std::string piece = err.substr(start, end - start);
        if (piece.find(": ") != std::string::npos && piece.find("WARNING") == std::string::npos &&
            piece.find_first_not_of(' ') != std::string::npos)
            lines.push_back(piece.substr(0, piece.find_last_not_of(' ') + 1));
        start = end + 1;
    }
    return lines;
}

// A quartet-puzzling run long enough for the puzzling steps to be drawn
// again after the first second.
const std::vector<std::string> ARGS = {"data.phy", "-m", "HKY+G", "-steps=8000",
                                       "-seed",    "1",  "-T",    "2"};

TEST(ProgressE2E, LineOnATerminalOnly) {
    TempDir dir;
    writefile(dir.file("data.phy"), simulatedphylip(36, 500, 21));
    ptyrun t = runonpty(dir, ARGS);
    ASSERT_EQ(t.exitcode, 0) << t.err;
    const std::vector<std::string> lines = drawings(t.err);
    // Each step is drawn when it begins, the steps in the order they run.
    const std::vector<std::string> begins = {"parameter estimation: 0:00:00",
                                             "quartet pass: 0 of 58905 quartets (0.0%)",
                                             "puzzling steps: 0 of 8000 steps (0.0%)"};
    size_t at = 0;
    for (const std::string &b : begins) {
        while (at < lines.size() && lines[at] != b) at++;
        EXPECT_LT(at, lines.size()) << "not drawn: " << b << "\n" << t.err;
    }
    // After a second: the count, the share, the rate and the time left.
    int redrawn = 0;
    for (const std::string &l : lines)
        if (l.rfind("puzzling steps: ", 0) == 0 && l.find(" per second, ") != std::string::npos &&
            l.find(" left") != std::string::npos && l.find(" of 8000 steps (") != std::string::npos)
            redrawn++;
    EXPECT_GE(redrawn, 1) << t.err;
    // At most once a second, besides the first drawing of each step.
    EXPECT_LE((double)lines.size(), t.seconds + 1.0 + (double)begins.size()) << t.err;
    // Every drawing is cleared again: the line ends blank.
    const std::string tail = t.err.substr(t.err.find_last_of('\r', t.err.size() - 2));
    EXPECT_EQ(tail.find_first_not_of(" \r\n"), std::string::npos) << tail;
    const std::string out = readfile(dir.file("out"));
    EXPECT_EQ(out.find("puzzling steps: "), std::string::npos);
    EXPECT_EQ(out.find('\r'), std::string::npos);

    // The same run with standard error in a file: no line at all.
    TempDir plain;
    writefile(plain.file("data.phy"), simulatedphylip(36, 500, 21));
    RunResult r = runvorran(plain, ARGS, nullptr);
    ASSERT_EQ(r.exitcode, 0);
    EXPECT_EQ(r.err, "WARNING: random seed set to 1 for debugging!\n");
    EXPECT_EQ(r.out.find('\r'), std::string::npos);
    // The results do not depend on where the line went.
    EXPECT_EQ(readfile(plain.file("data.phy.tree")), readfile(dir.file("data.phy.tree")));
}

// The parts of the parameter estimation of a large data set have counted
// lines of their own inside the estimation's: the distances of the first
// matrix and of every trial, the least-squares fit of each
// neighbour-joining tree; the estimation is drawn again after each.
TEST(ProgressE2E, PartsOfTheEstimation) {
    TempDir dir;
    // 302 sequences: 45,451 pairs, 601 branches.
    writefile(dir.file("data.phy"), simulatedphylip(302, 150, 8));
    ptyrun t = runonpty(dir, {"data.phy", "-m", "HKY", "-lmap=1", "-seed", "1", "-T", "2"});
    ASSERT_EQ(t.exitcode, 0) << t.err;
    const std::vector<std::string> lines = drawings(t.err);
    const std::vector<std::string> order = {"pairwise distances: 0 of 45451 pairs (0.0%)",
                                            "parameter estimation: 0:00:00",
                                            "least-squares lengths: 0 of 601 branches (0.0%)",
                                            "pairwise distances: 0 of 45451 pairs (0.0%)"};
    size_t at = 0;
    for (const std::string &b : order) {
        while (at < lines.size() && lines[at] != b) at++;
        EXPECT_LT(at, lines.size()) << "not drawn: " << b << "\n" << t.err;
    }
    // Back to the estimation after a part.
    bool back = false;
    for (size_t k = 1; k < lines.size(); k++)
        back |= lines[k - 1].rfind("least-squares lengths: ", 0) == 0 &&
                lines[k].rfind("parameter estimation: ", 0) == 0;
    EXPECT_TRUE(back) << t.err;
}

} // namespace

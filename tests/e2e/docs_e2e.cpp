// The documentation against the program: every command of the README and of
// the README that is installed runs (the repository one from a folder laid
// out like the repository, the installed one from a folder with a copy of
// the examples); the installed README names nothing that is not installed;
// every option of the full usage text is in the README and in the manual.
#include <unistd.h>

#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/runprog.h"

using namespace testsupport;

namespace {

const std::string SOURCE = VORRAN_SOURCEDIR;

// The commands of a README that use the examples: the indented code lines
// and the code spans (which may go over a line end) that call the program
// (in a line that builds first, the part after the build), and the copies
// that prepare its files.
std::vector<std::string> readmecommands(const std::string &text, const std::string &program) {
    std::vector<std::string> commands;
    auto take = [&](std::string c) {
        size_t amp = c.rfind("&& " + program + " ");
        if (amp != std::string::npos) c = c.substr(amp + 3); // after a build command
        if (c.find("examples/") == std::string::npos) return;
        if (c.rfind(program + " ", 0) == 0 || c.rfind("cp ", 0) == 0) commands.push_back(c);
    };
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        if (line.rfind("    ", 0) == 0) take(line.substr(4));
    }
    std::string flat = text;
    for (char &c : flat)
        if (c == '\n') c = ' ';
    for (size_t a = flat.find('`'); a != std::string::npos; a = flat.find('`', a + 1)) {
        size_t b = flat.find('`', a + 1);
        if (b == std::string::npos) break;
        std::string span = flat.substr(a + 1, b - a - 1);
        if (span.rfind(program + " ", 0) == 0) take(span);
        a = b;
    }
    return commands;
}

struct shellrun {
    int exitcode;
    std::string out;
};

shellrun runshell(const TempDir &dir, const std::string &command, const std::string &path) {
    std::string script = "cd '" + dir.path + "' && PATH='" + path + "':\"$PATH\" && (" + command +
                         ") < /dev/null > .shout 2>&1";
    int status = system(script.c_str());
    shellrun r{WIFEXITED(status) ? WEXITSTATUS(status) : -1, readfile(dir.file(".shout"))};
    unlink(dir.file(".shout").c_str());
    return r;
}

std::string bindir() {
    const std::string bin = VORRAN_BIN;
    return bin.substr(0, bin.rfind('/'));
}

void runall(const TempDir &dir, const std::vector<std::string> &commands) {
    for (const std::string &c : commands) {
        SCOPED_TRACE(c);
        shellrun r = runshell(dir, c, bindir());
        EXPECT_EQ(r.exitcode, 0) << r.out.substr(r.out.size() > 2000 ? r.out.size() - 2000 : 0);
    }
}

TEST(DocsE2E, EveryCommandOfTheReadmeRuns) {
    const std::vector<std::string> commands =
        readmecommands(readfile(SOURCE + "/README.md"), "build/vorran");
    EXPECT_GT(commands.size(), 12u) << commands.size();
    // A folder laid out like the repository: the examples and build/vorran.
    TempDir dir;
    ASSERT_EQ(runshell(dir,
                       "cp -r '" + SOURCE + "/examples' . && mkdir build && ln -s '" +
                           std::string(VORRAN_BIN) + "' build/vorran",
                       bindir())
                  .exitcode,
              0);
    runall(dir, commands);
    EXPECT_TRUE(fileexists(dir.file("build/dna7qp.ptorder")));
    EXPECT_TRUE(fileexists(dir.file("build/dna7genes.tree")));
}

TEST(DocsE2E, TheInstalledReadmeWorksFromTheInstalledFiles) {
    const std::string text = readfile(VORRAN_INSTALLEDREADME);
    ASSERT_FALSE(text.empty());
    for (const char *notinstalled :
         {"build/", "tests/", "src/", "bench/", "fuzz/", ".ci/", "cmake ", "ctest", "<!--", "-->"})
        EXPECT_EQ(text.find(notinstalled), std::string::npos) << notinstalled;
    // The picture it shows is installed beside it.
    EXPECT_NE(text.find("](docs/lmap-dna7.png)"), std::string::npos);
    const std::vector<std::string> commands = readmecommands(text, "vorran");
    EXPECT_GT(commands.size(), 12u);
    TempDir dir;
    ASSERT_EQ(runshell(dir, "cp -r '" + SOURCE + "/examples' .", bindir()).exitcode, 0);
    runall(dir, commands);
    EXPECT_TRUE(fileexists(dir.file("dna7qp.ptorder")));
}

// The examples of the manual run in a folder with a copy of the examples.
TEST(DocsE2E, TheManualsExamplesRun) {
    const std::string manual = readfile(SOURCE + "/man/vorran.1");
    std::vector<std::string> commands;
    size_t at = 0;
    while ((at = manual.find("\n.B vorran examples/", at)) != std::string::npos) {
        at += 4;
        std::string c = manual.substr(at, manual.find('\n', at) - at);
        std::string plain;
        for (size_t i = 0; i < c.size(); i++) {
            if (c[i] == '\\' && i + 1 < c.size() && c[i + 1] == '-') continue;
            plain += c[i];
        }
        commands.push_back(plain);
    }
    EXPECT_EQ(commands.size(), 4u);
    TempDir dir;
    ASSERT_EQ(runshell(dir, "cp -r '" + SOURCE + "/examples' .", bindir()).exitcode, 0);
    runall(dir, commands);
    EXPECT_TRUE(fileexists(dir.file("dna7lm.lmaptab")));
}

// The options the full usage text offers, without their values.
std::set<std::string> usageoptions() {
    TempDir dir;
    const RunResult r = runvorran(dir, {"-hhh"}, nullptr);
    std::string usage = r.err.substr(0, r.err.find("not yet implemented"));
    std::set<std::string> options;
    size_t start = 0;
    while (start < usage.size()) {
        size_t end = usage.find('\n', start);
        if (end == std::string::npos) end = usage.size();
        const std::string line = usage.substr(start, end - start);
        start = end + 1;
        if (line.rfind("  -", 0) != 0) continue;
        std::string o = line.substr(2, line.find(' ', 2) - 2);
        o = o.substr(0, o.find_first_of("=<[|"));
        options.insert(o);
    }
    return options;
}

TEST(DocsE2E, UsageReadmeAndManualNameTheSameOptions) {
    const std::set<std::string> options = usageoptions();
    EXPECT_GT(options.size(), 60u);
    const std::string readme = readfile(SOURCE + "/README.md");
    const std::string manual = readfile(SOURCE + "/man/vorran.1");
    for (const std::string &o : options) {
        if (o == "-h") continue;
        // In the manual a dash is written \-.
        std::string troff;
        for (char c : o) troff += c == '-' ? std::string("\\-") : std::string(1, c);
        EXPECT_NE(readme.find("`" + o), std::string::npos) << o << " is not in the README";
        EXPECT_NE(manual.find(troff), std::string::npos) << o << " is not in the manual";
    }
    // The not-yet list holds only what does not work.
    TempDir dir;
    const std::string usage = runvorran(dir, {"-hhh"}, nullptr).err;
    const std::string notyet = usage.substr(usage.find("not yet implemented"));
    EXPECT_EQ(notyet.find("-qsupport"), std::string::npos);
}

} // namespace

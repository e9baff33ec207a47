// What a run does to the files of its folder: the closing list names exactly
// the files it wrote; a run that fails leaves the results of an earlier run
// of the prefix byte for byte as they were and nothing of its own, also on
// a file system that fills up at any point of the run (a small tmpfs, when
// the tests may mount one); one run per prefix; counts in the parameter file
// that do not fit their counter are refused.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "support/outputfiles.h"
#include "support/resume.h"
#include "support/runprog.h"

using namespace testsupport;

namespace {

bool contains(const std::string &text, const std::string &part) {
    return text.find(part) != std::string::npos;
}

const std::string DNA7 = readfile(datafile("fixtures/alignments/nt_dna7.phy"));
const std::string TREES = "(Bovine,Mouse,(Gibbon,(Orang,(Gorilla,(Chimp,Human)))));\n"
                          "(Bovine,Mouse,(Gibbon,((Orang,Gorilla),(Chimp,Human))));\n";

// The file names of the closing list "All results written to disk:".
std::set<std::string> listedfiles(const std::string &out) {
    std::set<std::string> names;
    size_t at = out.find("\nAll results written to disk:\n");
    if (at == std::string::npos) return names;
    at = out.find('\n', at + 1) + 1;
    while (at < out.size() && out[at] != '\n') {
        const size_t end = out.find('\n', at);
        const std::string line = out.substr(at, end - at);
        const size_t colon = line.find(": ");
        if (colon != std::string::npos) {
            const size_t start = line.find_first_not_of(' ', colon + 1);
            names.insert(line.substr(start));
        }
        at = end + 1;
    }
    return names;
}

TEST(ClosingListE2E, NamesExactlyTheFilesTheRunWrote) {
    struct {
        const char *what;
        std::string param;
        std::vector<std::string> args;
    } cases[] = {
        {"quartet puzzling with every output",
         "u\nj\nj\n9\nn\n50\ny\n",
         {"data.phy", "-wqf", "-wqla", "-wsf", "-splitoccur", "-wallptrees", "-wsl", "-wsr",
          "-wlmaptab", "-wtstv", "-weditdist", "-wsitefreqs", "-aliinfo", "-aliinfonum", "-wtvsf",
          "-randseed=3"}},
        {"quartet puzzling, separate NEXUS files",
         "n\n50\ny\n",
         {"data.phy", "-wallnex", "-nexsep", "-randseed=3"}},
        {"likelihood mapping, both diagrams", "b\ny\n", {"data.phy", "-wlmaptab", "-randseed=3"}},
        {"likelihood mapping, the EPS diagram only",
         "b\ny\n",
         {"data.phy", "-lmapeps", "-randseed=3"}},
        {"user-tree evaluation", "y\n", {"data.phy", "trees.tre", "-wsl", "-wsr"}},
        {"user-tree consensus", "y\n", {"data.phy", "trees.tre", "-consensus", "-splitoccur"}},
        {"distances only", "k\nk\nk\ny\n", {"data.phy", "-wtstv"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        writefile(dir.file("data.phy"), DNA7);
        writefile(dir.file("trees.tre"), TREES);
        writefile(dir.file("param"), c.param);
        const std::set<std::string> before = filesin(dir.path);
        std::vector<std::string> args = c.args;
        args.push_back("-param=param");
        RunResult r = runvorran(dir, args, nullptr, VORRAN_BIN, 120);
        ASSERT_EQ(r.exitcode, 0) << r.out;
        std::set<std::string> written;
        for (const std::string &f : filesin(dir.path))
            if (!before.count(f)) written.insert(f);
        EXPECT_EQ(listedfiles(r.out), written) << r.out.substr(r.out.rfind("All results"));
        for (const std::string &f : written) EXPECT_EQ(f.find(".tmp"), std::string::npos) << f;
    }
}

// A run that fails leaves the results of the earlier run of its prefix as
// they were, byte for byte, and nothing of its own.
TEST(FailedRunE2E, LeavesTheEarlierResultsOfThePrefix) {
    TempDir dir;
    writefile(dir.file("data.phy"), DNA7);
    writefile(dir.file("trees.tre"), TREES);
    RunResult first = runvorran(dir, {"data.phy", "trees.tre", "-wsl", "-prefix=out"}, "y\n");
    ASSERT_EQ(first.exitcode, 0) << first.out;
    const std::map<std::string, std::string> earlier = filecontents(dir.path);
    ASSERT_TRUE(earlier.count("out.sitelh") && earlier.count("out.tree"));
    const struct {
        const char *what;
        std::string trees;
        std::vector<std::string> args;
        std::string message;
    } failures[] = {
        {"an unknown name in the second tree",
         TREES + "(Bovine,Mouse,(Gibbon,(Orang,Humen)));\n",
         {"data.phy", "bad.tre", "-wsl", "-prefix=out"},
         "Unable to proceed (unknown sequence 'Humen' in tree)"},
        {"no tree in the tree file",
         "no tree\n",
         {"data.phy", "bad.tre", "-prefix=out"},
         "Unable to proceed (no tree in input tree file)"},
    };
    for (const auto &f : failures) {
        SCOPED_TRACE(f.what);
        writefile(dir.file("bad.tre"), f.trees);
        std::map<std::string, std::string> before = filecontents(dir.path);
        RunResult r = runvorran(dir, f.args, "y\n");
        EXPECT_EQ(r.exitcode, 1);
        EXPECT_TRUE(contains(r.out, f.message)) << r.out;
        EXPECT_TRUE(filecontents(dir.path) == before) << "the folder changed";
        unlink(dir.file("bad.tre").c_str());
        EXPECT_TRUE(filecontents(dir.path) == earlier);
    }
}

// A tmpfs of a given size, mounted for the test's lifetime.
struct SmallDisk {
    std::string path;
    bool mounted = false;
    SmallDisk(const std::string &where, size_t kib) : path(where) {
        mkdir(path.c_str(), 0755);
        const std::string options = "size=" + std::to_string(kib) + "k";
        mounted = mount("tmpfs", path.c_str(), "tmpfs", 0, options.c_str()) == 0;
    }
    ~SmallDisk() {
        if (mounted) umount(path.c_str());
    }
};

// The report and tree files without the lines that hold times.
std::map<std::string, std::string> withouttimes(std::map<std::string, std::string> files) {
    for (auto &[name, text] : files) {
        const size_t at = text.find("\n\nTIME STAMP");
        if (at != std::string::npos) text.erase(at);
    }
    return files;
}

// A disk that fills up: the earlier results of the prefix on a small file
// system with room for k more pages, for every k from none to enough. Each
// run either succeeds with the same results or ends naming the file and the
// reason, the file system then holding the earlier results byte for byte.
TEST(FullDiskE2E, AnyPointOfTheRunLeavesTheEarlierResults) {
    TempDir dir;
    writefile(dir.file("data.phy"), DNA7);
    writefile(dir.file("trees.tre"), TREES);
    const std::vector<std::string> args = {"data.phy", "trees.tre", "-wsl", "-prefix=disk/out",
                                           "-randseed=2"};
    {
        SmallDisk probe(dir.file("probe"), 64);
        if (!probe.mounted)
            GTEST_SKIP() << "no tmpfs can be mounted here (" << strerror(errno) << ")";
    }
    // The results of a run with room enough, and the pages they take.
    std::map<std::string, std::string> earlier;
    {
        SmallDisk disk(dir.file("disk"), 4096);
        RunResult r = runvorran(dir, args, "y\n");
        ASSERT_EQ(r.exitcode, 0) << r.out;
        earlier = filecontents(disk.path);
    }
    size_t pages = 0;
    for (const auto &[name, text] : earlier) pages += (text.size() + 4095) / 4096;
    std::set<std::string> named;
    int succeeded = 0;
    for (size_t k = 0; k <= pages + 2; k++) {
        SCOPED_TRACE(k);
        SmallDisk disk(dir.file("disk"), 4 * (pages + k));
        ASSERT_TRUE(disk.mounted);
        for (const auto &[name, text] : earlier) writefile(disk.path + "/" + name, text);
        RunResult r = runvorran(dir, args, "y\n");
        const std::map<std::string, std::string> after = filecontents(disk.path);
        if (r.exitcode == 0) {
            succeeded++;
            EXPECT_TRUE(withouttimes(after) == withouttimes(earlier));
            continue;
        }
        ASSERT_EQ(r.exitcode, 1) << r.out;
        const std::string head = "Unable to proceed (cannot write file '";
        const size_t at = r.out.find(head);
        ASSERT_NE(at, std::string::npos) << r.out;
        const size_t end = r.out.find("': No space left on device)", at);
        ASSERT_NE(end, std::string::npos) << r.out.substr(at);
        named.insert(r.out.substr(at + head.size(), end - at - head.size()));
        EXPECT_TRUE(after == earlier) << "the earlier results changed";
    }
    EXPECT_GT(succeeded, 0);
    // The report (first phase and whole), the distances, the tree file and
    // the site likelihoods each met the full disk at some point.
    for (const char *file :
         {"disk/out.vorran", "disk/out.dist", "disk/out.tree", "disk/out.sitelh"})
        EXPECT_TRUE(named.count(file)) << file;
}

// A second run with the prefix of a run that is still running is refused at
// once, naming the prefix, and changes nothing; the lock of a run that died
// is free again, and a run removes its lock file when it ends.
TEST(OneRunPerPrefixE2E, ASecondRunIsRefusedAtOnce) {
    TempDir dir;
    writefile(dir.file("data.phy"), DNA7);
    // A run that holds the lock of the prefix "out".
    const int held = open(dir.file("out.lock").c_str(), O_RDWR | O_CREAT, 0644);
    ASSERT_GE(held, 0);
    ASSERT_EQ(flock(held, LOCK_EX | LOCK_NB), 0);
    std::map<std::string, std::string> before = filecontents(dir.path);
    RunResult r = runvorran(dir, {"data.phy", "-prefix=out"}, "y\n");
    EXPECT_EQ(r.exitcode, 1);
    EXPECT_TRUE(contains(r.out, "Unable to proceed (another run with the prefix 'out' is running "
                                "(lock file out.lock): wait until it has ended or give this run "
                                "another prefix with -prefix=)"))
        << r.out;
    EXPECT_FALSE(contains(r.out, "GENERAL OPTIONS")) << "refused before the menu";
    EXPECT_TRUE(filecontents(dir.path) == before);
    // The default names have their lock too.
    const int defaultheld = open(dir.file("outlock").c_str(), O_RDWR | O_CREAT, 0644);
    ASSERT_EQ(flock(defaultheld, LOCK_EX | LOCK_NB), 0);
    r = runvorran(dir, {}, "y\n");
    EXPECT_EQ(r.exitcode, 1);
    EXPECT_TRUE(contains(r.out, "another run with the default output names is running in this "
                                "folder (lock file outlock)"))
        << r.out;
    close(defaultheld);
    unlink(dir.file("outlock").c_str());
    // The holder has died: its lock file is left, the lock is free.
    close(held);
    r = runvorran(dir, {"data.phy", "-prefix=out"}, "y\n");
    EXPECT_EQ(r.exitcode, 0) << r.out;
    EXPECT_FALSE(fileexists(dir.file("out.lock"))) << "the lock file stays after the run";
    EXPECT_TRUE(fileexists(dir.file("out.tree")));
}

// Two real runs of the prefix: the second, started while the first is in
// its quartet pass, is refused; the first ends with the files it would have
// written alone.
TEST(OneRunPerPrefixE2E, TwoRunsOfThePrefixDoNotMix) {
    const std::vector<std::string> args = {"data.phy", "-param=param", "-threads=2", "-randseed=4",
                                           "-wqla"};
    TempDir alone;
    writefile(alone.file("data.phy"), resumedataset());
    writefile(alone.file("param"), "w\nn\n100\ny\n");
    ASSERT_EQ(runvorran(alone, args, nullptr).exitcode, 0);
    const std::map<std::string, std::string> expected = outputfiles(alone, 2);

    TempDir dir;
    writefile(dir.file("data.phy"), resumedataset());
    writefile(dir.file("param"), "w\nn\n100\ny\n");
    const pid_t first = fork();
    if (first == 0) {
        if (chdir(dir.path.c_str()) != 0) _exit(127);
        setenv("VORRAN_CKP_SECONDS", "0", 1);
        const int devnull = open("/dev/null", O_RDWR);
        dup2(devnull, 0);
        dup2(devnull, 1);
        dup2(devnull, 2);
        execl(VORRAN_BIN, VORRAN_BIN, "data.phy", "-param=param", "-threads=2", "-randseed=4",
              "-wqla", (char *)nullptr);
        _exit(127);
    }
    ASSERT_GT(first, 0);
    // In its pass: the checkpoint is there.
    for (int i = 0; i < 60000 && !fileexists(dir.file("data.phy.ckp")); i++) usleep(1000);
    ASSERT_TRUE(fileexists(dir.file("data.phy.ckp")));
    RunResult second = runvorran(dir, args, nullptr);
    int status = 0;
    waitpid(first, &status, 0);
    EXPECT_EQ(second.exitcode, 1);
    EXPECT_TRUE(contains(second.out, "Unable to proceed (another run with the prefix 'data.phy' is "
                                     "running (lock file data.phy.lock)"))
        << second.out;
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    expectsamefiles(expected, outputfiles(dir, 2));
}

// Counts in the parameter file that do not fit their counter are refused
// like the other bad values: the default number of puzzling steps, not a
// run of days.
TEST(ParameterFileE2E, CountsBeyondTheirCounterAreRefused) {
    for (const char *steps : {"inf", "1e10", "4294967296", "99999999999"}) {
        SCOPED_TRACE(steps);
        TempDir dir;
        writefile(dir.file("data.phy"), DNA7);
        writefile(dir.file("param"), std::string("n\n") + steps + "\ny\n");
        RunResult r = runvorran(dir, {"data.phy", "-param=param", "-randseed=1"}, nullptr);
        ASSERT_EQ(r.exitcode, 0) << r.out;
        EXPECT_TRUE(contains(r.out, "\n\n\nThe number of puzzling steps can't be larger than "
                                    "4294967295\n"));
        EXPECT_TRUE(
            contains(readfile(dir.file("data.phy.vorran")), "Number of puzzling steps: 1000\n"));
    }
}

} // namespace

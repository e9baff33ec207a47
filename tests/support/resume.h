// Interrupting a run in its quartet pass and comparing the files of a
// resumed run with those of an uninterrupted one: the real program started
// with a checkpoint after every block of quartets, killed with SIGKILL in
// the middle of the pass (with every process it started, also the ranks of
// mpirun), and the files it leaves read without what may differ between
// runs.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "quartet/checkpoint.h"
#include "support/outputfiles.h"
#include "support/runprog.h"
#include "support/simulate.h"

namespace testsupport {

// 32 sequences: the pass takes long enough (tens of thousands of quartets
// under Gamma rates) for the kill to land in its middle.
inline const std::string &resumedataset() {
    static const std::string data = simulatedphylip(32, 1000, 2024);
    return data;
}

// 36 sequences for the puzzling steps: without rate heterogeneity the pass
// is short, and with 1500 steps and a checkpoint after each the kill lands
// in the steps.
inline const std::string &stepdataset() {
    static const std::string data = simulatedphylip(36, 400, 4242);
    return data;
}

inline long filesize(const std::string &path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? (long)st.st_size : -1;
}

// The processes of session sid that are still running (not zombies).
inline std::vector<pid_t> sessionprocesses(pid_t sid) {
    std::vector<pid_t> found;
    DIR *d = opendir("/proc");
    if (d == nullptr) return found;
    while (struct dirent *e = readdir(d)) {
        char *end = nullptr;
        const long pid = strtol(e->d_name, &end, 10);
        if (end == e->d_name || *end != '\0') continue;
        const std::string stat = readfile("/proc/" + std::string(e->d_name) + "/stat");
        // pid (comm) state ppid pgrp session ...: comm may hold blanks.
        const size_t close = stat.rfind(')');
        if (close == std::string::npos) continue;
        char state = 0;
        long ppid = 0, pgrp = 0, session = 0;
        if (sscanf(stat.c_str() + close + 1, " %c %ld %ld %ld", &state, &ppid, &pgrp, &session) !=
            4)
            continue;
        if (session == (long)sid && state != 'Z') found.push_back((pid_t)pid);
    }
    closedir(d);
    return found;
}

// Kills every process of session sid and waits (at most 30 s) until none
// runs; false when some remain.
inline bool killsession(pid_t sid) {
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
        const std::vector<pid_t> left = sessionprocesses(sid);
        if (left.empty()) return true;
        if (std::chrono::steady_clock::now() - start > std::chrono::seconds(30)) return false;
        for (pid_t p : left) kill(p, SIGKILL);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// Starts `program args...` in dir, in a session of its own, with
// checkpoints after every block (VORRAN_CKP_SECONDS=0), waits until the
// checkpoint ckp exists and the watched file has reached `bytes`, and kills
// the whole session (mpirun and its ranks, which Open MPI puts in process
// groups of their own) with SIGKILL. True when it was killed in the pass
// (the checkpoint is left); no process of the run may survive.
inline bool killinpass(const TempDir &dir, const std::string &program,
                       const std::vector<std::string> &args, const std::string &ckp,
                       const std::string &watched, long bytes) {
    pid_t pid = fork();
    if (pid == 0) {
        setsid();
        if (chdir(dir.path.c_str()) != 0) _exit(127);
        setenv("VORRAN_CKP_SECONDS", "0", 1);
        int in = open("/dev/null", O_RDONLY);
        int out = open(".killed.out", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(in, 0);
        dup2(out, 1);
        dup2(out, 2);
        std::vector<char *> argv;
        std::string prog = program;
        argv.push_back(prog.data());
        std::vector<std::string> copy = args;
        for (std::string &a : copy) argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(prog.c_str(), argv.data());
        _exit(127);
    }
    if (pid < 0) return false;
    // Bounded: a run that never gets there is killed after two minutes.
    const auto start = std::chrono::steady_clock::now();
    bool inpass = false;
    for (;;) {
        int status;
        if (waitpid(pid, &status, WNOHANG) == pid) break; // ended by itself
        if (fileexists(dir.file(ckp)) && filesize(dir.file(watched)) >= bytes) {
            const bool gone = killsession(pid);
            EXPECT_TRUE(gone) << "processes of the killed run remain";
            waitpid(pid, &status, 0);
            inpass = gone && WIFSIGNALED(status) && fileexists(dir.file(ckp));
            break;
        }
        if (std::chrono::steady_clock::now() - start > std::chrono::minutes(2)) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(killsession(pid)) << "processes of the run remain";
    int status;
    waitpid(pid, &status, WNOHANG);
    unlink(dir.file(".killed.out").c_str());
    return inpass;
}

// The checkpoint `name` of dir rewritten after edit changed its fields or
// its data, with the hash recomputed: a forged checkpoint that the frame
// does not catch.
inline void forgecheckpoint(const TempDir &dir, const char *name,
                            const std::function<void(ckpimage *, std::string *)> &edit) {
    const std::string bytes = readfile(dir.file(name));
    ckpimage img;
    ASSERT_TRUE(decodecheckpoint((const unsigned char *)bytes.data(), bytes.size(), &img));
    std::string payload((const char *)img.payload, (size_t)img.length);
    edit(&img, &payload);
    img.payload = (const unsigned char *)payload.data();
    img.length = payload.size();
    size_t size = 0;
    unsigned char *forged = encodecheckpoint(&img, &size);
    writefile(dir.file(name), std::string((const char *)forged, size));
    free(forged);
}

// A checkpoint of a killed run, then one change (to its folder or to the
// arguments of the resumed run) that the resumed run must refuse.
struct refusecase {
    const char *name;
    std::function<void(const TempDir &dir, std::vector<std::string> *args)> change;
    std::string message;
};

// Resumes a copy of the killed run's folder in dir after c's change and
// expects the refusal: exit code 1 with c's message and no HALT, and the
// checkpoints and the files they name as they were (still resumable once
// the cause is put right); what the killed run had begun of its other files
// (a resumed run writes them anew) and its lock file may be gone. Returns
// the files of dir after the refused run.
inline std::map<std::string, std::string> expectrefusedresume(const TempDir &killed,
                                                              std::vector<std::string> args,
                                                              const refusecase &c,
                                                              const TempDir &dir) {
    for (const std::string &name : filesin(killed.path))
        writefile(dir.file(name), readfile(killed.file(name)));
    c.change(dir, &args);
    args.push_back("-resume");
    const std::map<std::string, std::string> before = filecontents(dir.path);
    RunResult r = runvorran(dir, args, nullptr);
    EXPECT_EQ(r.exitcode, 1);
    EXPECT_NE(r.out.find(c.message), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("HALT"), std::string::npos) << r.out;
    std::map<std::string, std::string> after = filecontents(dir.path), kept = before;
    for (const char *begun : {"data.phy.vorran.tmp", "data.phy.dist.tmp", "data.phy.lock"}) {
        after.erase(begun);
        kept.erase(begun);
    }
    EXPECT_TRUE(after == kept) << "files changed by the refused run";
    return after;
}

} // namespace testsupport

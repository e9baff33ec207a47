// What the code under test writes, captured into strings: the standard
// output and error of a function run in this process, everything a writer
// puts into the FILE it is given, and, for code that ends the process
// (vr_exit, maerror, a HALT), the exit code and standard streams of a
// function run in a child process.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>

#include "support/runprog.h"
#include "util/parallel.h"

namespace testsupport {

// The standard output and standard error written by one call.
struct Output {
    std::string out, err;
};

namespace captureimpl {

inline std::string readstream(FILE *fp) {
    std::string s;
    fflush(fp);
    rewind(fp);
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, fp)) > 0) s.append(buf, n);
    return s;
}

} // namespace captureimpl

// Runs fn in this process with standard output and standard error going to
// temporary files, and returns what it wrote to each.
inline Output capturestdio(const std::function<void()> &fn) {
    fflush(stdout);
    fflush(stderr);
    FILE *out = tmpfile(), *err = tmpfile();
    if (out == nullptr || err == nullptr) {
        if (out) fclose(out);
        if (err) fclose(err);
        return {"<no temporary file>", "<no temporary file>"};
    }
    int savedout = dup(1), savederr = dup(2);
    dup2(fileno(out), 1);
    dup2(fileno(err), 2);
    fn();
    fflush(stdout);
    fflush(stderr);
    dup2(savedout, 1);
    dup2(savederr, 2);
    close(savedout);
    close(savederr);
    Output r{captureimpl::readstream(out), captureimpl::readstream(err)};
    fclose(out);
    fclose(err);
    return r;
}

inline std::string capturestdout(const std::function<void()> &fn) {
    return capturestdio(fn).out;
}

inline std::string capturestderr(const std::function<void()> &fn) {
    return capturestdio(fn).err;
}

// Runs write on a temporary stream and returns everything it wrote there.
inline std::string capturewriter(const std::function<void(FILE *)> &write) {
    FILE *fp = tmpfile();
    if (fp == nullptr) return "<no temporary file>";
    write(fp);
    std::string s = captureimpl::readstream(fp);
    fclose(fp);
    return s;
}

// The exit code of a child whose function returned instead of ending the process.
const int RETURNED = 250;

// How a child process ended and what it wrote. exitcode is RETURNED when the
// function returned, -1 when the child was killed (for instance by its alarm).
struct ChildRun {
    int exitcode = -1;
    std::string out, err;
};

// Runs fn in a child process with standard input read from `input` and
// standard output and error captured. The child has `seconds` to finish, so
// that code that waits for input or loops fails instead of hanging the tests.
// The parent's run context is left as it was.
inline ChildRun runinchild(const std::function<void()> &fn, const std::string &input = "",
                           unsigned seconds = 60) {
    TempDir dir;
    std::string in = dir.file("in"), out = dir.file("out"), err = dir.file("err");
    writefile(in, input);
    fflush(stdout);
    fflush(stderr);
    stopthreads();
    pid_t pid = fork();
    if (pid == 0) {
        if (!freopen(in.c_str(), "r", stdin)) _exit(90);
        if (!freopen(out.c_str(), "w", stdout)) _exit(91);
        if (!freopen(err.c_str(), "w", stderr)) _exit(92);
        alarm(seconds);
        fn();
        fflush(stdout);
        fflush(stderr);
        _exit(RETURNED);
    }
    ChildRun r;
    int status = 0;
    if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status))
        r.exitcode = WEXITSTATUS(status);
    r.out = readfile(out);
    r.err = readfile(err);
    return r;
}

} // namespace testsupport

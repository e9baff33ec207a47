// Runs a piece of code in a child process with standard output redirected
// to a file, so tests can check both the exit code and every byte printed.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "support/runprog.h"

namespace testsupport {

struct Captured {
    int exitcode; // RETURNED when the code returned without ending the process
    std::string out;
};

const int RETURNED = 250;

template <typename F> Captured runcaptured(F f) {
    fflush(stdout);
    fflush(stderr);
    char path[] = "/tmp/vorran_capture_XXXXXX";
    int fd = mkstemp(path);
    pid_t pid = fork();
    if (pid == 0) {
        dup2(fd, 1);
        f();
        fflush(stdout);
        _exit(RETURNED);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    close(fd);
    Captured c{WIFEXITED(status) ? WEXITSTATUS(status) : -1, readfile(path)};
    unlink(path);
    return c;
}

} // namespace testsupport

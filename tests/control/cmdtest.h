// Helpers for the command-line tests: building argument vectors, capturing
// what a call writes to standard output and error, and running calls that
// end the process in a child whose output goes to files.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "control/vorran.h"
#include "support/runprog.h"

namespace cmdtest {

struct output {
    std::string out, err;
};

inline std::string readstream(FILE *f) {
    std::string s;
    fflush(f);
    rewind(f);
    int c;
    while ((c = getc(f)) != EOF) s += (char)c;
    return s;
}

// Runs fn with standard output and error redirected into temporary files.
inline output capture(const std::function<void()> &fn) {
    fflush(stdout);
    fflush(stderr);
    FILE *o = tmpfile(), *e = tmpfile();
    int savedout = dup(1), savederr = dup(2);
    dup2(fileno(o), 1);
    dup2(fileno(e), 2);
    fn();
    fflush(stdout);
    fflush(stderr);
    dup2(savedout, 1);
    dup2(savederr, 2);
    close(savedout);
    close(savederr);
    output r{readstream(o), readstream(e)};
    fclose(o);
    fclose(e);
    return r;
}

// Calls scancmdline on "program args...".
inline void scanraw(const std::vector<std::string> &args, const std::string &program = "vorran") {
    std::vector<std::string> all = args;
    all.insert(all.begin(), program);
    std::vector<char *> ptrs;
    for (auto &s : all) ptrs.push_back(s.data());
    ptrs.push_back(nullptr);
    int argc = (int)all.size();
    char **argv = ptrs.data();
    scancmdline(&argc, &argv);
}

// Calls scancmdline on "program args..." and returns what it printed.
inline output scan(const std::vector<std::string> &args, const std::string &program = "vorran") {
    return capture([&] { scanraw(args, program); });
}

// Fresh run-control settings, as the driver has them before the command line.
inline void resetsettings() {
    setdefaults();
    quartcrit_optn = 0;
    approxqp_optn = 0;
    saveqlhbin_optn = 0;
}

// Files into which a child process writes its standard streams; the parent
// reads them after the child has ended.
struct childfiles {
    testsupport::TempDir dir;
    std::string in = dir.file("in"), out = dir.file("out"), err = dir.file("err");
    std::string result = dir.file("result");
    explicit childfiles(const std::string &stdintext = "") {
        testsupport::writefile(in, stdintext);
    }
    // Called inside the child: standard input from the prepared text, output
    // and error into the files, and a time limit against hanging.
    void redirect() const {
        if (!freopen(in.c_str(), "r", stdin)) _exit(90);
        if (!freopen(out.c_str(), "w", stdout)) _exit(91);
        if (!freopen(err.c_str(), "w", stderr)) _exit(92);
        alarm(20);
    }
    std::string stdoutput() const { return testsupport::readfile(out); }
    std::string stderror() const { return testsupport::readfile(err); }
};

} // namespace cmdtest

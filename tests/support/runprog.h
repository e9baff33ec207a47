// Runs the vorran binary in a fresh temporary directory and captures what it
// wrote: standard output, standard error, exit code and the files it left.
#pragma once

#include <dirent.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace testsupport {

inline std::string readfile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

inline bool fileexists(const std::string &path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

inline void writefile(const std::string &path, const std::string &content) {
    std::ofstream out(path, std::ios::binary);
    out << content;
}

inline std::string datafile(const std::string &name) {
    return std::string(VORRAN_TESTDATA) + "/" + name;
}

// The names of the files in a directory, without "." and ".." and without
// the hidden files through which runvorran feeds and captures the program.
inline std::set<std::string> filesin(const std::string &path) {
    std::set<std::string> names;
    DIR *d = opendir(path.c_str());
    if (d == nullptr) return names;
    while (struct dirent *e = readdir(d)) {
        std::string n = e->d_name;
        if (n[0] != '.') names.insert(n);
    }
    closedir(d);
    return names;
}

// Every file of a directory (as filesin lists them) with its contents, to
// compare a directory before and after a run byte for byte.
inline std::map<std::string, std::string> filecontents(const std::string &path) {
    std::map<std::string, std::string> files;
    for (const std::string &name : filesin(path)) files[name] = readfile(path + "/" + name);
    return files;
}

// A scratch directory that is removed when the object goes out of scope.
struct TempDir {
    std::string path;
    TempDir() {
        char tmpl[] = "/tmp/vorran_test_XXXXXX";
        char *p = mkdtemp(tmpl);
        path = p ? p : "/tmp";
    }
    ~TempDir() {
        std::string cmd = "rm -rf '" + path + "'";
        if (system(cmd.c_str()) != 0) {
        }
    }
    std::string file(const std::string &name) const { return path + "/" + name; }
    // Copies a file of tests/data into the directory under the given name.
    void copydata(const std::string &dataname, const std::string &as) const {
        writefile(file(as), readfile(datafile(dataname)));
    }
};

struct RunResult {
    int exitcode = -1;
    std::string out, err;
};

// Runs `vorran args...` inside dir. With stdin_text null, standard input is
// closed (/dev/null); otherwise it is fed from the text. A run that takes
// more than `seconds` is killed (exit code 124 of timeout).
inline RunResult runvorran(const TempDir &dir, const std::vector<std::string> &args,
                           const char *stdin_text, const std::string &program = VORRAN_BIN,
                           int seconds = 600) {
    std::string in = dir.file(".stdin"), out = dir.file(".stdout"), err = dir.file(".stderr");
    if (stdin_text) writefile(in, stdin_text);
    std::string cmd =
        "cd '" + dir.path + "' && timeout " + std::to_string(seconds) + " '" + program + "'";
    for (const auto &a : args) cmd += " '" + a + "'";
    cmd += stdin_text ? " < '" + in + "'" : std::string(" < /dev/null");
    cmd += " > '" + out + "' 2> '" + err + "'";
    int status = system(cmd.c_str());
    RunResult r;
    r.exitcode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = readfile(out);
    r.err = readfile(err);
    unlink(in.c_str());
    unlink(out.c_str());
    unlink(err.c_str());
    return r;
}

} // namespace testsupport

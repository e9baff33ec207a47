// Shared helpers of the likelihood-mapping tests: counters for a number of
// sequences and the external tools that check the diagrams.
#pragma once

#include <sys/wait.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include "control/vorran.h"
#include "support/capture.h"

namespace lmaptest {

using testsupport::capturewriter;

// Installs n sequences named s1 .. sn and zeroed counters.
inline void setsequences(int n) {
    if (Namestr) free_cmatrix(Namestr);
    if (Identif) free_cmatrix(Identif);
    if (qcountarray) free_ulimatrix(qcountarray);
    Maxspc = n;
    Namestr = new_cmatrix(n, 11);
    Identif = new_cmatrix(n, 10);
    for (int i = 0; i < n; i++) {
        snprintf(Namestr[i], 11, "s%d", i + 1);
        for (int k = 0; k < 10; k++)
            Identif[i][k] = k < (int)strlen(Namestr[i]) ? Namestr[i][k] : ' ';
    }
    qcountarray = new_ulimatrix(n + 1, LMCOLUMNS);
}

inline bool havetool(const char *name) {
    std::string cmd = std::string("command -v ") + name + " >/dev/null 2>&1";
    return system(cmd.c_str()) == 0;
}

// Fails the test (not skips it) when a checking tool is missing.
#define REQUIRE_TOOL(tool, package)                                                                \
    do {                                                                                           \
        if (!lmaptest::havetool(tool)) {                                                           \
            FAIL() << tool << " is missing: install the Debian package " << package                \
                   << " (.ci/run does)";                                                           \
        }                                                                                          \
    } while (0)

// Runs a shell command; returns its exit code and puts its output into *out.
inline int runcmd(const std::string &cmd, std::string *out) {
    std::string full = cmd + " 2>&1";
    FILE *p = popen(full.c_str(), "r");
    if (p == nullptr) return -1;
    char buf[4096];
    size_t n;
    out->clear();
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out->append(buf, n);
    int status = pclose(p);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace lmaptest

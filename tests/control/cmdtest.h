// Helpers for the command-line tests: building argument vectors and calling
// scancmdline with its output captured.
#pragma once

#include <string>
#include <vector>

#include "control/vorran.h"
#include "support/capture.h"

namespace cmdtest {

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
inline testsupport::Output scan(const std::vector<std::string> &args,
                                const std::string &program = "vorran") {
    return testsupport::capturestdio([&] { scanraw(args, program); });
}

// Fresh run-control settings, as the driver has them before the command line.
inline void resetsettings() {
    setdefaults();
    quartcrit_optn = 0;
    approxqp_optn = 0;
    saveqlhbin_optn = 0;
}

} // namespace cmdtest

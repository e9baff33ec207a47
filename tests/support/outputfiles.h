// The result files of a run in a test directory, in the form in which runs
// with the same seed must agree.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "support/runprog.h"

namespace testsupport {

// Every file in dir but the alignment and the parameter file, the report
// without its time stamp and (for threads > 0) without its line
// "Number of threads: threads", which must be there, the diagram without its
// date: what runs that differ only in how they share the work must write
// alike.
inline std::map<std::string, std::string> outputfiles(const TempDir &dir, int threads) {
    std::map<std::string, std::string> files;
    for (const std::string &name : filesin(dir.path)) {
        if (name == "data.phy" || name == "param") continue;
        std::string text = readfile(dir.file(name));
        if (name == "data.phy.vorran" && threads > 0) {
            const std::string line = "Number of threads: " + std::to_string(threads) + "\n";
            size_t at = text.find(line);
            EXPECT_NE(at, std::string::npos) << "no thread line in the report";
            if (at != std::string::npos) text.erase(at, line.size());
        }
        if (name == "data.phy.vorran") text = text.substr(0, text.find("\n\nTIME STAMP"));
        if (name == "data.phy.eps") {
            size_t at = text.find("%%CreationDate:");
            if (at != std::string::npos) text.erase(at, text.find('\n', at) - at);
        }
        files[name] = text;
    }
    return files;
}

// got holds the files of expected with the same contents; each file that is
// missing or differs is named.
inline void expectsamefiles(const std::map<std::string, std::string> &expected,
                            const std::map<std::string, std::string> &got) {
    EXPECT_EQ(got.size(), expected.size());
    for (const auto &[name, text] : expected) {
        auto it = got.find(name);
        if (it == got.end()) {
            ADD_FAILURE() << name << " missing";
            continue;
        }
        EXPECT_TRUE(it->second == text) << name << " differs";
    }
}

} // namespace testsupport

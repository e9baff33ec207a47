// Small text helpers the tests share: a formatted value, the lines of a text
// and the number of times a part occurs in it.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace testsupport {

// The value(s) written with a printf format, as the code under test writes them.
template <typename... Args> std::string fmt(const char *format, Args... args) {
    char buf[256];
    snprintf(buf, sizeof buf, format, args...);
    return buf;
}

// The lines of s without their line ends; a last line without one counts,
// a final line end adds no empty line.
inline std::vector<std::string> splitlines(const std::string &s) {
    std::vector<std::string> out;
    size_t pos = 0;
    while (pos < s.size()) {
        size_t nl = s.find('\n', pos);
        if (nl == std::string::npos) nl = s.size();
        out.push_back(s.substr(pos, nl - pos));
        pos = nl + 1;
    }
    return out;
}

// How often part occurs in text, overlapping occurrences included.
inline int countof(const std::string &text, const std::string &part) {
    int n = 0;
    for (size_t p = text.find(part); p != std::string::npos; p = text.find(part, p + 1)) n++;
    return n;
}

} // namespace testsupport

// Alignments and engine set-up for the quartet tests.
#pragma once

#include <cstdint>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "control/vorran.h"
#include "support/runcontext.h"
#include "support/runprog.h"

namespace testsupport {

inline uint64_t binomial(int n, int k) {
    if (n < k) return 0;
    uint64_t r = 1;
    for (int i = 1; i <= k; i++) r = r * (uint64_t)(n - k + i) / (uint64_t)i;
    return r;
}

struct sequence {
    std::string name; // exactly 10 characters
    std::string chars;
};

// The rows of a one-block PHYLIP file.
inline std::vector<sequence> readrows(const std::string &path) {
    std::istringstream in(readfile(path));
    std::string line;
    std::getline(in, line);
    std::vector<sequence> rows;
    while (std::getline(in, line))
        if (line.size() > 10) rows.push_back({line.substr(0, 10), line.substr(10)});
    return rows;
}

inline void writealignment(const std::string &path, const std::vector<sequence> &rows) {
    std::string text =
        std::to_string(rows.size()) + " " + std::to_string(rows[0].chars.size()) + "\n";
    for (const auto &r : rows) text += r.name + r.chars + "\n";
    writefile(path, text);
}

inline std::string dna7() {
    return datafile("fixtures/alignments/nt_dna7.phy");
}

// The seven sequences of dna7 with Gorilla and Chimp replaced by Human: the
// four quartets of these three and one other taxon cannot be resolved.
inline std::string dna7withclones(const TempDir &dir) {
    std::vector<sequence> rows = readrows(dna7());
    rows[4].chars = rows[6].chars;
    rows[5].chars = rows[6].chars;
    std::string path = dir.file("clones.phy");
    writealignment(path, rows);
    return path;
}

// Alignment, likelihood machinery, distances, time accounting, an empty
// quartet store and the per-taxon tables, as a run has them before the
// quartet pass.
inline void quartetrun(const std::string &alignment) {
    loadalignment(alignment);
    mlstart();
    fitdistances();
    inittimearr(&tarr);
    stdinput_fp = stdin;
    quartetinfo = callocquartets(Maxspc);
    newquartettables(Maxspc);
}

// Calls f(a, b, c, d) for every quartet in index order.
template <typename F> void forallquartets(int n, F f) {
    for (int d = 3; d < n; d++)
        for (int c = 2; c < d; c++)
            for (int b = 1; b < c; b++)
                for (int a = 0; a < b; a++) f(a, b, c, d);
}

// The name as the quartet files hold it: up to the first blank.
inline std::string shortname(int t) {
    std::string s(Identif[t], 10);
    return s.substr(0, s.find(' '));
}

} // namespace testsupport

// A fixture alignment under a fixed model (HKY from the menu defaults, or
// JTT), with rate heterogeneity, for tests that compare computations on the
// same set-up; and the three topologies of every quartet.
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "support/runcontext.h"
#include "support/runprog.h"

namespace testsupport {

struct ModelConfig {
    const char *name;
    const char *alignment; // under tests/data/fixtures/alignments, without ".phy"
    bool jtt;
    double pinv, alpha;
    int ncat;
};

inline void PrintTo(const ModelConfig &c, std::ostream *os) {
    *os << c.name;
}

// Loads the alignment and sets the model up to the distances.
inline void setupmodel(const ModelConfig &c) {
    loadalignment(datafile(std::string("fixtures/alignments/") + c.alignment + ".phy"));
    if (c.jtt) {
        ASSERT_EQ(data_optn, 1);
        aamodel_optn = findaamodel("jtt");
    } else {
        ASSERT_EQ(data_optn, 0);
    }
    optim_optn = 0;
    setrates(c.pinv, c.alpha, c.ncat);
    mlstart();
    fitdistances();
}

// f(a, b, c, d) for the topologies ab|cd, ac|bd and ad|bc of every quartet.
template <class F> void eachquartettopology(F f) {
    for (int d = 3; d < Maxspc; d++)
        for (int c = 2; c < d; c++)
            for (int b = 1; b < c; b++)
                for (int a = 0; a < b; a++) {
                    f(a, b, c, d);
                    f(a, c, b, d);
                    f(a, d, b, c);
                }
}

} // namespace testsupport

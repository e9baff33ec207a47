// The questions the puzzling step asks the quartet layer, recorded for the
// tests. The test program is linked with the linker's --wrap for
// checkquartet (see CMakeLists.txt), so every call of the step goes through
// quartetcalls.cpp, which answers with the real function and appends the call
// to the log when one is set.
#pragma once

#include <vector>

// One question asked by the puzzling step and its answer.
struct quartetcall {
    int a, b, c, i; // the three tree taxa and the taxon being inserted
    int chooseX, chooseY, neighb, status;
    unsigned char code;
};

// When set, every call of checkquartet is appended here.
extern std::vector<quartetcall> *quartetcalllog;

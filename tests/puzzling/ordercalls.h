// The taxon orders that the puzzling driver draws in subset mode, recorded
// for the tests. The test program is linked with the linker's --wrap for
// permutetaxa_ss (see CMakeLists.txt), so every order goes through
// ordercalls.cpp, which draws it with the real function and appends it to the
// log when one is set.
#pragma once

#include <vector>

// When set, every order drawn by permutetaxa_ss is appended here.
extern std::vector<std::vector<int>> *subsetorderlog;

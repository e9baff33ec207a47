// The wrapper of checkquartet that records the puzzling step's questions
// (see quartetcalls.h). The names are those the linker's --wrap gives the
// C++ symbol of checkquartet(int, int, int, int, int *, int *, int *, int *,
// int, int).
#include "puzzling/quartetcalls.h"

std::vector<quartetcall> *quartetcalllog = nullptr;

extern "C" unsigned char __real__Z12checkquartetiiiiPiS_S_S_ii(int A, int B, int C, int I,
                                                               int *chooseX, int *chooseY,
                                                               int *neighb, int *status,
                                                               int rootquartsonly, int subsetmode);

extern "C" unsigned char __wrap__Z12checkquartetiiiiPiS_S_S_ii(int A, int B, int C, int I,
                                                               int *chooseX, int *chooseY,
                                                               int *neighb, int *status,
                                                               int rootquartsonly, int subsetmode) {
    unsigned char code = __real__Z12checkquartetiiiiPiS_S_S_ii(A, B, C, I, chooseX, chooseY, neighb,
                                                               status, rootquartsonly, subsetmode);
    if (quartetcalllog != nullptr)
        quartetcalllog->push_back({A, B, C, I, *chooseX, *chooseY, *neighb, *status, code});
    return code;
}

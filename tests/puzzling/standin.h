// TEST-ONLY STAND-IN: the quartet layer's checkquartet is being written on
// another branch. checkquartet_standin.cpp answers the pairing question from
// the real quartet store and the run's random stream in the meantime; both
// files go once the quartet layer's own function is merged.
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

unsigned char checkquartet(int A, int B, int C, int I, int *chooseX, int *chooseY, int *neighb,
                           int *status, int rootquartsonly_optn);

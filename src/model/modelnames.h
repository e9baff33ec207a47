// Names and literature references of the substitution models, shared by the
// settings menu and the report so that both print the same texts.
#pragma once

#include <cstdio>

// The models that carry a label and a reference.
enum modelnameid {
    MN_HKY,
    MN_TN,
    MN_GTR,
    MN_SH,
    MN_DAYHOFF,
    MN_JTT,
    MN_MTREV24,
    MN_CPREV45,
    MN_BLOSUM62,
    MN_VT,
    MN_WAG,
    MN_LG,
    MN_TWOSTATE,
    MN_F84,
    MN_NUMMODELNAMES
};

// The menu label: "HKY", "TN", "GTR", "SH", "Dayhoff", ..., "Two-state model",
// "F84". An unknown id gives "".
const char *modellabel(int which);
// The label of the report, which writes BLOSUM62 as "BLOSUM 62"; every other
// model has the menu label.
const char *modelreportlabel(int which);
// The literature reference, e.g. "Hasegawa et al. (1985)". An unknown id gives "".
const char *modelreference(int which);
// Writes label, a blank, the reference in parentheses and a newline.
void fputmodelline(FILE *fp, int which);

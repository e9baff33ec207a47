// Names and literature references of the substitution models, shared by the
// settings menu and the report so that both print the same texts.
#pragma once

#include <cstdio>

// The models that carry a label and a reference; the amino-acid models have
// theirs in their table (aamodels.h).
enum modelnameid { MN_HKY, MN_TN, MN_GTR, MN_SH, MN_TWOSTATE, MN_F84, MN_NUMMODELNAMES };

// The label: "HKY", "TN", "GTR", "SH", "Two-state model", "F84". An unknown
// id gives "".
const char *modellabel(int which);
// The literature reference, e.g. "Hasegawa et al. (1985)". An unknown id gives "".
const char *modelreference(int which);
// Writes label, a blank, the reference in parentheses and a newline.
void fputmodelline(FILE *fp, int which);

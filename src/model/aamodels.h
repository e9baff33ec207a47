// The empirical amino-acid models, one row each. A row is all that the rest
// of the program knows of a model: the rate matrix, the menu's model key and
// display, the report and the model guess read it. Adding a model is a row
// here and its table function in aatables.cpp.
#pragma once

#include "util/containers.h"

// The table functions (aatables.cpp): the 190 exchangeabilities written into
// the upper triangle of q (row < column), the diagonal and the lower
// triangle left alone, and the 20 equilibrium frequencies into f; state
// order ARNDCQEGHILKMFPSTWYV.
void dyhfdata(dmatrix q, double *f);
void jttdata(dmatrix q, double *f);
void mtrevdata(dmatrix q, double *f);
void cprev45data(dmatrix q, double *f);
void blosum62data(dmatrix q, double *f);
void vtmvdata(dmatrix q, double *f);
void wagdata(dmatrix q, double *f);
void lgdata(dmatrix q, double *f);

typedef struct {
    const char *id;          // how code and tests name the model (tests/data/aa-models/<id>.txt)
    const char *label;       // the menu's label
    const char *reportlabel; // the report's label
    const char *reference;   // the literature reference shown after either label
    void (*data)(dmatrix q, double *f); // the table function
    int incycle;                        // the menu's model key steps through it
    int guessable;                      // a candidate of the model guess from the frequencies
    const char *encodedon;              // for a candidate: the genome named by the guess message
} aamodel;

// In table order the menu's model key steps through the rows in the cycle,
// and the guess compares its candidates (guessmodel, models.h): each
// candidate wins when its frequencies are nearer to the data's than those of
// every later candidate but the last, the one before the last is compared
// with the last alone, and the last (LG) is taken when no other wins.
inline constexpr aamodel aamodels[] = {
    // id, label, report label, reference, table, in the cycle, guessable, encoded on
    {"dayhoff", "Dayhoff", "Dayhoff", "Dayhoff et al. (1978)", dyhfdata, 1, 1, "nuclear DNA"},
    {"jtt", "JTT", "JTT", "Jones et al. (1992)", jttdata, 1, 1, "nuclear DNA"},
    {"mtrev24", "mtREV24", "mtREV24", "Adachi & Hasegawa (1996)", mtrevdata, 1, 1, "mtDNA"},
    {"cprev45", "cpREV45", "cpREV45", "Adachi et al. (2000)", cprev45data, 0, 0, nullptr},
    {"blosum62", "BLOSUM62", "BLOSUM 62", "Henikoff & Henikoff (1992)", blosum62data, 1, 0,
     nullptr},
    {"vt", "VT", "VT", "Mueller & Vingron (2000)", vtmvdata, 1, 1, "nuclear DNA"},
    {"wag", "WAG", "WAG", "Whelan & Goldman (2001)", wagdata, 1, 1, "nuclear DNA"},
    {"lg", "LG", "LG", "Le & Gascuel (2008)", lgdata, 1, 1, "nuclear DNA"},
};

inline constexpr int NUMAAMODELS = (int)(sizeof aamodels / sizeof aamodels[0]);

// The row of the model with this id, -1 for none. Usable in constant
// expressions, so that settings can start at a model named by its id.
constexpr int findaamodel(const char *id) {
    for (int m = 0; m < NUMAAMODELS; m++) {
        const char *a = aamodels[m].id, *b = id;
        while (*a != '\0' && *a == *b) {
            a++;
            b++;
        }
        if (*a == *b) return m;
    }
    return -1;
}

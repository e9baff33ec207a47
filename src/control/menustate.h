// State of the settings menu as its display and its keys see it: which
// analysis, data type and model are selected. Internal to the menu; the
// predicates have internal linkage so that they cannot clash with helpers of
// the same name elsewhere.
#pragma once

#include "control/vorran.h"

static inline bool nucsingle() {
    return data_optn == 0 && nuc_optn;
}
static inline bool doublets() {
    return data_optn == 0 && !nuc_optn && SH_optn;
}
static inline bool hkymodel() {
    return nucsingle() && HKY_optn;
}
static inline bool tnmodel() {
    return nucsingle() && !HKY_optn && TN_optn;
}
static inline bool gtrmodel() {
    return nucsingle() && !HKY_optn && !TN_optn && GTR_optn;
}
// The GTR exchange rates in the order of their menu keys 1 to 6, and the
// pairs of nucleotides they belong to.
static inline double *gtrrate(int k) {
    double *rates[6] = {&GTR_ACrate, &GTR_AGrate, &GTR_ATrate,
                        &GTR_CGrate, &GTR_CTrate, &GTR_GTrate};
    return rates[k];
}
static inline const char *gtrpair(int k) {
    static const char *const pairs[6] = {"A-C", "A-G", "A-T", "C-G", "C-T", "G-T"};
    return pairs[k];
}
static inline bool codonselectable() {
    return nucsingle() && Maxseqc % 3 == 0;
}
static inline bool gammarates() {
    return rhetmode == 1 || rhetmode == 3;
}
static inline bool invariablesites() {
    return rhetmode == 2 || rhetmode == 3;
}

// Writes the whole menu display, ending with the question for the next key.
void showmenu();

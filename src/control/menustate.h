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
// Writes the settings as the menu shows them, without the question.
void showsettings();

// What the menu's keys do, shared with the named options (applyrunoptions)
// so that both give the same settings.
// Codes the characters again under the current data type and coding, and
// with the frequencies estimated again.
void menurecode();
void menurecodeandestimate();
// Key d: the data type (as data_optn), leaving the automatic choice.
void menusetdatatype(int type);
// Key m for nucleotides: the settings each model starts with. The doublet
// model is available unless the length is odd and not a multiple of 3; it
// codes the data again.
void menusethky();
void menusettn();
void menusetgtr();
bool menushavailable();
void menusetsh();
// Key w: the settings each rate-heterogeneity model (rhetmode) starts with.
void menusetrhetmode(int mode);
// The check after "y": a sequence of unknown characters only ends the run.
void menufinalcheck();

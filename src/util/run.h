// What every layer may ask about the run as a whole: the program version and
// the analysis the run performs.
#pragma once

// Returns the run-wide values of this layer (the analysis selection, the data
// type, exit_wait_optn, stdinput_fp) to their initial values and frees
// Freqtpm, so that one process can run several analyses one after another.
void resetutilcontext();

// The program's version string, shown in the banner, the report and by -V.
extern const char *const VORRAN_VERSION;

// typ_optn: 0 tree reconstruction, 1 likelihood mapping. vorranmode (tree
// reconstruction only): 0 quartet puzzling, 1 user-tree evaluation,
// 2 user-tree consensus, 3 pairwise distances only.
extern int typ_optn;
extern int vorranmode;

inline bool treerecon() {
    return typ_optn == 0;
}
inline bool lmapping() {
    return typ_optn == 1;
}
inline bool qpuzzling() {
    return typ_optn == 0 && vorranmode == 0;
}
inline bool usertreeevaluation() {
    return typ_optn == 0 && vorranmode == 1;
}
inline bool consensusofusertrees() {
    return typ_optn == 0 && vorranmode == 2;
}
inline bool distancesonly() {
    return typ_optn == 0 && vorranmode == 3;
}
// User-tree evaluation or consensus: the run reads a file of trees.
inline bool usertreeanalysis() {
    return typ_optn == 0 && (vorranmode == 1 || vorranmode == 2);
}
// The analyses that end with trees whose branch lengths are fitted (and may
// be fitted under the clock): all of tree reconstruction but distances only.
inline bool withclockoptions() {
    return typ_optn == 0 && vorranmode <= 2;
}
// The analyses that display trees rooted at the outgroup.
inline bool outgroupshown() {
    return typ_optn == 0 && (vorranmode == 0 || vorranmode == 2);
}

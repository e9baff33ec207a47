/*
 * Maps a model id to the texts printed for it. The lookups check the id against the table's range
 * and then read one constant table, so an unknown id gives empty text instead of a read past the
 * end.
 */
#include "model/modelnames.h"

namespace {

struct modelnameentry {
    const char *label;
    const char *reference;
};

// Indexed by modelnameid. The doublet model is cited by its journal.
const modelnameentry modelnames[MN_NUMMODELNAMES] = {
    {"HKY", "Hasegawa et al. (1985)"},
    {"TN", "Tamura & Nei (1993)"},
    {"GTR", "Lanave et al. (1984)"},
    {"SH", "Mol. Phylogenet. Evol. 3: 240-247 (1994)"},
    {"Dayhoff", "Dayhoff et al. (1978)"},
    {"JTT", "Jones et al. (1992)"},
    {"mtREV24", "Adachi & Hasegawa (1996)"},
    {"cpREV45", "Adachi et al. (2000)"},
    {"BLOSUM62", "Henikoff & Henikoff (1992)"},
    {"VT", "Mueller & Vingron (2000)"},
    {"WAG", "Whelan & Goldman (2001)"},
    {"LG", "Le & Gascuel (2008)"},
    {"Two-state model", "Felsenstein (1981)"},
    {"F84", "Felsenstein (1984)"},
};

// MN_NUMMODELNAMES is the table size, not a model, so it is rejected too.
bool knownmodel(int which) {
    return which >= 0 && which < MN_NUMMODELNAMES;
}

} // namespace

const char *modellabel(int which) {
    return knownmodel(which) ? modelnames[which].label : "";
}

const char *modelreportlabel(int which) {
    // fputmodelline goes through modellabel instead, so its line has no blank in BLOSUM62.
    if (which == MN_BLOSUM62) return "BLOSUM 62";
    return modellabel(which);
}

const char *modelreference(int which) {
    return knownmodel(which) ? modelnames[which].reference : "";
}

void fputmodelline(FILE *fp, int which) {
    fprintf(fp, "%s (%s)\n", modellabel(which), modelreference(which));
}

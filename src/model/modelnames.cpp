/*
 * Turns a model id into its label and citation through one constant table; both lookups share a
 * range check, and the line writer prints what they return.
 */
#include "model/modelnames.h"

namespace {

struct modelnameentry {
    const char *label;
    const char *reference;
};

// Indexed by modelnameid. The doublet model is cited by its journal.
const modelnameentry modelnames[MN_NUMMODELNAMES] = {
    {"HKY", "Hasegawa et al. (1985)"},         {"TN", "Tamura & Nei (1993)"},
    {"GTR", "Lanave et al. (1984)"},           {"SH", "Mol. Phylogenet. Evol. 3: 240-247 (1994)"},
    {"Two-state model", "Felsenstein (1981)"}, {"F84", "Felsenstein (1984)"},
};

// MN_NUMMODELNAMES itself, 6, is rejected, as it would index past the last row.
bool knownmodel(int which) {
    return which >= 0 && which < MN_NUMMODELNAMES;
}

} // namespace

const char *modellabel(int which) {
    return knownmodel(which) ? modelnames[which].label : "";
}

const char *modelreference(int which) {
    return knownmodel(which) ? modelnames[which].reference : "";
}

// An unknown id still writes a line, a blank and empty parentheses.
void fputmodelline(FILE *fp, int which) {
    fprintf(fp, "%s (%s)\n", modellabel(which), modelreference(which));
}

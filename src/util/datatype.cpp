// The data type of the run, its number of states and the texts of the states.
#include "util/datatype.h"

int data_optn = 0;
int nuc_optn = 0;
int SH_optn = 0;
int tpmradix = 0;
dvector Freqtpm = nullptr;

namespace {

// The index is 4 * first + second with A, C, G, T as 0 to 3: GT is 2 * 4 + 3 = 11. The last entry
// stands for unknown.
const char *const doublettexts[17] = {"AA", "AC", "AG", "AT", "CA", "CC", "CG", "CT", "GA",
                                      "GC", "GG", "GT", "TA", "TC", "TG", "TT", "??"};
const char *const nucleotidetexts[5] = {"A", "C", "G", "T", "?"};
const char *const aminoacidtexts[21] = {"A", "R", "N", "D", "C", "Q", "E", "G", "H", "I", "L",
                                        "K", "M", "F", "P", "S", "T", "W", "Y", "V", "?"};
const char *const binarytexts[3] = {"0", "1", "?"};

} // namespace

int gettpmradix() {
    if (data_optn == 0) {
        if (nuc_optn) return 4;
        if (SH_optn) return 16;
        return 1;
    }
    if (data_optn == 1) return 20;
    // Every data_optn other than 0 and 1 counts as binary, as in the default case of int2code.
    return 2;
}

// Returns a pointer to constant text, which the caller must not free.
const char *int2code(int s) {
    if (data_optn == 0 && SH_optn) return (s >= 0 && s < 16) ? doublettexts[s] : doublettexts[16];
    switch (data_optn) {
    case 0:
        return (s >= 0 && s < 4) ? nucleotidetexts[s] : nucleotidetexts[4];
    case 1:
        return (s >= 0 && s < 20) ? aminoacidtexts[s] : aminoacidtexts[20];
    default:
        return (s >= 0 && s < 2) ? binarytexts[s] : binarytexts[2];
    }
}

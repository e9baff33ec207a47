// The quartet-file reader (-rqf) on arbitrary bytes, with the alignment
// nt_dna7, followed by what the puzzling driver does with the codes it read:
// the quartet statistics, 20 puzzling steps and their consensus.
#include "harness.h"

namespace {

void readquartets(const uint8_t *data, size_t size) {
    fuzzharness::loadfixture("nt_dna7.phy");
    snprintf(outallquartname, FILENAMELENGTH, "%s",
             fuzzharness::scratchfile("quartfile", data, size));
    readquart_optn = 1;
    savequart_optn = 0;
    Numtrial = 20;
    // The model and the patterns, as the driver sets them up before the
    // analysis (the steps' checkpoint fingerprints them).
    mlstart();
    initrandom(1);
    psteptreestrlen = (1 + 3) * Maxspc;
    recon_tree();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    RUNINPUT(readquartets(data, size));
    return 0;
}

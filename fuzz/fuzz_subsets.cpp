// The subset-file reader (-rssm) on arbitrary bytes, with the alignment
// nt_dna7 and the quartet file of examples/dna7genes.allquart (quartets of
// two genes, 16 of them missing), followed by what the puzzling driver does
// with the subsets: the overlap check, 20 puzzling steps in subset-aware
// orders and their consensus.
#include "harness.h"

namespace {

void readsubsetmatrix(const uint8_t *data, size_t size) {
    fuzzharness::loadfixture("nt_dna7.phy");
    snprintf(outallquartname, FILENAMELENGTH, "%s/dna7genes.allquart", VORRAN_EXAMPLES);
    snprintf(insubsetmatrname, FILENAMELENGTH, "%s",
             fuzzharness::scratchfile("subsets", data, size));
    readquart_optn = 1;
    readsubset_optn = 1;
    savequart_optn = 0;
    pstep_voting_optn = 6;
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
    RUNINPUT(readsubsetmatrix(data, size));
    return 0;
}

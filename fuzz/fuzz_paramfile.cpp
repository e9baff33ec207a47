// The settings menu on an arbitrary parameter file (the keystrokes of a
// user), followed by the set-up of the model it chose. The first byte picks
// the alignment: nt_dna7 (nucleotides), aa_stew6 (amino acids) or bin_dna7
// (binary); the rest is the parameter file. Whatever the answers, the model
// that the menu accepts must give finite pair likelihoods.
#include <cmath>

#include "harness.h"

namespace {

void runmenu(const uint8_t *data, size_t size) {
    if (size == 0) return;
    static const char *const alignments[3] = {"nt_dna7.phy", "aa_stew6.phy", "bin_dna7.phy"};
    fuzzharness::loadfixture(alignments[data[0] % 3]);
    stdinput_fp = fuzzharness::streamof("answers", data + 1, size - 1);
    setoptions(stdinput_fp);
    symdoublets();
    mlstart();
    // The starting distances of mlstart are finite and bounded; every pair
    // likelihood at them must be a number.
    lkwork *w = new_lkwork(&Runmodel, &Runpatterns);
    for (int i = 0; i < Maxspc; i++)
        for (int j = i + 1; j < Maxspc; j++) {
            if (!std::isfinite(pairloglkl(w, i, j, Distanmat[i][j]))) __builtin_trap();
        }
    free_lkwork(w);
    mlfinish();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    RUNINPUT(runmenu(data, size));
    return 0;
}

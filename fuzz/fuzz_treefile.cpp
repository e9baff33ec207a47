// The tree-file reader on arbitrary bytes, with the alignment nt_dna7 (the
// names Bovine, Mouse, Gibbon, Orang, Gorilla, Chimp, Human). The first byte
// chooses: bit 0 reads the branch lengths (-usebranch), bit 1 evaluates
// every tree with its approximate likelihood (the lengths from the file or
// from least squares), bit 2 counts the splits of every tree as the user-tree
// consensus does. The rest is the tree file; every tree in it is read, as
// many as it has ";".
#include <cmath>

#include "harness.h"

namespace {

// The split patterns of the tree being counted and the workspace of the
// likelihoods (freed after every input, also when a tree ended the run).
cmatrix bip = nullptr;
lkwork *work = nullptr;

void readtrees(const uint8_t *data, size_t size) {
    if (size == 0) return;
    int flags = data[0];
    int usebranch = flags & 1;
    fuzzharness::loadfixture("nt_dna7.phy");
    mlstart();
    FILE *fp =
        fuzzharness::keep(fopen(fuzzharness::scratchfile("treefile", data + 1, size - 1), "r"));
    int trees = 0;
    for (size_t i = 1; i < size; i++)
        if (data[i] == ';') trees++;
    bip = new_cmatrix(Maxspc, Maxspc);
    work = new_treework(&Runmodel, &Runpatterns);
    for (int t = 0; t < trees; t++) {
        readusertree(fp, usebranch);
        if (flags & 2) {
            settree(work, Ctree, Numspc, Numibrnch, Distanvec, Brnlength);
            double lkl = usertree_alklhd(work, usebranch);
            // A tree read without fault has a finite likelihood.
            if (!std::isfinite(lkl)) __builtin_trap();
        }
        if (flags & 4) {
            for (int r = 0; r < Maxspc; r++)
                for (int c = 0; c < Maxspc; c++) bip[r][c] = '*';
            int numsp = 0;
            tree2bipart(bip, &numsp);
            if (numsp < 0 || numsp > Maxspc - 3) __builtin_trap();
        }
    }
    mlfinish();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    RUNINPUT(readtrees(data, size));
    free_cmatrix(bip);
    bip = nullptr;
    free_lkwork(work);
    work = nullptr;
    return 0;
}

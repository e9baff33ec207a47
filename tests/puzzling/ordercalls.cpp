// The wrapper of permutetaxa_ss that records the orders (see ordercalls.h).
// The names are those the linker's --wrap gives the C++ symbol of
// permutetaxa_ss(int, int *, int, int **, int *, int **, int *, sspermwork *).
#include "puzzling/ordercalls.h"

#include "subsets/subsets.h"

std::vector<std::vector<int>> *subsetorderlog = nullptr;

extern "C" void __real__Z14permutetaxa_ssiPiiPS_S_S0_S_P10sspermwork(
    int maxspc, ivector permutation, int maxsubset, imatrix setovllist, ivector setovllistsize,
    imatrix list, ivector listsize, sspermwork *work);

extern "C" void __wrap__Z14permutetaxa_ssiPiiPS_S_S0_S_P10sspermwork(
    int maxspc, ivector permutation, int maxsubset, imatrix setovllist, ivector setovllistsize,
    imatrix list, ivector listsize, sspermwork *work) {
    __real__Z14permutetaxa_ssiPiiPS_S_S0_S_P10sspermwork(maxspc, permutation, maxsubset, setovllist,
                                                         setovllistsize, list, listsize, work);
    if (subsetorderlog != nullptr)
        subsetorderlog->push_back(std::vector<int>(permutation, permutation + maxspc));
}

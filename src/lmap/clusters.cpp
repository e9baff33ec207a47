// The settings and taxon clusters of likelihood mapping (the clusters are
// filled by the settings menu), the number of quartets they give, and the
// reset of these values.
#include <cstdint>

#include "alignment/reader.h"
#include "lmap/lmap.h"
#include "quartet/quartstore.h"
#include "util/settingdefaults.h"

int numclust = DEFAULTS.numclust;
// Zero means the number of quartets is worked out from the cluster sizes; any other value replaces
// that number in compnumqts.
uli lmqts = 0;
ivector clusterA = nullptr, clusterB = nullptr, clusterC = nullptr, clusterD = nullptr;
int clustA = 0, clustB = 0, clustC = 0, clustD = 0;
int lmapeps_optn = DEFAULTS.lmapeps_optn, lmapsvg_optn = DEFAULTS.lmapsvg_optn;
int lmapcol_optn = DEFAULTS.lmapcol_optn, savelmaptab_optn = DEFAULTS.savelmaptab_optn;
FILE *triepsfp = nullptr, *trisvgfp = nullptr, *lmaptabfp = nullptr;
char outlmepsname[FILENAMELENGTH], outlmsvgname[FILENAMELENGTH];
char outlmaptabname[FILENAMELENGTH];

namespace {

uint64_t choose2(int n) {
    // The factors are widened before they are multiplied, so a large n does not overflow int; 5
    // sequences give 5 * 4 / 2 = 10 pairs.
    return n < 2 ? 0 : (uint64_t)n * (uint64_t)(n - 1) / 2;
}

} // namespace

void compnumqts() {
    if (lmqts != 0) {
        Numquartets = lmqts;
        return;
    }
    switch (numclust) {
    case 4:
        Numquartets =
            saturateuli((uint64_t)clustA * (uint64_t)clustB * (uint64_t)clustC * (uint64_t)clustD);
        break;
    case 3:
        // One sequence each from A and B and an unordered pair from C: sizes 2, 3 and 4 give 2 * 3
        // * 6 = 36.
        Numquartets = saturateuli((uint64_t)clustA * (uint64_t)clustB * choose2(clustC));
        break;
    case 2:
        // A pair from each side: sizes 4 and 3 give 6 * 3 = 18, and a cluster of fewer than two
        // sequences gives 0.
        Numquartets = saturateuli(choose2(clustA) * choose2(clustB));
        break;
    default:
        Numquartets = numquarts(Maxspc);
        break;
    }
}

void resetlmapcontext() {
    numclust = DEFAULTS.numclust;
    lmqts = 0;
    free_ivector(clusterA);
    free_ivector(clusterB);
    free_ivector(clusterC);
    free_ivector(clusterD);
    clusterA = clusterB = clusterC = clusterD = nullptr;
    clustA = clustB = clustC = clustD = 0;
    lmapeps_optn = DEFAULTS.lmapeps_optn;
    lmapsvg_optn = DEFAULTS.lmapsvg_optn;
    lmapcol_optn = DEFAULTS.lmapcol_optn;
    savelmaptab_optn = DEFAULTS.savelmaptab_optn;
    // The streams are only forgotten here, not closed, so they have to be closed before the reset.
    triepsfp = trisvgfp = lmaptabfp = nullptr;
    outlmepsname[0] = outlmsvgname[0] = outlmaptabname[0] = '\0';
    free_ulimatrix(qcountarray);
    qcountarray = nullptr;
    resetclusterfile();
}

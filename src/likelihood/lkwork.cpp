// Allocation of likelihood workspaces and the binding of the current one.
#include "likelihood/lkwork.h"

#include <cstdlib>
#include <cstring>

#include "alignment/patterns.h"
#include "alignment/reader.h"
#include "model/eigen.h"
#include "model/rates.h"
#include "tree/tree.h"
#include "util/containers.h"
#include "util/datatype.h"

namespace {

// Branches of the quartet tree: the size of the least-squares scratch.
const int QUARTETBRANCHES = 5;

// Zero-filled doubles on a boundary of LKWORKALIGN bytes.
double *newaligned(size_t count, const char *msg) {
    size_t bytes = (count * sizeof(double) + LKWORKALIGN - 1) / LKWORKALIGN * LKWORKALIGN;
    if (bytes == 0) bytes = LKWORKALIGN;
    double *p = static_cast<double *>(aligned_alloc(LKWORKALIGN, bytes));
    if (p == nullptr) maerror(msg);
    memset(p, 0, bytes);
    return p;
}

lkwork *newwork(const char *msg) {
    lkwork *w = static_cast<lkwork *>(calloc(1, sizeof(lkwork)));
    if (w == nullptr) maerror(msg);
    w->numcats = numcats;
    w->tpmradix = tpmradix;
    w->numptrn = Numptrn;
    const size_t plane = (size_t)(tpmradix + 1) * tpmradix;
    w->trans = newaligned(numcats * plane, "transition scratch of a workspace");
    w->weighted = newaligned(numcats * plane, "transition scratch of a workspace");
    w->sitesum = new_dvector(Numptrn > 0 ? Numptrn : 1);
    w->lssize = QUARTETBRANCHES;
    w->lsmat = new_dmatrix(QUARTETBRANCHES, QUARTETBRANCHES);
    w->lsvec = new_dvector(QUARTETBRANCHES);
    w->lsindx = new_ivector(QUARTETBRANCHES);
    w->lsscale = new_dvector(QUARTETBRANCHES);
    return w;
}

void freescratch(lkwork *w) {
    free(w->trans);
    free(w->weighted);
    free_dvector(w->sitesum);
    free_dmatrix(w->lsmat);
    free_dvector(w->lsvec);
    free_ivector(w->lsindx);
    free_dvector(w->lsscale);
}

lkwork *currentws = nullptr;

bool fitssizes(const lkwork *w) {
    return w->numcats == numcats && w->tpmradix == tpmradix && w->numptrn == Numptrn;
}

} // namespace

lkwork *new_lkwork() {
    lkwork *w = newwork("workspace in new_lkwork");
    // The leaves get their pattern columns from each quartet; the first rows
    // only fill the record (with fewer than four sequences the last row
    // stands in; such runs never evaluate quartets).
    char *rows[4];
    for (int i = 0; i < 4; i++) rows[i] = Seqpat[i < Maxspc ? i : Maxspc - 1];
    w->tree = new_quartetrecord(Numptrn, rows);
    w->ownstree = 1;
    w->numspc = 4;
    w->numbrnch = 5;
    w->numibrnch = 1;
    w->distanvec = new_dvector(6);
    w->brnlength = new_dvector(5);
    w->iexp = new_dmatrix(tpmradix, tpmradix);
    w->ltprobr = new_dcube(numcats, tpmradix, tpmradix);
    return w;
}

void free_lkwork(lkwork *w) {
    if (w == nullptr) return;
    freescratch(w);
    if (!w->current) {
        if (w->ownstree) free_treerecord(w->tree, w->numspc);
        free_dvector(w->distanvec);
        free_dvector(w->brnlength);
        free_dmatrix(w->iexp);
        free_dcube(w->ltprobr);
    }
    free(w);
}

lkwork *currentwork() {
    if (currentws == nullptr || !fitssizes(currentws)) {
        free_lkwork(currentws);
        currentws = newwork("current workspace");
        currentws->current = 1;
    }
    lkwork *w = currentws;
    w->tree = Ctree;
    w->numspc = Numspc;
    w->numbrnch = Numbrnch;
    w->numibrnch = Numibrnch;
    w->distanvec = Distanvec;
    w->brnlength = Brnlength;
    w->iexp = iexp;
    w->ltprobr = ltprobr;
    return w;
}

void free_currentwork() {
    free_lkwork(currentws);
    currentws = nullptr;
}

// Allocation of likelihood workspaces, the tree a tree workspace fits, and
// the patterns of a fit.
#include "likelihood/lkwork.h"

#include <cstdlib>
#include <cstring>

#include "alignment/patterns.h"
#include "likelihood/lsq.h"
#include "model/lkmodel.h"
#include "tree/tree.h"
#include "util/containers.h"

namespace {

// Branches of the quartet tree: the size of the least-squares scratch.
const int QUARTETBRANCHES = 5;

// Zero-filled doubles on a boundary of LKWORKALIGN bytes.
double *newaligned(size_t count, const char *msg) {
    // aligned_alloc wants a size that is a multiple of the alignment, so the byte count is rounded
    // up: 9 doubles are 72 bytes and become 128.
    size_t bytes = (count * sizeof(double) + LKWORKALIGN - 1) / LKWORKALIGN * LKWORKALIGN;
    // A size of zero may give a null pointer, which the next check would take for exhausted
    // memory.
    if (bytes == 0) bytes = LKWORKALIGN;
    double *p = static_cast<double *>(aligned_alloc(LKWORKALIGN, bytes));
    if (p == nullptr) maerror(msg);
    memset(p, 0, bytes);
    return p;
}

// Up to this many possible columns (nucleotides: 1,250), a column is its own
// slot in the table.
const long DIRECTCOLUMNS = 4096;

// The slots of the hashed column table: a power of two of at least twice the
// patterns, so that the probe sequences stay short.
int columnslots(int numptrn) {
    // For 100 patterns the doubling stops at 256, the first power of two not below 200. At least
    // half of the slots stay free, so a probe for a new column finds an end, and the power of two
    // lets a mask replace the remainder.
    int slots = 16;
    while (slots < 2 * numptrn) slots *= 2;
    return slots;
}

// Shared by both kinds of workspace. The record starts zeroed, and later code relies on that:
// ownstree 0 keeps free_lkwork away from a tree that was only lent, lsbig null means no factors
// are kept, and qstamp 0 precedes the first build. The model and patterns are borrowed, not
// copied.
lkwork *newwork(const lkmodel *m, const lkpatterns *p, const char *msg) {
    lkwork *w = static_cast<lkwork *>(calloc(1, sizeof(lkwork)));
    if (w == nullptr) maerror(msg);
    w->model = m;
    w->pat = p;
    const int ncat = m->numcats, nstate = m->tpmradix, numptrn = p->numptrn;
    w->numcats = ncat;
    w->tpmradix = nstate;
    w->numptrn = numptrn;
    const int np = numptrn > 0 ? numptrn : 1;
    w->qrows = new_cmatrix(4, np);
    w->qweight = new_ivector(np);
    w->qconst = new_ivector(np);
    // A row holds one of nstate + 1 codes, the last for an unknown state, and the factor 2 makes
    // room for the constant flag. With 20 states this gives 388,962 columns, so the table is
    // hashed.
    const long radix = nstate + 1, columns = radix * radix * radix * radix * 2;
    w->qdirect = columns <= DIRECTCOLUMNS;
    w->qslots = w->qdirect ? (int)columns : columnslots(np);
    w->qkey = new_ivector(w->qslots);
    w->qindex = new_ivector(w->qslots);
    // Zeroed stamps mark every slot as free, because the first build raises qstamp to 1 before it
    // looks at them.
    w->qslotstamp = static_cast<unsigned *>(calloc((size_t)w->qslots, sizeof(unsigned)));
    if (w->qslotstamp == nullptr) maerror(msg);
    forgetquartetpatterns(w);
    useallpatterns(w);
    const int states = nstate > 0 ? nstate : 1;
    // There are no more distinct state pairs than patterns, nor than possible pairs: 4 states and
    // 1,000 patterns need 25 vectors, 10 patterns only 10.
    const int side = states + 1, maxpairs = side * side < np ? side * side : np;
    w->qtrans = newaligned((size_t)5 * ncat * side * states, msg);
    w->qabindex = new_ivector(np);
    w->qcdindex = new_ivector(np);
    w->qabpairs = new_ivector(maxpairs);
    w->qcdpairs = new_ivector(maxpairs);
    w->qpairslot = new_ivector(side * side);
    w->qab = newaligned((size_t)maxpairs * states, msg);
    w->qcd = newaligned((size_t)maxpairs * states, msg);
    w->pairci = new_ivector(states * states);
    w->paircj = new_ivector(states * states);
    w->pairweight = new_ivector(states * states);
    w->paircoef = newaligned((size_t)states * states * states, msg);
    w->pairsum = newaligned((size_t)states, msg);
    w->paircount = new_ivector(4 * (states + 1) * (states + 1));
    const size_t plane = (size_t)(nstate + 1) * nstate;
    w->trans = newaligned(ncat * plane, "transition scratch of a workspace");
    w->sitesum = newaligned((size_t)np, "site scratch of a workspace");
    w->sitelog = newaligned((size_t)np, "site scratch of a workspace");
    w->coef = newaligned((size_t)ncat * nstate * np, "eigen-space scratch of a workspace");
    w->evecpi = newaligned((size_t)nstate * nstate, "eigen-space scratch of a workspace");
    w->ievct = newaligned((size_t)(nstate + 1) * nstate, "eigen-space scratch of a workspace");
    w->lssize = QUARTETBRANCHES;
    w->lsmat = new_dmatrix(QUARTETBRANCHES, QUARTETBRANCHES);
    w->lsvec = new_dvector(QUARTETBRANCHES);
    w->lsindx = new_ivector(QUARTETBRANCHES);
    w->lsscale = new_dvector(QUARTETBRANCHES);
    w->iexp = new_dmatrix(nstate, nstate);
    w->ltprobr = new_dcube(ncat, nstate, nstate);
    return w;
}

// Releases what newwork allocated, and the factors that lslength may have added. Memory from
// aligned_alloc goes back through plain free. The tree and its two vectors are left to
// free_lkwork, which knows whether they are owned.
void freescratch(lkwork *w) {
    free_cmatrix(w->qrows);
    free_ivector(w->qweight);
    free_ivector(w->qconst);
    free_ivector(w->qkey);
    free_ivector(w->qindex);
    free(w->qslotstamp);
    free(w->qtrans);
    free_ivector(w->qabindex);
    free_ivector(w->qcdindex);
    free_ivector(w->qabpairs);
    free_ivector(w->qcdpairs);
    free_ivector(w->qpairslot);
    free(w->qab);
    free(w->qcd);
    free_ivector(w->pairci);
    free_ivector(w->paircj);
    free_ivector(w->pairweight);
    free(w->paircoef);
    free(w->pairsum);
    free_ivector(w->paircount);
    free(w->coef);
    free(w->evecpi);
    free(w->ievct);
    free(w->trans);
    free(w->sitesum);
    free(w->sitelog);
    free_dmatrix(w->lsmat);
    free_dvector(w->lsvec);
    free_ivector(w->lsindx);
    free_dvector(w->lsscale);
    free_lsfactor(w->lsbig);
    free_dmatrix(w->iexp);
    free_dcube(w->ltprobr);
}

} // namespace

lkwork *new_lkwork(const lkmodel *m, const lkpatterns *p) {
    lkwork *w = newwork(m, p, "workspace in new_lkwork");
    // The leaves get their pattern columns from each quartet; the first rows
    // only fill the record (with fewer than four sequences the last row
    // stands in; such runs never evaluate quartets).
    const char *rows[4];
    for (int i = 0; i < 4; i++) rows[i] = p->seqpat[i < p->numspc ? i : p->numspc - 1];
    w->tree = new_quartetrecord(m->numcats, m->tpmradix, p->numptrn, rows);
    w->ownstree = 1;
    w->numspc = 4;
    w->numbrnch = 5;
    w->numibrnch = 1;
    // Four taxa form 4 * 3 / 2 = 6 pairs, and their tree has four external branches and one
    // internal.
    w->distanvec = new_dvector(6);
    w->brnlength = new_dvector(5);
    return w;
}

lkwork *new_treework(const lkmodel *m, const lkpatterns *p) {
    return newwork(m, p, "workspace in new_treework");
}

// Only pointers are stored, and a tree set earlier is not freed, so the caller keeps ownership and
// must keep all three alive while w uses them. ownstree is unchanged, hence this is for workspaces
// from new_treework.
void settree(lkwork *w, Tree *tr, int numspc, int numibrnch, dvector distanvec, dvector brnlength) {
    w->tree = tr;
    w->numspc = numspc;
    w->numibrnch = numibrnch;
    w->numbrnch = numspc + numibrnch;
    w->distanvec = distanvec;
    w->brnlength = brnlength;
}

void free_lkwork(lkwork *w) {
    if (w == nullptr) return;
    freescratch(w);
    if (w->ownstree) {
        free_treerecord(w->tree, w->numspc);
        free_dvector(w->distanvec);
        free_dvector(w->brnlength);
    }
    free(w);
}

// Switches pointers only. The quartet columns stay built, so going back to the same four taxa
// costs no rebuild.
void useallpatterns(lkwork *w) {
    const lkpatterns *p = w->pat;
    w->npat = p->numptrn;
    w->weight = p->weight;
    w->constpat = p->constpat;
    w->conststate = p->seqpat != nullptr ? p->seqpat[0] : nullptr;
}

// No taxon has number -1, so the next usequartetpatterns must rebuild. It compares taxon numbers
// alone and would not notice changed site patterns.
void forgetquartetpatterns(lkwork *w) {
    for (int i = 0; i < 4; i++) w->qtaxa[i] = -1;
}

namespace {

// Builds the distinct columns of the rows of taxa t[0] < ... < t[3]: a
// column is one state per row and the constant flag of its alignment
// pattern, so that columns of patterns constant over the whole alignment
// stay apart from the others. Patterns keep the order of their first site
// pattern; weights are summed.
void buildquartetpatterns(lkwork *w, const int t[4]) {
    // A new stamp frees all slots at once without clearing the table. When the counter wraps to 0,
    // old stamps could match again, so the table is cleared and counting restarts at 1.
    if (++w->qstamp == 0) {
        memset(w->qslotstamp, 0, (size_t)w->qslots * sizeof(unsigned));
        w->qstamp = 1;
    }
    const unsigned stamp = w->qstamp, mask = (unsigned)w->qslots - 1;
    const int radix = w->tpmradix + 1;
    const lkpatterns *p = w->pat;
    const char *r0 = p->seqpat[t[0]], *r1 = p->seqpat[t[1]], *r2 = p->seqpat[t[2]],
               *r3 = p->seqpat[t[3]];
    const int *ptweight = p->weight, *ptconst = p->constpat;
    char *q0 = w->qrows[0], *q1 = w->qrows[1], *q2 = w->qrows[2], *q3 = w->qrows[3];
    int *key = w->qkey, *index = w->qindex, *weight = w->qweight, *cons = w->qconst;
    unsigned *slotstamp = w->qslotstamp;
    const bool direct = w->qdirect;
    int np = 0;
    for (int k = 0; k < p->numptrn; k++) {
        const int c0 = r0[k], c1 = r1[k], c2 = r2[k], c3 = r3[k];
        // The states are digits in base radix, with the flag as the last bit. With radix 5, states
        // 0, 1, 2, 3 give 38, and a flag of 1 makes 77. Different columns thus get different
        // numbers, as long as the flag is 0 or 1.
        const int column = (((c0 * radix + c1) * radix + c2) * radix + c3) * 2 + ptconst[k];
        unsigned h = (unsigned)column;
        if (!direct) {
            // Linear probing: the search stops at a free slot or at the one that already holds
            // this column.
            h = (h * 2654435761u) & mask;
            while (slotstamp[h] == stamp && key[h] != column) h = (h + 1) & mask;
        }
        if (slotstamp[h] == stamp) {
            weight[index[h]] += ptweight[k];
            continue;
        }
        slotstamp[h] = stamp;
        key[h] = column;
        index[h] = np;
        q0[np] = (char)c0;
        q1[np] = (char)c1;
        q2[np] = (char)c2;
        q3[np] = (char)c3;
        weight[np] = ptweight[k];
        cons[np] = ptconst[k];
        np++;
    }
    w->qnpat = np;
    // Stored only in sorted order, the form in which usequartetpatterns compares.
    for (int i = 0; i < 4; i++) w->qtaxa[i] = t[i];
}

} // namespace

void usequartetpatterns(lkwork *w, int a, int b, int c, int d, char *rows[4]) {
    const int taxa[4] = {a, b, c, d};
    int t[4] = {a, b, c, d};
    // Sorting gives all orders of the same four taxa one key, so they share the built columns.
    for (int i = 1; i < 4; i++)
        for (int j = i; j > 0 && t[j - 1] > t[j]; j--) {
            int x = t[j];
            t[j] = t[j - 1];
            t[j - 1] = x;
        }
    if (t[0] != w->qtaxa[0] || t[1] != w->qtaxa[1] || t[2] != w->qtaxa[2] || t[3] != w->qtaxa[3])
        buildquartetpatterns(w, t);
    w->npat = w->qnpat;
    w->weight = w->qweight;
    w->constpat = w->qconst;
    w->conststate = w->qrows[0];
    // Maps the sorted rows back to the caller's order: for taxa 7, 2, 9, 4 the rows returned are
    // qrows 2, 0, 3, 1. They point into w and are overwritten by the next build.
    for (int i = 0; i < 4; i++) {
        int row = 0;
        while (t[row] != taxa[i]) row++;
        rows[i] = w->qrows[row];
    }
}

// The returned record owns its array and workspaces. Copies of it share them, so only one may be
// freed.
lkworkers new_lkworkers(const lkmodel *m, const lkpatterns *p, int count) {
    lkworkers ws;
    ws.count = count > 0 ? count : 1;
    ws.w = static_cast<lkwork **>(calloc((size_t)ws.count, sizeof(lkwork *)));
    if (ws.w == nullptr) maerror("workspaces in new_lkworkers");
    for (int k = 0; k < ws.count; k++) ws.w[k] = new_treework(m, p);
    return ws;
}

// The null pointer and zero count left behind make a second call harmless.
void free_lkworkers(lkworkers *ws) {
    if (ws->w != nullptr)
        for (int k = 0; k < ws->count; k++) free_lkwork(ws->w[k]);
    free(ws->w);
    ws->w = nullptr;
    ws->count = 0;
}

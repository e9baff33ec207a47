// Set-up and release of the likelihood machinery and the likelihood entry
// points: exact and approximate likelihoods of a quartet or of the current
// user tree, and the refresh of the distances among four taxa.
#include "likelihood/mlsetup.h"

#include <cstdlib>

#include "alignment/coding.h"
#include "alignment/patterns.h"
#include "alignment/reader.h"
#include "likelihood/clock.h"
#include "likelihood/distances.h"
#include "likelihood/lkcheck.h"
#include "likelihood/lkwork.h"
#include "likelihood/lsq.h"
#include "likelihood/paramest.h"
#include "likelihood/treelkl.h"
#include "model/eigen.h"
#include "model/models.h"
#include "model/rates.h"
#include "tree/nj.h"
#include "tree/tree.h"
#include "util/containers.h"
#include "util/datatype.h"
#include "util/settingdefaults.h"

namespace {

// The quartet tree over the first four pattern rows (with fewer than four
// sequences the last row stands in; such runs never evaluate quartets).
Tree *quartettree() {
    char *rows[4];
    for (int i = 0; i < 4; i++) rows[i] = Seqpat[i < Maxspc ? i : Maxspc - 1];
    return new_quartet(Numptrn, rows);
}

void usequartetshape() {
    if (mlmode != 1) {
        free_tree(Ctree, Numspc);
        Ctree = quartettree();
        Numbrnch = 5;
        Numibrnch = 1;
        Numspc = 4;
        mlmode = 1;
    }
}

} // namespace

void mlstart() {
    // The taxa marks of the tree reader are sized by Maxspc: a new set-up
    // (a new alignment) must not reuse those of an earlier one.
    free_ivector(usedtaxa);
    usedtaxa = nullptr;
    tpmradix = gettpmradix();
    Eval = new_dvector(tpmradix);
    Evec = new_dmatrix(tpmradix, tpmradix);
    Ievc = new_dmatrix(tpmradix, tpmradix);
    iexp = new_dmatrix(tpmradix, tpmradix);
    Alias = new_ivector(Maxsite);
    evaluateseqs();
    bestrate = new_ivector(Numptrn);
    tranprobmat();
    Rates = new_dvector(numcats);
    updaterates();
    ltprobr = new_dcube(numcats, tpmradix, tpmradix);
    Distanmat = new_dmatrix(Maxspc, Maxspc);
    initdistan();
    mlmode = 1;
    Ctree = quartettree();
    Numbrnch = 5;
    Numibrnch = 1;
    Numspc = 4;
    // Its scratch, for the sizes just set; quartet columns of earlier site
    // patterns are void.
    forgetquartetpatterns(currentwork());
}

void mlfinish() {
    free_currentwork();
    free_tree(Ctree, Numspc);
    Ctree = nullptr;
    free_ivector(bestrate);
    free_ivector(Alias);
    free_cmatrix(Seqpat);
    free_ivector(constpat);
    free_ivector(Weight);
    free_dmatrix(Distanmat);
    free_dvector(Eval);
    free_dmatrix(Evec);
    free_dmatrix(Ievc);
    free_dvector(Rates);
    free_dcube(ltprobr);
    free_dmatrix(iexp);
    free_ivector(usedtaxa);
    bestrate = nullptr;
    Alias = nullptr;
    Seqpat = nullptr;
    constpat = nullptr;
    Weight = nullptr;
    Distanmat = nullptr;
    Eval = nullptr;
    Evec = Ievc = iexp = nullptr;
    Rates = nullptr;
    ltprobr = nullptr;
    usedtaxa = nullptr;
}

namespace {

// Likelihood of the quartet ab|cd on least-squares lengths, optimised or not,
// over the distinct columns of the quartet's rows. The current workspace
// first switches Ctree to the quartet shape.
double quartetlkl(lkwork *w, int a, int b, int c, int d, double *iblen, bool optimise) {
    if (w->current) {
        usequartetshape();
        w = currentwork();
    }
    make_quartet_ws(w, a, b, c, d);
    lslength_ws(w, 0);
    Tree *tr = w->tree;
    // The fit runs over the distinct columns of the four rows.
    char *rows[4];
    usequartetpatterns(w, a, b, c, d, rows);
    for (int i = 0; i < 4; i++) tr->ebrnchp[i]->eprob = rows[i];
    tr->lklhd = optimise ? optlkl_ws(w) : quartettreelkl_ws(w);
    w->lklhd = tr->lklhd;
    w->iblen = *iblen = tr->ibrnchp[0]->length;
    return tr->lklhd;
}

} // namespace

double quartet_lklhd_ws(lkwork *w, int a, int b, int c, int d, double *iblen) {
    return quartetlkl(w, a, b, c, d, iblen, true);
}

double quartet_alklhd_ws(lkwork *w, int a, int b, int c, int d, double *iblen) {
    return quartetlkl(w, a, b, c, d, iblen, false);
}

double quartet_lklhd(int a, int b, int c, int d, double *iblen) {
    return quartetlkl(currentwork(), a, b, c, d, iblen, true);
}

double quartet_alklhd(int a, int b, int c, int d, double *iblen) {
    return quartetlkl(currentwork(), a, b, c, d, iblen, false);
}

namespace {

// Starting lengths of the current user tree: from the tree file, or least
// squares on the current distances.
void userstartlengths(lkwork *w, int usebranch) {
    // Distanvec also sets the scale of the tree drawing, so it is refreshed in both cases.
    changedistan(Distanmat, w->distanvec, w->numspc);
    if (usebranch)
        setextlength(w->tree, w->numspc, w->numibrnch, w->brnlength, 0);
    else
        lslength_ws(w, 0);
}

} // namespace

double usertree_lklhd(int usebranch) {
    lkwork *w = currentwork();
    userstartlengths(w, usebranch);
    Ctree->lklhd = usebranch ? treelkl_ws(w, 0) : optlkl_ws(w);
    return Ctree->lklhd;
}

double usertree_alklhd(int usebranch) {
    lkwork *w = currentwork();
    userstartlengths(w, usebranch);
    Ctree->lklhd = treelkl_ws(w, 0);
    return Ctree->lklhd;
}

void distupdate(int a, int b, int c, int d) {
    lkwork *w = currentwork();
    const int pairs[6][2] = {{a, b}, {a, c}, {a, d}, {b, c}, {b, d}, {c, d}};
    for (const auto &p : pairs) {
        int i = p[0], j = p[1];
        Distanmat[i][j] = mldistance_ws(w, i, j, Distanmat[i][j]);
        Distanmat[j][i] = Distanmat[i][j];
    }
}

void make_quartet_ws(lkwork *w, int a, int b, int c, int d) {
    Tree *tr = w->tree;
    dvector dist = w->distanvec;
    tr->ebrnchp[0]->eprob = Seqpat[a];
    tr->ebrnchp[1]->eprob = Seqpat[b];
    tr->ebrnchp[2]->eprob = Seqpat[c];
    tr->ebrnchp[3]->eprob = Seqpat[d];
    dist[0] = Distanmat[b][a];
    dist[1] = Distanmat[c][a];
    dist[2] = Distanmat[c][b];
    dist[3] = Distanmat[d][a];
    dist[4] = Distanmat[d][b];
    dist[5] = Distanmat[d][c];
}

void make_quartet(int a, int b, int c, int d) {
    make_quartet_ws(currentwork(), a, b, c, d);
}

void resetlikelihoodcontext() {
    free_dmatrix(Distanmat);
    Distanmat = nullptr;
    free_currentwork();
    resetlkcheck();

    qcalg_optn = DEFAULTS.qcalg_optn;
    approxp_optn = DEFAULTS.approxp_optn;
    utree_optn = DEFAULTS.utree_optn;
    tserr = yrerr = fierr = geerr = 0.0;
    tsmean = yrmean = 0.0;
    qca = qcb = qcc = qcd = 0;

    compclock = DEFAULTS.compclock;
    locroot = DEFAULTS.locroot;
    rootbr = nullptr;
    hroot = varhroot = maxhroot = 0.0;
    Numhts = 0;
    chep = nullptr;
    numbestroot = 0;
}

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
}

void mlfinish() {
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

// Likelihood of the quartet ab|cd on least-squares lengths, optimised or not.
double quartetlkl(int a, int b, int c, int d, double *iblen, bool optimise) {
    usequartetshape();
    make_quartet(a, b, c, d);
    lslength(Ctree, Distanvec, Numspc, Numibrnch, Brnlength, 0);
    Ctree->lklhd = optimise ? optlkl(Ctree) : treelkl(Ctree, 0);
    *iblen = Ctree->ibrnchp[0]->length;
    return Ctree->lklhd;
}

} // namespace

double quartet_lklhd(int a, int b, int c, int d, double *iblen) {
    return quartetlkl(a, b, c, d, iblen, true);
}

double quartet_alklhd(int a, int b, int c, int d, double *iblen) {
    return quartetlkl(a, b, c, d, iblen, false);
}

namespace {

// Starting lengths of the current user tree: from the tree file, or least
// squares on the current distances.
void userstartlengths(int usebranch) {
    // Distanvec also sets the scale of the tree drawing, so it is refreshed in both cases.
    changedistan(Distanmat, Distanvec, Numspc);
    if (usebranch)
        setextlength(Ctree, Numspc, Numibrnch, Brnlength, 0);
    else
        lslength(Ctree, Distanvec, Numspc, Numibrnch, Brnlength, 0);
}

} // namespace

double usertree_lklhd(int usebranch) {
    userstartlengths(usebranch);
    Ctree->lklhd = usebranch ? treelkl(Ctree, 0) : optlkl(Ctree);
    return Ctree->lklhd;
}

double usertree_alklhd(int usebranch) {
    userstartlengths(usebranch);
    Ctree->lklhd = treelkl(Ctree, 0);
    return Ctree->lklhd;
}

void distupdate(int a, int b, int c, int d) {
    const int pairs[6][2] = {{a, b}, {a, c}, {a, d}, {b, c}, {b, d}, {c, d}};
    for (const auto &p : pairs) {
        int i = p[0], j = p[1];
        Distanmat[i][j] = mldistance(i, j, Distanmat[i][j]);
        Distanmat[j][i] = Distanmat[i][j];
    }
}

void make_quartet(int a, int b, int c, int d) {
    Ctree->ebrnchp[0]->eprob = Seqpat[a];
    Ctree->ebrnchp[1]->eprob = Seqpat[b];
    Ctree->ebrnchp[2]->eprob = Seqpat[c];
    Ctree->ebrnchp[3]->eprob = Seqpat[d];
    Distanvec[0] = Distanmat[b][a];
    Distanvec[1] = Distanmat[c][a];
    Distanvec[2] = Distanmat[c][b];
    Distanvec[3] = Distanmat[d][a];
    Distanvec[4] = Distanmat[d][b];
    Distanvec[5] = Distanmat[d][c];
}

void resetlikelihoodcontext() {
    free_dmatrix(Distanmat);
    Distanmat = nullptr;
    seqchi = seqchj = nullptr;
    partiali = partialj = nullptr;

    qcalg_optn = approxp_optn = utree_optn = 0;
    tserr = yrerr = fierr = geerr = 0.0;
    tsmean = yrmean = 0.0;
    qca = qcb = qcc = qcd = 0;

    compclock = 0;
    locroot = -1;
    rootbr = nullptr;
    hroot = varhroot = maxhroot = 0.0;
    Numhts = 0;
    chep = nullptr;
    numbestroot = 0;
}

// Set-up and release of the likelihood machinery and the likelihood entry
// points: exact and approximate likelihoods of a quartet or of the current
// user tree, and the refresh of the distances among four taxa.
#include "likelihood/mlsetup.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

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
#include "util/parallel.h"
#include "util/settingdefaults.h"

void mlstart() {
    // The taxa marks of the tree reader are sized by Maxspc: a new set-up
    // (a new alignment) must not reuse those of an earlier one.
    free_ivector(usedtaxa);
    usedtaxa = nullptr;
    // No current tree until one is read (the quartet fits have trees of
    // their own); one of an earlier set-up is released.
    free_tree(Ctree, Numspc);
    Ctree = nullptr;
    mlmode = Numspc = Numbrnch = Numibrnch = 0;
    tpmradix = gettpmradix();
    Alias = new_ivector(Maxsite);
    // The site patterns, and with them their record Runpatterns.
    evaluateseqs();
    bestrate = new_ivector(Numptrn);
    modelfromsettings(&Runmodel);
    Distanmat = new_dmatrix(Maxspc, Maxspc);
    initdistan(&Runpatterns, tpmradix, data_optn == 0 && SH_optn);
}

void mlfinish() {
    free_tree(Ctree, Numspc);
    Ctree = nullptr;
    mlmode = Numspc = Numbrnch = Numibrnch = 0;
    free_ivector(bestrate);
    free_ivector(Alias);
    free_cmatrix(Seqpat);
    free_ivector(constpat);
    free_ivector(Weight);
    free_dmatrix(Distanmat);
    free_lkmodel(&Runmodel);
    clearpatternrecord(&Runpatterns);
    free_ivector(usedtaxa);
    bestrate = nullptr;
    Alias = nullptr;
    Seqpat = nullptr;
    constpat = nullptr;
    Weight = nullptr;
    Distanmat = nullptr;
    usedtaxa = nullptr;
}

namespace {

// Likelihood of the quartet ab|cd on least-squares lengths, optimised or not,
// over the distinct columns of the quartet's rows, on the quartet tree of w.
double quartetlkl(lkwork *w, int a, int b, int c, int d, double *iblen, bool optimise) {
    make_quartet(w, a, b, c, d);
    lslength(w, 0);
    Tree *tr = w->tree;
    // The fit runs over the distinct columns of the four rows.
    char *rows[4];
    usequartetpatterns(w, a, b, c, d, rows);
    for (int i = 0; i < 4; i++) tr->ebrnchp[i]->eprob = rows[i];
    tr->lklhd = optimise ? optlkl(w) : quartettreelkl(w);
    w->lklhd = tr->lklhd;
    w->iblen = *iblen = tr->ibrnchp[0]->length;
    return tr->lklhd;
}

} // namespace

double quartet_lklhd(lkwork *w, int a, int b, int c, int d, double *iblen) {
    return quartetlkl(w, a, b, c, d, iblen, true);
}

double quartet_alklhd(lkwork *w, int a, int b, int c, int d, double *iblen) {
    return quartetlkl(w, a, b, c, d, iblen, false);
}

namespace {

// Starting lengths of the tree of w: from the tree file, or least squares on
// the current distances.
void userstartlengths(lkwork *w, int usebranch) {
    // Distanvec also sets the scale of the tree drawing, so it is refreshed in both cases.
    changedistan(Distanmat, w->distanvec, w->numspc);
    if (usebranch)
        setextlength(w->tree, w->numspc, w->numibrnch, w->brnlength, 0);
    else
        lslength(w, 0);
}

} // namespace

double usertree_lklhd(lkwork *w, int usebranch) {
    userstartlengths(w, usebranch);
    w->tree->lklhd = usebranch ? treelkl(w, 0) : optlkl(w);
    return w->tree->lklhd;
}

double usertree_alklhd(lkwork *w, int usebranch) {
    userstartlengths(w, usebranch);
    w->tree->lklhd = treelkl(w, 0);
    return w->tree->lklhd;
}

namespace {

struct quartetpairs {
    const lkworkers *ws;
    int pairs[6][2];
    std::atomic<int> next{0};
};

void pairworker(void *arg, int worker) {
    quartetpairs *q = static_cast<quartetpairs *>(arg);
    lkwork *w = q->ws->w[worker];
    for (int k; (k = q->next.fetch_add(1, std::memory_order_relaxed)) < 6;) {
        const int i = q->pairs[k][0], j = q->pairs[k][1];
        Distanmat[i][j] = mldistance(w, i, j, Distanmat[i][j]);
        Distanmat[j][i] = Distanmat[i][j];
    }
}

} // namespace

void distupdate(const lkworkers *ws, int a, int b, int c, int d) {
    quartetpairs q;
    q.ws = ws;
    const int pairs[6][2] = {{a, b}, {a, c}, {a, d}, {b, c}, {b, d}, {c, d}};
    memcpy(q.pairs, pairs, sizeof pairs);
    parrun(ws->count < 6 ? ws->count : 6, pairworker, &q);
}

void make_quartet(lkwork *w, int a, int b, int c, int d) {
    Tree *tr = w->tree;
    dvector dist = w->distanvec;
    const char *const *rows = w->pat->seqpat;
    tr->ebrnchp[0]->eprob = rows[a];
    tr->ebrnchp[1]->eprob = rows[b];
    tr->ebrnchp[2]->eprob = rows[c];
    tr->ebrnchp[3]->eprob = rows[d];
    dist[0] = Distanmat[b][a];
    dist[1] = Distanmat[c][a];
    dist[2] = Distanmat[c][b];
    dist[3] = Distanmat[d][a];
    dist[4] = Distanmat[d][b];
    dist[5] = Distanmat[d][c];
}

void resetlikelihoodcontext() {
    free_dmatrix(Distanmat);
    Distanmat = nullptr;
    resetlkcheck();

    qcalg_optn = DEFAULTS.qcalg_optn;
    approxp_optn = DEFAULTS.approxp_optn;
    utree_optn = DEFAULTS.utree_optn;
    tserr = yrerr = fierr = geerr = 0.0;
    for (double &err : gtrerr) err = 0.0;
    tsmean = yrmean = 0.0;
    qca = qcb = qcc = qcd = 0;

    compclock = DEFAULTS.compclock;
    locroot = DEFAULTS.locroot;
}

// Evaluation of one tree read from a tree file: ML branch lengths and
// log-likelihood, the optional clock tree, the per-pattern log-likelihoods
// for the tree tests, the output tree file, and the reset of the run-wide
// values of the tree evaluation.
#include "treetest/usertree.h"

#include <cstdio>

#include "likelihood/lkcheck.h"
#include "likelihood/mlsetup.h"
#include "likelihood/treelkl.h"
#include "model/rates.h"
#include "likelihood/clock.h"
#include "tree/nj.h"
#include "tree/tree.h"
#include "tree/treewrite.h"
#include "alignment/patterns.h"
#include "alignment/reader.h"
#include "likelihood/distances.h"
#include "model/lkmodel.h"
#include "util/fileio.h"
#include "util/parallel.h"
#include "util/progress.h"
#include "util/settingdefaults.h"
#include "util/ranks.h"
#include "util/timing.h"

#include <vector>

int numutrees = 0;
int dotreetest_optn = DEFAULTS.dotreetest_optn;
int dotreelh_optn = DEFAULTS.dotreelh_optn;
int savesitelh_optn = DEFAULTS.savesitelh_optn, savesitelhb_optn = DEFAULTS.savesitelhb_optn;
FILE *tfp = nullptr;
char outtreename[FILENAMELENGTH], outsitelhname[FILENAMELENGTH];
char outsitelhbname[FILENAMELENGTH];

dvector ulkl = nullptr, ulklc = nullptr;
dmatrix allsites = nullptr, allsitesc = nullptr;

void currenttreeeval(treeeval *t) {
    t->tree = Ctree;
    t->distanvec = Distanvec;
    t->brnlength = Brnlength;
    new_clockstate(&t->clock, Maxspc);
    t->locroot = locroot;
    t->rootsearch = 0;
}

void new_treeeval(treeeval *t) {
    t->tree = new_treerecord(Maxspc, Runmodel.numcats, Runmodel.tpmradix, Runpatterns.numptrn,
                             Runpatterns.seqpat);
    t->distanvec = new_dvector(Maxspc * (Maxspc - 1) / 2);
    t->brnlength = new_dvector(2 * Maxspc - 3);
    new_clockstate(&t->clock, Maxspc);
    t->locroot = locroot;
    t->rootsearch = 0;
}

void free_treeeval(treeeval *t, int own) {
    free_clockstate(&t->clock);
    if (own) {
        free_treerecord(t->tree, Maxspc);
        free_dvector(t->distanvec);
        free_dvector(t->brnlength);
    }
    t->tree = nullptr;
    t->distanvec = t->brnlength = nullptr;
}

void puttreestart(int pmode, int utreenum, int clock) {
    const char *with = clock ? "with" : "without";
    if (pmode == 1)
        fprintf(stdout, "Computing maximum likelihood branch lengths (%s clock) for tree # %d\n",
                with, utreenum + 1);
    else
        fprintf(stdout, "Computing maximum likelihood branch lengths (%s clock)\n", with);
    fflush(stdout);
}

namespace {

// The two parts of fittree: the lengths without clock, then the clock tree.
void fitnoclock(lkwork *w, treeeval *t, int pmode, int utreenum, int maxutree) {
    Tree *tr = t->tree;
    const int row = maxutree > 1 ? utreenum : 0;
    settree(w, tr, tr->numspc, tr->numibrnch, t->distanvec, t->brnlength);
    if (pmode == 0 || pmode == 1) {
        usertree_lklhd(w, pmode == 1 ? usebranch_optn : 0);
        if (pmode == 1 && maxutree > 1) ulkl[utreenum] = tr->lklhd;
        allsitelkl(w, tr->condlkl, allsites[row]);
        if ((pmode == 0 || utreenum == 0) && rhetmode != 0)
            findbestratecombination(tr, w->model, w->pat);
    }
}

void fitclock(lkwork *w, treeeval *t, int utreenum, int maxutree) {
    Tree *tr = t->tree;
    const int row = maxutree > 1 ? utreenum : 0;
    // Every tree of a file starts from the root setting the user made.
    t->locroot = locroot;
    t->rootsearch = 0;
    if (t->locroot < 0) {
        t->locroot = findrootedge(w, &t->clock);
        t->rootsearch = 1;
    }
    if (!checkedge(tr, t->locroot)) {
        t->locroot = outgroup;
        t->rootsearch = 2;
    }
    clock_lklhd(w, &t->clock, t->locroot);
    if (maxutree > 1) ulklc[utreenum] = tr->lklhdc;
    allsitelkl(w, tr->condlkl, allsitesc[row]);
}

} // namespace

void fittree(lkwork *w, treeeval *t, int pmode, int utreenum, int maxutree) {
    fitnoclock(w, t, pmode, utreenum, maxutree);
    if (compclock) fitclock(w, t, utreenum, maxutree);
}

void checktreelkls(const treeeval *t, int pmode, int utreenum, int maxutree) {
    // The names of the tree in the message of a log-likelihood that is not finite.
    char treename[40], clockname[60];
    if (pmode == 1 && maxutree > 1)
        snprintf(treename, sizeof treename, "tree %d", utreenum + 1);
    else
        snprintf(treename, sizeof treename, "the tree");
    snprintf(clockname, sizeof clockname, "%s under the clock", treename);
    if (pmode == 0 || pmode == 1) checkfinitelkl(t->tree->lklhd, treename);
    if (compclock) checkfinitelkl(t->tree->lklhdc, clockname);
}

void puttreelines(FILE *outtreefp, const treeeval *t) {
    fprintf(outtreefp, "[ lh=%.6f ]", t->tree->lklhd);
    fputphylogeny(outtreefp, t->tree, 0, 0);
    if (compclock) {
        fprintf(outtreefp, "[ lh=%.6f ]", t->tree->lklhdc);
        fputrooted(outtreefp, t->tree, &t->clock, t->locroot, 0);
    }
    fflush(outtreefp);
}

void evaluatetree(lkwork *w, treeeval *t, FILE *intreefp, FILE *outtreefp, int pmode, int utreenum,
                  int maxutree) {
    if (pmode == 0 || pmode == 1) {
        readusertree(intreefp, usebranch_optn);
        t->tree = Ctree;
        t->distanvec = Distanvec;
        t->brnlength = Brnlength;
        puttreestart(pmode, utreenum, 0);
    }
    fitnoclock(w, t, pmode, utreenum, maxutree);
    if (compclock) {
        puttreestart(pmode, utreenum, 1);
        fitclock(w, t, utreenum, maxutree);
    }
    checktreelkls(t, pmode, utreenum, maxutree);
    puttreelines(outtreefp, t);
}

namespace {

// The trees of a file in flight: slot k % ringsize holds tree k from its
// reading (in file order) to its lines in the files (in file order). On
// several ranks the loop only fits this rank's trees and keeps what they
// came to in `fitted` (the files are written afterwards).
struct treeloop {
    FILE *intreefp, *outtreefp;
    int ntrees, ringsize;
    treeeval *slot;
    lkwork **work; // per worker
    void (*written)(const treeeval *, int, void *);
    void *arg;
    countedstep step;
    std::vector<std::vector<double>> *fitted; // per tree, this rank's; null on one rank
};

// What a fit leaves in the tree, its clock and the per-tree tables, as
// doubles, so that the rank that fitted a tree can hand it to the others:
// per branch (external ones first) the lengths, variances and heights of
// both ends; the tree's likelihoods and passes; the clock's root, heights
// and vertices; the root branch and how it was found; the pattern
// log-likelihoods; for the first tree the rate categories. The same tree
// read by another rank has the same records, so a record is named by its
// branch and end.
size_t fitsize(const treeeval *t, int utreenum) {
    const Tree *tr = t->tree;
    const size_t nb = (size_t)(tr->numspc + tr->numibrnch), np = (size_t)Runpatterns.numptrn;
    size_t n = nb * 10 + 6 + 6 + (size_t)(tr->numspc > 2 ? tr->numspc - 2 : 1) + 2 + np;
    if (compclock) n += np;
    if (utreenum == 0 && rhetmode != 0) n += np + 1;
    return n;
}

Node *nodeofcode(const Tree *tr, int code) {
    if (code < 0) return nullptr;
    const int b = code / 2;
    Node *dp = b < tr->numspc ? tr->ebrnchp[b] : tr->ibrnchp[b - tr->numspc];
    return code % 2 == 0 ? dp : dp->kinp;
}

int codeofnode(const Tree *tr, const Node *n) {
    if (n == nullptr) return -1;
    const bool external = n->isop == nullptr || n->kinp->isop == nullptr;
    const int b = external ? n->number : tr->numspc + n->number;
    return 2 * b + (n->descen ? 0 : 1);
}

void putfit(const treeeval *t, int utreenum, int maxutree, std::vector<double> *out) {
    const Tree *tr = t->tree;
    const int nb = tr->numspc + tr->numibrnch, np = Runpatterns.numptrn;
    const int row = maxutree > 1 ? utreenum : 0;
    std::vector<double> &v = *out;
    v.clear();
    for (int b = 0; b < nb; b++)
        for (int end = 0; end < 2; end++) {
            const Node *n = nodeofcode(tr, 2 * b + end);
            v.insert(v.end(), {n->length, n->lengthc, n->varlen, n->height, n->varheight});
        }
    v.insert(v.end(), {tr->lklhd, tr->lklhdc, (double)tr->numit, (double)tr->converg,
                       (double)tr->numitc, (double)tr->convergc});
    const clockstate *k = &t->clock;
    v.insert(v.end(), {k->hroot, k->varhroot, k->maxhroot, (double)k->numhts,
                       (double)codeofnode(tr, k->rootbr), (double)k->numbestroot});
    const int nv = tr->numspc > 2 ? tr->numspc - 2 : 1;
    for (int x = 0; x < nv; x++) v.push_back(x < k->numhts ? codeofnode(tr, k->heights[x]) : -1);
    v.insert(v.end(), {(double)t->locroot, (double)t->rootsearch});
    v.insert(v.end(), allsites[row], allsites[row] + np);
    if (compclock) v.insert(v.end(), allsitesc[row], allsitesc[row] + np);
    if (utreenum == 0 && rhetmode != 0) {
        for (int i = 0; i < np; i++) v.push_back(bestrate[i]);
        v.push_back(bestratefound);
    }
}

void getfit(treeeval *t, int utreenum, int maxutree, const double *v) {
    Tree *tr = t->tree;
    const int nb = tr->numspc + tr->numibrnch, np = Runpatterns.numptrn;
    const int row = maxutree > 1 ? utreenum : 0;
    for (int b = 0; b < nb; b++)
        for (int end = 0; end < 2; end++) {
            Node *n = nodeofcode(tr, 2 * b + end);
            n->length = *v++;
            n->lengthc = *v++;
            n->varlen = *v++;
            n->height = *v++;
            n->varheight = *v++;
        }
    tr->lklhd = *v++;
    tr->lklhdc = *v++;
    tr->numit = (int)*v++;
    tr->converg = (int)*v++;
    tr->numitc = (int)*v++;
    tr->convergc = (int)*v++;
    clockstate *k = &t->clock;
    k->hroot = *v++;
    k->varhroot = *v++;
    k->maxhroot = *v++;
    k->numhts = (int)*v++;
    k->rootbr = nodeofcode(tr, (int)*v++);
    k->numbestroot = (int)*v++;
    const int nv = tr->numspc > 2 ? tr->numspc - 2 : 1;
    for (int x = 0; x < nv; x++, v++)
        if (x < k->numhts) k->heights[x] = nodeofcode(tr, (int)*v);
    t->locroot = (int)*v++;
    t->rootsearch = (int)*v++;
    if (maxutree > 1) {
        ulkl[utreenum] = tr->lklhd;
        if (compclock) ulklc[utreenum] = tr->lklhdc;
    }
    for (int i = 0; i < np; i++) allsites[row][i] = *v++;
    if (compclock)
        for (int i = 0; i < np; i++) allsitesc[row][i] = *v++;
    if (utreenum == 0 && rhetmode != 0) {
        for (int i = 0; i < np; i++) bestrate[i] = (int)*v++;
        bestratefound = (int)*v++;
    }
}

// Tree k of the file falls to rank k modulo the ranks.
bool ownstree(const treeloop *l, uint64_t block) {
    return l->fitted == nullptr || (int)(block % (uint64_t)rankcount()) == rankid();
}

void preparetree(void *arg, uint64_t block) {
    treeloop *l = static_cast<treeloop *>(arg);
    treeeval *t = &l->slot[block % (uint64_t)l->ringsize];
    readtree(l->intreefp, t->tree, usebranch_optn);
    puttreestart(1, (int)block, 0);
    if (compclock) puttreestart(1, (int)block, 1);
}

void fitblock(void *arg, int worker, uint64_t block) {
    treeloop *l = static_cast<treeloop *>(arg);
    if (!ownstree(l, block)) return;
    treeeval *t = &l->slot[block % (uint64_t)l->ringsize];
    fittree(l->work[worker], t, 1, (int)block, l->ntrees);
    if (l->fitted != nullptr) putfit(t, (int)block, l->ntrees, &(*l->fitted)[block]);
}

void committree(void *arg, uint64_t block) {
    treeloop *l = static_cast<treeloop *>(arg);
    if (l->fitted != nullptr) {
        advancestep(&l->step, 1);
        return;
    }
    const treeeval *t = &l->slot[block % (uint64_t)l->ringsize];
    checktreelkls(t, 1, (int)block, l->ntrees);
    puttreelines(l->outtreefp, t);
    l->written(t, (int)block, l->arg);
    advancestep(&l->step, 1);
}

// On several ranks, after each rank has fitted its trees: the trees read
// again in file order, each one's fit handed by its rank to all, and its
// lines written (by rank 0; the others run the same steps on the null
// device), so that every rank holds the tables of all trees.
void writefitted(treeloop *l) {
    rewind(l->intreefp);
    treeeval *t = &l->slot[0];
    std::vector<double> v;
    std::vector<uint64_t> offsets((size_t)rankcount() + 1);
    for (int block = 0; block < l->ntrees; block++) {
        readtree(l->intreefp, t->tree, usebranch_optn);
        const size_t n = fitsize(t, block);
        const int owner = block % rankcount();
        if (owner == rankid())
            v = (*l->fitted)[(size_t)block];
        else
            v.assign(n, 0.0);
        for (int r = 0; r <= rankcount(); r++)
            offsets[(size_t)r] = r <= owner ? 0 : (uint64_t)(n * sizeof(double));
        rankallgatherparts(v.data(), offsets.data());
        std::vector<double>().swap((*l->fitted)[(size_t)block]);
        getfit(t, block, l->ntrees, v.data());
        checktreelkls(t, 1, block, l->ntrees);
        puttreelines(l->outtreefp, t);
        l->written(t, block, l->arg);
    }
}

} // namespace

void evaluatetrees(FILE *intreefp, FILE *outtreefp, int ntrees,
                   void (*written)(const treeeval *t, int utreenum, void *arg), void *arg) {
    treeloop l;
    l.intreefp = intreefp;
    l.outtreefp = outtreefp;
    l.ntrees = ntrees;
    int nworkers = parworkers(parctx.nworkers);
    if (nworkers > ntrees) nworkers = ntrees;
    // A tree waiting for its turn to be written holds its records: the ring
    // is a little larger than the workers, so that a slow tree holds few
    // others back.
    l.ringsize = nworkers > 1 ? nworkers + 2 : 1;
    if (l.ringsize > ntrees) l.ringsize = ntrees;
    l.slot = new treeeval[(size_t)l.ringsize];
    for (int k = 0; k < l.ringsize; k++) new_treeeval(&l.slot[k]);
    l.work = new lkwork *[(size_t)nworkers];
    for (int k = 0; k < nworkers; k++) l.work[k] = new_treework(&Runmodel, &Runpatterns);
    l.written = written;
    l.arg = arg;
    std::vector<std::vector<double>> fitted;
    if (rankcount() > 1) fitted.resize((size_t)ntrees);
    l.fitted = rankcount() > 1 ? &fitted : nullptr;
    beginstep(&l.step, "user trees", "trees", (uint64_t)ntrees);
    parorderedloop loop;
    loop.nblocks = (uint64_t)ntrees;
    loop.ringsize = l.ringsize;
    loop.arg = &l;
    loop.prepare = preparetree;
    loop.evaluate = fitblock;
    loop.commit = committree;
    parordered(nworkers, &loop);
    endstep(&l.step);
    if (l.fitted != nullptr) writefitted(&l);
    for (int k = 0; k < nworkers; k++) free_lkwork(l.work[k]);
    delete[] l.work;
    for (int k = 0; k < l.ringsize; k++) free_treeeval(&l.slot[k], 1);
    delete[] l.slot;
}

void resettreetestcontext() {
    numutrees = 0;
    dotreetest_optn = DEFAULTS.dotreetest_optn;
    dotreelh_optn = DEFAULTS.dotreelh_optn;
    savesitelh_optn = DEFAULTS.savesitelh_optn;
    savesitelhb_optn = DEFAULTS.savesitelhb_optn;
    tfp = nullptr;
    outtreename[0] = outsitelhname[0] = outsitelhbname[0] = '\0';
    free_dvector(ulkl);
    free_dvector(ulklc);
    ulkl = ulklc = nullptr;
    free_dmatrix(allsites);
    free_dmatrix(allsitesc);
    allsites = allsitesc = nullptr;
}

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
#include "util/fileio.h"
#include "util/progress.h"
#include "util/settingdefaults.h"

int numutrees = 0;
int dotreetest_optn = DEFAULTS.dotreetest_optn;
int dotreelh_optn = DEFAULTS.dotreelh_optn;
int savesitelh_optn = DEFAULTS.savesitelh_optn, savesitelhb_optn = DEFAULTS.savesitelhb_optn;
FILE *tfp = nullptr;
char outtreename[FILENAMELENGTH], outsitelhname[FILENAMELENGTH];
char outsitelhbname[FILENAMELENGTH];

dvector ulkl = nullptr, ulklc = nullptr;
dmatrix allsites = nullptr, allsitesc = nullptr;
int rootsearch = 0;

void evaluatetree(lkwork *w, FILE *intreefp, FILE *outtreefp, int pmode, int utreenum, int maxutree,
                  int *oldlocroot) {
    int row = maxutree > 1 ? utreenum : 0;
    // The names of the tree in the message of a log-likelihood that is not finite.
    char treename[40], clockname[60];
    if (pmode == 1 && maxutree > 1)
        snprintf(treename, sizeof treename, "tree %d", utreenum + 1);
    else
        snprintf(treename, sizeof treename, "the tree");
    snprintf(clockname, sizeof clockname, "%s under the clock", treename);
    if (pmode == 0) {
        readusertree(intreefp, usebranch_optn);
        settree(w, Ctree, Numspc, Numibrnch, Distanvec, Brnlength);
        fprintf(stdout, "Computing maximum likelihood branch lengths (without clock)\n");
        fflush(stdout);
        usertree_lklhd(w, 0);
        checkfinitelkl(Ctree->lklhd, treename);
        allsitelkl(w, Ctree->condlkl, allsites[0]);
        if (rhetmode != 0) findbestratecombination();
    } else if (pmode == 1) {
        readusertree(intreefp, usebranch_optn);
        settree(w, Ctree, Numspc, Numibrnch, Distanvec, Brnlength);
        fprintf(stdout,
                "Computing maximum likelihood branch lengths (without clock) for tree # %d\n",
                utreenum + 1);
        fflush(stdout);
        usertree_lklhd(w, usebranch_optn);
        checkfinitelkl(Ctree->lklhd, treename);
        if (maxutree > 1) ulkl[utreenum] = Ctree->lklhd;
        allsitelkl(w, Ctree->condlkl, allsites[row]);
        if (utreenum == 0 && rhetmode != 0) findbestratecombination();
    }
    if (compclock) {
        if (pmode == 1)
            fprintf(stdout,
                    "Computing maximum likelihood branch lengths (with clock) for tree # %d\n",
                    utreenum + 1);
        else
            fprintf(stdout, "Computing maximum likelihood branch lengths (with clock)\n");
        fflush(stdout);
        rootsearch = 0;
        // Every tree of a file starts from the root setting the user made.
        if (pmode == 1 && utreenum > 0)
            locroot = *oldlocroot;
        else
            *oldlocroot = locroot;
        if (locroot < 0) {
            progressbegin("clock root search", "", 0, 0);
            locroot = findrootedge(w);
            progressend();
            rootsearch = 1;
        }
        if (!checkedge(locroot)) {
            locroot = outgroup;
            rootsearch = 2;
        }
        clock_lklhd(w, locroot);
        checkfinitelkl(Ctree->lklhdc, clockname);
        if (maxutree > 1) ulklc[utreenum] = Ctree->lklhdc;
        allsitelkl(w, Ctree->condlkl, allsitesc[row]);
    }
    fprintf(outtreefp, "[ lh=%.6f ]", Ctree->lklhd);
    fputphylogeny(outtreefp, 0, 0);
    if (compclock) {
        fprintf(outtreefp, "[ lh=%.6f ]", Ctree->lklhdc);
        fputrooted(outtreefp, locroot, 0);
    }
    fflush(outtreefp);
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
    rootsearch = 0;
}

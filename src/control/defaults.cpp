// The run-control settings and their two sets of defaults: the first set
// before the command line is read, the second when the settings menu starts
// (after the alignment is known, so some values depend on its size).
#include "control/options.h"

#include <cstdio>

#include "control/vorran.h"

int setprefix_optn;
int paramfile_optn;
int threads_optn;

// Above this many quartets likelihood mapping draws a random sample of
// this size instead of using all of them.
static const uli LMAPSAMPLESIZE = 10000;

void setdefaults() {
    setdefaultfilenames();
    setprefix_optn = 0;
    paramfile_optn = 0;
    threads_optn = 0;

    saveptall_optn = 0;
    usebestq_optn = 0;
    usebranch_optn = 0;
    printrmatr_optn = 0;
    savelmaptab_optn = 0;
    savequartlh_optn = 0;
    saveqlhblen_optn = 0;
    savequart_optn = 0;
    readquart_optn = 0;
    resume_optn = 0;
    fixedorder_optn = 0;
    rootstart_optn = 0;
    rootquartsonly_optn = 0;
    conssub50_optn = 0;
    qsupport_optn = 0;
    mlrefine_optn = 0;

    dotreetest_optn = 1;
    dotreelh_optn = 1;

    savesitelhb_optn = 0;
    savesitelh_optn = 0;
    savesiterateb_optn = 0;
    savesiterate_optn = 0;
    savetstv_optn = 0;
    saveeditdist_optn = 0;
    savesitefreqs_optn = 0;
    savenexus_optn = 0;
    saveptsplitsfile_optn = 0;
    savetvstatsfile_optn = 0;
    stopafteralistats_optn = 0;
    savealiinfofile_optn = 0;
    savealiinfonumfile_optn = 0;
    savesplitoccurfile_optn = 0;
    savenexusptorder_optn = 0;
    consensus_optn = 0;
    readsubset_optn = 0;
    savenexusptsplits_optn = 0;

    savenexusjoin_optn = 1;
    lmapcol_optn = 0;
    lmapsvg_optn = 1;
    lmapeps_optn = 1;
    exit_wait_optn = 0;
    stdinput_fp = stdin;
    randseed = -1;
    aliinfo_ws = 500;
    aliinfo_ss = 25;
    pstep_voting_optn = 1;
}

void setmenudefaults() {
    rhetmode = 0;
    numcats = 1;
    Geta = 0.05;
    grate_optim = 0;
    fracinv = 0.0;
    fracinv_optim = 0;
    compclock = 0;
    locroot = -1;
    qcalg_optn = 0;
    approxp_optn = 1;
    listqptrees_optn = 0;
    // Approximate ML pays off only beyond 6 sequences.
    if (Maxspc > 6) {
        quartcrit_optn = 0;
        approxqp_optn = 1;
    } else {
        quartcrit_optn = 1;
        approxqp_optn = 0;
    }
    codon_optn = 0;
    if (Maxspc <= 25)
        Numtrial = 1000;
    else if (Maxspc <= 50)
        Numtrial = 10000;
    else if (Maxspc <= 75)
        Numtrial = 25000;
    else
        Numtrial = 50000;
    utree_optn = 1;
    outgroup = 0;
    sym_optn = 0;
    tstvf84 = 0.0;
    show_optn = 0;
    typ_optn = 0;
    numclust = 1;
    // The quartet count is exact in 32 bits only up to 257 sequences; above
    // that there are far more than enough quartets for a sample anyway.
    lmqts = (Maxspc > 257 || numquarts(Maxspc) > LMAPSAMPLESIZE) ? LMAPSAMPLESIZE : 0;
    compnumqts();

    // Without quartet puzzling (3 or more than 257 sequences) the trees
    // must come from the user; with 3 there is no likelihood mapping either.
    if (seqnumcheck != 0 && qpuzzling()) vorranmode = 1;
    if (seqnumcheck == 1 && lmapping()) typ_optn = 0;
}

// The run-control settings and the two moments at which the defaults of
// util/settingdefaults.h are applied: the first set before the command line
// is read, the second when the settings menu starts (after the alignment is
// known, so some values depend on its size).
#include "control/options.h"

#include <cstdio>

#include "control/vorran.h"
#include "util/settingdefaults.h"

int setprefix_optn = DEFAULTS.setprefix_optn;
int paramfile_optn = DEFAULTS.paramfile_optn;
int threads_optn = DEFAULTS.threads_optn;

void setdefaults() {
    setdefaultfilenames();
    setprefix_optn = DEFAULTS.setprefix_optn;
    paramfile_optn = DEFAULTS.paramfile_optn;
    threads_optn = DEFAULTS.threads_optn;
    resetrunoptions();

    saveptall_optn = DEFAULTS.saveptall_optn;
    usebestq_optn = DEFAULTS.usebestq_optn;
    usebranch_optn = DEFAULTS.usebranch_optn;
    printrmatr_optn = DEFAULTS.printrmatr_optn;
    savelmaptab_optn = DEFAULTS.savelmaptab_optn;
    savequartlh_optn = DEFAULTS.savequartlh_optn;
    saveqlhblen_optn = DEFAULTS.saveqlhblen_optn;
    savequart_optn = DEFAULTS.savequart_optn;
    readquart_optn = DEFAULTS.readquart_optn;
    resume_optn = DEFAULTS.resume_optn;
    fixedorder_optn = DEFAULTS.fixedorder_optn;
    rootstart_optn = DEFAULTS.rootstart_optn;
    rootquartsonly_optn = DEFAULTS.rootquartsonly_optn;
    conssub50_optn = DEFAULTS.conssub50_optn;
    qsupport_optn = DEFAULTS.qsupport_optn;
    mlrefine_optn = DEFAULTS.mlrefine_optn;

    dotreetest_optn = DEFAULTS.dotreetest_optn;
    dotreelh_optn = DEFAULTS.dotreelh_optn;

    savesitelhb_optn = DEFAULTS.savesitelhb_optn;
    savesitelh_optn = DEFAULTS.savesitelh_optn;
    savesiterateb_optn = DEFAULTS.savesiterateb_optn;
    savesiterate_optn = DEFAULTS.savesiterate_optn;
    savetstv_optn = DEFAULTS.savetstv_optn;
    saveeditdist_optn = DEFAULTS.saveeditdist_optn;
    savesitefreqs_optn = DEFAULTS.savesitefreqs_optn;
    savenexus_optn = DEFAULTS.savenexus_optn;
    saveptsplitsfile_optn = DEFAULTS.saveptsplitsfile_optn;
    savetvstatsfile_optn = DEFAULTS.savetvstatsfile_optn;
    stopafteralistats_optn = DEFAULTS.stopafteralistats_optn;
    savealiinfofile_optn = DEFAULTS.savealiinfofile_optn;
    savealiinfonumfile_optn = DEFAULTS.savealiinfonumfile_optn;
    savesplitoccurfile_optn = DEFAULTS.savesplitoccurfile_optn;
    savenexusptorder_optn = DEFAULTS.savenexusptorder_optn;
    consensus_optn = DEFAULTS.consensus_optn;
    readsubset_optn = DEFAULTS.readsubset_optn;
    savenexusptsplits_optn = DEFAULTS.savenexusptsplits_optn;

    savenexusjoin_optn = DEFAULTS.savenexusjoin_optn;
    lmapcol_optn = DEFAULTS.lmapcol_optn;
    lmapsvg_optn = DEFAULTS.lmapsvg_optn;
    lmapeps_optn = DEFAULTS.lmapeps_optn;
    exit_wait_optn = DEFAULTS.exit_wait_optn;
    stdinput_fp = stdin;
    randseed = DEFAULTS.randseed;
    aliinfo_ws = DEFAULTS.aliinfo_ws;
    aliinfo_ss = DEFAULTS.aliinfo_ss;
    pstep_voting_optn = DEFAULTS.pstep_voting_optn;
}

void setmenudefaults() {
    rhetmode = DEFAULTS.rhetmode;
    numcats = DEFAULTS.numcats;
    Geta = 1.0 / (DEFAULTS.gammashape + 1.0);
    grate_optim = DEFAULTS.grate_optim;
    fracinv = DEFAULTS.fracinv;
    fracinv_optim = DEFAULTS.fracinv_optim;
    compclock = DEFAULTS.compclock;
    locroot = DEFAULTS.locroot;
    qcalg_optn = DEFAULTS.qcalg_optn;
    approxp_optn = DEFAULTS.approxp_optn;
    listqptrees_optn = DEFAULTS.listqptrees_optn;
    // Approximate ML pays off only for larger data sets.
    if (Maxspc >= DEFAULTS.approxquartetsfrom) {
        quartcrit_optn = 0;
        approxqp_optn = 1;
    } else {
        quartcrit_optn = 1;
        approxqp_optn = 0;
    }
    codon_optn = DEFAULTS.codon_optn;
    int k = 0;
    while (k < 3 && Maxspc > DEFAULTS.numtrialupto[k]) k++;
    Numtrial = DEFAULTS.numtrial[k];
    utree_optn = DEFAULTS.utree_optn;
    outgroup = DEFAULTS.outgroup;
    sym_optn = DEFAULTS.sym_optn;
    tstvf84 = DEFAULTS.tstvf84;
    show_optn = DEFAULTS.show_optn;
    typ_optn = DEFAULTS.typ_optn;
    numclust = DEFAULTS.numclust;
    // The clusters of a cluster file (-lmclust=FILE): likelihood mapping of them.
    if (lmclusterfile.n > 0) {
        typ_optn = 1;
        useclusterfile();
    }
    // The quartet count is exact in 32 bits only up to 257 sequences; above
    // that there are far more than enough quartets for a sample anyway.
    lmqts = (Maxspc > 257 || numquarts(Maxspc) > DEFAULTS.lmapsample) ? DEFAULTS.lmapsample : 0;
    compnumqts();

    // Without quartet puzzling (3 or more than 257 sequences) the trees
    // must come from the user; with 3 there is no likelihood mapping either.
    if (seqnumcheck != 0 && qpuzzling()) vorranmode = 1;
    if (seqnumcheck == 1 && lmapping()) typ_optn = 0;
}

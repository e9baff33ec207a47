// The defaults of the run's settings in one table. A setting starts with its
// default (its static initial value), returns to it when the run context is
// reset, and is given it again where the run applies defaults: before the
// command line (setdefaults), at the start of the settings menu
// (setmenudefaults), when the model is guessed (guessmodel) and where a menu
// key or cycle falls back to a default. All of them read this table, so that
// a default is changed here and nowhere else.
//
// The fields carry the names of the settings. A few defaults are not one
// value: those that depend on the number of sequences (the quartet
// criterion, the number of puzzling steps, the sample of likelihood
// mapping) are given by their rule's constants, and the Gamma shape is given
// as alpha (the rate layer stores 1/(alpha+1)).
#pragma once

#include "util/containers.h"

typedef struct {
    // Output files and expert switches, before the command line.
    int setprefix_optn, paramfile_optn, threads_optn;
    int saveptall_optn, usebestq_optn, usebranch_optn, printrmatr_optn, savelmaptab_optn;
    int savequartlh_optn, saveqlhblen_optn, savequart_optn, readquart_optn, resume_optn;
    int fixedorder_optn, rootstart_optn, rootquartsonly_optn, conssub50_optn, qsupport_optn;
    int mlrefine_optn;
    int dotreetest_optn, dotreelh_optn;
    int savesitelhb_optn, savesitelh_optn, savesiterateb_optn, savesiterate_optn;
    int savetstv_optn, saveeditdist_optn, savesitefreqs_optn, savenexus_optn;
    int saveptsplitsfile_optn, savetvstatsfile_optn, stopafteralistats_optn;
    int savealiinfofile_optn, savealiinfonumfile_optn, savesplitoccurfile_optn;
    int savenexusptorder_optn, consensus_optn, readsubset_optn, savenexusptsplits_optn;
    int savenexusjoin_optn;
    int lmapcol_optn, lmapsvg_optn, lmapeps_optn;
    int exit_wait_optn;
    int randseed; // -1: a seed from the clock
    int aliinfo_ws, aliinfo_ss;
    int pstep_voting_optn;

    // The settings of the menu, at its start.
    int rhetmode, numcats;
    double gammashape; // alpha of the Gamma distribution
    int grate_optim;
    double fracinv;
    int fracinv_optim;
    int compclock, locroot; // locroot -1: the root found by automatic search
    int qcalg_optn, approxp_optn, listqptrees_optn, codon_optn, utree_optn, outgroup, sym_optn;
    double tstvf84;
    int show_optn, typ_optn, numclust;
    // Quartets by approximate ML (quartcrit_optn 0, approxqp_optn 1) from
    // this many sequences on, by exact ML (1, 0) below.
    int approxquartetsfrom;
    // Numtrial: numtrial[k] puzzling steps for up to numtrialupto[k]
    // sequences, the last for any number above; numtrial[0] is also the
    // number the menu falls back to.
    int numtrialupto[3];
    uli numtrial[4];
    // Likelihood mapping uses a random sample of this many quartets (lmqts)
    // when there are more, else all of them (lmqts 0).
    uli lmapsample;

    // The model the guess starts from and the values the menu's keys and
    // cycles set a model to.
    int HKY_optn, TN_optn, GTR_optn, print_GTR_optn;
    int optim_optn; // a model starts with its substitution parameters estimated
    double TSparam, YRparam;
    double tnyrparam;    // YRparam when the TN model is chosen or its value is invalid
    double gtrrate;      // each GTR rate when the GTR model is chosen
    int gammacats;       // numcats when Gamma rates are chosen or the number is invalid
    const char *aamodel; // the id of the amino-acid model (aamodels.h)
} settingdefaults;

inline constexpr settingdefaults DEFAULTS = {
    .setprefix_optn = 0,
    .paramfile_optn = 0,
    .threads_optn = 0,
    .saveptall_optn = 0,
    .usebestq_optn = 0,
    .usebranch_optn = 0,
    .printrmatr_optn = 0,
    .savelmaptab_optn = 0,
    .savequartlh_optn = 0,
    .saveqlhblen_optn = 0,
    .savequart_optn = 0,
    .readquart_optn = 0,
    .resume_optn = 0,
    .fixedorder_optn = 0,
    .rootstart_optn = 0,
    .rootquartsonly_optn = 0,
    .conssub50_optn = 0,
    .qsupport_optn = 0,
    .mlrefine_optn = 0,
    .dotreetest_optn = 1,
    .dotreelh_optn = 1,
    .savesitelhb_optn = 0,
    .savesitelh_optn = 0,
    .savesiterateb_optn = 0,
    .savesiterate_optn = 0,
    .savetstv_optn = 0,
    .saveeditdist_optn = 0,
    .savesitefreqs_optn = 0,
    .savenexus_optn = 0,
    .saveptsplitsfile_optn = 0,
    .savetvstatsfile_optn = 0,
    .stopafteralistats_optn = 0,
    .savealiinfofile_optn = 0,
    .savealiinfonumfile_optn = 0,
    .savesplitoccurfile_optn = 0,
    .savenexusptorder_optn = 0,
    .consensus_optn = 0,
    .readsubset_optn = 0,
    .savenexusptsplits_optn = 0,
    .savenexusjoin_optn = 1,
    .lmapcol_optn = 0,
    .lmapsvg_optn = 1,
    .lmapeps_optn = 1,
    .exit_wait_optn = 0,
    .randseed = -1,
    .aliinfo_ws = 500,
    .aliinfo_ss = 25,
    .pstep_voting_optn = 1,

    .rhetmode = 0,
    .numcats = 1,
    .gammashape = 19.0,
    .grate_optim = 0,
    .fracinv = 0.0,
    .fracinv_optim = 0,
    .compclock = 0,
    .locroot = -1,
    .qcalg_optn = 0,
    .approxp_optn = 1,
    .listqptrees_optn = 0,
    .codon_optn = 0,
    .utree_optn = 1,
    .outgroup = 0,
    .sym_optn = 0,
    .tstvf84 = 0.0,
    .show_optn = 0,
    .typ_optn = 0,
    .numclust = 1,
    .approxquartetsfrom = 7,
    .numtrialupto = {25, 50, 75},
    .numtrial = {1000, 10000, 25000, 50000},
    .lmapsample = 10000,

    .HKY_optn = 1,
    .TN_optn = 0,
    .GTR_optn = 0,
    .print_GTR_optn = 1,
    .optim_optn = 1,
    .TSparam = 2.0,
    .YRparam = 1.0,
    .tnyrparam = 0.9,
    .gtrrate = 1.0,
    .gammacats = 4,
    .aamodel = "jtt",
};

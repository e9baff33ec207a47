// The run's settings that belong to run control: output switches, expert
// switches and the settings shown in the menu that no model or data layer
// owns. Defaults come in two sets (setdefaults before the command line,
// setmenudefaults when the menu starts).
#pragma once

#include "util/containers.h"

// Where the output-file prefix came from: 0 none, 1 input file, 2 user-tree
// file, 4 the -prefix= switch.
extern int setprefix_optn;
extern int paramfile_optn;
extern int exit_wait_optn;
extern int randseed;

// Output files and expert switches (command line).
extern int saveptall_optn, usebestq_optn, usebranch_optn, savelmaptab_optn;
extern int savequartlh_optn, saveqlhblen_optn, saveqlhbin_optn, savequart_optn, readquart_optn;
extern int fixedorder_optn, rootstart_optn, rootquartsonly_optn, conssub50_optn, qsupport_optn;
extern int dotreetest_optn, dotreelh_optn;
extern int savesitelhb_optn, savesitelh_optn, savesiterateb_optn, savesiterate_optn;
extern int savetstv_optn, saveeditdist_optn, savesitefreqs_optn;
extern int savenexus_optn, savenexusjoin_optn, savenexusptorder_optn, savenexusptsplits_optn;
extern int saveptsplitsfile_optn, savetvstatsfile_optn, stopafteralistats_optn;
extern int savealiinfofile_optn, savealiinfonumfile_optn, savesplitoccurfile_optn;
extern int consensus_optn, readsubset_optn;
extern int lmapcol_optn, lmapsvg_optn, lmapeps_optn;
extern int aliinfo_ws, aliinfo_ss;
extern int pstep_voting_optn;

// Quartet evaluation: 0 approximate ML, 1 exact ML, 2 MP, 3 ME, 4 NJ.
extern int quartcrit_optn, approxqp_optn;

// Settings shown in the menu.
extern uli Numtrial;         // number of puzzling steps
extern int outgroup;         // displayed outgroup, 0-based
extern int show_optn;        // list unresolved quartets
extern int listqptrees_optn; // 0 none, 1 unique, 2 unique + chronological, 3 chronological
extern int compclock;        // also compute clock-like branch lengths
extern int locroot;          // root branch of the clock tree, negative = automatic search
extern int qcalg_optn;       // substitution parameters from quartet sampling
extern int approxp_optn;     // approximate parameter estimation
extern int utree_optn;       // parameter estimation on the first user tree
extern int numclust;         // likelihood-mapping clusters (1 = none)
extern uli lmqts;            // random quartets for likelihood mapping (0 = all)

// 1 while a clock tree is being evaluated or written.
extern int clockmode;

void setdefaults();
// The start-of-menu defaults, including the sequence-number rule.
void setmenudefaults();

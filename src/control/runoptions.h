// The named options that set what the settings menu sets (the analysis, the
// model, the quartet and puzzling settings, the clock, the estimation) and
// the threads, seed and prefix in the forms users of other ML programs type.
// Any of them makes the run a batch run: the menu is not shown unless a
// parameter file (-param=) asks for it, and the settings are printed as the
// menu would show them.
#pragma once

#include "control/modelchoice.h"
#include "util/containers.h"
#include "util/fileio.h"

// The analysis asked for by name.
enum runanalysis {
    RUN_DEFAULT, // as the driver chooses: user-tree evaluation with a tree file, else puzzling
    RUN_QP,      // -qp
    RUN_LMAP,    // -lmap[=N]
    RUN_CONS,    // -con
    RUN_DIST     // -distonly
};

// The parameter estimation asked for (-estimate=, -estimatetree=).
enum runestimate { EST_UNSET, EST_APPROX, EST_EXACT };
enum runesttree { ESTTREE_UNSET, ESTTREE_NJ, ESTTREE_QUARTETS, ESTTREE_USERTREE };

// What the command line asked for by name; applied when the menu starts
// (applyrunoptions), on top of the start-of-menu defaults. Zero is "not
// given" throughout.
struct runoptions {
    int given;        // at least one named option: the run is batch
    int analysis;     // runanalysis
    uli lmapquartets; // -lmap=N (0: all)
    int exact;        // -exact: exact quartet likelihoods
    uli steps;        // -steps=N (0: not given)
    int outgroupgiven;
    char outgroup[FILENAMELENGTH]; // -o: a sequence name or number
    int clock;                     // -clock
    int rootgiven, root;           // -root=N: 0 automatic, 1 ... 2n-3 the branch
    int estimate;                  // runestimate
    int esttree;                   // runesttree
    int datatypegiven, datatype;   // -st: as data_optn
    int codonpos;                  // -codonpos=: 0 not given, else codon_optn 1 ... 4
    int modelgiven;
    modelchoice model; // -m
    int wqlist;        // -wqlist: the unresolved quartets
    int wptorder;      // -wptorder: the distinct step trees
    int wpstep;        // -wpstep: the chronological list of step trees
};

extern runoptions runopts;

// Clears the record (no named option given): all zero, as at program
// start.
void resetrunoptions();

// Tries argv[i] as a named option. Returns 0 when it is none, else the
// number of arguments it took (2 when its value followed after a blank).
// A missing or bad value ends the run with a message that names the option.
int takerunoption(int argc, char **argv, int i);

// Applies the named options to the settings after the start-of-menu
// defaults, in the order of the menu's keys, with the same effects as those
// keys. An option that does not apply to the analysis, or a value that does
// not fit the data, ends the run.
void applyrunoptions();

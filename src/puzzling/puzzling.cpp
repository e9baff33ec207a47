// The settings of the puzzling steps.
#include "puzzling/puzzling.h"

#include "puzzling/pstep.h"
#include "puzzling/pstepahead.h"
#include "puzzling/stepckp.h"
#include "puzzling/voting.h"
#include "util/settingdefaults.h"

uli Numtrial = 0;
int usebestq_optn = DEFAULTS.usebestq_optn;
int fixedorder_optn = DEFAULTS.fixedorder_optn;
int rootstart_optn = DEFAULTS.rootstart_optn;
int rootquartsonly_optn = DEFAULTS.rootquartsonly_optn;
int parallelsteps_optn = 0;

// Assigns the same start values as the definitions above, so a setting added there needs a line
// here too, or its last value survives the reset.
void resetpuzzlingcontext() {
    Numtrial = 0;
    usebestq_optn = DEFAULTS.usebestq_optn;
    fixedorder_optn = DEFAULTS.fixedorder_optn;
    rootstart_optn = DEFAULTS.rootstart_optn;
    rootquartsonly_optn = DEFAULTS.rootquartsonly_optn;
    parallelsteps_optn = 0;
    pstepaskeach = 0;
    aheadbegun = 0;
    aheadtaken = 0;
    // On the scale of pstepvectoravailable 2 is the widest level, AVX-512.
    pstepvectormax = 2;
    pstepcopymin = 128;
    // Only the pointer is dropped; nothing it refers to is released here.
    stepcheckpointhook = nullptr;
    pstep_voting_optn = DEFAULTS.pstep_voting_optn;
}

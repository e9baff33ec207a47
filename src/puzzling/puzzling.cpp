// The settings of the puzzling steps.
#include "puzzling/puzzling.h"

#include "puzzling/voting.h"

uli Numtrial = 0;
int usebestq_optn = 0;
int fixedorder_optn = 0;
int rootstart_optn = 0;
int rootquartsonly_optn = 0;
int parallelsteps_optn = 0;

void resetpuzzlingcontext() {
    Numtrial = 0;
    usebestq_optn = fixedorder_optn = rootstart_optn = rootquartsonly_optn = 0;
    parallelsteps_optn = 0;
    pstep_voting_optn = 1;
}

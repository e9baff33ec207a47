// The settings of the puzzling steps.
#include "puzzling/puzzling.h"

uli Numtrial = 0;
int usebestq_optn = 0;
int fixedorder_optn = 0;
int rootstart_optn = 0;
int rootquartsonly_optn = 0;

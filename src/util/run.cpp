// The program version and the analysis selection of the run.
#include "util/run.h"

// The version comes from the build (the project version).
const char *const VORRAN_VERSION = VORRAN_VERSION_TEXT;

int typ_optn = 0;
int vorranmode = 0;

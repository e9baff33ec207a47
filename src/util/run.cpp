// The program version and the analysis selection of the run, and the reset
// of this layer's run-wide values.
#include "util/run.h"

#include <cstdio>

#include "util/containers.h"
#include "util/datatype.h"
#include "util/exit.h"
#include "util/fileio.h"
#include "util/parallel.h"
#include "util/runlock.h"
#include "util/settingdefaults.h"

// The version comes from the build (the project version).
const char *const VORRAN_VERSION = VORRAN_VERSION_TEXT;

int typ_optn = DEFAULTS.typ_optn;
int vorranmode = 0;

void resetutilcontext() {
    typ_optn = DEFAULTS.typ_optn;
    vorranmode = 0;
    data_optn = 0;
    nuc_optn = 0;
    SH_optn = 0;
    tpmradix = 0;
    free_dvector(Freqtpm);
    Freqtpm = nullptr;
    exit_wait_optn = DEFAULTS.exit_wait_optn;
    stdinput_fp = stdin;
    unlockprefix();
    outlockname[0] = '\0';
    forgetresultfiles();
    resetparcontext();
}

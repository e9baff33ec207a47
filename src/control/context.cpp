// The run context owned by the driver, and the reset of the whole run
// context.
#include "control/driver.h"

#include <cstring>

#include "control/vorran.h"
#include "util/settingdefaults.h"

FILE *tmpfp = nullptr;
int Maxbrnch = 0;

void resetcontrolcontext() {
    tmpfp = nullptr;
    Maxbrnch = 0;
    setprefix_optn = DEFAULTS.setprefix_optn;
    paramfile_optn = DEFAULTS.paramfile_optn;
    threads_optn = DEFAULTS.threads_optn;
    fileprefixname[0] = paramfilename[0] = outparamname[0] = '\0';
    auto_datatype = guessdata_optn = auto_aamodel = guessauto_aamodel = 0;
    guessaamodel_optn = DEFAULTAAMODEL;
    memset(&tarr, 0, sizeof tarr);
    Starttime = Stoptime = PEstStarttime = PEstStoptime = MLstepStarttime = MLstepStoptime = 0;
    PStepStarttime = PStepStoptime = walltimestart = walltimestop = 0;
    Startcpu = Stopcpu = cputimestart = cputimestop = 0;
    fullcpu = fulltime = 0.0;
    resetrunoptions();
}

void resetruncontext() {
    // From the top layer down: the current tree goes before the pattern
    // rows its leaves point into.
    resetcontrolcontext();
    resetreportcontext();
    resetrefinecontext();
    resetlmapcontext();
    resettreetestcontext();
    resetsubsetscontext();
    resetconsensuscontext();
    resetpuzzlingcontext();
    resetquartetcontext();
    resetlikelihoodcontext();
    resettreecontext();
    resetalignmentcontext();
    resetmodelcontext();
    resetrandomcontext();
    resetutilcontext();
}

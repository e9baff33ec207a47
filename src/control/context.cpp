// The run context owned by the driver, and the reset of the whole run
// context.
#include "control/driver.h"

#include <cstring>

#include "control/vorran.h"

FILE *tmpfp = nullptr;
int Maxbrnch = 0;

namespace {

// The quartet, puzzling and consensus subsystems have no reset of their own
// yet; their values are returned to their initial values here.
void resetquartetcontext() {
    quartcrit_optn = approxqp_optn = 0;
    show_optn = 0;
    savequart_optn = readquart_optn = 0;
    savequartlh_optn = saveqlhblen_optn = saveqlhbin_optn = 0;
    unresfp = nullptr;
    outqlistname[0] = outallquartname[0] = outallquartlhname[0] = '\0';
    fullresqs = partresqs = unresqs = missingqs = badqs = 0;
    freequartets();
    Numquartets = 0;
    free_dvector(qweight);
    free_dvector(sqdiff);
    free_ivector(qworder);
    free_ivector(sqorder);
    qweight = sqdiff = nullptr;
    qworder = sqorder = nullptr;
}

void resetpuzzlingcontext() {
    Numtrial = 0;
    usebestq_optn = fixedorder_optn = rootstart_optn = rootquartsonly_optn = 0;
    pstep_voting_optn = 1;
}

void resetconsensuscontext() {
    consensus_optn = conssub50_optn = qsupport_optn = listqptrees_optn = 0;
    saveptall_optn = saveptsplitsfile_optn = savesplitoccurfile_optn = 0;
    psteptreestrlen = 0;
    savenexus_optn = savenexusptorder_optn = savenexusptsplits_optn = 0;
    savenexusjoin_optn = 1;
    qptorder = qptlist = splitoccurfp = nullptr;
    outpstepname[0] = outptordername[0] = outptallname[0] = ptsplitsfilename[0] = '\0';
    splitoccurfilename[0] = nexallname[0] = nexptordername[0] = nexptsplitsname[0] = '\0';
}

} // namespace

void resetcontrolcontext() {
    tmpfp = nullptr;
    Maxbrnch = 0;
    setprefix_optn = paramfile_optn = 0;
    fileprefixname[0] = paramfilename[0] = outparamname[0] = '\0';
    auto_datatype = guessdata_optn = auto_aamodel = guessauto_aamodel = 0;
    guessDayhf_optn = guessJtt_optn = guessmtrev_optn = guesscprev_optn = 0;
    guessblosum62_optn = guessvtmv_optn = guesswag_optn = guesslg_optn = 0;
    memset(&tarr, 0, sizeof tarr);
    Starttime = Stoptime = PEstStarttime = PEstStoptime = MLstepStarttime = MLstepStoptime = 0;
    PStepStarttime = PStepStoptime = walltimestart = walltimestop = 0;
    Startcpu = Stopcpu = cputimestart = cputimestop = 0;
    fullcpu = fulltime = 0.0;
}

void resetruncontext() {
    // From the top layer down: the current tree goes before the pattern
    // rows its leaves point into.
    resetcontrolcontext();
    resetreportcontext();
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

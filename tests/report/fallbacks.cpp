// Run-context variables and collaborator functions that the report code uses
// but that belong to other subsystems. The report test program links only the
// report library and util (see CMakeLists.txt), so these are the only
// definitions: a collaborator the report starts to use without a stand-in
// here fails to link, and a stand-in for something util defines is a
// duplicate definition. That keeps this program independent of the other
// subsystems and lets the tests steer the collaborators (chi-square
// probabilities, tree writers, clock values).
//
// The collaborator functions write a bracketed marker into the file they are
// given, so that the tests can check where in a section they are called.
//
// Every test starts and ends with the stand-ins, the report's and util's
// run-wide values reset (resetfallbacks, resetreportcontext, resetutilcontext).
#include <cstring>

#include "control/vorran.h"
#include "reportfakes.h"
#include "support/freshcontext.h"

// Alignment, coding and patterns.
int Maxspc = 0;
int Maxseqc = 0;
cmatrix Identif = nullptr;
cmatrix Namestr = nullptr;
int Inputformat = FORMAT_PHYLIP;
int SHcodon = 0, codon_optn = 0;
int Maxsite = 0;
cmatrix Seqchar = nullptr;
ivector Seqgapchar = nullptr, Seqotherchar = nullptr;
imatrix Basecomp = nullptr;
int Frequ_optn = 1, sym_optn = 0;
int Numptrn = 0, Numconst = 0, Numconstpat = 0;
double fracconst = 0.0, fracconstpat = 0.0;

// Models and rates.
int HKY_optn = 1, TN_optn = 0, GTR_optn = 0, print_GTR_optn = 0;
double TSparam = 2.0, YRparam = 1.0;
double GTR_ACrate = 1, GTR_AGrate = 1, GTR_ATrate = 1, GTR_CGrate = 1, GTR_CTrate = 1,
       GTR_GTrate = 1;
double tstvf84 = 0.0;
int optim_optn = 0;
int aamodel_optn = DEFAULTAAMODEL;
int rhetmode = 0, numcats = 1;
double Geta = 0.05, fracinv = 0.0;
int grate_optim = 0, fracinv_optim = 0;
lkmodel Runmodel = {0, 0, 0.0, nullptr, nullptr, nullptr, nullptr, nullptr};
lkpatterns Runpatterns = {0, 0, 0, nullptr, nullptr, nullptr};
int chi2fail = 0;
double tserr = 0, yrerr = 0, fierr = 0, geerr = 0;
double gtrerr[6] = {0, 0, 0, 0, 0, 0};
dmatrix Distanmat = nullptr;

// Run control.
int numutrees = 0;
int usebranch_optn = 0, dotreelh_optn = 1, savesiterate_optn = 0;
int approxqp_optn = 1, approxp_optn = 1, utree_optn = 1, qcalg_optn = 0;
uli Numtrial = 1000;
int parallelsteps_optn = 0;
int compclock = 0, locroot = -1;
char infilename[FILENAMELENGTH] = "infile", intreename[FILENAMELENGTH] = "intree";
char outsiteratename[FILENAMELENGTH] = "outsiterate";

// Trees, clock, quartets, user trees.
Tree *Ctree = nullptr;
int Numspc = 0, Numibrnch = 0;
int bestratefound = 0;
int outgroup = 0;
uli fullresqs = 0, partresqs = 0, unresqs = 0, missingqs = 0;
ulimatrix qinfomatr = nullptr;
int quartcrit_optn = 0;

// Likelihood mapping.
int numclust = 1;
uli lmqts = 0;
ivector clusterA = nullptr, clusterB = nullptr, clusterC = nullptr, clusterD = nullptr;
int clustA = 0, clustB = 0, clustC = 0, clustD = 0;
int savelmaptab_optn = 0;
ulimatrix qcountarray = nullptr;
clusterfiledata lmclusterfile;
int clusterfilenames = 0;

namespace reportfakes {
double chi2prob_by_seq[64];
int chi2fail_by_seq[64];
int chi2calls = 0;
int chi2lastnumcat = -1;
double lastgammaq_a = -1.0, lastgammaq_x = -1.0;
double gammaq_result = 0.5;
int findbestcalls = 0;
int lmaptabcalls = 0;
ulimatrix lmaptabcounts = nullptr;
int lmaptabqpcalls = 0;
uli lmaptabqpclasses[4] = {0, 0, 0, 0};

void resetfallbacks() {
    Maxspc = Maxseqc = 0;
    free_cmatrix(Identif);
    free_cmatrix(Namestr);
    Identif = Namestr = nullptr;
    Inputformat = FORMAT_PHYLIP;
    SHcodon = codon_optn = 0;
    Maxsite = 0;
    free_cmatrix(Seqchar);
    free_ivector(Seqgapchar);
    free_ivector(Seqotherchar);
    free_imatrix(Basecomp);
    Seqchar = nullptr;
    Seqgapchar = Seqotherchar = nullptr;
    Basecomp = nullptr;
    Frequ_optn = 1;
    sym_optn = 0;
    Numptrn = Numconst = Numconstpat = 0;
    fracconst = fracconstpat = 0.0;

    HKY_optn = 1;
    TN_optn = GTR_optn = print_GTR_optn = 0;
    TSparam = 2.0;
    YRparam = 1.0;
    GTR_ACrate = GTR_AGrate = GTR_ATrate = GTR_CGrate = GTR_CTrate = GTR_GTrate = 1;
    tstvf84 = 0.0;
    optim_optn = 0;
    aamodel_optn = DEFAULTAAMODEL;
    rhetmode = 0;
    numcats = 1;
    Geta = 0.05;
    fracinv = 0.0;
    grate_optim = fracinv_optim = 0;
    free_dvector(Runmodel.rates);
    Runmodel.rates = nullptr;
    chi2fail = 0;
    tserr = yrerr = fierr = geerr = 0;
    for (double &err : gtrerr) err = 0;
    free_dmatrix(Distanmat);
    Distanmat = nullptr;

    numutrees = 0;
    usebranch_optn = savesiterate_optn = 0;
    dotreelh_optn = 1;
    approxqp_optn = approxp_optn = utree_optn = 1;
    qcalg_optn = 0;
    Numtrial = 1000;
    compclock = 0;
    locroot = -1;
    snprintf(infilename, FILENAMELENGTH, "%s", "infile");
    snprintf(intreename, FILENAMELENGTH, "%s", "intree");
    snprintf(outsiteratename, FILENAMELENGTH, "%s", "outsiterate");

    Ctree = nullptr; // the tests install trees of their own
    Numspc = Numibrnch = 0;
    bestratefound = 0;
    Numquartets = 0;
    fullresqs = partresqs = unresqs = missingqs = 0;
    outgroup = 0;
    qinfomatr = nullptr; // owned by the tests that set it
    lmaptabcalls = lmaptabqpcalls = 0;
    lmaptabcounts = nullptr;
    for (uli &c : lmaptabqpclasses) c = 0;

    for (int i = 0; i < 64; i++) {
        chi2prob_by_seq[i] = 0.0;
        chi2fail_by_seq[i] = 0;
    }
    chi2calls = 0;
    chi2lastnumcat = -1;
    lastgammaq_a = lastgammaq_x = -1.0;
    gammaq_result = 0.5;
    findbestcalls = 0;
}
} // namespace reportfakes

namespace {

void resetreporttests() {
    reportfakes::resetfallbacks();
    resetreportcontext();
    resetutilcontext();
}

const bool installed = testsupport::resetaroundeverytest(resetreporttests);

} // namespace

// The name writers: up to the first blank (at most 10 characters), or all 10.
int fputid(FILE *fp, int t) {
    int i = 0;
    while (i < 10 && Identif[t][i] != ' ') fputc(Identif[t][i++], fp);
    return i;
}

void fputid10(FILE *fp, int t) {
    for (int i = 0; i < 10; i++) fputc(Identif[t][i], fp);
}

// The report tests read no alignment: every name fits the 10-character field.
void fputidphylip(FILE *fp, int t) {
    fputid10(fp, t);
}

const char *seqname(int t) {
    return Namestr[t];
}

// Without full names no field holds a label.
int namelabelled(int) {
    return 0;
}

int anynamelabelled() {
    return 0;
}

void fputidfield(FILE *fp, int t) {
    fputid10(fp, t);
}

const char *inputformatname(int format) {
    return format == FORMAT_FASTA     ? "FASTA"
           : format == FORMAT_RELAXED ? "relaxed PHYLIP"
                                      : "PHYLIP";
}

// Returns the probability the test set for the n-th call (one call per sequence).
double chi2test(double *, int *, int numcat, double *chi2value, int *failed) {
    int n = reportfakes::chi2calls++;
    reportfakes::chi2lastnumcat = numcat;
    *chi2value = 1.5 + n;
    *failed = reportfakes::chi2fail_by_seq[n % 64];
    return reportfakes::chi2prob_by_seq[n % 64];
}

double IncompleteGammaQ(double a, double x) {
    reportfakes::lastgammaq_a = a;
    reportfakes::lastgammaq_x = x;
    return reportfakes::gammaq_result;
}

void prtopology(FILE *outfp, const Tree *, const double *, int clock) {
    fprintf(outfp, "[prtopology %d]", clock);
}

void resulttree(FILE *outfp, const Tree *, int usebranch, int clock) {
    fprintf(outfp, "[resulttree %d %d]", usebranch, clock);
}

void fputphylogeny(FILE *fp, const Tree *, int clock, int dofoldlines) {
    fprintf(fp, "[fputphylogeny %d %d]", clock, dofoldlines);
}

void fputrooted(FILE *fp, const Tree *, const clockstate *, int e, int dofoldlines) {
    fprintf(fp, "[fputrooted %d %d]", e, dofoldlines);
}

void resultheights(FILE *fp, const Tree *, const clockstate *, int) {
    fprintf(fp, "[resultheights]");
}

void findbestratecombination(const Tree *, const lkmodel *, const lkpatterns *) {
    reportfakes::findbestcalls++;
    bestratefound = 1;
}

void printbestratecombination(FILE *fp) {
    fprintf(fp, "[bestrates]");
}

void printbestratecombinationtofile(FILE *fp, int rhettype) {
    fprintf(fp, "[siterates %d]", rhettype);
}

// The table file belongs to likelihood mapping; the report only decides
// whether it is written and with which counters.
void putlmaptab(ulimatrix countarr) {
    reportfakes::lmaptabcalls++;
    reportfakes::lmaptabcounts = countarr;
}

void putlmaptabqp(ulimatrix qinfo, uli fullres, uli partres, uli unres, uli missing) {
    reportfakes::lmaptabqpcalls++;
    reportfakes::lmaptabcounts = qinfo;
    const uli classes[4] = {fullres, partres, unres, missing};
    for (int k = 0; k < 4; k++) reportfakes::lmaptabqpclasses[k] = classes[k];
}

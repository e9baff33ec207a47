// Run-context variables and collaborator functions that the report code uses
// but that belong to other subsystems. They are weak definitions: the linker
// takes them only when no object of the library with the real definition is
// linked, which keeps this test program independent of those subsystems and
// lets the tests steer the collaborators (chi-square probabilities, tree
// writers, clock values).
//
// The collaborator functions write a bracketed marker into the file they are
// given, so that the tests can check where in a section they are called.
#include <cstring>

#include "control/vorran.h"
#include "reportfakes.h"

#define WEAK __attribute__((weak))

// Alignment, coding and patterns.
WEAK int Maxspc = 0;
WEAK int Maxseqc = 0;
WEAK cmatrix Identif = nullptr;
WEAK cmatrix Namestr = nullptr;
WEAK int data_optn = 0, nuc_optn = 1, SH_optn = 0, SHcodon = 0, codon_optn = 0;
WEAK int tpmradix = 4;
WEAK int Maxsite = 0;
WEAK cmatrix Seqchar = nullptr;
WEAK ivector Seqgapchar = nullptr, Seqotherchar = nullptr;
WEAK dvector Freqtpm = nullptr;
WEAK imatrix Basecomp = nullptr;
WEAK int Frequ_optn = 1, sym_optn = 0;
WEAK int Numptrn = 0, Numconst = 0, Numconstpat = 0;
WEAK double fracconst = 0.0, fracconstpat = 0.0;

// Models and rates.
WEAK int HKY_optn = 1, TN_optn = 0, GTR_optn = 0, print_GTR_optn = 0;
WEAK double TSparam = 2.0, YRparam = 1.0;
WEAK double GTR_ACrate = 1, GTR_AGrate = 1, GTR_ATrate = 1, GTR_CGrate = 1, GTR_CTrate = 1,
            GTR_GTrate = 1;
WEAK double tstvf84 = 0.0;
WEAK int optim_optn = 0;
WEAK int Dayhf_optn = 0, Jtt_optn = 0, blosum62_optn = 0, mtrev_optn = 0, cprev_optn = 0,
         vtmv_optn = 0, wag_optn = 0, lg_optn = 0;
WEAK int rhetmode = 0, numcats = 1;
WEAK double Geta = 0.05, fracinv = 0.0;
WEAK int grate_optim = 0, fracinv_optim = 0;
WEAK dvector Rates = nullptr;
WEAK int chi2fail = 0;
WEAK double tserr = 0, yrerr = 0, fierr = 0, geerr = 0;
WEAK dmatrix Distanmat = nullptr;

// Run control.
extern const char *const VORRAN_VERSION WEAK = "0.0-test";
WEAK int typ_optn = 0, vorranmode = 0;
WEAK FILE *ofp = nullptr, *stdinput_fp = nullptr, *tstvfp = nullptr, *editdistfp = nullptr;
WEAK FILE *aliinfofp = nullptr, *aliinfonumfp = nullptr;
WEAK int numutrees = 0;
WEAK int exit_wait_optn = 0;
WEAK int usebranch_optn = 0, dotreelh_optn = 1, savesiterate_optn = 0, savetvstatsfile_optn = 0;
WEAK int stopafteralistats_optn = 0, savealiinfofile_optn = 0, savealiinfonumfile_optn = 0;
WEAK int aliinfo_ws = 500, aliinfo_ss = 25;
WEAK int approxqp_optn = 1, approxp_optn = 1, utree_optn = 1, qcalg_optn = 0;
WEAK uli Numtrial = 1000;
WEAK int compclock = 0, locroot = -1, clockmode = 0;
WEAK char infilename[FILENAMELENGTH] = "infile", intreename[FILENAMELENGTH] = "intree";
WEAK char outtstvname[FILENAMELENGTH] = "outtstv", outeditdistname[FILENAMELENGTH] = "outeditdist";
WEAK char outsiteratename[FILENAMELENGTH] = "outsiterate";
WEAK char tvstatsfilename[FILENAMELENGTH] = "outtvstats";
WEAK char aliinfofilename[FILENAMELENGTH] = "outaliinfo";
WEAK char aliinfonumfilename[FILENAMELENGTH] = "outaliinfonum";

// Trees, clock, quartets, user trees.
WEAK Tree *Ctree = nullptr;
WEAK int Numspc = 0, Numibrnch = 0;
WEAK int Numhts = 0, numbestroot = 0;
WEAK int bestratefound = 0;
WEAK int rootsearch = 0;
WEAK uli Numquartets = 0;
WEAK uli fullresqs = 0, partresqs = 0, unresqs = 0, missingqs = 0;

namespace reportfakes {
double chi2prob_by_seq[64];
int chi2fail_by_seq[64];
int chi2calls = 0;
int chi2lastnumcat = -1;
double lastgammaq_a = -1.0, lastgammaq_x = -1.0;
double gammaq_result = 0.5;
int findbestcalls = 0;
} // namespace reportfakes

// The name writers: up to the first blank (at most 10 characters), or all 10.
WEAK int fputid(FILE *ofp, int t) {
    int i = 0;
    while (i < 10 && Identif[t][i] != ' ') fputc(Identif[t][i++], ofp);
    return i;
}

WEAK void fputid10(FILE *ofp, int t) {
    for (int i = 0; i < 10; i++) fputc(Identif[t][i], ofp);
}

WEAK const char *int2code(int s) {
    static const char *const doublets[16] = {"AA", "AC", "AG", "AT", "CA", "CC", "CG", "CT",
                                             "GA", "GC", "GG", "GT", "TA", "TC", "TG", "TT"};
    static const char *const aminoacids[20] = {"A", "R", "N", "D", "C", "Q", "E", "G", "H", "I",
                                               "L", "K", "M", "F", "P", "S", "T", "W", "Y", "V"};
    static const char *const nucleotides[4] = {"A", "C", "G", "T"};
    static const char *const binary[2] = {"0", "1"};
    if (tpmradix == 16) return (s >= 0 && s < 16) ? doublets[s] : "??";
    if (tpmradix == 20) return (s >= 0 && s < 20) ? aminoacids[s] : "?";
    if (tpmradix == 2) return (s >= 0 && s < 2) ? binary[s] : "?";
    return (s >= 0 && s < 4) ? nucleotides[s] : "?";
}

// Returns the probability the test set for the n-th call (one call per sequence).
WEAK double chi2test(double *ef, int *of, int numcat, double *chi2value, int *chi2fail) {
    int n = reportfakes::chi2calls++;
    reportfakes::chi2lastnumcat = numcat;
    *chi2value = 1.5 + n;
    *chi2fail = reportfakes::chi2fail_by_seq[n % 64];
    return reportfakes::chi2prob_by_seq[n % 64];
}

WEAK double IncompleteGammaQ(double a, double x) {
    reportfakes::lastgammaq_a = a;
    reportfakes::lastgammaq_x = x;
    return reportfakes::gammaq_result;
}

WEAK void prtopology(FILE *outfp, int clockmode) {
    fprintf(outfp, "[prtopology %d]", clockmode);
}

WEAK void resulttree(FILE *outfp, int usebranch, int clockmode) {
    fprintf(outfp, "[resulttree %d %d]", usebranch, clockmode);
}

WEAK void fputphylogeny(FILE *fp, int clockmode, int dofoldlines) {
    fprintf(fp, "[fputphylogeny %d %d]", clockmode, dofoldlines);
}

WEAK void fputrooted(FILE *fp, int e, int dofoldlines) {
    fprintf(fp, "[fputrooted %d %d]", e, dofoldlines);
}

WEAK void resultheights(FILE *fp) {
    fprintf(fp, "[resultheights]");
}

WEAK void findbestratecombination() {
    reportfakes::findbestcalls++;
    bestratefound = 1;
}

WEAK void printbestratecombination(FILE *fp) {
    fprintf(fp, "[bestrates]");
}

WEAK void printbestratecombinationtofile(FILE *fp, int rhettype) {
    fprintf(fp, "[siterates %d]", rhettype);
}

// The interactive settings menu: the one-key commands that change the
// settings, the numeric prompts and dialogues, and the check for sequences
// without any known character after the user confirms (the display is in
// menushow.cpp).
//
// Answers are read from the stream handed to setoptions (standard input or
// the parameter file). A menu choice is the first character of an answer
// line; a number is read free-format and the rest of its line is dropped.
// Input that ends before "y" or "q" ends the run instead of waiting.
#include "control/menustate.h"

#include <cctype>
#include <cmath>
#include <cstdint>

#include "control/modelchoice.h"
#include "model/modelnames.h"
#include "util/numbers.h"
#include "util/settingdefaults.h"

// ---------------------------------------------------------------------------
// Settings shared by the menu's keys and the named options

void menurecode() {
    tpmradix = gettpmradix();
    translatedataset(Maxspc, Maxseqc, &Maxsite, Seqchars, &Seqchar, &Seqgapchar, &Seqotherchar);
}

void menurecodeandestimate() {
    menurecode();
    estimatebasefreqs();
}

void menusetdatatype(int type) {
    if (auto_datatype == 1) {
        auto_datatype = 0;
        guessdata_optn = data_optn;
    }
    data_optn = type;
    menurecodeandestimate();
}

void menusethky() {
    nuc_optn = 1;
    SH_optn = 0;
    HKY_optn = 1;
    TN_optn = 0;
    GTR_optn = 0;
    TSparam = DEFAULTS.TSparam;
    YRparam = DEFAULTS.YRparam;
    optim_optn = DEFAULTS.optim_optn;
    tstvf84 = DEFAULTS.tstvf84;
}

void menusettn() {
    HKY_optn = 0;
    TN_optn = 1;
    GTR_optn = 0;
    tstvf84 = DEFAULTS.tstvf84;
    TSparam = DEFAULTS.TSparam;
    YRparam = DEFAULTS.tnyrparam;
    optim_optn = DEFAULTS.optim_optn;
}

// GTR starts with the rates given (all 1); key 0 has them estimated.
void menusetgtr() {
    HKY_optn = 0;
    TN_optn = 0;
    GTR_optn = 1;
    GTR_ACrate = GTR_AGrate = GTR_ATrate = DEFAULTS.gtrrate;
    GTR_CGrate = GTR_CTrate = GTR_GTrate = DEFAULTS.gtrrate;
    optim_optn = 0;
}

bool menushavailable() {
    return !(Maxseqc % 2 == 1 && Maxseqc % 3 != 0);
}

// The doublet model starts with the HKY settings.
void menusetsh() {
    menusethky();
    nuc_optn = 0;
    SH_optn = 1;
    SHcodon = Maxseqc % 2 == 1 ? 1 : 0;
    menurecodeandestimate();
}

namespace {

// ---------------------------------------------------------------------------
// Reading answers

[[noreturn]] void menuinputended() {
    fprintf(stdout, "\n\n\nUnable to proceed (unexpected end of input in the settings menu)\n\n\n");
    vr_exit(1, nullptr, 0, __FILE__, __LINE__, exit_wait_optn);
}

// The lower-cased first character of the next answer line, or 0 for an empty
// line. End of input ends the run.
int readkey(FILE *in) {
    fflush(stdout);
    cvector line = myfgets(in);
    if (line[0] == '\0' && (feof(in) || ferror(in))) {
        free_cvector(line);
        menuinputended();
    }
    int key = tolower((unsigned char)line[0]);
    free_cvector(line);
    return key;
}

// Drops the rest of the current input line; a carriage return, alone or
// followed by a newline, also ends it.
void skipline(FILE *in) {
    for (;;) {
        int c = getc(in);
        if (c == EOF || c == '\n') return;
        if (c == '\r') {
            c = getc(in);
            if (c != '\n' && c != EOF) ungetc(c, in);
            return;
        }
    }
}

// The next free-format number. Text that is not a number yields NaN, which
// every caller treats as a value out of range. End of input ends the run.
double readnumber(FILE *in) {
    fflush(stdout);
    double value;
    int n = fscanf(in, "%lf", &value);
    if (n == EOF) menuinputended();
    if (n != 1) value = NAN;
    skipline(in);
    return value;
}

// True when v is a number within [lo, hi]; false for NaN.
bool inrange(double v, double lo, double hi) {
    return v >= lo && v <= hi;
}

// The largest count a uli setting holds.
const uint64_t ULIMAX = UINT32_MAX;

// ---------------------------------------------------------------------------
// Coding and frequencies

void notpossible() {
    fprintf(stdout, "\n\n\nThis is not a possible option!\n");
}

// A key that does not apply in the current state changes nothing.
bool refused() {
    notpossible();
    return false;
}

// ---------------------------------------------------------------------------
// Keys with a prompt or a cycle

void asknumtrial(FILE *in) {
    fprintf(stdout, "\n\n\nNumber of puzzling steps: ");
    double v = readnumber(in);
    uint64_t n;
    if (realtocount(v, 1, ULIMAX, &n)) {
        Numtrial = (uli)n;
    } else if (v > (double)ULIMAX) {
        fprintf(stdout, "\n\n\nThe number of puzzling");
        fprintf(stdout, " steps can't be larger than %lu\n", (unsigned long)ULIMAX);
        Numtrial = DEFAULTS.numtrial[0];
    } else {
        fprintf(stdout, "\n\n\nThe number of puzzling");
        fprintf(stdout, " steps can't be smaller than one\n");
        Numtrial = DEFAULTS.numtrial[0];
    }
}

void asklmqts(FILE *in) {
    fprintf(stdout, "\n\nEnter zero to use all possible");
    fprintf(stdout, " quartets in the analysis!\n");
    fprintf(stdout, "\nNumber of random quartets: ");
    uint64_t n;
    if (realtocount(readnumber(in), 0, ULIMAX, &n)) {
        lmqts = (uli)n;
    } else {
        fprintf(stdout,
                "\n\n\nThis is not a possible number of quartets (0 to %lu): all "
                "quartets are used\n",
                (unsigned long)ULIMAX);
        lmqts = 0;
    }
    compnumqts();
}

void askoutgroup(FILE *in) {
    fprintf(stdout, "\n\n\nSequence to be displayed as outgroup (1-%d, or 0 for last): ", Maxspc);
    double v = readnumber(in);
    if (!inrange(v, 0, Maxspc)) {
        fprintf(stdout, "\n\n\nSequences are numbered ");
        fprintf(stdout, "from 1 to %d\n", Maxspc);
        outgroup = DEFAULTS.outgroup;
    } else {
        int k = (int)v;
        outgroup = (k == 0) ? Maxspc - 1 : k - 1;
    }
}

void asklocroot(FILE *in) {
    int nbranches = 2 * Maxspc - 3;
    fprintf(stdout, "\n\n\nEnter an invalid branch number to search ");
    fprintf(stdout, "for the best location!\n");
    fprintf(stdout, "\nPlace root at branch (1-%d, 0=automatic): ", nbranches);
    double v = readnumber(in);
    if (inrange(v, 1, nbranches))
        locroot = (int)v - 1;
    else
        locroot = DEFAULTS.locroot;
}

void cycleestimationsource() {
    if (usertreeanalysis()) {
        if (utree_optn) {
            utree_optn = 0;
            qcalg_optn = 0;
        } else if (!qcalg_optn && seqnumcheck != 1) {
            qcalg_optn = 1;
        } else {
            utree_optn = 1;
            qcalg_optn = 0;
        }
    } else {
        qcalg_optn = (seqnumcheck == 1) ? 0 : !qcalg_optn;
    }
}

void cycledatatype() {
    if (auto_datatype == 1) {
        menusetdatatype(0);
        return;
    }
    if (data_optn == 0) {
        data_optn = 1;
    } else if (data_optn == 1) {
        data_optn = 2;
    } else {
        auto_datatype = 1;
        data_optn = guessdata_optn;
    }
    menurecodeandestimate();
}

// Key h for nucleotides: codon positions of single-site coding, or the
// layout of the doublets.
void cyclecodonordoublet() {
    if (nucsingle()) {
        if (Maxseqc % 3 != 0) {
            notpossible();
            return;
        }
        codon_optn = (codon_optn + 1) % 5;
        menurecode();
        if (Frequ_optn) estimatebasefreqs();
        return;
    }
    bool odd = Maxseqc % 2 == 1, bythree = Maxseqc % 3 == 0;
    if (odd && bythree) {
        SHcodon = 1;
        fprintf(stdout, "\n\n\nThis is the only possible option for the data set!\n");
    } else if (!odd && !bythree) {
        SHcodon = 0;
        fprintf(stdout, "\n\n\nThis is the only possible option for the data set!\n");
    } else if (!odd && bythree) {
        SHcodon = !SHcodon;
        menurecode();
        if (Frequ_optn) estimatebasefreqs();
    } else {
        notpossible();
    }
}

// Back to the amino-acid model guessed when the data were read.
void restoreguessedaamodel() {
    aamodel_optn = guessaamodel_optn;
    auto_aamodel = guessauto_aamodel;
}

// The first row of the amino-acid table after row m that the model key steps
// through, -1 for none.
int nextincycle(int m) {
    for (int k = m + 1; k < NUMAAMODELS; k++)
        if (aamodels[k].incycle) return k;
    return -1;
}

// The models of the cycle in table order, then the guess again. Leaving the
// automatic choice, and any model outside the cycle, starts at the first.
void cycleaminoacidmodel() {
    if (auto_aamodel == 0 && aamodels[aamodel_optn].incycle) {
        int next = nextincycle(aamodel_optn);
        if (next < 0)
            restoreguessedaamodel();
        else
            aamodel_optn = next;
        return;
    }
    auto_aamodel = 0;
    aamodel_optn = nextincycle(-1);
}

void cyclenucleotidemodel() {
    if (doublets()) {
        menusethky();
        menurecodeandestimate();
    } else if (hkymodel()) {
        menusettn();
    } else if (tnmodel()) {
        menusetgtr();
    } else if (!menushavailable()) {
        fprintf(stdout, "\n\n\nSH model not ");
        fprintf(stdout, "available for the data set!\n");
        menusethky();
    } else {
        menusetsh();
    }
}

void cyclemodel() {
    if (data_optn == 1)
        cycleaminoacidmodel();
    else if (data_optn == 0)
        cyclenucleotidemodel();
    else
        fprintf(stdout, "\n\n\nNo other model available!\n");
}

void askf84(FILE *in) {
    fprintf(stdout, "\n\n\n");
    fprintf(stdout, "F84 (%s) is the TN model restricted to a single\n", modelreference(MN_F84));
    fprintf(stdout, "parameter, the expected transition/transversion ratio, from which\n");
    fprintf(stdout, "both TN parameters follow.\n\n");
    fprintf(stdout, "F84 expected transition/transversion ratio: ");
    double v = readnumber(in);
    if (!(v > 0) || !std::isfinite(v)) {
        tstvf84 = 0.0;
    } else {
        tstvf84 = v;
        makeF84model();
    }
}

// The largest GTR rate the menu accepts: the rates are relative, and far
// beyond this the scaling of the rate matrix loses every other rate.
const double GTRRATEMAX = 1000000.0;

// True when the positive rates (rate k taken as v) connect all four
// nucleotides, so that every state can reach every other.
bool gtrconnected(int k, double v) {
    double rates[6];
    for (int r = 0; r < 6; r++) rates[r] = r == k ? v : *gtrrate(r);
    return gtrratesconnected(rates);
}

// The GTR rate of menu key k + 1. A rate that is not a number from 0 to
// GTRRATEMAX, or that would leave a nucleotide without substitutions, is
// refused and the rate stays as it was.
void askgtrrate(FILE *in, int k) {
    fprintf(stdout, "\n%s substitution rate: ", gtrpair(k));
    double v = readnumber(in);
    if (!inrange(v, 0.0, GTRRATEMAX)) {
        fprintf(stdout, "\n\n\nThis is not a possible rate (0 to %.0f)!\n", GTRRATEMAX);
        return;
    }
    if (!gtrconnected(k, v)) {
        fprintf(stdout, "\n\n\nThis is not a possible rate: the rates must connect all four "
                        "nucleotides!\n");
        return;
    }
    *gtrrate(k) = v;
}

// Asks for a parameter that is estimated from the data set unless the answer
// is a number within [lo, hi] (the note follows the invitation to estimate).
// True with the answer in *v for a number in range; false when the
// parameter is to be estimated.
bool askestimable(FILE *in, const char *note, const char *name, double lo, double hi, double *v) {
    fprintf(stdout, "\n\n\nEnter an invalid value for estimation from data set!%s\n", note);
    fprintf(stdout, "\n%s (%.2f-%.2f): ", name, lo, hi);
    *v = readnumber(in);
    return inrange(*v, lo, hi);
}

void asktsparam(FILE *in) {
    tstvf84 = 0.0;
    double v;
    bool given =
        askestimable(in, " (0.5 for JC69/F81)", "Transition/transversion parameter", 0.2, 30.0, &v);
    optim_optn = given ? 0 : 1;
    TSparam = given ? v : DEFAULTS.TSparam;
}

void askyrparam(FILE *in) {
    tstvf84 = 0.0;
    double v;
    if (!askestimable(in, "", "Y/R transition parameter", 0.1, 6.0, &v)) {
        optim_optn = 1;
        YRparam = DEFAULTS.tnyrparam;
    } else if (v == 1.0) {
        // Equal transition parameters: the model is HKY.
        TN_optn = 0;
        GTR_optn = 0;
        HKY_optn = 1;
        YRparam = 1.0;
        if (optim_optn) TSparam = DEFAULTS.TSparam;
    } else {
        YRparam = v;
        optim_optn = 0;
    }
}

const char *frequencyname() {
    if (data_optn == 1) return "Amino acid";
    if (doublets()) return "Doublet";
    if (data_optn == 0) return "Nucleotide";
    return "Binary state";
}

void frequencydialogue(FILE *in) {
    if (!Frequ_optn) {
        estimatebasefreqs();
        return;
    }
    tstvf84 = 0.0;
    Frequ_optn = 0;
    fprintf(stdout, "\n\n\n%s", frequencyname());
    fprintf(stdout, " frequencies (in %%):\n\n");
    double sum = 0.0;
    for (int i = 0; i < tpmradix - 1; i++) {
        fprintf(stdout, "pi(%s) = ", int2code(i));
        double v = readnumber(in);
        if (std::isnan(v)) {
            fprintf(stdout, "\n\n\nThis is not a frequency\n");
            estimatebasefreqs();
            return;
        }
        if (v < 0) {
            fprintf(stdout, "\n\n\nNegative frequency not possible\n");
            estimatebasefreqs();
            return;
        }
        Freqtpm[i] = v / 100.0;
        sum += Freqtpm[i];
        // The tolerance keeps percentages that add up to exactly 100 from
        // failing through rounding of their decimal fractions.
        if (sum > 1.0 + 1e-12) {
            fprintf(stdout, "\n\n\nThe sum of ");
            fprintf(stdout, "all frequencies exceeds");
            fprintf(stdout, " 100%%\n");
            estimatebasefreqs();
            return;
        }
    }
    double last = 1.0 - sum;
    Freqtpm[tpmradix - 1] = last > 0.0 ? last : 0.0;
}

// Adds sequence i to the cluster of the answer; false for an answer that is
// not a cluster of the current dialogue.
bool assigncluster(int key, int i) {
    switch (key) {
    case 'a':
        clusterA[clustA++] = i;
        return true;
    case 'b':
        clusterB[clustB++] = i;
        return true;
    case 'x':
        return true;
    case 'c':
        if (numclust < 3) return false;
        clusterC[clustC++] = i;
        return true;
    case 'd':
        if (numclust < 4) return false;
        clusterD[clustD++] = i;
        return true;
    default:
        return false;
    }
}

// Checks the cluster sizes and reports every failure; false when any.
bool clustersvalid() {
    bool ok = true;
    int sizes[4] = {clustA, clustB, clustC, clustD};
    const char names[4] = {'a', 'b', 'c', 'd'};
    for (int k = 0; k < numclust; k++) {
        // At least two sequences: both clusters of two, and cluster c of three.
        bool needtwo = numclust == 2 || (numclust == 3 && k == 2);
        if (sizes[k] == 0) {
            fprintf(stdout, "\n\n\nNo sequence in cluster %c\n", names[k]);
            ok = false;
        } else if (needtwo && sizes[k] == 1) {
            fprintf(stdout, "\n\n\nOnly one sequence in cluster %c\n", names[k]);
            ok = false;
        }
    }
    return ok;
}

void clusterdialogue(FILE *in) {
    clustA = clustB = clustC = clustD = 0;
    clusterfilenames = 0; // the clusters are no longer those of the cluster file
    if (numclust != 1) {
        numclust = 1;
        compnumqts();
        return;
    }
    fprintf(stdout, "\n\n\nNumber of clusters (2-4): ");
    double v = readnumber(in);
    if (!inrange(v, 2, 4)) {
        numclust = 1;
        fprintf(stdout, "\n\n\nOnly 2, 3, or 4 ");
        fprintf(stdout, "clusters possible\n");
        compnumqts();
        return;
    }
    numclust = (int)v;
    fprintf(stdout, "\nDistribute all sequences over the ");
    if (numclust == 2) {
        fprintf(stdout, "two clusters [a] and [b] (at least two\n");
        fprintf(stdout, "sequences per cluster are necessary), ");
        fprintf(stdout, "type [x] to exclude a sequence\n");
    } else if (numclust == 3) {
        fprintf(stdout, "three clusters [a], [b], and [c]\n");
        fprintf(stdout, "(at least one sequence in cluster [a] and [b], and at least two\n");
        fprintf(stdout, "sequences in [c] are necessary), ");
        fprintf(stdout, "type [x] to exclude a sequence\n");
    } else {
        fprintf(stdout, "four [c]lusters [a], [b], [c], and [d]\n");
        fprintf(stdout, "(at least one sequence per cluster is necessary),\n");
        fprintf(stdout, "type [x] to exclude a sequence ");
    }
    fprintf(stdout, "and [q] to get back to the menu:\n\n");

    for (int i = 0; i < Maxspc; i++) {
        for (;;) {
            fputid10(stdout, i);
            fprintf(stdout, ": ");
            int key = readkey(in);
            if (key == 'q') {
                clustA = clustB = clustC = clustD = 0;
                numclust = 1;
                compnumqts();
                return;
            }
            if (assigncluster(key, i)) break;
        }
    }

    if (!clustersvalid()) {
        numclust = 1;
    } else {
        fprintf(stdout, "\nNumber of sequences in each cluster:\n\n");
        fprintf(stdout, "Cluster a: %d\n", clustA);
        fprintf(stdout, "Cluster b: %d\n", clustB);
        if (numclust >= 3) fprintf(stdout, "Cluster c: %d\n", clustC);
        if (numclust == 4) fprintf(stdout, "Cluster d: %d\n", clustD);
        fprintf(stdout, "\nExcluded sequences: ");
        fprintf(stdout, "%d\n", Maxspc - clustA - clustB - clustC - clustD);
    }
    compnumqts();
}

void cyclerhetmode() {
    menusetrhetmode((rhetmode + 1) % 4);
}

} // namespace

// The settings each rate-heterogeneity model starts with.
void menusetrhetmode(int mode) {
    rhetmode = mode;
    Geta = 1.0 / (DEFAULTS.gammashape + 1.0);
    fracinv = DEFAULTS.fracinv;
    switch (rhetmode) {
    case 1:
        numcats = DEFAULTS.gammacats;
        grate_optim = 1;
        fracinv_optim = 0;
        break;
    case 2:
        approxp_optn = 0;
        numcats = 1;
        grate_optim = 0;
        fracinv_optim = 1;
        break;
    case 3:
        approxp_optn = 0;
        numcats = DEFAULTS.gammacats;
        grate_optim = 1;
        fracinv_optim = 1;
        break;
    default:
        numcats = 1;
        grate_optim = 0;
        fracinv_optim = 0;
        break;
    }
}

namespace {

void askfracinv(FILE *in) {
    double v;
    bool given =
        askestimable(in, "", "Fraction of invariable sites among all sites", 0.0, 0.99, &v);
    fracinv_optim = given ? 0 : 1;
    fracinv = given ? v : DEFAULTS.fracinv;
}

void askalpha(FILE *in) {
    double v;
    bool given = askestimable(in, "", "Gamma distribution parameter alpha", 1.0 / 99.0, 99.0, &v);
    grate_optim = given ? 0 : 1;
    Geta = 1.0 / ((given ? v : DEFAULTS.gammashape) + 1.0);
}

void asknumcats(FILE *in) {
    fprintf(stdout, "\n\n\nNumber of Gamma rate categories (%d-%d): ", 4, 16);
    double v = readnumber(in);
    if (!inrange(v, 4, 16)) {
        fprintf(stdout, "\n\n\nThis number of categories is not available!\n");
        numcats = DEFAULTS.gammacats;
    } else {
        numcats = (int)v;
    }
}

// Applies one menu key; returns true for the confirming "y".
bool applykey(int key, FILE *in) {
    switch (key) {
    case 'b':
        typ_optn = (seqnumcheck == 1) ? 0 : !typ_optn;
        break;
    case 'k':
        if (!treerecon()) return refused();
        vorranmode = (vorranmode + 1) % 4;
        if (qpuzzling() && seqnumcheck != 0) vorranmode = 1;
        break;
    case 'v':
        if (!(qpuzzling() || lmapping())) return refused();
        if (quartcrit_optn == 0) {
            quartcrit_optn = 1;
            approxqp_optn = 0;
        } else {
            quartcrit_optn = 0;
            approxqp_optn = 1;
        }
        break;
    case 'n':
        if (qpuzzling())
            asknumtrial(in);
        else if (lmapping())
            asklmqts(in);
        else
            notpossible();
        break;
    case '8':
        if (!qpuzzling()) return refused();
        mlrefine_optn = !mlrefine_optn;
        break;
    case 'o':
        if (!outgroupshown()) return refused();
        askoutgroup(in);
        break;
    case 'z':
        if (!withclockoptions()) return refused();
        compclock = !compclock;
        break;
    case 'l':
        if (!(withclockoptions() && compclock)) return refused();
        asklocroot(in);
        break;
    case 'g':
        if (!lmapping()) return refused();
        clusterdialogue(in);
        break;
    case 'e':
        if (invariablesites() && fracinv_optim)
            fprintf(stdout, "\n\n\nInvariable sites estimation needs to be exact!\n");
        else
            approxp_optn = !approxp_optn;
        break;
    case 'x':
        cycleestimationsource();
        break;
    case '9':
        fprintf(stdout, "\n");
        if (savenexus_optn) {
            savenexus_optn = 0;
        } else {
            savenexusptorder_optn = 1;
            savenexusptsplits_optn = 1;
            savenexus_optn = 1;
            savenexusjoin_optn = 1;
        }
        break;
    case 'u':
        if (!qpuzzling()) return refused();
        show_optn = !show_optn;
        break;
    case 'j':
        if (!qpuzzling()) return refused();
        listqptrees_optn = (listqptrees_optn + 1) % 4;
        break;
    case 'd':
        cycledatatype();
        break;
    case 'h':
        if (data_optn != 0) return refused();
        cyclecodonordoublet();
        break;
    case 'm':
        cyclemodel();
        break;
    case 'p':
        if (!tnmodel()) return refused();
        askf84(in);
        break;
    case '0':
        // The GTR rates estimated from the data, or the rates of keys 1 to 6.
        if (!gtrmodel()) return refused();
        optim_optn = !optim_optn;
        break;
    case '1':
    case '2':
    case '3':
    case '4':
    case '5':
    case '6': {
        if (!gtrmodel() || optim_optn) return refused();
        askgtrrate(in, key - '1');
        break;
    }
    case 't':
        // Only where the parameter is part of the model; GTR has no
        // transition/transversion parameter.
        if (!(hkymodel() || tnmodel() || doublets())) return refused();
        asktsparam(in);
        break;
    case 'r':
        if (!tnmodel()) return refused();
        askyrparam(in);
        break;
    case 's':
        if (!doublets()) return refused();
        sym_optn = !sym_optn;
        break;
    case 'f':
        frequencydialogue(in);
        break;
    case 'w':
        cyclerhetmode();
        break;
    case 'i':
        if (!invariablesites()) return refused();
        askfracinv(in);
        break;
    case 'a':
        if (!gammarates()) return refused();
        askalpha(in);
        break;
    case 'c':
        if (!gammarates()) return refused();
        asknumcats(in);
        break;
    case 'q':
        fprintf(stdout, "\n\n\n");
        vr_exit(0, nullptr, 0, __FILE__, __LINE__, exit_wait_optn);
    case 'y':
        fprintf(stdout, "\n");
        return true;
    case 0:
        break; // an empty answer shows the menu again
    default:
        notpossible();
        break;
    }
    return false;
}

// A sequence without any known state cannot be placed in a tree.
bool onlyunknown(int i) {
    for (int j = 0; j < Maxsite; j++)
        if (Seqchar[i][j] != tpmradix) return false;
    return true;
}

} // namespace

void menufinalcheck() {
    int found = 0;
    for (int i = 0; i < Maxspc; i++) {
        if (!onlyunknown(i)) continue;
        if (found == 0) {
            fprintf(stdout, "\n\n\n");
            fprintf(stdout, "\n\n\nUnable to proceed (only ambiguous characters ('-', '?', 'X', "
                            "...) \nin sequence(s) '");
        } else {
            fprintf(stdout, "', '");
        }
        fputid(stdout, i);
        found++;
    }
    if (found > 0) {
        fprintf(stdout, "')\n\n\n");
        vr_exit(1, nullptr, 0, __FILE__, __LINE__, exit_wait_optn);
    }
}

void setoptions(FILE *param_in) {
    setmenudefaults();
    // The quartet count shown for likelihood mapping follows the defaults.
    compnumqts();
    if (runopts.given) {
        // The named options replace the menu, unless a parameter file asks
        // for it: its keys then start from the named settings.
        applyrunoptions();
        if (paramfilename[0] == '\0') {
            showsettings();
            fprintf(stdout, "\n");
            menufinalcheck();
            return;
        }
    }
    for (;;) {
        showmenu();
        if (applykey(readkey(param_in), param_in)) break;
    }
    menufinalcheck();
}

int auto_datatype = 0, guessdata_optn = 0, auto_aamodel = 0, guessauto_aamodel = 0;
constinit int guessaamodel_optn = DEFAULTAAMODEL;

void rememberguesses() {
    auto_datatype = 1;
    auto_aamodel = data_optn == 1 ? 1 : 2;
    guessaamodel_optn = aamodel_optn;
    guessauto_aamodel = auto_aamodel;
}

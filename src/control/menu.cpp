// The interactive settings menu: display of the current settings, one-key
// commands that change them, the numeric prompts and dialogues, and the check
// for sequences without any known character after the user confirms.
//
// Answers are read from the stream handed to setoptions (standard input or
// the parameter file). A menu choice is the first character of an answer
// line; a number is read free-format and the rest of its line is dropped.
// Input that ends before "y" or "q" ends the run instead of waiting.
#include "control/vorran.h"

#include <cctype>
#include <cmath>
#include <cstdint>

#include "control/modelnames.h"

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

// A count entered for a uli setting: negative values and NaN give 0, values
// beyond the uli range the largest uli.
uli touli(double v) {
    if (!(v >= 0)) return 0;
    if (v >= (double)UINT32_MAX) return (uli)UINT32_MAX;
    return (uli)v;
}

// ---------------------------------------------------------------------------
// State predicates shared by the display and the keys

bool treerecon() {
    return typ_optn == 0;
}
bool lmapping() {
    return typ_optn == 1;
}
bool qpuzzling() {
    return typ_optn == 0 && vorranmode == 0;
}
bool usertreeanalysis() {
    return typ_optn == 0 && (vorranmode == 1 || vorranmode == 2);
}
bool withclockoptions() {
    return typ_optn == 0 && vorranmode <= 2;
}
bool outgroupshown() {
    return typ_optn == 0 && (vorranmode == 0 || vorranmode == 2);
}
bool nucsingle() {
    return data_optn == 0 && nuc_optn;
}
bool doublets() {
    return data_optn == 0 && !nuc_optn && SH_optn;
}
bool hkymodel() {
    return nucsingle() && HKY_optn;
}
bool tnmodel() {
    return nucsingle() && !HKY_optn && TN_optn;
}
bool gtrmodel() {
    return nucsingle() && !HKY_optn && !TN_optn && GTR_optn;
}
bool codonselectable() {
    return nucsingle() && Maxseqc % 3 == 0;
}
bool gammarates() {
    return rhetmode == 1 || rhetmode == 3;
}
bool invariablesites() {
    return rhetmode == 2 || rhetmode == 3;
}

// ---------------------------------------------------------------------------
// Coding and frequencies

// Codes the characters again under the current data type and coding.
void recode() {
    tpmradix = gettpmradix();
    translatedataset(Maxspc, Maxseqc, &Maxsite, Seqchars, &Seqchar, &Seqgapchar, &Seqotherchar);
}

void recodeandestimate() {
    recode();
    estimatebasefreqs();
}

// ---------------------------------------------------------------------------
// Display

void showaminoacidmodels() {
    if (auto_aamodel == 1)
        fprintf(stdout, "Auto: ");
    else if (auto_aamodel == 2)
        fprintf(stdout, "Def.: ");
    const int flags[] = {Dayhf_optn,    Jtt_optn,  mtrev_optn, cprev_optn,
                         blosum62_optn, vtmv_optn, wag_optn,   lg_optn};
    const int ids[] = {MN_DAYHOFF,  MN_JTT, MN_MTREV24, MN_CPREV45,
                       MN_BLOSUM62, MN_VT,  MN_WAG,     MN_LG};
    int shown = 0;
    for (int i = 0; i < 8; i++)
        if (flags[i]) {
            fputmodelline(stdout, ids[i]);
            shown++;
        }
    // Without any flag the rate matrix is LG.
    if (shown == 0) fputmodelline(stdout, MN_LG);
}

void showgeneraloptions() {
    fprintf(stdout, "\n\n\nGENERAL OPTIONS");
    if (seqnumcheck == 1)
        fprintf(stdout, " (no quartet methods available - too few sequences)\n");
    else if (seqnumcheck == 2)
        fprintf(stdout, " (no quartet puzzling available - too many sequences)\n");
    else
        fprintf(stdout, "\n");

    fprintf(stdout, " b                     Type of analysis?  ");
    if (typ_optn == 0)
        fprintf(stdout, seqnumcheck == 1 ? "Tree reconstruction (only possible)\n"
                                         : "Tree reconstruction\n");
    else
        fprintf(stdout, "Likelihood mapping\n");

    if (treerecon()) {
        fprintf(stdout, " k                Tree search procedure?  ");
        switch (vorranmode) {
        case 0:
            fprintf(stdout, "Quartet puzzling\n");
            break;
        case 1:
            fprintf(stdout, "Evaluate user defined trees\n");
            break;
        case 2:
            fprintf(stdout, "Consensus of user defined trees\n");
            break;
        default:
            fprintf(stdout, "Pairwise distances only (no tree)\n");
            break;
        }
    }
    if (lmapping() || qpuzzling()) {
        fprintf(stdout, " v         Quartet evaluation criterion?  ");
        switch (quartcrit_optn) {
        case 0:
            fprintf(stdout, "Approximate maximum likelihood (ML)\n");
            break;
        case 1:
            fprintf(stdout, "Exact maximum likelihood (ML)\n");
            break;
        case 2:
            fprintf(stdout, "Maximum parsimony (MP)\n");
            break;
        case 3:
            fprintf(stdout, "Minimum evolution (ME)\n");
            break;
        default:
            fprintf(stdout, "Neighbor Joining (NJ)\n");
            break;
        }
    }
    if (qpuzzling())
        fprintf(stdout, " n             Number of puzzling steps?  %lu\n", (unsigned long)Numtrial);
    if (outgroupshown()) {
        fprintf(stdout, " o                  Display as outgroup?  ");
        fputid(stdout, outgroup);
        fprintf(stdout, " (%d)\n", outgroup + 1);
    }
    if (withclockoptions()) {
        fprintf(stdout, " z     Compute clocklike branch lengths?  ");
        fprintf(stdout, compclock ? "Yes\n" : "No\n");
        if (compclock) {
            fprintf(stdout, " l                     Location of root?  ");
            if (locroot < 0) {
                fprintf(stdout, "Best place (automatic search)\n");
            } else if (locroot < Maxspc) {
                fprintf(stdout, "Branch %d (", locroot + 1);
                fputid(stdout, locroot);
                fprintf(stdout, ")\n");
            } else {
                fprintf(stdout, "Branch %d (internal branch)\n", locroot + 1);
            }
        }
    }
    if (lmapping()) {
        fprintf(stdout, " g          Group sequences in clusters?  ");
        if (numclust == 1)
            fprintf(stdout, "No\n");
        else
            fprintf(stdout, "Yes (%d clusters as specified)\n", numclust);
        fprintf(stdout, " n                   Number of quartets?  ");
        if (lmqts == 0)
            fprintf(stdout, "%lu (all possible)\n", (unsigned long)Numquartets);
        else
            fprintf(stdout, "%lu (random choice)\n", (unsigned long)lmqts);
    }
    fprintf(stdout, " e                  Parameter estimates?  ");
    fprintf(stdout, approxp_optn ? "Approximate (faster)\n" : "Exact (slow)\n");
    fprintf(stdout, " x            Parameter estimation uses?  ");
    if (usertreeanalysis() && utree_optn)
        fprintf(stdout, "1st input tree\n");
    else if (qcalg_optn)
        fprintf(stdout, "Quartet sampling + NJ tree\n");
    else
        fprintf(stdout, "Neighbor-joining tree\n");
}

void showoutputoptions() {
    if (!(treerecon() && vorranmode != 3)) return;
    fprintf(stdout, "OUTPUT OPTIONS\n");
    if (vorranmode <= 2) {
        fprintf(stdout, " 9   List puzzling trees/splits (NEXUS)?  ");
        fprintf(stdout, savenexus_optn ? "yes\n" : "No\n");
    }
    if (qpuzzling()) {
        fprintf(stdout, " u             List unresolved quartets?  %s\n", show_optn ? "Yes" : "No");
        fprintf(stdout, " j             List puzzling step trees?  ");
        switch (listqptrees_optn) {
        case 0:
            fprintf(stdout, "No\n");
            break;
        case 1:
            fprintf(stdout, "Unique topologies\n");
            break;
        case 2:
            fprintf(stdout, "Unique topologies & Chronological list\n");
            break;
        default:
            fprintf(stdout, "Chronological list only\n");
            break;
        }
    }
}

void showsubstitutionprocess() {
    fprintf(stdout, "SUBSTITUTION PROCESS\n");
    fprintf(stdout, " d          Type of sequence input data?  ");
    if (auto_datatype == 1) fprintf(stdout, "Auto: ");
    if (data_optn == 0)
        fprintf(stdout, "Nucleotides\n");
    else if (data_optn == 1)
        fprintf(stdout, "Amino acids\n");
    else
        fprintf(stdout, "Binary states\n");

    if (codonselectable()) {
        fprintf(stdout, " h             Codon positions selected?  ");
        switch (codon_optn) {
        case 0:
            fprintf(stdout, "Use all positions\n");
            break;
        case 1:
            fprintf(stdout, "Use only 1st positions\n");
            break;
        case 2:
            fprintf(stdout, "Use only 2nd positions\n");
            break;
        case 3:
            fprintf(stdout, "Use only 3rd positions\n");
            break;
        default:
            fprintf(stdout, "Use 1st and 2nd positions\n");
            break;
        }
    }

    fprintf(stdout, " m                Model of substitution?  ");
    if (data_optn == 0) {
        if (doublets())
            fputmodelline(stdout, MN_SH);
        else if (hkymodel())
            fputmodelline(stdout, MN_HKY);
        else if (tnmodel())
            fputmodelline(stdout, MN_TN);
        else
            fputmodelline(stdout, MN_GTR);
    } else if (data_optn == 1) {
        showaminoacidmodels();
    } else {
        fputmodelline(stdout, MN_TWOSTATE);
    }

    if (tnmodel()) {
        fprintf(stdout, " p      Constrain TN model to F84 model?  ");
        if (tstvf84 != 0.0)
            fprintf(stdout, "Yes (Ts/Tv ratio = %.2f)\n", tstvf84);
        else
            fprintf(stdout, "No\n");
    }
    if (gtrmodel()) {
        fprintf(stdout, " 1  A-C rate?  ");
        fprintf(stdout, "%-23.2f", GTR_ACrate);
        fprintf(stdout, " 2  A-G rate?  ");
        fprintf(stdout, "%-23.2f\n", GTR_AGrate);
        fprintf(stdout, " 3  A-T rate?  ");
        fprintf(stdout, "%-23.2f", GTR_ATrate);
        fprintf(stdout, " 4  C-G rate?  ");
        fprintf(stdout, "%-23.2f\n", GTR_CGrate);
        fprintf(stdout, " 5  C-T rate?  ");
        fprintf(stdout, "%-23.2f", GTR_CTrate);
        fprintf(stdout, " 6  G-T rate?  ");
        fprintf(stdout, "%-23.2f\n", GTR_GTrate);
    }
    if (hkymodel() || tnmodel() || doublets()) {
        fprintf(stdout, " t    Transition/transversion parameter?  ");
        if (optim_optn)
            fprintf(stdout, "Estimate from data set\n");
        else
            fprintf(stdout, "%.2f\n", TSparam);
    }
    if (tnmodel()) {
        fprintf(stdout, " r             Y/R transition parameter?  ");
        if (optim_optn)
            fprintf(stdout, "Estimate from data set\n");
        else
            fprintf(stdout, "%.2f\n", YRparam);
    }
    if (doublets()) {
        fprintf(stdout, " h                  Doublets defined by?  ");
        fprintf(stdout,
                SHcodon ? "1st and 2nd codon positions\n" : "1st+2nd, 3rd+4th, etc. site\n");
    }
    if (data_optn == 1)
        fprintf(stdout, " f               Amino acid frequencies?  ");
    else if (doublets())
        fprintf(stdout, " f                  Doublet frequencies?  ");
    else if (data_optn == 0)
        fprintf(stdout, " f               Nucleotide frequencies?  ");
    else
        fprintf(stdout, " f             Binary state frequencies?  ");
    fprintf(stdout, "%s\n", Frequ_optn ? "Estimate from data set" : "Use specified values");
    if (doublets())
        fprintf(stdout, " s       Symmetrize doublet frequencies?  %s\n", sym_optn ? "Yes" : "No");
}

void showrateheterogeneity() {
    fprintf(stdout, "RATE HETEROGENEITY\n");
    fprintf(stdout, " w          Model of rate heterogeneity?  ");
    switch (rhetmode) {
    case 0:
        fprintf(stdout, "Uniform rate\n");
        break;
    case 1:
        fprintf(stdout, "Gamma distributed rates\n");
        break;
    case 2:
        fprintf(stdout, "Two rates (1 invariable + 1 variable)\n");
        break;
    default:
        fprintf(stdout, "Mixed (1 invariable + %d Gamma rates)\n", numcats);
        break;
    }
    if (invariablesites()) {
        fprintf(stdout, " i         Fraction of invariable sites?  ");
        if (fracinv_optim) {
            fprintf(stdout, "Estimate from data set");
        } else {
            fprintf(stdout, "%.2f", fracinv);
            if (fracinv == 0.0) fprintf(stdout, " (all sites variable)");
        }
        fprintf(stdout, "\n");
    }
    if (gammarates()) {
        fprintf(stdout, " a   Gamma distribution parameter alpha?  ");
        if (grate_optim) {
            fprintf(stdout, "Estimate from data set\n");
        } else {
            double alpha = (1.0 - Geta) / Geta;
            if (Geta > 0.5)
                fprintf(stdout, "%.2f (strong rate heterogeneity)\n", alpha);
            else
                fprintf(stdout, "%.2f (weak rate heterogeneity)\n", alpha);
        }
        fprintf(stdout, " c      Number of Gamma rate categories?  %d\n", numcats);
    }
}

void showmenu() {
    showgeneraloptions();
    showoutputoptions();
    showsubstitutionprocess();
    showrateheterogeneity();
    fprintf(stdout, "\nQuit [q], confirm [y], or change [menu] settings: ");
}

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
    if (!(v >= 1)) {
        fprintf(stdout, "\n\n\nThe number of puzzling");
        fprintf(stdout, " steps can't be smaller than one\n");
        Numtrial = 1000;
    } else {
        Numtrial = touli(v);
    }
}

void asklmqts(FILE *in) {
    fprintf(stdout, "\n\nEnter zero to use all possible");
    fprintf(stdout, " quartets in the analysis!\n");
    fprintf(stdout, "\nNumber of random quartets: ");
    lmqts = touli(readnumber(in));
    compnumqts();
}

void askoutgroup(FILE *in) {
    fprintf(stdout, "\n\n\nSequence to be displayed as outgroup (1-%d, or 0 for last): ", Maxspc);
    double v = readnumber(in);
    if (!inrange(v, 0, Maxspc)) {
        fprintf(stdout, "\n\n\nSequences are numbered ");
        fprintf(stdout, "from 1 to %d\n", Maxspc);
        outgroup = 0;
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
        locroot = -1;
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
        auto_datatype = 0;
        guessdata_optn = data_optn;
        data_optn = 0;
    } else if (data_optn == 0) {
        data_optn = 1;
    } else if (data_optn == 1) {
        data_optn = 2;
    } else {
        auto_datatype = 1;
        data_optn = guessdata_optn;
    }
    recodeandestimate();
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
        recode();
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
        recode();
        if (Frequ_optn) estimatebasefreqs();
    } else {
        notpossible();
    }
}

void setaminoacidmodel(int dayhf, int jtt, int mtrev, int cprev, int blosum62, int vtmv, int wag,
                       int lg) {
    Dayhf_optn = dayhf;
    Jtt_optn = jtt;
    mtrev_optn = mtrev;
    cprev_optn = cprev;
    blosum62_optn = blosum62;
    vtmv_optn = vtmv;
    wag_optn = wag;
    lg_optn = lg;
}

void cycleaminoacidmodel() {
    if (auto_aamodel != 0) {
        auto_aamodel = 0;
        setaminoacidmodel(1, 0, 0, 0, 0, 0, 0, 0);
    } else if (Dayhf_optn) {
        setaminoacidmodel(0, 1, 0, 0, 0, 0, 0, 0);
    } else if (Jtt_optn) {
        setaminoacidmodel(0, 0, 1, 0, 0, 0, 0, 0);
    } else if (mtrev_optn) {
        setaminoacidmodel(0, 0, 0, 0, 1, 0, 0, 0);
    } else if (blosum62_optn) {
        setaminoacidmodel(0, 0, 0, 0, 0, 1, 0, 0);
    } else if (vtmv_optn) {
        setaminoacidmodel(0, 0, 0, 0, 0, 0, 1, 0);
    } else if (wag_optn) {
        setaminoacidmodel(0, 0, 0, 0, 0, 0, 0, 1);
    } else if (lg_optn) {
        // Back to the model chosen when the data were read.
        setaminoacidmodel(guessDayhf_optn, guessJtt_optn, guessmtrev_optn, guesscprev_optn,
                          guessblosum62_optn, guessvtmv_optn, guesswag_optn, guesslg_optn);
        auto_aamodel = guessauto_aamodel;
    } else {
        setaminoacidmodel(1, 0, 0, 0, 0, 0, 0, 0);
    }
}

// Single-site HKY with its parameters to be estimated.
void sethkymodel() {
    nuc_optn = 1;
    SH_optn = 0;
    HKY_optn = 1;
    TN_optn = 0;
    GTR_optn = 0;
    TSparam = 2.0;
    YRparam = 1.0;
    optim_optn = 1;
    tstvf84 = 0.0;
}

void cyclenucleotidemodel() {
    if (doublets()) {
        sethkymodel();
        recodeandestimate();
    } else if (hkymodel()) {
        HKY_optn = 0;
        TN_optn = 1;
        GTR_optn = 0;
        tstvf84 = 0.0;
        TSparam = 2.0;
        YRparam = 0.9;
        optim_optn = 1;
    } else if (tnmodel()) {
        HKY_optn = 0;
        TN_optn = 0;
        GTR_optn = 1;
        GTR_ACrate = GTR_AGrate = GTR_ATrate = 1.0;
        GTR_CGrate = GTR_CTrate = GTR_GTrate = 1.0;
        optim_optn = 0;
    } else {
        bool odd = Maxseqc % 2 == 1, bythree = Maxseqc % 3 == 0;
        if (odd && !bythree) {
            fprintf(stdout, "\n\n\nSH model not ");
            fprintf(stdout, "available for the data set!\n");
            sethkymodel();
            return;
        }
        nuc_optn = 0;
        SH_optn = 1;
        HKY_optn = 1;
        TN_optn = 0;
        GTR_optn = 0;
        TSparam = 2.0;
        YRparam = 1.0;
        optim_optn = 1;
        tstvf84 = 0.0;
        SHcodon = odd ? 1 : 0;
        recodeandestimate();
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
    if (!(v > 0)) {
        tstvf84 = 0.0;
    } else {
        tstvf84 = v;
        makeF84model();
    }
}

void askgtrrate(FILE *in, const char *prompt, double *rate) {
    fprintf(stdout, "%s", prompt);
    double v = readnumber(in);
    // Text that is not a number leaves the rate as it was.
    if (std::isfinite(v)) *rate = v;
}

void asktsparam(FILE *in) {
    tstvf84 = 0.0;
    fprintf(stdout, "\n\n\nEnter an invalid value for ");
    fprintf(stdout, "estimation from data set! (0.5 for JC69/F81)\n");
    fprintf(stdout, "\nTransition/transversion parameter (%.2f-%.2f): ", 0.20, 30.00);
    double v = readnumber(in);
    if (!inrange(v, 0.2, 30.0)) {
        optim_optn = 1;
        TSparam = 2.0;
    } else {
        TSparam = v;
        optim_optn = 0;
    }
}

void askyrparam(FILE *in) {
    tstvf84 = 0.0;
    fprintf(stdout, "\n\n\nEnter an invalid value ");
    fprintf(stdout, "for estimation from data set!\n");
    fprintf(stdout, "\nY/R transition parameter (%.2f-%.2f): ", 0.10, 6.00);
    double v = readnumber(in);
    if (!inrange(v, 0.1, 6.0)) {
        optim_optn = 1;
        YRparam = 0.9;
    } else if (v == 1.0) {
        // Equal transition parameters: the model is HKY.
        TN_optn = 0;
        GTR_optn = 0;
        HKY_optn = 1;
        YRparam = 1.0;
        if (optim_optn) TSparam = 2.0;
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

// The settings each rate-heterogeneity model starts with.
void cyclerhetmode() {
    rhetmode = (rhetmode + 1) % 4;
    Geta = 0.05;
    fracinv = 0.0;
    switch (rhetmode) {
    case 1:
        numcats = 4;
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
        numcats = 4;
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

void askfracinv(FILE *in) {
    fprintf(stdout, "\n\n\nEnter an invalid value for ");
    fprintf(stdout, "estimation from data set!\n");
    fprintf(stdout, "\nFraction of invariable sites among all sites (%.2f-%.2f): ", 0.00, 0.99);
    double v = readnumber(in);
    if (!inrange(v, 0.0, 0.99)) {
        fracinv_optim = 1;
        fracinv = 0.0;
    } else {
        fracinv = v;
        fracinv_optim = 0;
    }
}

void askalpha(FILE *in) {
    fprintf(stdout, "\n\n\nEnter an invalid value for estimation from data set!\n");
    fprintf(stdout, "\nGamma distribution parameter alpha (%.2f-%.2f): ", 1.0 / 99.0, 99.00);
    double v = readnumber(in);
    if (!inrange(v, 1.0 / 99.0, 99.0)) {
        grate_optim = 1;
        Geta = 0.05;
    } else {
        grate_optim = 0;
        Geta = 1.0 / (v + 1.0);
    }
}

void asknumcats(FILE *in) {
    fprintf(stdout, "\n\n\nNumber of Gamma rate categories (%d-%d): ", 4, 16);
    double v = readnumber(in);
    if (!inrange(v, 4, 16)) {
        fprintf(stdout, "\n\n\nThis number of categories is not available!\n");
        numcats = 4;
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
        if (vorranmode == 0 && seqnumcheck != 0) vorranmode = 1;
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
    case '1':
    case '2':
    case '3':
    case '4':
    case '5':
    case '6': {
        if (!gtrmodel()) return refused();
        static const char *const prompts[6] = {
            "\nA-C substitution rate: ", "\nA-G substitution rate: ", "\nA-T substitution rate: ",
            "\nC-G substitution rate: ", "\nC-T substitution rate: ", "\nG-T substitution rate: "};
        double *rates[6] = {&GTR_ACrate, &GTR_AGrate, &GTR_ATrate,
                            &GTR_CGrate, &GTR_CTrate, &GTR_GTrate};
        askgtrrate(in, prompts[key - '1'], rates[key - '1']);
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

void checkambiguousseqs() {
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

} // namespace

void setoptions(FILE *param_in) {
    setmenudefaults();
    compnumqts();
    for (;;) {
        showmenu();
        if (applykey(readkey(param_in), param_in)) break;
    }
    checkambiguousseqs();
}

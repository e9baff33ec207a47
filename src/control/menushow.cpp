// The display of the settings menu: one line per setting that applies in the
// current state, grouped under four headings.
#include "control/menustate.h"
#include "model/modelnames.h"

namespace {

// Writes the text of the current value of a cycling setting; a value outside
// the list shows the last text.
void putchoice(int value, const char *const *texts, int n) {
    // The bounds check covers negative values too, so a bad setting cannot read outside the list;
    // n must equal the number of texts. With four texts, a value of 4 or -1 shows texts[3].
    fprintf(stdout, "%s", texts[(value >= 0 && value < n) ? value : n - 1]);
}

// The line of a substitution parameter: estimated, or its value.
void showsubstitutionparameter(const char *label, double value) {
    // One flag, optim_optn, covers both parameters shown this way, so keys t and r switch between
    // estimate and value together: a number given for one also makes the other appear as a fixed
    // value.
    fprintf(stdout, "%s", label);
    if (optim_optn)
        fprintf(stdout, "Estimate from data set\n");
    else
        fprintf(stdout, "%.2f\n", value);
}

// auto_aamodel is 1 when the guessed data type was amino acids and 2 when it was not (see
// rememberguesses). Stepping on with key m sets it to 0, and the model then appears without a
// prefix.
void showaminoacidmodels() {
    if (auto_aamodel == 1)
        fprintf(stdout, "Auto: ");
    else if (auto_aamodel == 2)
        fprintf(stdout, "Def.: ");
    // aamodel_optn is used directly as a row index, so it must already be a valid row of the
    // table.
    const aamodel &m = aamodels[aamodel_optn];
    fprintf(stdout, "%s (%s)\n", m.label, m.reference);
}

// The conditions on these lines mirror those in applykey, so that a key on display is not refused.
// A change to one side needs the same change on the other.
void showgeneraloptions() {
    fprintf(stdout, "\n\n\nGENERAL OPTIONS");
    if (seqnumcheck == 1)
        fprintf(stdout, " (no quartet methods available - too few sequences)\n");
    else if (seqnumcheck == 2)
        fprintf(stdout, " (no quartet puzzling available - too many sequences)\n");
    else
        fprintf(stdout, "\n");

    fprintf(stdout, " b                     Type of analysis?  ");
    if (treerecon())
        fprintf(stdout, seqnumcheck == 1 ? "Tree reconstruction (only possible)\n"
                                         : "Tree reconstruction\n");
    else
        fprintf(stdout, "Likelihood mapping\n");

    if (treerecon()) {
        // The order of the texts is the numbering of vorranmode, 0 to 3, which key k steps through
        // modulo 4.
        static const char *const modes[] = {"Quartet puzzling\n", "Evaluate user defined trees\n",
                                            "Consensus of user defined trees\n",
                                            "Pairwise distances only (no tree)\n"};
        fprintf(stdout, " k                Tree search procedure?  ");
        putchoice(vorranmode, modes, 4);
    }
    if (lmapping() || qpuzzling()) {
        // Key v moves only between the first two entries: 0 becomes 1, and any other value becomes
        // 0.
        static const char *const criteria[] = {
            "Approximate maximum likelihood (ML)\n", "Exact maximum likelihood (ML)\n",
            "Maximum parsimony (MP)\n", "Minimum evolution (ME)\n", "Neighbor Joining (NJ)\n"};
        fprintf(stdout, " v         Quartet evaluation criterion?  ");
        putchoice(quartcrit_optn, criteria, 5);
    }
    if (qpuzzling()) {
        fprintf(stdout, " n             Number of puzzling steps?  %lu\n", (unsigned long)Numtrial);
        fprintf(stdout, " 8   ML refinement of the puzzling tree?  %s\n",
                mlrefine_optn ? "Yes" : "No");
    }
    if (outgroupshown()) {
        fprintf(stdout, " o                  Display as outgroup?  ");
        fputid(stdout, outgroup);
        // outgroup counts from 0 and is shown counting from 1. With 10 sequences, the answer 0 in
        // askoutgroup stores 9, which appears here as 10.
        fprintf(stdout, " (%d)\n", outgroup + 1);
    }
    if (withclockoptions()) {
        fprintf(stdout, " z     Compute clocklike branch lengths?  ");
        fprintf(stdout, compclock ? "Yes\n" : "No\n");
        if (compclock) {
            fprintf(stdout, " l                     Location of root?  ");
            // locroot is a branch index from 0, negative for the automatic search. Indices below
            // Maxspc are the branches leading to the sequences, so they can be named; the rest are
            // internal. With 5 sequences there are 7 branches: 1 to 5 carry a name, 6 and 7 do
            // not.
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
        // Zero stands for all quartets. The count shown then is Numquartets, which is why the
        // dialogues that change clusters or lmqts call compnumqts before the menu is drawn again.
        if (lmqts == 0)
            fprintf(stdout, "%lu (all possible)\n", (unsigned long)Numquartets);
        else
            fprintf(stdout, "%lu (random choice)\n", (unsigned long)lmqts);
    }
    fprintf(stdout, " e                  Parameter estimates?  ");
    fprintf(stdout, approxp_optn ? "Approximate (faster)\n" : "Exact (slow)\n");
    fprintf(stdout, " x            Parameter estimation uses?  ");
    // utree_optn counts only when user trees are analysed. Outside that mode key x leaves it
    // untouched, so it may still be set and must not be tested alone.
    if (usertreeanalysis() && utree_optn)
        fprintf(stdout, "1st input tree\n");
    else if (qcalg_optn)
        fprintf(stdout, "Quartet sampling + NJ tree\n");
    else
        fprintf(stdout, "Neighbor-joining tree\n");
}

void showoutputoptions() {
    if (!treerecon() || distancesonly()) return;
    fprintf(stdout, "OUTPUT OPTIONS\n");
    if (withclockoptions()) {
        fprintf(stdout, " 9   List puzzling trees/splits (NEXUS)?  ");
        fprintf(stdout, savenexus_optn ? "yes\n" : "No\n");
    }
    if (qpuzzling()) {
        fprintf(stdout, " u             List unresolved quartets?  %s\n", show_optn ? "Yes" : "No");
        static const char *const lists[] = {"No\n", "Unique topologies\n",
                                            "Unique topologies & Chronological list\n",
                                            "Chronological list only\n"};
        fprintf(stdout, " j             List puzzling step trees?  ");
        putchoice(listqptrees_optn, lists, 4);
    }
}

void showsubstitutionprocess() {
    fprintf(stdout, "SUBSTITUTION PROCESS\n");
    fprintf(stdout, " d          Type of sequence input data?  ");
    // The prefix stays while the guessed type is in force; menusetdatatype clears the flag, and
    // key d brings it back after the last type.
    if (auto_datatype == 1) fprintf(stdout, "Auto: ");
    if (data_optn == 0)
        fprintf(stdout, "Nucleotides\n");
    else if (data_optn == 1)
        fprintf(stdout, "Amino acids\n");
    else
        fprintf(stdout, "Binary states\n");

    // Key h has two meanings: codon positions here, the doublet layout further down.
    // cyclecodonordoublet picks between them with nucsingle().
    if (codonselectable()) {
        static const char *const positions[] = {
            "Use all positions\n", "Use only 1st positions\n", "Use only 2nd positions\n",
            "Use only 3rd positions\n", "Use 1st and 2nd positions\n"};
        fprintf(stdout, " h             Codon positions selected?  ");
        putchoice(codon_optn, positions, 5);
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
        // Zero means no constraint. Setting either TN parameter by key t or r, or entering
        // frequencies by hand, resets tstvf84 to zero, since the F84 relation may then no longer
        // hold.
        if (tstvf84 != 0.0)
            fprintf(stdout, "Yes (Ts/Tv ratio = %.2f)\n", tstvf84);
        else
            fprintf(stdout, "No\n");
    }
    if (gtrmodel()) {
        fprintf(stdout, " 0                  GTR rate parameters?  ");
        fprintf(stdout, optim_optn ? "Estimate from data set\n" : "Use specified values\n");
        // The rates as given, two a line.
        for (int k = 0; k < 6 && !optim_optn; k++) {
            // The key shown is k + 1, which applykey turns back into k with key - '1'. The loop
            // prints nothing while the rates are estimated, and keys 1 to 6 are refused then as
            // well.
            fprintf(stdout, " %d  %s rate?  ", k + 1, gtrpair(k));
            // Even k pads its value to 23 characters and leaves the line open for the next rate;
            // odd k ends it, giving three lines for the six rates.
            fprintf(stdout, k % 2 == 1 ? "%-23.2f\n" : "%-23.2f", *gtrrate(k));
        }
    }
    if (hkymodel() || tnmodel() || doublets())
        showsubstitutionparameter(" t    Transition/transversion parameter?  ", TSparam);
    if (tnmodel()) showsubstitutionparameter(" r             Y/R transition parameter?  ", YRparam);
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
        // This is mode 3. numcats counts the Gamma categories alone, so 8 of them make nine rates
        // with the invariable one.
        fprintf(stdout, "Mixed (1 invariable + %d Gamma rates)\n", numcats);
        break;
    }
    if (invariablesites()) {
        fprintf(stdout, " i         Fraction of invariable sites?  ");
        if (fracinv_optim) {
            fprintf(stdout, "Estimate from data set");
        } else {
            fprintf(stdout, "%.2f", fracinv);
            // The note needs exactly zero: a fraction of 0.004 also prints as 0.00 but without the
            // note.
            if (fracinv == 0.0) fprintf(stdout, " (all sites variable)");
        }
        fprintf(stdout, "\n");
    }
    if (gammarates()) {
        fprintf(stdout, " a   Gamma distribution parameter alpha?  ");
        if (grate_optim) {
            fprintf(stdout, "Estimate from data set\n");
        } else {
            // Inverts Geta = 1 / (alpha + 1) as stored by askalpha. Alpha 0.5 gives Geta 0.667,
            // and 0.333 / 0.667 returns 0.5. Geta above 0.5 means alpha below 1; alpha 1 itself
            // counts as weak. The accepted range of 1/99 to 99 keeps Geta between 0.01 and 0.99,
            // so the division is defined.
            double alpha = (1.0 - Geta) / Geta;
            if (Geta > 0.5)
                fprintf(stdout, "%.2f (strong rate heterogeneity)\n", alpha);
            else
                fprintf(stdout, "%.2f (weak rate heterogeneity)\n", alpha);
        }
        fprintf(stdout, " c      Number of Gamma rate categories?  %d\n", numcats);
    }
}

} // namespace

// Kept apart from the prompt because setoptions also calls it alone, when named options replace
// the menu and no answer is awaited.
void showsettings() {
    showgeneraloptions();
    showoutputoptions();
    showsubstitutionprocess();
    showrateheterogeneity();
}

// The prompt ends without a newline and is not flushed here; readkey flushes stdout before it
// waits for the answer.
void showmenu() {
    showsettings();
    fprintf(stdout, "\nQuit [q], confirm [y], or change [menu] settings: ");
}

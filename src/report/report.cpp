// The main report file, first phase: header and settings, the alignment and
// its informativeness, the substitution model, ambiguous characters,
// composition, identical sequences, distances and rate heterogeneity. The
// second phase and the per-user-tree sections are in report2.cpp. Also the
// reset of the report layer's run-wide values.
#include "report/report.h"

#include <cmath>

#include "model/modelnames.h"
#include "alignment/coding.h"
#include "alignment/patterns.h"
#include "alignment/reader.h"
#include "likelihood/distances.h"
#include "likelihood/paramest.h"
#include "model/aamodels.h"
#include "model/models.h"
#include "model/rates.h"
#include "report/aliinfo.h"
#include "report/distout.h"
#include "tree/tree.h"
#include "util/containers.h"
#include "util/datatype.h"
#include "util/exit.h"
#include "util/fileio.h"
#include "util/parallel.h"
#include "util/run.h"
#include "util/settingdefaults.h"

// Null when no report is open; putinformative clears it as well when it closes the report early.
FILE *ofp = nullptr;
char outfilename[FILENAMELENGTH];

// Set by computeexpectations and only read by putsubstitution, so they must be current before the
// model section is written.
double tstvratio, yrtsratio;

// Model label with its literature reference in parentheses.
static void putmodellabel(FILE *fp, int which) {
    fprintf(fp, "%s (%s)\n", modellabel(which), modelreference(which));
}

// Nucleotide codes A, C, G, T are 0..3; a doublet is 4 x first + second.
static int istransition(int a, int b, int pyrimidines) {
    // Pyrimidines are C and T (1, 3), purines A and G (0, 2). A pair that fails both forms of this
    // test is a transversion, provided the codes differ.
    if (pyrimidines) return (a == 1 && b == 3) || (a == 3 && b == 1);
    return (a == 0 && b == 2) || (a == 2 && b == 0);
}

// Derives the expected transition/transversion and pyrimidine/purine transition ratios from the
// frequencies and the model parameters. Must run again whenever Freqtpm, TSparam or YRparam
// changes, as nothing here tracks them.
void computeexpectations() {
    if (SH_optn) {
        // Summed products of frequencies for pyrimidine transitions, purine transitions and
        // transversions.
        double y = 0.0, r = 0.0, v = 0.0;
        for (int i = 0; i < 16; i++) {
            for (int j = i + 1; j < 16; j++) {
                // Splits a doublet code into its two nucleotides: 6 is 4 x 1 + 2, so C then G.
                int i1 = i / 4, i2 = i % 4, j1 = j / 4, j2 = j % 4;
                int a, b; // the one differing position, if there is exactly one
                if (i1 != j1 && i2 == j2) {
                    a = i1;
                    b = j1;
                } else if (i1 == j1 && i2 != j2) {
                    a = i2;
                    b = j2;
                } else {
                    // Doublets that differ at both positions add to none of the three sums.
                    continue;
                }
                double prod = Freqtpm[i] * Freqtpm[j];
                if (istransition(a, b, 1))
                    y += prod;
                else if (istransition(a, b, 0))
                    r += prod;
                else
                    v += prod;
            }
        }
        // With 16 equal frequencies, 8 pairs are pyrimidine transitions, 8 purine transitions and
        // 32 transversions, so the ratio is 2 x TSparam x 16 / 32 = TSparam.
        tstvratio = 2.0 * TSparam * (y + r) / v;
        yrtsratio = y / r;
    } else {
        double pa = Freqtpm[0], pc = Freqtpm[1], pg = Freqtpm[2], pt = Freqtpm[3];
        // Splits the transition strength between the two kinds: purine transitions get kappa and
        // pyrimidine ones YRparam x kappa, so that their mean stays 2 x TSparam. With TSparam 2
        // and YRparam 1, kappa is 4, and equal frequencies give a ratio of (0.25 + 0.25) / 0.25 =
        // 2.
        double kappa = 4.0 * TSparam / (YRparam + 1.0);
        tstvratio = (pc * pt * YRparam * kappa + pa * pg * kappa) / ((pa + pg) * (pc + pt));
        yrtsratio = (pc * pt * YRparam * kappa) / (pa * pg * kappa);
    }
}

// "<label>[ (estimated from data set)]: %.2f[ (S.E. %.2f)]\n"
static void putparameter(FILE *fp, const char *label, int estimated, double value, double se) {
    // The note and the standard error appear together or not at all: a value set by the user has
    // no error, and se is then ignored.
    fprintf(fp, "%s", label);
    if (estimated) fprintf(fp, " (estimated from data set)");
    fprintf(fp, ": %.2f", value);
    if (estimated) fprintf(fp, " (S.E. %.2f)", se);
    fprintf(fp, "\n");
}

static void putupperwarning(FILE *fp) {
    fprintf(fp, "WARNING --- parameter estimate close to internal upper bound!\n");
}

static void putlowerwarning(FILE *fp) {
    fprintf(fp, "WARNING --- parameter estimate close to internal lower bound!\n");
}

// The limits passed in are warning thresholds chosen by the caller. A value set by the user never
// triggers a warning.
static void putboundwarnings(FILE *fp, int estimated, double value, double upper, double lower) {
    if (!estimated) return;
    if (value > upper) putupperwarning(fp);
    if (value < lower) putlowerwarning(fp);
}

// The GTR rates are estimated (as the parameter estimation decides it:
// single-site nucleotides under GTR with the substitution parameters
// estimated); then on a tree, also when quartet sampling is chosen.
static bool gtrestimated() {
    // HKY and TN are tested first because they take precedence over the GTR flag, as in the model
    // label.
    return data_optn == 0 && nuc_optn && !HKY_optn && !TN_optn && GTR_optn && optim_optn;
}

// The rate matrix R of a nucleotide model: as given, as HKY or TN restrict
// it, or estimated (with standard errors; the G-T rate is the reference 1).
static void putgtrrates(FILE *fp) {
    const bool estimated = gtrestimated();
    fprintf(fp, "Rate matrix R (parameters %s):\n\n",
            !GTR_optn   ? "restricted to selected model"
            : estimated ? "estimated from data set"
                        : "set by user");
    // Labels and rates must stay in the same order, which is also the order of gtrerr for the
    // first five.
    const char *const labels[6] = {
        " A-C rate: ", " A-G rate: ", " A-T rate: ", " C-G rate: ", " C-T rate: ", " G-T rate: "};
    const double rates[6] = {GTR_ACrate, GTR_AGrate, GTR_ATrate,
                             GTR_CGrate, GTR_CTrate, GTR_GTrate};
    for (int k = 0; k < 6; k++) {
        // The last rate, G-T, is the fixed reference and gets neither an error nor a warning;
        // gtrerr is read only for k below 5.
        const bool free = estimated && k < 5;
        fprintf(fp, "%s%.5f", labels[k], rates[k]);
        if (free) fprintf(fp, " (S.E. %.5f)", gtrerr[k]);
        fprintf(fp, "\n");
        // Warns above 90% of the largest value allowed in the estimation, or below twice the
        // smallest.
        putboundwarnings(fp, free, rates[k], 0.9 * GTRESTIMATEMAX, 2.0 * GTRESTIMATEMIN);
    }
    fprintf(fp, "\n");
}

// The parameter is a double, so callers can pass integer counts without an integer division.
static double percentofsites(double count) {
    return count / Maxsite * 100.0;
}

static void putheader(FILE *fp) {
    fprintf(fp, "VORRAN %s\n\n", VORRAN_VERSION);
    fprintf(fp, "Input file name: %s", infilename);
    // The format is named only when it differs from PHYLIP.
    if (Inputformat != FORMAT_PHYLIP) fprintf(fp, " (%s)", inputformatname(Inputformat));
    fprintf(fp, "\n");
    if (usertreeanalysis()) fprintf(fp, "User tree file name: %s\n", intreename);

    fprintf(fp, "Type of analysis: ");
    // The order of the tests decides the title; likelihood mapping is what remains when none of
    // them holds.
    if (usertreeevaluation())
        fprintf(fp, "user tree evaluation\n");
    else if (consensusofusertrees())
        fprintf(fp, "consensus construction\n");
    else if (treerecon())
        fprintf(fp, "tree reconstruction\n");
    else
        fprintf(fp, "likelihood mapping\n");

    fprintf(fp, "Parameter estimation: ");
    if (approxp_optn)
        fprintf(fp, "approximate (faster)\n");
    else
        fprintf(fp, "accurate (slow)\n");

    fprintf(fp, "Parameter estimation uses: ");
    // A user tree takes precedence. Quartet sampling is reported only if the GTR rates are not
    // estimated, since those are fitted on a tree even when sampling was chosen.
    if (usertreeanalysis() && utree_optn)
        fprintf(fp, "1st user tree (for substitution process and rate variation)\n");
    else if (qcalg_optn && !gtrestimated())
        fprintf(fp, "quartet sampling (for substitution process) + NJ tree (for rate variation)\n");
    else
        fprintf(fp, "neighbor-joining tree (for substitution process and rate variation)\n");

    putthreadsline(fp);
    fprintf(fp, "\nStandard errors (S.E.) are obtained by the curvature method.\n");
    fprintf(fp, "The upper and lower bounds of an approximate 95%% confidence interval\n");
    fprintf(fp, "for parameter or branch length x are x-1.96*S.E. and x+1.96*S.E.\n");
    fprintf(fp, "\n\n");
}

// The labels that stand in the tables for names sharing their first 10
// characters, with the names; nothing when no name has one.
static void putnamelabels(FILE *fp) {
    // Most tables below print names through fputid10, so this key has to come before them for a
    // reader to match label and name.
    if (!anynamelabelled()) return;
    fprintf(fp, "Sequence names that share their first 10 characters are shown in the\n");
    fprintf(fp, "tables of this report by these labels:\n\n");
    for (int i = 0; i < Maxspc; i++) {
        if (!namelabelled(i)) continue;
        fprintf(fp, " %-3d ", i + 1);
        fputid10(fp, i);
        fprintf(fp, "  ");
        fputid(fp, i);
        fprintf(fp, "\n");
    }
    fprintf(fp, "\n");
}

static void putalignment(FILE *fp) {
    fprintf(fp, "SEQUENCE ALIGNMENT\n\n");
    fprintf(fp, "Input data: %d sequences with %d ", Maxspc, Maxsite);
    if (data_optn == 1) {
        fprintf(fp, "amino acid");
    } else if (data_optn == 0) {
        // In doublet data a site is a pair of nucleotides, so 300 sites are reported as 600
        // nucleotides.
        if (SH_optn)
            fprintf(fp, "doublet (%d nucleotide)", 2 * Maxsite);
        else
            fprintf(fp, "nucleotide");
    } else {
        fprintf(fp, "binary state");
    }
    fprintf(fp, " sites");
    if (data_optn == 0) {
        if (SH_optn) {
            if (SHcodon)
                fprintf(fp, " (1st and 2nd codon positions)");
            else
                fprintf(fp, " (1st+2nd, 3rd+4th, etc. site)");
        } else if (Maxseqc % 3 == 0) {
            // Reached only for single nucleotides whose Maxseqc is a multiple of three; a
            // codon_optn other than 1 to 4 adds no note.
            switch (codon_optn) {
            case 1:
                fprintf(fp, " (1st codon positions)");
                break;
            case 2:
                fprintf(fp, " (2nd codon positions)");
                break;
            case 3:
                fprintf(fp, " (3rd codon positions)");
                break;
            case 4:
                fprintf(fp, " (1st and 2nd codon positions)");
                break;
            default:
                break;
            }
        }
    }
    fprintf(fp, "\n");
    fprintf(fp, "Number of constant sites: %d (= %.1f%% of all sites)\n", Numconst,
            fracconst * 100.0);
    fprintf(fp, "\n");
    fprintf(fp, "Number of site patterns: %d\n", Numptrn);
    fprintf(fp, "Number of constant site patterns: %d (= %.1f%% of all site patterns)\n\n",
            Numconstpat, fracconstpat * 100.0);
    putnamelabels(fp);
}

// Classifies the sites, writes the optional profile and statistics files and the report section,
// and may end the whole process when only the statistics are wanted.
static void putinformative(FILE *fp) {
    // Allocated by countinformativesites and freed at the end of this function.
    ivector siteinform = nullptr, gapvec = nullptr;
    ulivector taxinform = nullptr, taxnoninform = nullptr;
    // Passes the globals themselves: writetvstatsalignment reads them later and takes only the two
    // per-sequence vectors as arguments.
    countinformativesites(&inform, &fullinform, &partinform, &noninform, &varnoninform, &constant,
                          &constantgaps, &siteinform, &gapvec, &taxinform, &taxnoninform);

    if (savealiinfofile_optn || savealiinfonumfile_optn) {
        // The window writer skips a null stream, so both are cleared first and only the one asked
        // for is opened.
        aliinfofp = nullptr;
        aliinfonumfp = nullptr;
        if (savealiinfofile_optn)
            openfiletowrite(&aliinfofp, aliinfofilename, "Alignment information file", stdinput_fp);
        if (savealiinfonumfile_optn)
            openfiletowrite(&aliinfonumfp, aliinfonumfilename,
                            "Alignment information file (counts)", stdinput_fp);
        // The step size goes before the window size here.
        writealipelmorainformativesites(aliinfofp, aliinfonumfp, siteinform, gapvec, aliinfo_ss,
                                        aliinfo_ws);
        closefile(aliinfofp);
        closefile(aliinfonumfp);
        aliinfofp = nullptr;
        aliinfonumfp = nullptr;
    }

    fprintf(fp, "\nConcering parsimony informative sites there are:\n\n");
    fprintf(fp, "Number of parsimony informative sites: %lu (= %.1f%% of all sites)\n",
            (unsigned long)inform, percentofsites(inform));
    fprintf(fp, "  - fully informative sites:  %lu (= %.1f%% of all sites)\n",
            (unsigned long)fullinform, percentofsites(fullinform));
    fprintf(fp, "  - partly informative sites: %lu (= %.1f%% of all sites)\n",
            (unsigned long)partinform, percentofsites(partinform));
    fprintf(fp, "Number of parsimony uninformative sites: %lu (= %.1f%% of all sites)\n",
            (unsigned long)noninform, percentofsites(noninform));
    fprintf(fp, "  - variable, but uninformative sites: %lu (= %.1f%% of all sites)\n",
            (unsigned long)varnoninform, percentofsites(varnoninform));
    fprintf(fp, "  - completely constant sites: %lu (= %.1f%% of all sites)\n",
            (unsigned long)constant, percentofsites(constant));
    fprintf(fp, "  - constant sites (but with gaps/wildcards): %lu (= %.1f%% of all sites)\n",
            (unsigned long)constantgaps, percentofsites(constantgaps));

    fprintf(fp, "\n\nFor each sequence there are following numbers of parsimony "
                "(non-)informative site:\n\n");
    fprintf(fp, "                    informative sites   non-informative sites\n");
    // The two counts of a sequence add up to Maxsite, because every site adds one to exactly one
    // of them.
    for (int i = 0; i < Maxspc; i++) {
        fprintf(fp, " %-3d ", i + 1);
        fputid10(fp, i);
        fprintf(fp, "  ");
        fprintf(fp, "%10lu (%6.2f%%)    %10lu (%6.2f%%)\n", (unsigned long)taxinform[i],
                percentofsites(taxinform[i]), (unsigned long)taxnoninform[i],
                percentofsites(taxnoninform[i]));
    }
    fprintf(fp, "\nNote: partially informative sites are informative only for some sequences. "
                "Hence, the number of informative sites for each sequence can differ.\n\n\n");

    // Must stay after countinformativesites and before the per-sequence vectors are freed.
    if (savetvstatsfile_optn) {
        FILE *tvfp = nullptr;
        openfiletowrite(&tvfp, tvstatsfilename, "Tarnvik Statistics file", stdinput_fp);
        writetvstatsalignment(tvfp, taxinform, taxnoninform);
        closefile(tvfp);
    }

    free_ivector(siteinform);
    free_ivector(gapvec);
    free_ulivector(taxinform);
    free_ulivector(taxnoninform);

    if (stopafteralistats_optn) {
        // The report must be complete on disk before the process ends.
        fflush(fp);
        closefile(fp);
        // The stream is closed now, so the global must not go on pointing at it while the process
        // shuts down.
        if (fp == ofp) ofp = nullptr;
        vr_exit(0, nullptr, 0, __FILE__, __LINE__, exit_wait_optn);
    }
}

// Writes the model, its parameters, the frequencies and the expected ratios. The flags are read in
// a fixed order: HKY, then TN, then GTR.
static void putsubstitution(FILE *fp) {
    fprintf(fp, "SUBSTITUTION PROCESS\n\n");
    fprintf(fp, "Model of substitution: ");
    int isdoublet = (data_optn == 0 && SH_optn);
    int isnucleotide = (data_optn == 0 && !SH_optn);

    if (isnucleotide) {
        // Remembers whether parameter lines came before the rate matrix, which then needs a blank
        // line to set it apart.
        int printedts = 0;
        if (HKY_optn)
            putmodellabel(fp, MN_HKY);
        else if (TN_optn)
            putmodellabel(fp, MN_TN);
        else if (GTR_optn)
            putmodellabel(fp, MN_GTR);
        // TSparam belongs to both models, while YRparam is reported for TN alone.
        if (HKY_optn || TN_optn) {
            putparameter(fp, "Transition/transversion parameter", optim_optn, TSparam, tserr);
            putboundwarnings(fp, optim_optn, TSparam, 29.0, 0.3);
            printedts = 1;
        }
        if (TN_optn) {
            putparameter(fp, "Y/R transition parameter", optim_optn, YRparam, yrerr);
            putboundwarnings(fp, optim_optn, YRparam, 5.5, 0.2);
        }
        // print_GTR_optn also shows the matrix for the restricted models; putgtrrates then heads
        // it as restricted to the selected model.
        if (GTR_optn || print_GTR_optn) {
            if (printedts) fprintf(fp, "\n");
            putgtrrates(fp);
        }
    } else if (isdoublet) {
        putmodellabel(fp, MN_SH);
        fprintf(fp, "Transition/transversion parameter");
        if (optim_optn) fprintf(fp, " (estimated from data set)");
        fprintf(fp, ": %.2f\n", TSparam);
        if (optim_optn) fprintf(fp, " (S.E. %.2f)", tserr);
        fprintf(fp, "\n");
        putboundwarnings(fp, optim_optn, TSparam, 29.0, 0.3);
    } else if (data_optn == 1) {
        // aamodel_optn is used directly as an index, so it must be a valid position in aamodels.
        const aamodel &m = aamodels[aamodel_optn];
        fprintf(fp, "%s (%s)\n", m.reportlabel, m.reference);
    } else {
        putmodellabel(fp, MN_TWOSTATE);
    }

    if (data_optn == 1)
        fprintf(fp, "Amino acid ");
    else if (isdoublet)
        fprintf(fp, "Doublet ");
    else if (isnucleotide)
        fprintf(fp, "Nucleotide ");
    else
        fprintf(fp, "Binary state ");
    fprintf(fp, "frequencies (");
    fprintf(fp, "%s", Frequ_optn ? "estimated from data set" : "user specified");
    if (isdoublet && sym_optn) fprintf(fp, " and symmetrized");
    fprintf(fp, "):\n\n");
    // One line for each state, whatever the data type: tpmradix is the number of states and
    // int2code gives the printed code.
    for (int i = 0; i < tpmradix; i++)
        fprintf(fp, " pi(%s) = %5.1f%%\n", int2code(i), Freqtpm[i] * 100.0);

    // The GTR flag concerns the single-nucleotide models only.
    if (isdoublet || (isnucleotide && !GTR_optn)) {
        fprintf(fp, "\nExpected transition/transversion ratio: %.2f", tstvratio);
        // A tstvf84 other than zero marks a ratio that corresponds to an F84 parameter; zero means
        // there is none to mention.
        if (tstvf84 != 0.0)
            fprintf(fp, " (= F84 parameter)\n");
        else
            fprintf(fp, "\n");
        fprintf(fp, "Expected pyrimidine transition/purine transition");
        fprintf(fp, " ratio: %.2f\n", yrtsratio);
        if (tstvf84 != 0.0 && isnucleotide && TN_optn)
            fprintf(fp, "This TN model is equivalent to a F84 model (%s).\n",
                    modelreference(MN_F84));
    }
}

// Percentage of ambiguous characters and the marker for more than half.
static void putambiguousline(FILE *fp, int gaps, int others, double denominator) {
    int sum = gaps + others;
    // The denominator is a double, so this is not an integer division.
    double frac = sum / denominator;
    // The mark needs strictly more than half: 51 of 100 sites gets a '!', 50 of 100 does not.
    fprintf(fp, "%6d     %6d     %6d      %6.2f%%  %c\n", gaps, others, sum, frac * 100.0,
            frac > 0.5 ? '!' : ' ');
}

// Prints gaps and wildcards for each sequence against the alignment length, then their totals
// against all cells of the alignment.
static void putambiguous(FILE *fp) {
    fprintf(fp, "\n\nAMBIGUOUS CHARACTERS IN THE SEQUENCE (SEQUENCES IN INPUT ORDER)\n\n");
    fprintf(fp, "                   gaps  wildcards        sum   %% sequence\n");
    int totgaps = 0, totothers = 0;
    for (int i = 0; i < Maxspc; i++) {
        fprintf(fp, " %-3d ", i + 1);
        fputid10(fp, i);
        fprintf(fp, "  ");
        putambiguousline(fp, Seqgapchar[i], Seqotherchar[i], (double)Maxsite);
        totgaps += Seqgapchar[i];
        totothers += Seqotherchar[i];
    }
    fprintf(fp, " -----------------------------------------------------------\n");
    fprintf(fp, " Sum             ");
    // The cast comes before the product, so sites times sequences is computed in double and cannot
    // overflow an int in large alignments.
    putambiguousline(fp, totgaps, totothers, (double)Maxsite * Maxspc);
    fprintf(fp, "\n\n");
    fprintf(fp, "The table above shows the amount of gaps ('-') and other 'wildcard'\n");
    fprintf(fp, "characters ('X', '?', etc.) and their percentage of the %d columns\n", Maxsite);
    fprintf(fp, "in the alignment.\n");
    fprintf(fp, "Sequences with more than 50%% ambiguous characters are marked with a '!' and \n");
    fprintf(fp, "should be checked, whether they have sufficient overlap to other sequences.\n");
    fprintf(fp, "Sequences with 100%% ambiguous characters do not hold any phylogenetic\n");
    fprintf(fp, "information and had to be discarded from the analysis.\n\n");
}

static const char *datakindlower() {
    if (data_optn == 1) return "amino acid";
    if (data_optn == 0) return SH_optn ? "doublet" : "nucleotide";
    return "binary state";
}

// Tests the composition of each sequence against the model frequencies in Freqtpm, and collects
// doubts about the test for one warning after the table.
static void putcomposition(FILE *fp) {
    fprintf(fp, "\n\nSEQUENCE COMPOSITION (SEQUENCES IN INPUT ORDER)\n\n");
    fprintf(fp, "                  5%% chi-square test  p-value   chi2-value\n");
    int warn = 0;
    for (int i = 0; i < Maxspc; i++) {
        fprintf(fp, " %-3d ", i + 1);
        fputid10(fp, i);
        double chi2value = 0.0;
        double prob = chi2test(Freqtpm, Basecomp[i], tpmradix, &chi2value, &chi2fail);
        // Kept in a variable of its own, since chi2fail is handed to the test again for the next
        // sequence and one doubtful result is enough for the warning.
        if (chi2fail) warn = 1;
        // A small p-value means that the composition departs from the model, hence "failed" below
        // 5%; exactly 5% passes.
        if (prob < 0.05)
            fprintf(fp, "        failed       ");
        else
            fprintf(fp, "        passed       ");
        fprintf(fp, "  %6.2f%%  ", prob * 100.0);
        fprintf(fp, "   (%.2f)  ", chi2value);
        fprintf(fp, "\n");
    }
    fprintf(fp, "\n");
    // One less than the number of states, because the frequencies add up to 1: 3 for nucleotides,
    // 19 for amino acids.
    fprintf(fp, "The chi-square tests with %d degrees of freedom compares the\n", tpmradix - 1);
    fprintf(fp, "%s", datakindlower());
    fprintf(fp, " composition of each sequence to the frequency\n");
    fprintf(fp, "distribution assumed in the maximum likelihood model.\n");
    if (warn) {
        fprintf(fp, "\nWARNING: Result of chi-square test may not be valid");
        fprintf(fp, " because of\nsmall maximum likelihood frequencies and");
        fprintf(fp, " short sequence length!\n");
    }
}

// The groups come from the distances and not from comparing characters, so Distanmat must be
// filled before.
static void putidentical(FILE *fp) {
    fprintf(fp, "\n\nIDENTICAL SEQUENCES\n\n");
    fprintf(fp, "The sequences in each of the following groups are all identical. To speed\n");
    fprintf(fp, "up computation please remove all but one of each group from the data set.\n\n");
    findidenticals(fp);
}

static void putdistances(FILE *fp) {
    fprintf(fp, "\n\nMAXIMUM LIKELIHOOD DISTANCES\n\n");
    fprintf(fp, "Maximum likelihood distances are computed using the ");
    fprintf(fp, "selected model of\nsubstitution and rate heterogeneity.\n\n");
    putdistance(fp);
    double meandist, mindist, maxdist, stddevdist, vardist;
    // averagedist has already divided by 100, so the results are printed as they are.
    averagedist(Maxspc, Distanmat, &meandist, &mindist, &maxdist, &stddevdist, &vardist);
    fprintf(fp, "\nAverage distance (over all possible pairs of sequences):  %.5f\n", meandist);
    fprintf(fp, "                  minimum  : %.5f,  maximum  : %.5f\n", mindist, maxdist);
    fprintf(fp, "                  variance : %.5f,  std.dev. : %.5f\n", vardist, stddevdist);
}

// Describes the rate model by rhetmode: 0 uniform, 1 Gamma, 2 invariable sites, 3 both. The tests
// below combine the modes, so mode 3 passes through the parts of both 1 and 2.
static void putrateheterogeneity(FILE *fp) {
    fprintf(fp, "\n\nRATE HETEROGENEITY\n\n");
    fprintf(fp, "Model of rate heterogeneity: ");
    switch (rhetmode) {
    case 0:
        fprintf(fp, "uniform rate\n");
        break;
    case 1:
        fprintf(fp, "Gamma distributed rates\n");
        break;
    case 2:
        fprintf(fp, "two rates (1 invariable + 1 variable)\n");
        break;
    case 3:
        fprintf(fp, "mixed (1 invariable + %d Gamma rates)\n", numcats);
        break;
    default:
        break;
    }

    if (rhetmode == 2 || rhetmode == 3) {
        putparameter(fp, "Fraction of invariable sites", fracinv_optim, fracinv, fierr);
        // Only the upper side is checked for this fraction.
        if (fracinv_optim && fracinv > 0.94) putupperwarning(fp);
        // Rounded down: 250 sites with a fraction of 0.33 give 82.5, printed as 82.
        fprintf(fp, "Number of invariable sites: %.0f\n", floor(Maxsite * fracinv));
    }
    if (rhetmode == 1 || rhetmode == 3) {
        // The program works with Geta, which lies between 0 and 1, and converts it for the report:
        // Geta 0.5 is alpha 1, Geta 0.2 is alpha 4. The error is scaled by the size of the
        // derivative, 1 / Geta^2, so 0.01 at Geta 0.5 becomes 0.04.
        putparameter(fp, "Gamma distribution parameter alpha", grate_optim, (1.0 - Geta) / Geta,
                     geerr / (Geta * Geta));
        // The thresholds apply to Geta and not to the alpha printed above, and the two run in
        // opposite directions: Geta above 0.97 means alpha below about 0.03, Geta below 0.02 means
        // alpha above 49.
        putboundwarnings(fp, grate_optim, Geta, 0.97, 0.02);
        fprintf(fp, "Number of Gamma rate categories: %d\n", numcats);
    }
    if (rhetmode == 3) {
        fprintf(fp, "Total rate heterogeneity (invariable sites + Gamma model): ");
        // Equals 1 - (1 - fracinv) x (1 - Geta): 0.2 and 0.5 give 0.6.
        fprintf(fp, "%.2f", fracinv + Geta - fracinv * Geta);
        if (fracinv_optim && grate_optim)
            fprintf(fp, " (S.E. %.2f)", fierr + geerr);
        else if (grate_optim)
            fprintf(fp, " (S.E. %.2f)", geerr);
        else if (fracinv_optim)
            fprintf(fp, " (S.E. %.2f)", fierr);
        fprintf(fp, "\n");
    }

    if (rhetmode != 0) {
        fprintf(fp,
                "\nRates and their respective probabilities used in the likelihood function:\n");
        fprintf(fp, "\n Category  Relative rate  Probability\n");
        // Category 0 holds the invariable sites, with rate zero; it exists only in the modes that
        // have them.
        if (rhetmode == 2 || rhetmode == 3)
            fprintf(fp, "  0         0.0000         %.4f\n", fracinv);
        // The variable categories share what fracinv leaves in equal parts: 0.2 and 8 categories
        // give 0.1 each. Categories count from 1, the rates array from 0. In mode 1 the column
        // adds up to 1 only if fracinv is 0.
        for (int k = 1; k <= numcats; k++)
            fprintf(fp, "  %d         %.4f         %.4f\n", k, Runmodel.rates[k - 1],
                    (1.0 - fracinv) / numcats);
    }
    if (rhetmode == 1 || rhetmode == 3) {
        fprintf(fp, "\nCategories 1-%d approximate a continous ", numcats);
        fprintf(fp, "Gamma-distribution with expectation 1\n");
        fprintf(fp, "and variance ");
        // The variance is 1 / alpha, which in terms of Geta divides by 1 - Geta; the value 1 is
        // caught first to avoid dividing by zero.
        if (Geta == 1.0)
            fprintf(fp, "infinity");
        else
            fprintf(fp, "%.2f", Geta / (1.0 - Geta));
        fprintf(fp, ".\n");
    }
}

// Fixes the order of the sections. With stopafteralistats_optn set, putinformative ends the
// process and nothing after it is written. The distances, frequencies and expected ratios are only
// read here, so they must have been computed before the call.
void writereportfirstphase(FILE *fp) {
    putheader(fp);
    putalignment(fp);
    putinformative(fp);
    putsubstitution(fp);
    putambiguous(fp);
    putcomposition(fp);
    putidentical(fp);
    putdistances(fp);
    putrateheterogeneity(fp);
}

// Part 1 writes the first phase, part 2 the second, and 0 both in that order. The result is used
// by the second phase only.
void writeoutputfile(FILE *fp, int part, const treeeval *result) {
    if (part == 0 || part == 1) writereportfirstphase(fp);
    if (part == 0 || part == 2) writereportsecondphase(fp, result);
}

void resetreportcontext() {
    // The streams are only forgotten, not closed, so each one must be closed before this is
    // called.
    ofp = nullptr;
    // Clearing the first character is enough to make each name an empty string.
    outfilename[0] = '\0';
    tstvratio = yrtsratio = 0.0;

    savetstv_optn = DEFAULTS.savetstv_optn;
    saveeditdist_optn = DEFAULTS.saveeditdist_optn;
    dfp = tstvfp = editdistfp = nullptr;
    outdistname[0] = outtstvname[0] = outeditdistname[0] = '\0';

    savealiinfofile_optn = DEFAULTS.savealiinfofile_optn;
    savealiinfonumfile_optn = DEFAULTS.savealiinfonumfile_optn;
    savetvstatsfile_optn = DEFAULTS.savetvstatsfile_optn;
    stopafteralistats_optn = DEFAULTS.stopafteralistats_optn;
    aliinfo_ws = DEFAULTS.aliinfo_ws;
    aliinfo_ss = DEFAULTS.aliinfo_ss;
    aliinfofp = aliinfonumfp = nullptr;
    aliinfofilename[0] = aliinfonumfilename[0] = tvstatsfilename[0] = '\0';
    inform = fullinform = partinform = noninform = varnoninform = constant = constantgaps = 0;
}

// The run flow: start-up, input and preparation, menu, parameter estimation,
// the chosen analysis, the report and result files, the summary and the exit.
#include "control/driver.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "control/vorran.h"

namespace {

// Counts trees by their closing semicolons, so "(a,b,c);(a,c,b);" gives 2, a last tree without its
// semicolon is not counted, and an empty file gives 0. Both callers treat 0 as a reason to end the
// run.
int countsemicolons(FILE *fp) {
    // c has to be an int: a char could not tell EOF from a valid byte.
    int n = 0, c;
    while ((c = getc(fp)) != EOF)
        if (c == ';') n++;
    // Counting has used up the file, so it goes back to the start for whoever reads the trees
    // next. The stream must therefore be seekable.
    rewind(fp);
    return n;
}

void printseconds(const char *text, double seconds) {
    // The text is itself the format string and must hold exactly three floating-point conversions,
    // for seconds, minutes and hours in that order: 5400 seconds prints as 5400.00, 90.00 and
    // 1.50.
    fprintf(stdout, text, seconds, seconds / 60.0, seconds / 3600.0);
}

// Writes the head of one NEXUS file: header, taxa block and distances block.
void beginnexusfile(char *name, const char *descr) {
    FILE *fp;
    // The file is opened afresh here and closed again once the head is written. Later blocks must
    // therefore be added in append mode, as vorran_main does for the puzzling step trees; opening
    // for writing would lose the head.
    openfiletowrite(&fp, name, descr, stdinput_fp);
    fprintf(fp, "#NEXUS\n\n");
    fflush(fp);
    fprintfnexustaxablock(fp, Maxspc);
    fprintf(fp, "\n");
    putdistancenexus(fp);
    fprintf(fp, "\n");
    closefile(fp);
}

// One line of the closing list: its text and the file it names.
struct closingline {
    const char *format;
    const char *name;
};

// The files the run wrote, each once, in the order of the list; a file that
// no line names (none should be left) follows with a line of its own.
void printclosinglist() {
    const closingline lines[] = {
        {"       Vorran report file:           %s\n", outfilename},
        {"       Likelihood distances:         %s\n", outdistname},
        {"       Phylip tree file:             %s\n", outtreename},
        {"       ML refined tree:              %s\n", outmltreename},
        {"       Unique puzzling step trees:   %s\n", outptordername},
        {"       Puzzling step tree list:      %s\n", outpstepname},
        {"       All puzzling step trees:      %s\n", outptallname},
        {"       Split occurrence file:        %s\n", splitoccurfilename},
        {"       Site likelihoods (PHYLIP):    %s\n", outsitelhname},
        {"       Site likelihoods (binary):    %s\n", outsitelhbname},
        {"       Site rates (PHYLIP):          %s\n", outsiteratename},
        {"       Site rates (binary):          %s\n", outsiteratebname},
        {"       Likelihood mapping table:     %s\n", treerecon() ? outlmaptabname : ""},
        {"       Splits:                       %s\n", ptsplitsfilename},
        {"       Quartet file (binary):        %s\n", outallquartname},
        {"       Quartet likelihoods:          %s\n", outallquartlhname},
        {"       Unresolved quartets:          %s\n", outqlistname},
        {" Likelihood mapping diagram (EPS):   %s\n", outlmepsname},
        {" Likelihood mapping diagram (SVG):   %s\n", outlmsvgname},
        {"       Likelihood mapping table:     %s\n", outlmaptabname},
        {"       NEXUS file:                   %s\n", nexallname},
        {"       NEXUS puzzling step trees:    %s\n", nexptordername},
        {"       NEXUS splits:                 %s\n", nexptsplitsname},
        {"       Pair substitution counts:     %s\n", outtstvname},
        {"       Pairwise edit distances:      %s\n", outeditdistname},
        {"       Tarnvik Statistics:          %s\n", tvstatsfilename},
        {"       Informative sites statistics: %s\n", aliinfofilename},
        {"       Inform. sites stat. (counts): %s\n", aliinfonumfilename},
        {"       Site character frequensies:   %s\n", outsitefreqsname},
    };
    const int nfiles = resultfilecount();
    bool *listed = new bool[(size_t)nfiles + 1]();
    fprintf(stdout, "\nAll results written to disk:\n");
    for (const closingline &l : lines) {
        for (int i = 0; i < nfiles; i++) {
            if (listed[i] || l.name[0] == '\0' || strcmp(resultfilename(i), l.name) != 0) continue;
            fprintf(stdout, l.format, l.name);
            listed[i] = true;
        }
    }
    for (int i = 0; i < nfiles; i++)
        if (!listed[i])
            fprintf(stdout, "       Result file:                  %s\n", resultfilename(i));
    delete[] listed;
    fprintf(stdout, "\n");
}

// The names the run writes to (every name derived from the prefix but those
// that no analysis writes and those of the run's inputs) must not be files
// that it reads: refused before anything is written. Done before the menu
// for the inputs known then and once more when the names are final.
void checkoutputnames() {
    for (int i = 0; i < outputnamecount(); i++) {
        const char *name = outputnamebuffer(i);
        if (name[0] == '\0' || name == insubsetmatrname || name == outparamname ||
            name == outsitelhbname || name == outsiteratebname)
            continue;
        if (name == outallquartname && readquart_optn && !savequart_optn) continue;
        if ((name == outckpname || name == outstepckpname) && resume_optn) continue;
        checkoutputname(name);
    }
}

} // namespace

// The report's sections of one user tree, in file order: the second phase
// of the report after the first tree, then the tree's section.
void usertreewritten(const treeeval *t, int utreenum, void *) {
    if (utreenum == 0) writeoutputfile(ofp, 2, nullptr);
    writecutree(ofp, t, utreenum + 1);
    addtimes(6, &tarr);
}

void usertreeconsensus(lkwork *w, treeeval *t, FILE *usertreefp, FILE *outfp) {
    fprintf(stdout, "Performing consensus construction\n");
    fflush(stdout);
    numutrees = countsemicolons(usertreefp);
    if (numutrees == 0) {
        fprintf(stdout, "Unable to proceed (no tree in input tree file)\n\n\n");
        vr_exit(1, nullptr, 0, __FILE__, __LINE__, exit_wait_optn);
    }
    usertreesplits(usertreefp, numutrees);

    // The consensus tree string goes through a temporary file: evaluated from
    // there (maximum-likelihood branch lengths, and the clock when asked) or
    // copied into the tree file as it is.
    FILE *constree = tmpfile();
    if (constree == nullptr) maerror("temporary consensus tree file");
    writeconsensustree(constree);
    rewind(constree);
    openfiletowrite(&tfp, outtreename, "output tree(s)", stdinput_fp);
    if (dotreelh_optn) {
        evaluatetree(w, t, constree, tfp, 0, 0, 1);
    } else {
        int c;
        while ((c = getc(constree)) != EOF) putc(c, tfp);
    }
    closefile(tfp);
    tfp = nullptr;
    fclose(constree);
    closefile(usertreefp);
    closefile(outfp);
}

// Needs the raw characters from readsequencefile. The data type is settled first, then the
// characters are translated and the base frequencies and model follow from them. This runs before
// setoptions, so the guesses are in place when the options are handled.
void preparealignment() {
    data_optn = guessdatatype(Seqchars, Maxspc, Maxseqc);
    nuc_optn = 1;
    SH_optn = 0;
    translatedataset(Maxspc, Maxseqc, &Maxsite, Seqchars, &Seqchar, &Seqgapchar, &Seqotherchar);
    estimatebasefreqs();
    guessmodel();
    rememberguesses();
}

namespace {

// The lock of the prefix the output names have now.
void lockrunprefix() {
    lockprefix(setprefix_optn > 0 ? fileprefixname : "");
}

// The analysis evaluates quartets in a pass that writes checkpoints: quartet
// puzzling unless the quartets are only read, and likelihood mapping.
bool runsquartetpass() {
    // Puzzling with readquart_optn set and savequart_optn clear gives false, since the quartets
    // are then only read; with both set it gives true again. inputandinit uses the answer to
    // decide whether -resume has any meaning.
    return lmapping() || (qpuzzling() && (!readquart_optn || savequart_optn));
}

// The checkpoint a resumed run starts from: that of the pass, or, for
// quartet puzzling on the quartet file alone, that of the puzzling steps;
// null for an analysis without checkpoints.
const char *resumedcheckpoint() {
    if (runsquartetpass()) return outckpname;
    return qpuzzling() ? outstepckpname : nullptr;
}

} // namespace

void inputandinit(int *argc, char ***argv) {
    fprintf(stdout, "\n\n\nWELCOME TO VORRAN %s!\n\n\n\n", VORRAN_VERSION);
    qweight = new_dvector(3);
    sqdiff = new_dvector(3);
    qworder = new_ivector(3);
    sqorder = new_ivector(3);
    setdefaults();
    scancmdline(argc, argv);
    // One run per prefix, from here to the end of the run.
    lockrunprefix();
    const bool seedgiven = randseed >= 0;
    if (randseed >= 0) fprintf(stderr, "WARNING: random seed set to %d for debugging!\n", randseed);
    randseed = initrandom(randseed);
    fprintf(stdout, "RANDOM SEED: %d\n", randseed);
    parctx.nworkers = threads_optn > 0 ? threads_optn : availablecores();
    putthreadsline(stdout);
    bestratefound = 0;

    if (openfiletoread(&seqfp, infilename, "sequence data", stdinput_fp) && setprefix_optn <= 1) {
        setprefix_optn = 1;
        setfilenames(setprefix_optn, savenexusjoin_optn, infilename);
        lockrunprefix();
    }
    readsequencefile(seqfp, &Maxspc, &Maxseqc, &Identif, &Namestr, &Fullname, &Seqchars);
    fprintf(stdout, "\nInput data set (%s) contains %d sequences of length %d\n", infilename,
            Maxspc, Maxseqc);
    if (Inputformat != FORMAT_PHYLIP)
        fprintf(stdout, "Input format: %s\n", inputformatname(Inputformat));
    Maxbrnch = 2 * Maxspc - 3;
    for (int i = 0; i < Maxspc; i++) {
        fprintf(stdout, "%4d. ", i + 1);
        fputid(stdout, i);
        fprintf(stdout, "\n");
    }
    closefile(seqfp);
    seqfp = nullptr;

    preparealignment();

    FILE *probe = fopen(intreename, "r");
    if (probe != nullptr) {
        fclose(probe);
        vorranmode = consensus_optn ? 2 : 1;
        noteinputfile(intreename);
    } else {
        vorranmode = 0;
    }
    // The other files the run may read, and the check that none of them
    // stands where a result is written.
    if (readquart_optn && !savequart_optn) noteinputfile(outallquartname);
    if (readsubset_optn) noteinputfile(insubsetmatrname);
    if (resume_optn) {
        noteinputfile(outckpname);
        noteinputfile(outstepckpname);
    }
    clusterA = new_ivector(Maxspc);
    clusterB = new_ivector(Maxspc);
    clusterC = new_ivector(Maxspc);
    clusterD = new_ivector(Maxspc);
    if (lmclust_optn) {
        readclusterfile(lmclustfilename);
        noteinputfile(lmclustfilename);
    }

    if (paramfile_optn)
        openfiletoread(&stdinput_fp, paramfilename, "parameter input", stdin);
    else
        stdinput_fp = stdin;
    checkoutputnames();
    setoptions(stdinput_fp);

    if (usertreeanalysis() && openfiletoread(&utfp, intreename, "user trees", stdinput_fp) &&
        setprefix_optn <= 3) {
        setprefix_optn = 2;
        setfilenames(setprefix_optn, savenexusjoin_optn, intreename);
        lockrunprefix();
    }

    checkoutputnames();

    // A resumed run needs its checkpoint, and continues with its seed unless
    // -randseed gives one; nothing has been drawn yet.
    if (resume_optn) {
        const char *ckp = resumedcheckpoint();
        if (ckp == nullptr) {
            fprintf(stdout, "WARNING: -resume ignored, this analysis has no quartet pass\n");
        } else {
            const int seed = checkpointseed(ckp);
            if (!seedgiven) {
                randseed = initrandom(seed);
                fprintf(stdout, "RANDOM SEED: %d (from checkpoint %s)\n", randseed, ckp);
            }
        }
    }

    Starttime = time(nullptr);
    Startcpu = clock();
    addtimes(2, &tarr);
    symdoublets();
    mlstart();

    if (usertreeanalysis()) {
        numutrees = countsemicolons(utfp);
        if (numutrees == 0) {
            fprintf(stdout, "Unable to proceed (no tree in input tree file)\n\n\n");
            vr_exit(1, nullptr, 0, __FILE__, __LINE__, exit_wait_optn);
        }
    }

    addtimes(1, &tarr);
    PEstStarttime = time(nullptr);
    // The distances and the checks fit in workspaces of the driver, one per
    // worker; the estimation makes its own.
    lkworkers pairs = new_lkworkers(&Runmodel, &Runpatterns, parctx.nworkers);
    // A model that cannot describe the data ends the run here, before any
    // estimate or result is built on it.
    computecheckeddistan(&pairs);
    addtimes(1, &tarr);
    PEstStarttime = time(nullptr);

    progressbegin("parameter estimation", "", 0, 0);
    if (usertreeanalysis() && utree_optn) {
        readusertree(utfp, usebranch_optn);
        rewind(utfp);
        estimateparameterstree(&Runmodel, &Runpatterns);
    } else {
        estimateparametersnotree(&Runmodel, &Runpatterns);
    }
    progressend();
    // Without an estimate the model and the distances are those just
    // checked.
    if (estimatesparameters()) checkpairlkls(&pairs);
    free_lkworkers(&pairs);
    PEstStoptime = time(nullptr);
    addtimes(3, &tarr);
    if (data_optn == 0) computeexpectations();
}

// Asks the same mode questions as the analysis did, so the mode and options must not have changed
// since the tables were built. Seqchar and Seqchars are not released here because vorran_main has
// already done so.
void memcleanup() {
    if (qpuzzling()) {
        freeconsensus();
        freequartettables();
        if (readsubset_optn) freesubsets();
    }
    if (consensusofusertrees()) freeconsensus();
    freetreelist(&psteptreelist, &psteptreenum, &psteptreesum);
    free_cmatrix(Identif);
    free_cmatrix(Namestr);
    free_cmatrix(Fullname);
    free_dvector(Freqtpm);
    free_imatrix(Basecomp);
    free_ivector(clusterA);
    free_ivector(clusterB);
    free_ivector(clusterC);
    free_ivector(clusterD);
    free_dvector(qweight);
    free_dvector(sqdiff);
    free_ivector(qworder);
    free_ivector(sqorder);
    freequartets();
    free_ulimatrix(qcountarray);
    qcountarray = nullptr;
    Identif = Namestr = Fullname = nullptr;
    Freqtpm = nullptr;
    Basecomp = nullptr;
    clusterA = clusterB = clusterC = clusterD = nullptr;
    qweight = sqdiff = nullptr;
    qworder = sqorder = nullptr;
}

int vorran_main(int argc, char **argv) {
    ranksinit(&argc, &argv);
    walltimestart = time(nullptr);
    cputimestart = clock();
    inittimearr(&tarr);
    inputandinit(&argc, &argv);

    // First half of the report and the distance files.
    fprintf(stdout, "Writing parameters to file %s\n", outfilename);
    openfiletowrite(&ofp, outfilename, "general output", stdinput_fp);
    writeoutputfile(ofp, 1, nullptr);
    closefile(ofp);
    fprintf(stdout, "Writing parameters to file %s\n", outfilename);
    fprintf(stdout, "Writing pairwise distances to file %s\n", outdistname);
    openfiletowrite(&dfp, outdistname, "pairwise distances", stdinput_fp);
    putdistancefile(dfp);
    closefile(dfp);
    fprintf(stdout, "Writing parameters to file %s\n", outfilename);
    if (savetstv_optn) {
        fprintf(stdout, "Writing tstv to file %s\n", outtstvname);
        puttstv();
    }
    if (saveeditdist_optn) {
        fprintf(stdout, "Writing edit distances to file %s\n", outeditdistname);
        puteditdist();
    }
    fprintf(stdout, "Writing parameters to file %s\n", outfilename);

    psteptreestrlen = ((int)std::floor(std::log10((double)Maxspc) + 1.0) + 3) * Maxspc;

    if (savenexus_optn) {
        if (savenexusjoin_optn) {
            beginnexusfile(nexallname, "joint nexus file");
        } else if (outgroupshown()) {
            if (savenexusptsplits_optn) beginnexusfile(nexptsplitsname, "joint nexus file");
            if (savenexusptorder_optn) beginnexusfile(nexptordername, "nexus trees file");
        }
    }

    if (mlrefine_optn && !qpuzzling())
        fprintf(stdout, "WARNING: -mlrefine refines the quartet puzzling tree; no refinement in "
                        "this analysis\n");
    if (qpuzzling()) {
        recon_tree();
        // The consensus tree goes to a temporary file when its branch
        // lengths follow, else straight into the tree file.
        if (dotreelh_optn) {
            tmpfp = tmpfile();
            if (tmpfp == nullptr) maerror("temporary consensus tree file");
            writeconsensustree(tmpfp);
        } else {
            openfiletowrite(&tfp, outtreename, "output tree(s)", stdinput_fp);
            writeconsensustree(tfp);
            closefile(tfp);
            tfp = nullptr;
        }
    }
    if (lmapping()) {
        // Trace lines around the analysis on the error stream.
        static int ppp = 0;
        fprintf(stderr, "PPP1: %d (%s:%d)\n", ppp++, __FILE__, __LINE__);
        qcountarray = new_ulimatrix(Maxspc + 1, LMCOLUMNS);
        map_lklhd(quartcrit_optn, qcountarray);
        fprintf(stderr, "PPP1: %d (%s:%d)\n", ppp++, __FILE__, __LINE__);
    }

    // The characters are not needed by any later step.
    free_cmatrix(Seqchar);
    free_cmatrix(Seqchars);
    Seqchar = Seqchars = nullptr;

    if (treerecon()) {
        int rows = usertreeevaluation() && numutrees > 1 ? numutrees : 1;
        if (rows > 1) {
            ulkl = new_dvector(numutrees);
            if (compclock) ulklc = new_dvector(numutrees);
        }
        allsites = new_dmatrix(rows, Numptrn);
        if (compclock) allsitesc = new_dmatrix(rows, Numptrn);
    }

    if (listqptrees_optn == 1 || listqptrees_optn == 2) {
        FILE *fp = nullptr;
        openfiletowrite(&fp, outptordername, "puzzling step trees (unique)", stdinput_fp);
        fprintfsortedpstrees(fp, psteptreelist, psteptreenum, psteptreesum, 3, 0.0f);
        closefile(fp);
    }

    // The result tree of the analysis is fitted in a workspace of the
    // driver, the trees of a user-tree file each in one of their own.
    lkwork *treework = new_treework(&Runmodel, &Runpatterns);
    treeeval result;
    currenttreeeval(&result);
    const treeeval *evaluated = nullptr;
    if (treerecon()) {
        addtimes(1, &tarr);
        if (savenexusptorder_optn && qpuzzling()) {
            FILE *fp = nullptr;
            openfiletoappend(&fp, nexptordername, "nexus trees file", stdinput_fp);
            fprintfsortedpstrees(fp, psteptreelist, psteptreenum, psteptreesum, 4, 0.0f);
            fprintf(fp, "\n");
            closefile(fp);
        }
        if (qpuzzling()) {
            if (dotreelh_optn) {
                rewind(tmpfp);
                openfiletowrite(&tfp, outtreename, "output tree(s)", stdinput_fp);
                evaluatetree(treework, &result, tmpfp, tfp, 0, 0, 1);
                evaluated = &result;
                addtimes(6, &tarr);
                fclose(tmpfp);
                closefile(tfp);
                tmpfp = tfp = nullptr;
            }
            openfiletoappend(&ofp, outfilename, "general output", stdinput_fp);
            writeoutputfile(ofp, 2, evaluated);
            if (mlrefine_optn) mlrefinement(ofp);
        } else if (usertreeevaluation()) {
            openfiletoappend(&ofp, outfilename, "general output", stdinput_fp);
            openfiletowrite(&tfp, outtreename, "output tree(s)", stdinput_fp);
            evaluatetrees(utfp, tfp, numutrees, usertreewritten, nullptr);
            closefile(tfp);
            closefile(utfp);
            tfp = utfp = nullptr;
        } else if (consensusofusertrees()) {
            openfiletoappend(&ofp, outfilename, "general output", stdinput_fp);
            usertreeconsensus(treework, &result, utfp, ofp);
            if (dotreelh_optn) evaluated = &result;
            utfp = ofp = nullptr;
            addtimes(6, &tarr);
            openfiletoappend(&ofp, outfilename, "general output", stdinput_fp);
            writeoutputfile(ofp, 2, evaluated);
        } else if (distancesonly()) {
            openfiletoappend(&ofp, outfilename, "general output", stdinput_fp);
            writeoutputfile(ofp, 2, nullptr);
        }
    }
    if (lmapping()) {
        openfiletoappend(&ofp, outfilename, "general output", stdinput_fp);
        writeoutputfile(ofp, 2, nullptr);
    }
    free_treeeval(&result, 0);
    free_lkwork(treework);

    if (usertreeevaluation() && numutrees > 1 && dotreetest_optn)
        printtreestats(ofp, ulkl, ulklc, numutrees, allsites, allsitesc, Alias, Maxsite, Numptrn,
                       Weight, compclock);

    // Site log-likelihoods of the evaluated trees (a distances-only run has none).
    if (withclockoptions() && savesitelh_optn) {
        FILE *fp;
        openfiletowrite(&fp, outsitelhname, "write site likelihood", stdinput_fp);
        int ntrees = usertreeevaluation() ? numutrees : 1;
        writesitelklmatrixphy(fp, ntrees, Maxsite, allsites, allsitesc, compclock);
        closefile(fp);
    }

    free_dvector(ulkl);
    free_dvector(ulklc);
    free_dmatrix(allsites);
    free_dmatrix(allsitesc);
    ulkl = ulklc = nullptr;
    allsites = allsitesc = nullptr;

    walltimestop = time(nullptr);
    cputimestop = clock();
    addtimes(0, &tarr);
    fullcpu = tarr.fullcpu;
    fulltime = tarr.fulltime;
    Stoptime = time(nullptr);
    Stopcpu = clock();
    timestamp(ofp);
    closefile(ofp);
    ofp = nullptr;
    mlfinish();

    // The run has succeeded: its results take their names.
    commitresultfiles();
    printclosinglist();
    printseconds("The parameter estimation took %.2f seconds (= %.2f minutes = %.2f hours)\n",
                 difftime(PEstStoptime, PEstStarttime));
    if (qpuzzling()) {
        printseconds("The ML step took              %.2f seconds (= %.2f minutes = %.2f hours)\n",
                     difftime(MLstepStoptime, MLstepStarttime));
        printseconds("The puzzling step took        %.2f seconds (= %.2f minutes = %.2f hours)\n",
                     difftime(PStepStoptime, PStepStarttime));
        if (mlrefined)
            printseconds(
                "The ML refinement took        %.2f seconds (= %.2f minutes = %.2f hours)\n",
                refineseconds);
    }
    printseconds("The computation took %.2f seconds (= %.2f minutes = %.2f hours)\n",
                 difftime(Stoptime, Starttime));
    printseconds("     including input %.2f seconds (= %.2f minutes = %.2f hours)\n", fulltime);

    memcleanup();
    vr_exit(0, nullptr, 0, __FILE__, __LINE__, exit_wait_optn);
}

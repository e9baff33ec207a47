// The tree reconstruction by quartet puzzling from the quartet phase to the
// consensus tree: all quartets evaluated (or read), the puzzling steps with
// their taxon orders, the split counts and the list of distinct step trees,
// and the majority-rule consensus written for the following evaluation.
#include "puzzling/pdriver.h"

#include <cstdio>
#include <ctime>

#include "alignment/reader.h"
#include "consensus/consensus.h"
#include "consensus/splits.h"
#include "consensus/treelist.h"
#include "puzzling/pstep.h"
#include "puzzling/puzzling.h"
#include "puzzling/voting.h"
#include "quartet/quartet.h"
#include "quartet/quartfile.h"
#include "quartet/quartmpi.h"
#include "quartet/quartpass.h"
#include "quartet/quartstore.h"
#include "random/rng.h"
#include "subsets/subsets.h"
#include "tree/tree.h"
#include "util/fileio.h"
#include "util/parallel.h"
#include "util/ranks.h"
#include "util/timing.h"

namespace {

// The taxon order of one step: fixed (0, 1, ..., n-1), subset-aware (with a
// subset file), or a random permutation; with rootstart the outgroup is
// moved to the front of a fixed or random order.
void steporder(ivector permut, int fixedorder, int rootstart, sspermwork *sswork) {
    if (fixedorder) {
        for (int i = 0; i < Maxspc; i++) permut[i] = i;
    } else if (sswork != nullptr) {
        permutetaxa_ss(Maxspc, permut, Maxsubset, ss_setovllist, ss_setovllistsize, ss_list,
                       ss_listsize, sswork);
        return;
    } else {
        chooser(Maxspc, Maxspc, permut);
    }
    if (rootstart) {
        for (int i = 0; i < Maxspc; i++)
            if (permut[i] == outgroup) {
                permut[i] = permut[0];
                permut[0] = outgroup;
                break;
            }
    }
}

// Creates a file empty (or with one line) and closes it again.
void createfile(char *name, const char *descr, const char *firstline) {
    FILE *fp = nullptr;
    openfiletowrite(&fp, name, descr, stdinput_fp);
    if (firstline != nullptr) fputs(firstline, fp);
    closefile(fp);
}

// Reads and checks the subset file into the subset tables.
void readsubsets() {
    FILE *fp = nullptr;
    openfiletoread(&fp, insubsetmatrname, "taxon subsets", stdinput_fp);
    fprintf(stdout, "Reading taxon subsets: %s\n", insubsetmatrname);
    freesubsets();
    readsubsetfile(fp, Maxspc, Fullname != nullptr ? Fullname : Namestr, &Maxsubset,
                   &ss_setovlgraph, &ss_setoverlaps, &ss_setovllist, &ss_setovllistsize, &ss_matrix,
                   &ss_list, &ss_listsize);
    closefile(fp);
    checkss(Maxsubset, ss_setoverlaps);
    // Missing quartets do not vote. A branch inside a subtree of taxa that
    // share no subset with the new taxon then gets no penalty and ties with
    // the right branch under the penalty-only schemes.
    if (pstep_voting_optn <= 4)
        fprintf(stderr,
                "WARNING: with missing quartets voting scheme %d may place taxa into subtrees of "
                "other subsets; use -voting6 (or one of 5..12)\n",
                pstep_voting_optn);
}

} // namespace

void allpstep(uli numtrial, int fixedorder, int rootstart, int rootquartsonly) {
    if (savesplitoccurfile_optn) {
        char line[64];
        snprintf(line, sizeof line, "%s\t%s\t%s\n", "split", "tree", "curroccur");
        createfile(splitoccurfilename, "split occurrence file", line);
    }
    ivector permut = new_ivector(Maxspc);
    sspermwork sswork = {nullptr, nullptr, nullptr, nullptr};
    // Subset-aware orders once the subset file has been read.
    bool subsetorder = readsubset_optn && !fixedorder && Maxsubset > 0;
    if (subsetorder) sswork = newsspermwork(Maxspc, Maxsubset);
    // One work record for all steps, with the run's workers.
    pstepwork work;
    newpstepworkpar(&work, Maxspc, parctx.nworkers);
    time_t time0 = time(nullptr), time1 = time0, time2 = time0;
    int mflag = 0;
    progressbegin("puzzling steps", "steps", numtrial, 0);
    for (uli step = 1; step <= numtrial; step++) {
        steporder(permut, fixedorder, rootstart, subsetorder ? &sswork : nullptr);

        ONEEDGE *edge = nullptr;
        ivector edgeofleaf = nullptr;
        int rootleaf = -1;
        onepstep_ws(&edge, &edgeofleaf, &rootleaf, Maxspc, permut, rootquartsonly, &work);

        computebiparts(edge, edgeofleaf, rootleaf, biparts, outgroup, Maxspc);
        makenewsplitentries(biparts, Maxspc - 3, &splitpatterns, &splitsizes, &splitfreqs,
                            &numbiparts, &maxbiparts, &splitindex, (int)step, Maxspc,
                            savesplitoccurfile_optn);

        ivector ctree = initctree();
        copytree(ctree, edge, edgeofleaf, rootleaf, Maxspc);
        sortctree(ctree);
        char *treestr = sprintfctree(ctree, psteptreestrlen);
        if (saveptall_optn == 1) {
            FILE *fp = nullptr;
            openfiletoappend(&fp, outptallname, "all puzzling step trees", stdinput_fp);
            fprintffullpstree(fp, treestr);
            fprintf(fp, "\n");
            closefile(fp);
        }
        treelistitemtype *item =
            addtree2list(&treestr, 1, &psteptreelist, &psteptreenum, &psteptreesum);
        if (listqptrees_optn == 2 || listqptrees_optn == 3)
            fprintf(qptlist, "%ld.\t1\t%d\t%d\t%d\t%d\n", (long)step, item->count, item->id,
                    psteptreenum, psteptreesum);

        freectree(&ctree);
        freetree_tripl(edge, edgeofleaf);
        checktime(&time0, &time1, &time2, step, numtrial, &mflag);
        addtimes(5, &tarr);
    }
    progressend();
    freepstepwork(&work);
    free_ivector(permut);
    if (subsetorder) freesspermwork(&sswork);
    if (mflag == 1) fputc('\n', stdout);
}

void recon_tree() {
    newquartettables(Maxspc);
    freequartets();
    quartetinfo = callocquartets(Maxspc);
    initconsensus();
    MLstepStarttime = time(nullptr);

    // Unless the quartets are only read, evaluate them all.
    if (!readquart_optn || savequart_optn) {
        fprintf(stdout, "Computing quartet maximum likelihood trees\n");
        fflush(stdout);
        if (rankcount() > 1)
            computeallquartetsranks(usebestq_optn);
        else
            computeallquartets(usebestq_optn);
    }
    MLstepStoptime = time(nullptr);

    if (savequart_optn) writeallquarts(Maxspc, outallquartname, quartetinfo);
    if (readquart_optn) {
        readallquarts(Maxspc, outallquartname, quartetinfo);
        if (!readsubset_optn) refusemissingquartets(Maxspc, outallquartname, quartetinfo);
        if (show_optn) openunresolvedlist();
        if (readsubset_optn) readsubsets();
        quartetstatsfromstore(Maxspc);
        if (show_optn) closeunresolvedlist();
    }

    fprintf(stdout, "Computing quartet puzzling trees\n");
    fflush(stdout);
    PStepStarttime = time(nullptr);
    if (listqptrees_optn == 2 || listqptrees_optn == 3)
        openfiletowrite(&qptlist, outpstepname, "puzzling step trees (chonological)", stdinput_fp);
    if (saveptall_optn == 1) createfile(outptallname, "successive puzzling trees file", nullptr);
    addtimes(1, &tarr);

    allpstep(Numtrial, fixedorder_optn, rootstart_optn, rootquartsonly_optn);
    PStepStoptime = time(nullptr);
    if (qptlist != nullptr) {
        closefile(qptlist);
        qptlist = nullptr;
    }

    freesplitscratch();
    makeconsensus(Numtrial, qsupport_optn);
}

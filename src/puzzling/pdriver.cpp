// The tree reconstruction by quartet puzzling from the quartet phase to the
// consensus tree: all quartets evaluated (or read), the puzzling steps with
// their taxon orders, the split counts and the list of distinct step trees,
// and the majority-rule consensus written for the following evaluation.
#include "puzzling/pdriver.h"

#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <vector>

#include "alignment/reader.h"
#include "consensus/consensus.h"
#include "consensus/splits.h"
#include "consensus/treelist.h"
#include "puzzling/pstep.h"
#include "puzzling/pstepahead.h"
#include "puzzling/stepckp.h"
#include "puzzling/puzzling.h"
#include "puzzling/voting.h"
#include "quartet/checkpoint.h"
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

namespace {

// The file of all step trees, held open while the steps run.
FILE *ptallfp = nullptr;

// What every step hands over in step order: its splits into the split
// counts, its canonical string into the list of distinct trees and the
// per-step files, progress and time; then, between whole steps, the
// checkpoint when it is due.
struct stepbook {
    uli numtrial;
    time_t time0, time1, time2;
    int mflag;
    stepcheckpoint *ckp;
};

void bookstep(stepbook *b, uli step, ONEEDGE *edge, ivector edgeofleaf, int rootleaf) {
    computebiparts(edge, edgeofleaf, rootleaf, biparts, outgroup, Maxspc);
    makenewsplitentries(biparts, Maxspc - 3, &splitpatterns, &splitsizes, &splitfreqs, &numbiparts,
                        &maxbiparts, &splitindex, (int)step, Maxspc, savesplitoccurfile_optn);

    ivector ctree = initctree();
    copytree(ctree, edge, edgeofleaf, rootleaf, Maxspc);
    sortctree(ctree);
    char *treestr = sprintfctree(ctree, psteptreestrlen);
    if (saveptall_optn == 1) {
        fprintffullpstree(ptallfp, treestr);
        fputc('\n', ptallfp);
    }
    treelistitemtype *item =
        addtree2list(&treestr, 1, &psteptreelist, &psteptreenum, &psteptreesum);
    if (listqptrees_optn == 2 || listqptrees_optn == 3)
        fprintf(qptlist, "%ld.\t1\t%d\t%d\t%d\t%d\n", (long)step, item->count, item->id,
                psteptreenum, psteptreesum);
    freectree(&ctree);
    checktime(&b->time0, &b->time1, &b->time2, step, b->numtrial, &b->mflag);
    if (b->ckp != nullptr && step < b->numtrial) writestepcheckpoint(b->ckp, step, false);
    addtimes(5, &tarr);
}

// Whole steps in parallel: each worker runs whole steps on a stream of the
// step's own (openstepstream with the run's seed and the step number) and
// keeps the step's order and chosen branches; the steps are booked in step
// order from these (replaystep_tripl), so that nothing depends on which
// worker ran a step. With several ranks the steps go in rounds: each rank
// runs its share of a round on its workers, the records of the round are
// added up over the ranks (each rank's entries are zero elsewhere), and
// every rank books every step.
struct wholesteps {
    int n, fixedorder, rootstart, rootquartsonly;
    bool subsetorder;
    int nworkers;
    pstepwork *works;
    randomstream *streams;
    sspermwork *sswork;
    uli firststep;   // step number of block 0
    size_t stride;   // ints per step record: order, then chosen branches
    int ring;        // records of the one-rank loop (block % ring)
    int *records;    // of the one-rank loop
    uint64_t *round; // of a round on several ranks, by step of the round
    stepbook *book;
};

void runwholestep(wholesteps *ws, int worker, uli step, int *record) {
    randomstream *rs = &ws->streams[worker];
    openstepstream(rs, randseed, step);
    usestream(rs);
    steporder(record, ws->fixedorder, ws->rootstart,
              ws->subsetorder ? &ws->sswork[worker] : nullptr);
    pstepwork *w = &ws->works[worker];
    w->docks = record + ws->n;
    ONEEDGE *edge = nullptr;
    ivector edgeofleaf = nullptr;
    int rootleaf = -1;
    onepstep_ws(&edge, &edgeofleaf, &rootleaf, ws->n, record, ws->rootquartsonly, w);
    freetree_tripl(edge, edgeofleaf);
    w->docks = nullptr;
    usestream(nullptr);
}

void bookrecord(wholesteps *ws, uli step, const int *record) {
    ONEEDGE *edge = nullptr;
    ivector edgeofleaf = nullptr;
    int rootleaf = -1;
    replaystep_tripl(&edge, &edgeofleaf, &rootleaf, ws->n, record, record + ws->n);
    bookstep(ws->book, step, edge, edgeofleaf, rootleaf);
    freetree_tripl(edge, edgeofleaf);
}

void wholeevaluate(void *arg, int worker, uint64_t block) {
    wholesteps *ws = static_cast<wholesteps *>(arg);
    runwholestep(ws, worker, ws->firststep + (uli)block,
                 ws->records + (size_t)(block % (uint64_t)ws->ring) * ws->stride);
}

void wholecommit(void *arg, uint64_t block) {
    wholesteps *ws = static_cast<wholesteps *>(arg);
    bookrecord(ws, ws->firststep + (uli)block,
               ws->records + (size_t)(block % (uint64_t)ws->ring) * ws->stride);
}

// A round on several ranks: the steps of this rank's share, each record
// written as counts into the round's buffer.
void roundevaluate(void *arg, int worker, uint64_t block) {
    wholesteps *ws = static_cast<wholesteps *>(arg);
    int *record = ws->records + (size_t)(block % (uint64_t)ws->ring) * ws->stride;
    runwholestep(ws, worker, ws->firststep + (uli)block, record);
}

struct roundcopy {
    wholesteps *ws;
    uint64_t offset; // the share's first step within the round
};

void roundcommit(void *arg, uint64_t block) {
    roundcopy *rc = static_cast<roundcopy *>(arg);
    wholesteps *ws = rc->ws;
    const int *record = ws->records + (size_t)(block % (uint64_t)ws->ring) * ws->stride;
    uint64_t *out = ws->round + (size_t)(rc->offset + block) * ws->stride;
    for (size_t i = 0; i < ws->stride; i++) out[i] = (uint64_t)(uint32_t)record[i];
}

struct roundloop {
    wholesteps *ws;
    roundcopy copy;
};

void roundevaluateshare(void *arg, int worker, uint64_t block) {
    roundloop *rl = static_cast<roundloop *>(arg);
    roundevaluate(rl->ws, worker, block);
}

void roundcommitshare(void *arg, uint64_t block) {
    roundloop *rl = static_cast<roundloop *>(arg);
    roundcommit(&rl->copy, block);
}

void allpstepwhole(uli numtrial, uli done, int fixedorder, int rootstart, int rootquartsonly,
                   bool subsetorder, stepbook *book) {
    wholesteps ws;
    ws.n = Maxspc;
    ws.fixedorder = fixedorder;
    ws.rootstart = rootstart;
    ws.rootquartsonly = rootquartsonly;
    ws.subsetorder = subsetorder;
    ws.nworkers = parctx.nworkers > 1 ? parctx.nworkers : 1;
    ws.works = new pstepwork[(size_t)ws.nworkers];
    ws.streams = new randomstream[(size_t)ws.nworkers];
    ws.sswork = subsetorder ? new sspermwork[(size_t)ws.nworkers] : nullptr;
    for (int w = 0; w < ws.nworkers; w++) {
        newpstepwork(&ws.works[w], Maxspc);
        ws.works[w].shareranks = 0;
        ws.streams[w] = {nullptr, nullptr, 0, 0, 0};
        if (subsetorder) ws.sswork[w] = newsspermwork(Maxspc, Maxsubset);
    }
    ws.stride = (size_t)Maxspc + (size_t)(Maxspc - 3);
    ws.ring = 4 * ws.nworkers;
    ws.records = new int[(size_t)ws.ring * ws.stride];
    ws.round = nullptr;
    ws.book = book;
    if (rankcount() == 1) {
        ws.firststep = done + 1;
        parorderedloop loop = {numtrial - done, ws.ring, &ws, nullptr, wholeevaluate, wholecommit};
        parordered(ws.nworkers, &loop);
    } else {
        // Rounds of a few steps per worker of every rank.
        const uli roundsteps = (uli)(8 * ws.nworkers * rankcount());
        ws.round = new uint64_t[(size_t)roundsteps * ws.stride];
        for (uli first = done + 1; first <= numtrial; first += roundsteps) {
            const uli steps =
                first + roundsteps - 1 <= numtrial ? roundsteps : numtrial - first + 1;
            for (size_t i = 0; i < (size_t)steps * ws.stride; i++) ws.round[i] = 0;
            const uint64_t p = (uint64_t)rankcount(), r = (uint64_t)rankid();
            const uint64_t lo = steps * r / p, hi = steps * (r + 1) / p;
            roundloop rl = {&ws, {&ws, lo}};
            ws.firststep = first + (uli)lo;
            parorderedloop loop = {hi - lo,         ws.ring, &rl, nullptr, roundevaluateshare,
                                   roundcommitshare};
            parordered(ws.nworkers, &loop);
            rankallsum(ws.round, (size_t)steps * ws.stride);
            std::vector<int> record(ws.stride);
            for (uli s = 0; s < steps; s++) {
                for (size_t i = 0; i < ws.stride; i++)
                    record[i] = (int)(uint32_t)ws.round[(size_t)s * ws.stride + i];
                bookrecord(&ws, first + s, record.data());
            }
        }
        delete[] ws.round;
    }
    for (int w = 0; w < ws.nworkers; w++) {
        freepstepwork(&ws.works[w]);
        freestream(&ws.streams[w]);
        if (subsetorder) freesspermwork(&ws.sswork[w]);
    }
    delete[] ws.works;
    delete[] ws.streams;
    delete[] ws.sswork;
    delete[] ws.records;
}

// The steps of the run's single stream computed ahead on the workers
// (pstepahead.cpp) and booked in step order.
struct aheadorders {
    int fixedorder, rootstart;
    std::vector<sspermwork> sswork; // per worker, for subset-aware orders
};

void aheadorder(void *arg, int worker, int *permut) {
    aheadorders *o = static_cast<aheadorders *>(arg);
    steporder(permut, o->fixedorder, o->rootstart,
              o->sswork.empty() ? nullptr : &o->sswork[(size_t)worker]);
}

void allpstepahead(uli numtrial, uli done, int fixedorder, int rootstart, int rootquartsonly,
                   bool subsetorder, stepbook *book) {
    aheadorders o = {fixedorder, rootstart, {}};
    if (subsetorder)
        for (int w = 0; w < parctx.nworkers; w++)
            o.sswork.push_back(newsspermwork(Maxspc, Maxsubset));
    // The engine counts the steps still to run from 1; the run's stream is
    // where the step before the first of them left it.
    stepahead *a =
        newstepahead(parctx.nworkers, Maxspc, numtrial - done, rootquartsonly, aheadorder, &o);
    ivector permut = new_ivector(Maxspc);
    for (uli step = 1; step <= numtrial - done; step++) {
        ONEEDGE *edge = nullptr;
        ivector edgeofleaf = nullptr;
        int rootleaf = -1;
        takestep(a, step, permut, &edge, &edgeofleaf, &rootleaf);
        bookstep(book, done + step, edge, edgeofleaf, rootleaf);
        freetree_tripl(edge, edgeofleaf);
    }
    freestepahead(a);
    free_ivector(permut);
    for (sspermwork &w : o.sswork) freesspermwork(&w);
}

} // namespace

namespace {

// Creates a step file, or with the checkpoint of the steps continues it
// (resumestepcheckpoint does).
void openstepfiles() {
    if (listqptrees_optn == 2 || listqptrees_optn == 3)
        openfiletowrite(&qptlist, outpstepname, "puzzling step trees (chonological)", stdinput_fp);
    if (saveptall_optn == 1)
        openfiletowrite(&ptallfp, outptallname, "successive puzzling trees file", stdinput_fp);
    if (savesplitoccurfile_optn) {
        openfiletowrite(&splitoccurfp, splitoccurfilename, "split occurrence file", stdinput_fp);
        fprintf(splitoccurfp, "%s\t%s\t%s\n", "split", "tree", "curroccur");
    }
}

void closestepfiles() {
    FILE **files[] = {&qptlist, &ptallfp, &splitoccurfp};
    for (FILE **fp : files) {
        closefile(*fp);
        *fp = nullptr;
    }
}

// The puzzling steps, with checkpoints when ckp is given: from the
// checkpoint's last step on when resume is set.
void runsteps(uli numtrial, int fixedorder, int rootstart, int rootquartsonly, stepcheckpoint *ckp,
              int ckpon, bool resume) {
    uli done = 0;
    // The files are set up for the checkpoint under the names they have
    // once opened (the opening dialogue may give another).
    if (!resume) openstepfiles();
    if (ckp != nullptr) beginstepcheckpoint(ckp, numtrial, ckpon, &ptallfp);
    if (resume)
        done = resumestepcheckpoint(ckp);
    else if (ckp != nullptr)
        // The checkpoint of no step yet: a run killed at any moment of the
        // steps leaves one.
        writestepcheckpoint(ckp, 0, true);
    // Subset-aware orders once the subset file has been read.
    bool subsetorder = readsubset_optn && !fixedorder && Maxsubset > 0;
    stepbook book;
    book.numtrial = numtrial;
    book.time0 = book.time1 = book.time2 = time(nullptr);
    book.mflag = 0;
    book.ckp = ckp;
    progressbegin("puzzling steps", "steps", numtrial, done);
    if (parallelsteps_optn) {
        allpstepwhole(numtrial, done, fixedorder, rootstart, rootquartsonly, subsetorder, &book);
    } else if (stepsahead(parctx.nworkers, Maxspc, rootquartsonly)) {
        allpstepahead(numtrial, done, fixedorder, rootstart, rootquartsonly, subsetorder, &book);
    } else {
        ivector permut = new_ivector(Maxspc);
        sspermwork sswork = {nullptr, nullptr, nullptr, nullptr};
        if (subsetorder) sswork = newsspermwork(Maxspc, Maxsubset);
        // One work record for all steps, with the run's workers.
        pstepwork work;
        newpstepworkpar(&work, Maxspc, parctx.nworkers);
        for (uli step = done + 1; step <= numtrial; step++) {
            steporder(permut, fixedorder, rootstart, subsetorder ? &sswork : nullptr);

            ONEEDGE *edge = nullptr;
            ivector edgeofleaf = nullptr;
            int rootleaf = -1;
            onepstep_ws(&edge, &edgeofleaf, &rootleaf, Maxspc, permut, rootquartsonly, &work);
            bookstep(&book, step, edge, edgeofleaf, rootleaf);
            freetree_tripl(edge, edgeofleaf);
        }
        freepstepwork(&work);
        free_ivector(permut);
        if (subsetorder) freesspermwork(&sswork);
    }
    progressend();
    closestepfiles();
    if (book.mflag == 1) fputc('\n', stdout);
}

} // namespace

void allpstep(uli numtrial, int fixedorder, int rootstart, int rootquartsonly) {
    runsteps(numtrial, fixedorder, rootstart, rootquartsonly, nullptr, 0, false);
}

void recon_tree() {
    newquartettables(Maxspc);
    freequartets();
    quartetinfo = callocquartets(Maxspc);
    initconsensus();
    MLstepStarttime = time(nullptr);

    // A checkpoint of the steps that an earlier run of the prefix left
    // belongs to no step of this run.
    if (!resume_optn) removecheckpointfile(outstepckpname);

    // Unless the quartets are only read, evaluate them all. The checkpoint
    // of the whole pass then keeps their codes for a resume of the steps.
    const bool pass = !readquart_optn || savequart_optn;
    passcheckpoint passckp;
    passckp.nstreams = 0;
    passckp.failed = 1;
    passckp.resumed = 0;
    passckp.resumeddone = 0;
    passckp.total = 0;
    if (pass) {
        fprintf(stdout, "Computing quartet maximum likelihood trees\n");
        fflush(stdout);
        if (rankcount() > 1)
            computeallquartetsranks(usebestq_optn, &passckp);
        else
            computeallquartets(usebestq_optn, &passckp);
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
    addtimes(1, &tarr);

    // Checkpoints of the steps when a resumed run can have the quartet
    // codes again: from the checkpoint of the whole pass, or from the
    // quartet file (rank 0 alone writes checkpoints and knows whether it
    // could). A resumed run continues the steps from their checkpoint; it
    // starts them anew when its pass was not complete, or was but no step
    // had a checkpoint yet.
    const bool codeskept = rankbcastint(pass ? !passckp.failed : readquart_optn != 0) != 0;
    bool resumesteps = false;
    if (resume_optn && codeskept) {
        const bool wholepass = passckp.resumed && passckp.resumeddone == passckp.total;
        resumesteps =
            !pass || (wholepass && rankbcastint(rankroot() && access(outstepckpname, F_OK) == 0));
    }
    stepcheckpoint stepckp;
    runsteps(Numtrial, fixedorder_optn, rootstart_optn, rootquartsonly_optn, &stepckp, codeskept,
             resumesteps);
    PStepStoptime = time(nullptr);
    finishstepcheckpoint(&stepckp);
    if (pass) finishcheckpoint(&passckp);

    freesplitscratch();
    makeconsensus(Numtrial, qsupport_optn);
}

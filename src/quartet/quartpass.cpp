// The pass over all quartets, the quartet statistics and the unresolved list.
#include "quartet/quartpass.h"

#include <cstdio>
#include <ctime>

#include "alignment/reader.h"
#include "quartet/quartet.h"
#include "quartet/quartfile.h"
#include "quartet/quartstore.h"
#include "util/fileio.h"
#include "util/timing.h"

namespace {

// A statistics record over the run's tables.
quartstats_t runquartstats(int nspec) {
    if (qinfomatr == nullptr || badtaxon == nullptr) newquartettables(nspec);
    quartstats_t st = {0, 0, 0, 0, 0, qinfomatr, badtaxon};
    clearquartstats(&st, nspec);
    return st;
}

void setrunquartstats(const quartstats_t *st) {
    fullresqs = st->fullresqs;
    partresqs = st->partresqs;
    unresqs = st->unresqs;
    missingqs = st->missingqs;
    badqs = st->badqs;
}

void writeunresolved(FILE *fp, int a, int b, int c, int d) {
    fputid10(fp, a);
    fputs("  ", fp);
    fputid10(fp, b);
    fputs("  ", fp);
    fputid10(fp, c);
    fputs("  ", fp);
    fputid(fp, d);
    fputc('\n', fp);
}

} // namespace

void newquartettables(int nspec) {
    freequartettables();
    qinfomatr = new_ulimatrix(9, nspec);
    badtaxon = new_ulivector(nspec);
}

void freequartettables() {
    free_ulimatrix(qinfomatr);
    free_ulivector(badtaxon);
    qinfomatr = nullptr;
    badtaxon = nullptr;
}

quartstats_t newquartstats(int nspec) {
    quartstats_t st = {0, 0, 0, 0, 0, new_ulimatrix(9, nspec), new_ulivector(nspec)};
    return st;
}

void freequartstats(quartstats_t *st) {
    free_ulimatrix(st->qinfomatr);
    free_ulivector(st->badtaxon);
    st->qinfomatr = nullptr;
    st->badtaxon = nullptr;
}

void clearquartstats(quartstats_t *st, int nspec) {
    st->fullresqs = st->partresqs = st->unresqs = st->missingqs = st->badqs = 0;
    for (int k = 0; k < 9; k++)
        for (int i = 0; i < nspec; i++) st->qinfomatr[k][i] = 0;
    for (int i = 0; i < nspec; i++) st->badtaxon[i] = 0;
}

void countquartet(quartstats_t *st, int a, int b, int c, int d, unsigned char code) {
    if (code > 7) code = 0;
    const int taxa[4] = {a, b, c, d};
    for (int t : taxa) {
        st->qinfomatr[8][t]++;
        st->qinfomatr[code][t]++;
    }
    switch (code) {
    case 1:
    case 2:
    case 4:
        st->fullresqs++;
        break;
    case 3:
    case 5:
    case 6:
        st->partresqs++;
        break;
    case 7:
        st->unresqs++;
        st->badqs++;
        for (int t : taxa) st->badtaxon[t]++;
        break;
    default:
        st->missingqs++;
    }
}

void addquartstats(quartstats_t *sum, const quartstats_t *part, int nspec) {
    sum->fullresqs += part->fullresqs;
    sum->partresqs += part->partresqs;
    sum->unresqs += part->unresqs;
    sum->missingqs += part->missingqs;
    sum->badqs += part->badqs;
    for (int k = 0; k < 9; k++)
        for (int i = 0; i < nspec; i++) sum->qinfomatr[k][i] += part->qinfomatr[k][i];
    for (int i = 0; i < nspec; i++) sum->badtaxon[i] += part->badtaxon[i];
}

unsigned char evaluatequartet(const quartetctx_t *ctx, int a, int b, int c, int d,
                              quartresult_t *res, quartstats_t *st) {
    compute_quartlklhds_ws(ctx->ws, a, b, c, d, &res->lklhd[0], &res->lklhd[1], &res->lklhd[2],
                           &res->iblen[0], &res->iblen[1], &res->iblen[2], ctx->approx);
    res->code = loglkl2weight(res->lklhd[0], res->lklhd[1], res->lklhd[2], ctx->usebestq);
    writequartet(a, b, c, d, res->code);
    countquartet(st, a, b, c, d, res->code);
    return res->code;
}

void openunresolvedlist() {
    openfiletowrite(&unresfp, outqlistname, "unresolved quartet trees", stdinput_fp);
    fprintf(unresfp, "List of all completely unresolved quartets:\n\n");
}

void closeunresolvedlist() {
    closefile(unresfp);
    unresfp = nullptr;
}

void computeallquartets(int usebestq) {
    const int n = Maxspc;
    if (show_optn) openunresolvedlist();
    badqs = 0;
    time_t time0 = time(nullptr), time1 = time0, time2 = time0;
    int mflag = 0;
    addtimes(1, &tarr);

    FILE *lhfp = nullptr;
    const int lhbinary = saveqlhbin_optn != 0, lhlengths = saveqlhblen_optn != 0;
    if (savequartlh_optn) {
        openfiletowrite(&lhfp, outallquartlhname, "all quartet likelihoods", stdinput_fp);
        writevrqfheader(n, lhfp, quartlhkind(lhbinary, lhlengths));
    }

    quartstats_t st = runquartstats(n);
    // The fits run in a workspace of the pass, not on the current tree.
    const quartetctx_t ctx = {new_lkwork(), approxqp_optn != 0, usebestq};
    quartresult_t res;
    uli done = 0;
    for (int d = 3; d < n; d++)
        for (int c = 2; c < d; c++)
            for (int b = 1; b < c; b++)
                for (int a = 0; a < b; a++) {
                    done++;
                    checktime(&time0, &time1, &time2, done, Numquartets, &mflag);
                    evaluatequartet(&ctx, a, b, c, d, &res, &st);
                    if (lhfp != nullptr) writequartlh(lhfp, a, b, c, d, &res, lhbinary, lhlengths);
                    if (res.code == 7 && show_optn) writeunresolved(unresfp, a, b, c, d);
                    addtimes(4, &tarr);
                }
    setrunquartstats(&st);
    free_lkwork(ctx.ws);

    if (lhfp != nullptr) {
        if (lhbinary) writecheckvalue(lhfp);
        closefile(lhfp);
    }
    if (show_optn) closeunresolvedlist();
    if (mflag == 1) fputc('\n', stdout);
}

void quartetstatsfromstore(int nspec) {
    quartstats_t st = runquartstats(nspec);
    for (int d = 3; d < nspec; d++)
        for (int c = 2; c < d; c++)
            for (int b = 1; b < c; b++)
                for (int a = 0; a < b; a++) {
                    unsigned char code = readquartet(a, b, c, d);
                    countquartet(&st, a, b, c, d, code);
                    if (code == 7 && show_optn && unresfp != nullptr)
                        writeunresolved(unresfp, a, b, c, d);
                }
    setrunquartstats(&st);
}

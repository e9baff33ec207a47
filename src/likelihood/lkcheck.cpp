// The checks that no log-likelihood of a result is -inf or nan.
#include "likelihood/lkcheck.h"

#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "alignment/patterns.h"
#include "alignment/reader.h"
#include "likelihood/distances.h"
#include "likelihood/lkwork.h"
#include "util/exit.h"
#include "util/ranks.h"

namespace {

// Set by the thread that ends the run; a second thread that finds a
// non-finite value meanwhile waits for the end instead of ending it again.
std::atomic<bool> stopping{false};

// The message names the sequences (a pair, or the four of a quartet) when
// they are given (taxon numbers, -1 for none).
[[noreturn]] void stopnonfinite(const char *what, int a, int b, int c, int d) {
    if (stopping.exchange(true)) {
        for (;;) pause();
    }
    fprintf(stdout, "\n\n\nUnable to proceed (the log-likelihood of %s", what);
    if (c >= 0) {
        const int taxa[4] = {a, b, c, d};
        for (int k = 0; k < 4; k++) {
            fprintf(stdout, k == 0 ? " ('" : "', '");
            fputid(stdout, taxa[k]);
        }
        fprintf(stdout, "')");
    } else if (a >= 0) {
        fprintf(stdout, " '");
        fputid(stdout, a);
        fprintf(stdout, "' and '");
        fputid(stdout, b);
        fprintf(stdout, "'");
    }
    fprintf(stdout, " is not a finite number: the model cannot describe the data)\n\n\n");
    vr_exit(1, nullptr, 0, __FILE__, __LINE__, exit_wait_optn);
}

} // namespace

void checkfinitelkl(double lkl, const char *what) {
    if (!std::isfinite(lkl)) stopnonfinite(what, -1, -1, -1, -1);
}

void checkquartetlkls(const double *lkl3, int a, int b, int c, int d) {
    for (int t = 0; t < 3; t++)
        if (!std::isfinite(lkl3[t])) stopnonfinite("the quartet", a, b, c, d);
}

namespace {

// Per row of the pair loop: the first sequence j > i whose pair with i has
// a log-likelihood that is not finite, or -1.
struct pairchecks {
    int *firstbad;
};

void checkrow(lkwork *w, int i, void *arg) {
    pairchecks *c = static_cast<pairchecks *>(arg);
    c->firstbad[i] = -1;
    for (int j = i + 1; j < w->pat->numspc; j++) {
        double lkl = pairloglkl(w, i, j, Distanmat[i][j]);
        if (!std::isfinite(lkl)) {
            c->firstbad[i] = j;
            return;
        }
    }
}

void checkedrow(lkwork *w, int i, void *arg) {
    pairchecks *c = static_cast<pairchecks *>(arg);
    c->firstbad[i] = -1;
    Distanmat[i][i] = mldistance(w, i, i, Distanmat[i][i]);
    for (int j = i + 1; j < w->pat->numspc; j++) {
        const double init = Distanmat[i][j];
        const double dist = mldistance(w, i, j, init);
        Distanmat[i][j] = Distanmat[j][i] = dist;
        // A distance of 0 from a start of 0 was not fitted: no table yet.
        const double lkl = init == 0.0 ? pairloglkl(w, i, j, dist) : -pairlkl(dist, w);
        if (!std::isfinite(lkl) && c->firstbad[i] < 0) c->firstbad[i] = j;
    }
}

// The rows in order, each checked by row (on several ranks each rank
// checks its rows, and with fitted the distances are shared too): the run
// ends at the first pair that failed.
void checkrows(const lkworkers *ws, const char *what, void (*row)(lkwork *, int, void *),
               bool fitted) {
    const int n = ws->w[0]->pat->numspc;
    pairchecks c;
    c.firstbad = new int[n > 0 ? n : 1];
    for (int i = 0; i < n; i++) c.firstbad[i] = -1;
    forallpairrows(ws, what, row, &c);
    if (fitted) sharedistanrows(n);
    if (rankcount() > 1) {
        std::vector<uint64_t> offsets((size_t)rankcount() + 1);
        for (int r = 0; r < rankcount(); r++) {
            int first, end;
            rankpairrows(n, r, rankcount(), &first, &end);
            offsets[r] = (uint64_t)first * sizeof(int);
            offsets[r + 1] = (uint64_t)end * sizeof(int);
        }
        rankallgatherparts(c.firstbad, offsets.data());
    }
    for (int i = 0; i < n; i++)
        if (c.firstbad[i] >= 0) stopnonfinite("the sequences", i, c.firstbad[i], -1, -1);
    delete[] c.firstbad;
}

} // namespace

void checkpairlkls(const lkworkers *ws) {
    checkrows(ws, "pair checks", checkrow, false);
}

void computecheckeddistan(const lkworkers *ws) {
    checkrows(ws, "pairwise distances", checkedrow, true);
}

void resetlkcheck() {
    stopping = false;
}

// Pairwise maximum-likelihood distances under the current model. A pair is
// fitted on the table of its distinct state pairs: one logarithm per pair of
// states that occurs, not per site pattern.
#include "likelihood/distances.h"

#include <atomic>
#include <cmath>
#include <cstdint>
#include <vector>

#include "alignment/patterns.h"
#include "likelihood/lkwork.h"
#include "likelihood/minimise.h"
#include "model/lkmodel.h"
#include "util/parallel.h"
#include "util/ranks.h"
#include "util/timing.h"
#include "likelihood/kernels.h"

dmatrix Distanmat = nullptr;

void initdistan(const lkpatterns *pat, int states, int doublets) {
    for (int i = 0; i < pat->numspc; i++) {
        Distanmat[i][i] = 0.0;
        for (int k = i + 1; k < pat->numspc; k++) {
            const int diff =
                differentweight(pat->seqpat[i], pat->seqpat[k], pat->weight, pat->numptrn, states);
            double dist;
            if (diff == 0) {
                dist = 0.0;
            } else {
                double p = (double)diff / (double)pat->maxsite;
                double c = states;
                double d = 1.0 - p * c / (c - 1.0);
                if (d > 0.0 && !doublets)
                    dist = -100.0 * (c - 1.0) / c * std::log(d);
                else
                    dist = 100.0 * p;
                if (dist < 0.001) dist = 0.001;
                if (dist > 900.0) dist = 900.0;
            }
            Distanmat[i][k] = Distanmat[k][i] = dist;
        }
    }
}

namespace {

// The table of the pair i, j in w: the weight of every pair of known
// states, the weight of the patterns with an unknown state, and for each
// pair that occurs the terms of its transition probability over the
// eigenvalues, P(t)[ci][cj] = sum_e evec[ci][e] exp(t eval[e]) ievc[e][cj].
void pairtable(lkwork *w, int i, int j) {
    const lkpatterns *pat = w->pat;
    const dmatrix evec = w->model->evec, ievc = w->model->ievc;
    const int n = w->tpmradix, side = n + 1, numptrn = pat->numptrn;
    const int *weight = pat->weight;
    const int cells = side * side;
    // Four tables filled in turn, summed afterwards: consecutive patterns
    // with the same pair of states do not wait on one counter.
    int *count = w->paircount;
    for (int e = 0; e < 4 * cells; e++) count[e] = 0;
    const char *si = pat->seqpat[i], *sj = pat->seqpat[j];
    int *c1 = count + cells, *c2 = count + 2 * cells, *c3 = count + 3 * cells;
    int k = 0;
    for (; k + 4 <= numptrn; k += 4) {
        count[si[k] * side + sj[k]] += weight[k];
        c1[si[k + 1] * side + sj[k + 1]] += weight[k + 1];
        c2[si[k + 2] * side + sj[k + 2]] += weight[k + 2];
        c3[si[k + 3] * side + sj[k + 3]] += weight[k + 3];
    }
    for (; k < numptrn; k++) count[si[k] * side + sj[k]] += weight[k];
    for (int e = 0; e < cells; e++) count[e] += c1[e] + c2[e] + c3[e];
    w->pairunknown = 0;
    w->npairs = 0;
    for (int ci = 0; ci <= n; ci++)
        for (int cj = 0; cj <= n; cj++) {
            const int wt = count[ci * side + cj];
            if (wt == 0) continue;
            if (ci == n || cj == n) {
                w->pairunknown += wt;
                continue;
            }
            const int e = w->npairs++;
            w->pairci[e] = ci;
            w->paircj[e] = cj;
            w->pairweight[e] = wt;
            double *coef = w->paircoef + (size_t)e * n;
            for (int l = 0; l < n; l++) coef[l] = evec[ci][l] * ievc[l][cj];
        }
}

} // namespace

double pairlkl(double arc, void *ctx) {
    lkwork *w = static_cast<lkwork *>(ctx);
    const lkmodel *m = w->model;
    const int n = w->tpmradix, ncat = w->numcats;
    const double *rates = m->rates, *eval = m->eval, *freqs = m->freqs;
    const double finv = m->fracinv;
    // The category average of P is sum_e evec[ci][e] ievc[e][cj] times the
    // average of exp(arc rates[r] eval[e]) over the categories.
    double *avg = w->pairsum;
    for (int l = 0; l < n; l++) avg[l] = 0.0;
    for (int r = 0; r < ncat; r++) {
        const double t = arc * rates[r];
        for (int l = 0; l < n; l++) avg[l] += std::exp(t * eval[l]);
    }
    if (ncat > 1)
        for (int l = 0; l < n; l++) avg[l] /= ncat;
    const double varpart = 1.0 - finv;
    double lkl = w->pairunknown > 0 ? w->pairunknown * std::log(varpart) : 0.0;
    for (int e = 0; e < w->npairs; e++) {
        const double *coef = w->paircoef + (size_t)e * n;
        double p = 0.0;
        for (int l = 0; l < n; l++) p += coef[l] * avg[l];
        const int ci = w->pairci[e];
        double site = varpart * std::fabs(p);
        if (ci == w->paircj[e]) site += freqs[ci] * finv;
        lkl += w->pairweight[e] * std::log(site);
    }
    return -lkl;
}

double pairloglkl(lkwork *w, int i, int j, double dist) {
    w->seqchi = w->pat->seqpat[i];
    w->seqchj = w->pat->seqpat[j];
    pairtable(w, i, j);
    return -pairlkl(dist, w);
}

double mldistance(lkwork *w, int i, int j, double init) {
    if (i == j || init == 0.0) return 0.0;
    w->seqchi = w->pat->seqpat[i];
    w->seqchj = w->pat->seqpat[j];
    pairtable(w, i, j);
    double start = init;
    if (start <= 0.001) start = 1.001;
    if (start >= 900.0) start = 899.0;
    double fx, f2x;
    return onedimenmin(0.001, start, 900.0, pairlkl, w, 0.0001, &fx, &f2x);
}

namespace {

// The rows of a loop over the pairs i <= j of the distance matrix, taken by
// the workers one at a time from the first (the longest) on.
struct rowloop {
    const lkworkers *ws;
    int n;   // the sequences
    int end; // the rows of this rank end here
    void (*row)(lkwork *w, int i, void *arg);
    void *arg;
    std::atomic<int> next{0};
    countedstep *step; // null: no progress of its own
};

void rowworker(void *arg, int worker) {
    rowloop *l = static_cast<rowloop *>(arg);
    lkwork *w = l->ws->w[worker];
    for (int i; (i = l->next.fetch_add(1, std::memory_order_relaxed)) < l->end;) {
        l->row(w, i, l->arg);
        if (l->step != nullptr) advancestep(l->step, (uint64_t)(l->n - 1 - i));
    }
}

// Matrices from this many sequences show their progress.
const int SHOWNROWS = 300;

void distancerow(lkwork *w, int i, void *) {
    for (int j = i; j < w->pat->numspc; j++) {
        Distanmat[i][j] = mldistance(w, i, j, Distanmat[i][j]);
        Distanmat[j][i] = Distanmat[i][j];
    }
}

} // namespace

void rankpairrows(int n, int rank, int ranks, int *first, int *end) {
    // Row i holds n - i pairs (the diagonal with them); rank r takes the
    // rows whose pairs start in its share of the total.
    const uint64_t total = (uint64_t)n * (uint64_t)(n + 1) / 2;
    const uint64_t lo = total * (uint64_t)rank / (uint64_t)ranks;
    const uint64_t hi = total * (uint64_t)(rank + 1) / (uint64_t)ranks;
    uint64_t before = 0;
    *first = *end = n;
    bool started = false;
    for (int i = 0; i < n; i++) {
        if (!started && before >= lo) {
            *first = i;
            started = true;
        }
        if (before >= hi) {
            *end = i;
            break;
        }
        before += (uint64_t)(n - i);
    }
    if (!started) *first = n;
    if (*end < *first) *end = *first;
}

void forallpairrows(const lkworkers *ws, const char *what, void (*row)(lkwork *w, int i, void *arg),
                    void *arg) {
    rowloop l;
    l.ws = ws;
    l.n = ws->w[0]->pat->numspc;
    int first;
    rankpairrows(l.n, rankid(), rankcount(), &first, &l.end);
    l.next.store(first, std::memory_order_relaxed);
    l.row = row;
    l.arg = arg;
    countedstep step;
    l.step = l.n >= SHOWNROWS && what != nullptr ? &step : nullptr;
    uint64_t pairs = 0;
    for (int i = first; i < l.end; i++) pairs += (uint64_t)(l.n - 1 - i);
    if (l.step != nullptr) beginstep(&step, what, "pairs", pairs);
    parrun(ws->count, rowworker, &l);
    if (l.step != nullptr) endstep(&step);
}

void sharedistanrows(int n) {
    if (rankcount() <= 1) return;
    std::vector<uint64_t> offsets((size_t)rankcount() + 1);
    for (int r = 0; r < rankcount(); r++) {
        int first, end;
        rankpairrows(n, r, rankcount(), &first, &end);
        offsets[r] = (uint64_t)first * (uint64_t)n * sizeof(double);
        offsets[r + 1] = (uint64_t)end * (uint64_t)n * sizeof(double);
    }
    rankallgatherparts(Distanmat[0], offsets.data());
    // The rows came whole: the lower triangle is the mirror of the upper.
    for (int i = 0; i < n; i++)
        for (int j = i + 1; j < n; j++) Distanmat[j][i] = Distanmat[i][j];
}

void computedistan(const lkworkers *ws) {
    forallpairrows(ws, "pairwise distances", distancerow, nullptr);
    sharedistanrows(ws->w[0]->pat->numspc);
}

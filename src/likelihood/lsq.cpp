// Least-squares branch lengths from the pairwise distances, and the LU solver.
#include "likelihood/lsq.h"

#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "util/lu.h"
#include "tree/tree.h"
#include "util/containers.h"
#include "util/exit.h"
#include "util/parallel.h"
#include "util/timing.h"

namespace {

// Lower end of branch b in the order: external branches, then internal ones.
Node *branchnode(Tree *tr, int numspc, int b) {
    return b < numspc ? tr->ebrnchp[b] : tr->ibrnchp[b - numspc];
}

void storelength(Node *n, double len, int clockmode) {
    if (len < 0.001) len = 0.001;
    if (len > 900.0) len = 900.0;
    if (clockmode)
        n->lengthc = n->kinp->lengthc = len;
    else
        n->length = n->kinp->length = len;
}

double clamped(double len) {
    if (len < 0.001) return 0.001;
    if (len > 900.0) return 900.0;
    return len;
}

// Solves amat x = yvec into yvec with the scratch indx (pivots) and vv (row scales).
void solve(dmatrix amat, dvector yvec, int size, ivector indx, dvector vv) {
    if (!ludecompose_ws(amat, size, indx, vv)) {
        fprintf(stdout, "\n\n\nHALT: PLEASE REPORT ERROR D TO DEVELOPERS\n\n\n");
        vr_exit(1, nullptr, 0, __FILE__, __LINE__, exit_wait_optn);
    }
    lusubstitute(amat, size, indx, yvec);
}

// The least-squares fit with the normal equations in m (nb x nb) and y (nb),
// solved with the scratch indx and vv (nb each); every entry of m and y is
// written before use.
void lsfit(Tree *tr, dvector distanvec, int numspc, int numibrnch, dvector brnlength, int clock,
           dmatrix m, dvector y, ivector indx, dvector vv) {
    int nb = numspc + numibrnch;
    // The design matrix has entry 1 where a pair of taxa lies on different
    // sides of a branch. The normal equations are built from it directly:
    // the pairs separated by both branch i and branch j number
    // n11*n00 + n10*n01, counted over the taxa by their sides of i and j
    // (n11 from the taxa on side 1 of both, the others from the sizes of
    // the sides). The loops are free of branches; the sums over the pairs
    // add their terms in the order of the pairs, and an added 0 changes no
    // sum.
    for (int i = 0; i < nb; i++) {
        ivector pi = branchnode(tr, numspc, i)->paths;
        long ni = 0;
        for (int t = 0; t < numspc; t++) ni += pi[t] != 0;
        for (int j = i; j < nb; j++) {
            ivector pj = branchnode(tr, numspc, j)->paths;
            long n11 = 0, nj = 0;
            for (int t = 0; t < numspc; t++) {
                const long si = pi[t] != 0, sj = pj[t] != 0;
                n11 += si & sj;
                nj += sj;
            }
            const long n10 = ni - n11, n01 = nj - n11, n00 = numspc - ni - nj + n11;
            m[i][j] = m[j][i] = (double)(n11 * n00 + n10 * n01);
        }
        double sum = 0.0;
        int k = 0;
        for (int a = 1; a < numspc; a++)
            for (int b = 0; b < a; b++, k++) sum += pi[a] != pi[b] ? distanvec[k] : 0.0;
        y[i] = sum;
    }
    solve(m, y, nb, indx, vv);
    // Residuals of the fit, counting only positive lengths.
    double rss = 0.0;
    int k = 0;
    for (int a = 1; a < numspc; a++)
        for (int b = 0; b < a; b++, k++) {
            double r = distanvec[k];
            for (int i = 0; i < nb; i++) {
                ivector pi = branchnode(tr, numspc, i)->paths;
                r -= pi[a] != pi[b] && y[i] > 0.0 ? y[i] : 0.0;
            }
            rss += r * r;
        }
    tr->rssleast = std::sqrt(rss);
    for (int i = 0; i < nb; i++) {
        storelength(branchnode(tr, numspc, i), y[i], clock);
        brnlength[i] = clamped(y[i]);
    }
}

} // namespace

// The least-squares fit of a large tree, with the factors of its normal
// equations kept for the next fit of the same shape. The normal equations
// depend only on which taxa lie below each branch, so the factors serve
// every fit of the tree (the trials of a parameter estimation change only
// the distances). Every value is the one of lsfit: the same sums in the
// same order (the terms lsfit adds as 0 are left out, which changes no sum),
// the same factors (ludecomposelarge).
struct lsfactor {
    int numspc, nb;
    int words;       // 64-bit words of a set of taxa
    int bwords;      // 64-bit words of a set of branches
    uint64_t *below; // nb x words: the taxa below branch b (paths != 0)
    uint64_t *on;    // numspc x bwords: the branches taxon t lies below
    dmatrix lu;      // nb x nb: the factors of the normal equations
    ivector indx;
    dvector y;
    double *rr; // per pair: the squared residual
};

void free_lsfactor(lsfactor *f) {
    if (f == nullptr) return;
    free(f->below);
    free(f->on);
    free_dmatrix(f->lu);
    free_ivector(f->indx);
    free_dvector(f->y);
    free(f->rr);
    free(f);
}

namespace {

// From this many branches the factorisation shows its progress.
const int SHOWNBRANCHES = 600;

uint64_t *newbits(size_t words) {
    uint64_t *p = static_cast<uint64_t *>(calloc(words > 0 ? words : 1, sizeof(uint64_t)));
    if (p == nullptr) maerror("least-squares sets in lslength");
    return p;
}

lsfactor *newlsfactor(int numspc, int nb) {
    lsfactor *f = static_cast<lsfactor *>(calloc(1, sizeof(lsfactor)));
    if (f == nullptr) maerror("least-squares factors in lslength");
    f->numspc = numspc;
    f->nb = nb;
    f->words = (numspc + 63) / 64;
    f->bwords = (nb + 63) / 64;
    f->below = newbits((size_t)nb * f->words);
    f->on = newbits((size_t)numspc * f->bwords);
    f->lu = new_dmatrix(nb, nb);
    f->indx = new_ivector(nb);
    f->y = new_dvector(nb);
    size_t npairs = (size_t)numspc * (numspc - 1) / 2;
    f->rr = static_cast<double *>(calloc(npairs > 0 ? npairs : 1, sizeof(double)));
    if (f->rr == nullptr) maerror("least-squares residuals in lslength");
    return f;
}

// The sets of the branches of tr into below; whether they are those the
// factors of f were made for.
bool samesides(lsfactor *f, Tree *tr, uint64_t *below) {
    const int numspc = f->numspc;
    for (int b = 0; b < f->nb; b++) {
        const ivector p = branchnode(tr, numspc, b)->paths;
        uint64_t *set = below + (size_t)b * f->words;
        for (int w = 0; w < f->words; w++) set[w] = 0;
        for (int t = 0; t < numspc; t++)
            if (p[t] != 0) set[t >> 6] |= (uint64_t)1 << (t & 63);
    }
    return memcmp(below, f->below, (size_t)f->nb * f->words * sizeof(uint64_t)) == 0;
}

// Work shared among the workers: items 0 .. n-1 taken one at a time.
struct lsloop {
    lsfactor *f;
    const double *distanvec;
    std::atomic<int> next{0};
    int n;
};

// Row i of the normal equations: the pairs separated by both branch i and
// branch j number n11 n00 + n10 n01.
void normalrows(void *arg, int) {
    lsloop *l = static_cast<lsloop *>(arg);
    lsfactor *f = l->f;
    const int words = f->words, nb = f->nb;
    for (int i; (i = l->next.fetch_add(1, std::memory_order_relaxed)) < l->n;) {
        const uint64_t *si = f->below + (size_t)i * words;
        long ni = 0;
        for (int w = 0; w < words; w++) ni += std::popcount(si[w]);
        for (int j = i; j < nb; j++) {
            const uint64_t *sj = f->below + (size_t)j * words;
            long n11 = 0, nj = 0;
            for (int w = 0; w < words; w++) {
                n11 += std::popcount(si[w] & sj[w]);
                nj += std::popcount(sj[w]);
            }
            const long n10 = ni - n11, n01 = nj - n11, n00 = f->numspc - ni - nj + n11;
            f->lu[i][j] = f->lu[j][i] = (double)(n11 * n00 + n10 * n01);
        }
    }
}

// y[i]: the distances of the pairs that branch i separates, added in the
// order of the pairs: row a, then its columns b < a on the other side.
void branchsums(void *arg, int) {
    lsloop *l = static_cast<lsloop *>(arg);
    lsfactor *f = l->f;
    const int numspc = f->numspc;
    int *side[2] = {new int[numspc], new int[numspc]};
    for (int i; (i = l->next.fetch_add(1, std::memory_order_relaxed)) < l->n;) {
        const uint64_t *set = f->below + (size_t)i * f->words;
        int count[2] = {0, 0};
        for (int t = 0; t < numspc; t++) {
            const int s = (int)(set[t >> 6] >> (t & 63) & 1);
            side[s][count[s]++] = t;
        }
        double sum = 0.0;
        for (int a = 1; a < numspc; a++) {
            const int other = 1 - (int)(set[a >> 6] >> (a & 63) & 1);
            const int *b = side[other];
            const double *row = l->distanvec + (size_t)a * (a - 1) / 2;
            for (int q = 0, n = count[other]; q < n && b[q] < a; q++) sum += row[b[q]];
        }
        f->y[i] = sum;
    }
    delete[] side[0];
    delete[] side[1];
}

// The squared residuals of the rows a of the pairs (a, b), b < a: the
// distance less the positive fitted lengths of the branches that separate
// the pair, in the order of the branches.
void residualrows(void *arg, int) {
    lsloop *l = static_cast<lsloop *>(arg);
    lsfactor *f = l->f;
    const int bwords = f->bwords;
    const double *y = f->y;
    for (int a; (a = l->next.fetch_add(1, std::memory_order_relaxed)) < l->n;) {
        const uint64_t *ta = f->on + (size_t)a * bwords;
        const size_t first = (size_t)a * (a - 1) / 2;
        for (int b = 0; b < a; b++) {
            const uint64_t *tb = f->on + (size_t)b * bwords;
            double r = l->distanvec[first + b];
            for (int w = 0; w < bwords; w++)
                for (uint64_t x = ta[w] ^ tb[w]; x != 0; x &= x - 1) {
                    const int i = w * 64 + std::countr_zero(x);
                    if (y[i] > 0.0) r -= y[i];
                }
            f->rr[first + b] = r * r;
        }
    }
}

void runlsloop(lsloop *l, int n, void (*work)(void *, int)) {
    l->n = n;
    l->next.store(0, std::memory_order_relaxed);
    parrun(parctx.nworkers, work, l);
}

// Builds and factors the normal equations of the tree whose branch sets are
// in f->below.
void factornormal(lsfactor *f) {
    lsloop l;
    l.f = f;
    l.distanvec = nullptr;
    runlsloop(&l, f->nb, normalrows);
    for (int w = 0; w < f->numspc * f->bwords; w++) f->on[w] = 0;
    for (int b = 0; b < f->nb; b++) {
        const uint64_t *set = f->below + (size_t)b * f->words;
        for (int t = 0; t < f->numspc; t++)
            if (set[t >> 6] >> (t & 63) & 1)
                f->on[(size_t)t * f->bwords + (b >> 6)] |= (uint64_t)1 << (b & 63);
    }
    countedstep step;
    const bool shown = f->nb >= SHOWNBRANCHES;
    if (shown) beginstep(&step, "least-squares lengths", "branches", (uint64_t)f->nb);
    const int ok =
        ludecomposelarge(f->lu, f->nb, f->indx, parctx.nworkers, shown ? &step : nullptr);
    if (shown) endstep(&step);
    if (!ok) {
        fprintf(stdout, "\n\n\nHALT: PLEASE REPORT ERROR D TO DEVELOPERS\n\n\n");
        vr_exit(1, nullptr, 0, __FILE__, __LINE__, exit_wait_optn);
    }
}

void lsfitlarge(lkwork *w, int clock) {
    Tree *tr = w->tree;
    const int numspc = w->numspc, nb = w->numspc + w->numibrnch;
    lsfactor *f = w->lsbig;
    if (f != nullptr && (f->numspc != numspc || f->nb != nb)) {
        free_lsfactor(f);
        f = w->lsbig = nullptr;
    }
    bool fresh = f == nullptr;
    if (fresh) f = w->lsbig = newlsfactor(numspc, nb);
    uint64_t *below = newbits((size_t)nb * f->words);
    if (!samesides(f, tr, below) || fresh) {
        memcpy(f->below, below, (size_t)nb * f->words * sizeof(uint64_t));
        factornormal(f);
    }
    free(below);
    lsloop l;
    l.f = f;
    l.distanvec = w->distanvec;
    runlsloop(&l, nb, branchsums);
    lusubstitute(f->lu, nb, f->indx, f->y);
    runlsloop(&l, numspc, residualrows);
    double rss = 0.0;
    const size_t npairs = (size_t)numspc * (numspc - 1) / 2;
    for (size_t k = 0; k < npairs; k++) rss += f->rr[k];
    tr->rssleast = std::sqrt(rss);
    for (int i = 0; i < nb; i++) {
        storelength(branchnode(tr, numspc, i), f->y[i], clock);
        w->brnlength[i] = clamped(f->y[i]);
    }
}

} // namespace

void luequation(dmatrix amat, dvector yvec, int size) {
    ivector indx = new_ivector(size);
    dvector vv = new_dvector(size);
    solve(amat, yvec, size, indx, vv);
    free_ivector(indx);
    free_dvector(vv);
}

void lslength(lkwork *w, int clock) {
    const int nb = w->numspc + w->numibrnch;
    if (nb <= w->lssize) {
        lsfit(w->tree, w->distanvec, w->numspc, w->numibrnch, w->brnlength, clock, w->lsmat,
              w->lsvec, w->lsindx, w->lsscale);
        return;
    }
    lsfitlarge(w, clock);
}

void setextlength(Tree *tr, int numspc, int numibrnch, dvector brnlength, int clock) {
    for (int i = 0; i < numspc + numibrnch; i++) {
        Node *n = branchnode(tr, numspc, i);
        double len;
        if (n->lengthset) {
            len = n->lengthext;
        } else if (n->kinp->lengthset) {
            len = n->kinp->lengthext;
        } else {
            fprintf(stderr, "WARNING: no branchlength set, defaults to 0.0!!!");
            len = 0.001;
        }
        storelength(n, len, clock);
        brnlength[i] = clamped(len);
    }
}

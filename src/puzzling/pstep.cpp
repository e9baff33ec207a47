// One puzzling step on the light step tree: the start tree, the counting of
// the quartet votes for the next taxon, the push of the pending counts
// through the tree with the evaluation of every branch, and the insertion.
#include "puzzling/pstep.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "puzzling/voting.h"
#include "quartet/quarteval.h"
#include "subsets/subsets.h"
#include "random/rng.h"
#include "util/exit.h"

int pstepaskeach = 0;

namespace {

[[noreturn]] void halt(const char *message) {
    fputs(message, stdout);
    vr_exit(1, nullptr, 0, __FILE__, __LINE__, exit_wait_optn);
}

template <typename T> T *zeroblock(size_t n, const char *what) {
    T *p = static_cast<T *>(calloc(n > 0 ? n : 1, sizeof(T)));
    if (p == nullptr) maerror(what);
    return p;
}

inline const int *lowerset(const ONEEDGE *e, int n) {
    return e->split + (n - e->downsize);
}

inline bool isleafedge(const ONEEDGE *e) {
    return e->downleft == nullptr || e->downright == nullptr;
}

// The choice among the branches while they are evaluated.
struct votestate {
    int n;
    int voting;
    ivector minedges;
    int howmany;
    double best;
};

// PUSH-DOWN(p -> c): the pending down counts of p and its per-leaf entries
// of the taxa below c go on to c.
inline void pushdown(const ONEEDGE *p, ONEEDGE *c, int n) {
    c->down_stpenalty += p->down_stpenalty;
    c->down_stbonus += p->down_stbonus;
    c->down_stmissing += p->down_stmissing;
    const int *below = lowerset(c, n);
    for (int i = 0; i < c->downsize; i++) {
        int t = below[i];
        c->ppenaltyarr[t] += p->ppenaltyarr[t];
        c->pbonusarr[t] += p->pbonusarr[t];
        c->pmissingarr[t] += p->pmissingarr[t];
    }
}

// Adds the per-leaf entries of the taxa set[0 .. m-1] to the path totals of
// x and clears them.
inline void takeleafcounts(ONEEDGE *x, const int *set, int m) {
    uli pen = 0, bon = 0, mis = 0;
    for (int i = 0; i < m; i++) {
        int t = set[i];
        pen += x->ppenaltyarr[t];
        bon += x->pbonusarr[t];
        mis += x->pmissingarr[t];
        x->ppenaltyarr[t] = x->pbonusarr[t] = x->pmissingarr[t] = 0;
    }
    x->ppenalty += pen;
    x->pbonus += bon;
    x->pmissing += mis;
}

// TOTAL(x): every pending count of x becomes part of its own totals.
void total(ONEEDGE *x, int n) {
    x->stpenalty += x->up_stpenalty + x->down_stpenalty;
    x->stbonus += x->up_stbonus + x->down_stbonus;
    x->stmissing += x->up_stmissing + x->down_stmissing;
    x->up_stpenalty = x->down_stpenalty = 0;
    x->up_stbonus = x->down_stbonus = 0;
    x->up_stmissing = x->down_stmissing = 0;
    takeleafcounts(x, x->split, x->upsize);
    takeleafcounts(x, lowerset(x, n), x->downsize);
}

// The pending up counts of x stand for every branch on its root side: they go
// on to the parent (as up counts, per-leaf entries of the taxa above it) and
// to the sibling (as down counts, per-leaf entries of the taxa below it).
void passup(ONEEDGE *x, int n) {
    ONEEDGE *p = x->up;
    ONEEDGE *s = (p->downleft == x) ? p->downright : p->downleft;
    p->up_stpenalty += x->up_stpenalty;
    p->up_stbonus += x->up_stbonus;
    p->up_stmissing += x->up_stmissing;
    s->down_stpenalty += x->up_stpenalty;
    s->down_stbonus += x->up_stbonus;
    s->down_stmissing += x->up_stmissing;
    for (int i = 0; i < p->upsize; i++) {
        int t = p->split[i];
        p->ppenaltyarr[t] += x->ppenaltyarr[t];
        p->pbonusarr[t] += x->pbonusarr[t];
        p->pmissingarr[t] += x->pmissingarr[t];
    }
    const int *below = lowerset(s, n);
    for (int i = 0; i < s->downsize; i++) {
        int t = below[i];
        s->ppenaltyarr[t] += x->ppenaltyarr[t];
        s->pbonusarr[t] += x->pbonusarr[t];
        s->pmissingarr[t] += x->pmissingarr[t];
    }
}

// EVALUATE(x): a value equal to the best so far joins the candidates, a
// larger one replaces them.
void evaluate(ONEEDGE *x, votestate *v) {
    double val = compute_edgeval(x, v->voting);
    if (val == v->best) {
        v->minedges[v->howmany++] = x->numedge;
    } else if (val > v->best) {
        v->minedges[0] = x->numedge;
        v->howmany = 1;
        v->best = val;
    }
}

void pendingcountlines(const char *where, const char *dir, uli bonus, uli penalty, uli missing,
                       const ONEEDGE *x) {
    if (bonus != 0)
        fprintf(stdout, "      %s subtree %s_bonus != 0 (%lu) taxon=%d (%d)\n", where, dir,
                (unsigned long)bonus, x->taxon, x->numedge);
    if (penalty != 0)
        fprintf(stdout, "      %s subtree %s_penalty != 0 (%lu) taxon=%d (%d)\n", where, dir,
                (unsigned long)penalty, x->taxon, x->numedge);
    if (missing != 0)
        fprintf(stdout, "      %s subtree %s_missing != 0 (%lu) taxon=%d (%d)\n", where, dir,
                (unsigned long)missing, x->taxon, x->numedge);
}

void computepenalties_resubtree_tripl(ONEEDGE *x, votestate *v);

// The first pass over the subtree of x (FIRST): pushes the down counts to
// the leaves, passes the up counts towards the root and totals every branch.
// Along the chain of right children from the root (evaluating) the totals are
// then complete, so these branches and the left subtrees hanging from them
// are evaluated here; the rightmost leaf starts the candidate list.
void computepenaltiessubtree_tripl(ONEEDGE *x, votestate *v, bool evaluating) {
    const int n = v->n;
    if (isleafedge(x)) {
        if (x->up_stbonus != 0 || x->up_stpenalty != 0 || x->up_stmissing != 0) {
            fprintf(stdout, "\n\n\nHALT: PLEASE REPORT ERROR HSTBP1 TO DEVELOPERS\n");
            pendingcountlines("leaf", "up", x->up_stbonus, x->up_stpenalty, x->up_stmissing, x);
            halt("\n\n");
        }
        total(x, n);
        if (evaluating) {
            v->minedges[0] = x->numedge;
            v->howmany = 1;
            v->best = compute_edgeval(x, v->voting);
        }
        return;
    }
    ONEEDGE *l = x->downleft, *r = x->downright;
    pushdown(x, l, n);
    computepenaltiessubtree_tripl(l, v, false);
    pushdown(x, r, n);
    computepenaltiessubtree_tripl(r, v, evaluating);
    if (evaluating) computepenalties_resubtree_tripl(l, v);
    passup(x, n);
    total(x, n);
    if (evaluating) evaluate(x, v);
}

// The second pass over a left subtree (AGAIN), which has received its
// sibling's counts after its first pass: pushes them down, totals and
// evaluates every branch, children before parents, left before right.
void computepenalties_resubtree_tripl(ONEEDGE *x, votestate *v) {
    const int n = v->n;
    if (!isleafedge(x)) {
        pushdown(x, x->downleft, n);
        computepenalties_resubtree_tripl(x->downleft, v);
        pushdown(x, x->downright, n);
        computepenalties_resubtree_tripl(x->downright, v);
    }
    x->stpenalty += x->down_stpenalty;
    x->stbonus += x->down_stbonus;
    x->stmissing += x->down_stmissing;
    x->down_stpenalty = x->down_stbonus = x->down_stmissing = 0;
    takeleafcounts(x, lowerset(x, n), x->downsize);
    evaluate(x, v);
}

// Sum of neighbormatr[i][j] over i below a and j below b.
uint64_t crosssum(const ONEEDGE *a, const ONEEDGE *b, int n, ulimatrix neighbormatr) {
    const int *sa = lowerset(a, n), *sb = lowerset(b, n);
    uint64_t sum = 0;
    for (int i = 0; i < a->downsize; i++) {
        const uli *row = neighbormatr[sa[i]];
        for (int j = 0; j < b->downsize; j++) sum += row[sb[j]];
    }
    return sum;
}

// allsum, submatrsum and edgeinfo of x and every branch below it: the
// quartets whose pair not joined with the new taxon is split by the branch.
void checksums_tripl(ONEEDGE *x, int n, ulimatrix neighbormatr, const uli *leafpenalty) {
    if (isleafedge(x)) {
        // (A leaf without a valid taxon has been reported by the count.)
        x->allsum = (x->taxon >= 0 && x->taxon < n) ? leafpenalty[x->taxon] : 0;
        x->submatrsum = 0;
        x->edgeinfo = x->allsum;
        return;
    }
    ONEEDGE *l = x->downleft, *r = x->downright;
    checksums_tripl(l, n, neighbormatr, leafpenalty);
    checksums_tripl(r, n, neighbormatr, leafpenalty);
    x->allsum = l->allsum + r->allsum;
    x->submatrsum = (uli)(l->submatrsum + r->submatrsum + 2 * crosssum(l, r, n, neighbormatr));
    x->edgeinfo = x->allsum - x->submatrsum;
}

// Appends x to the upper set of branch e and of every branch below it (the
// branch, then its right subtree, then its left subtree).
void updatesplit_tripl(ONEEDGE *e, int x) {
    e->split[e->upsize++] = x;
    if (e->downright != nullptr) updatesplit_tripl(e->downright, x);
    if (e->downleft != nullptr) updatesplit_tripl(e->downleft, x);
}

// Adds x, just hung below the new inner branch newedge above branch dock, to
// the sets of all other branches: every branch above newedge gets x in front
// of its lower set; every branch off that path, and dock with its subtree,
// gets x at the end of its upper set.
void updatetreesplits_tripl(ONEEDGE *newedge, ONEEDGE *dock, int x, int n) {
    ONEEDGE *child = newedge;
    for (ONEEDGE *p = newedge->up; p != nullptr; child = p, p = p->up) {
        p->downsize++;
        p->split[n - p->downsize] = x;
        updatesplit_tripl(p->downleft == child ? p->downright : p->downleft, x);
    }
    updatesplit_tripl(dock, x);
}

} // namespace

void newpstepwork(pstepwork *work, int maxspc) {
    work->maxspc = maxspc;
    work->minedges = zeroblock<int>((size_t)(2 * maxspc - 3), "minimal edge set in onepstep_tripl");
    work->neighbormatr = new_ulimatrix(maxspc, maxspc);
    work->leafpenalty = new_ulivector(maxspc);
    newvotetables(&work->votes, maxspc);
    work->docks = nullptr;
    work->shareranks = 1;
    work->watch = nullptr;
    work->watcharg = nullptr;
    work->nworkers = 1;
    work->workeracc = nullptr;
    work->chunks = nullptr;
    work->nchunks = work->chunkcap = 0;
    work->vertices = nullptr;
    work->nvertices = work->vertexcap = 0;
    work->vpairs = nullptr;
    work->vpaircap = 0;
    work->partials = nullptr;
    work->partialcap = 0;
    work->deferred = nullptr;
    work->deferredcap = 0;
    work->lastdraws = work->lastquartets = 0;
    work->rankdraws = work->rankcounts = nullptr;
    work->rankdrawscap = work->rankcountscap = 0;
}

void freepstepwork(pstepwork *work) {
    free(work->minedges);
    free_ulimatrix(work->neighbormatr);
    free_ulivector(work->leafpenalty);
    freevotetables(&work->votes);
    work->minedges = nullptr;
    work->neighbormatr = nullptr;
    work->leafpenalty = nullptr;
    if (work->workeracc != nullptr)
        for (int t = 0; t < work->nworkers; t++) free(work->workeracc[t]);
    free(work->workeracc);
    free(work->chunks);
    free(work->vertices);
    free(work->vpairs);
    free(work->partials);
    free(work->deferred);
    free(work->rankdraws);
    free(work->rankcounts);
    work->rankdraws = work->rankcounts = nullptr;
    work->workeracc = nullptr;
    work->chunks = nullptr;
    work->vertices = nullptr;
    work->vpairs = nullptr;
    work->partials = nullptr;
    work->deferred = nullptr;
    work->nchunks = work->chunkcap = work->deferredcap = work->vpaircap = 0;
    work->nvertices = work->vertexcap = work->partialcap = 0;
    work->nworkers = 1;
}

void inittree_tripl(ONEEDGE **edge, ivector *edgeofleaf, int *rootleaf, int maxspc, int maxbrnch,
                    int *nextedge, int *nextleaf, const int *permut) {
    const size_t n = (size_t)maxspc, nb = (size_t)maxbrnch;
    ONEEDGE *e = zeroblock<ONEEDGE>(nb, "edge in inittree");
    ivector leaf = zeroblock<int>(n, "edgeofleaf in inittree");
    // The per-branch arrays of all branches in one block each.
    int *splits = zeroblock<int>(nb * n, "split array in inittree");
    uli *pen = zeroblock<uli>(nb * n, "ppenalty array in inittree");
    uli *bon = zeroblock<uli>(nb * n, "pbonus array in inittree");
    uli *mis = zeroblock<uli>(nb * n, "pmissing array in inittree");
    for (size_t i = 0; i < nb * n; i++) splits[i] = -1;
    for (size_t i = 0; i < nb; i++) {
        e[i].up = e[i].downleft = e[i].downright = nullptr;
        e[i].numedge = (int)i;
        e[i].taxon = -1;
        e[i].split = splits + i * n;
        e[i].ppenaltyarr = pen + i * n;
        e[i].pbonusarr = bon + i * n;
        e[i].pmissingarr = mis + i * n;
    }
    for (size_t t = 0; t < n; t++) leaf[t] = -1;

    const int p0 = permut[0], p1 = permut[1], p2 = permut[2];
    // The root branch below the root leaf p0, with p1 left and p2 right.
    e[0].taxon = p0;
    e[0].downleft = &e[1];
    e[0].downright = &e[2];
    e[0].split[0] = p0;
    e[0].upsize = 1;
    e[0].split[n - 2] = p2;
    e[0].split[n - 1] = p1;
    e[0].downsize = 2;
    e[1].up = &e[0];
    e[1].taxon = p1;
    e[1].split[0] = p0;
    e[1].split[1] = p2;
    e[1].upsize = 2;
    e[1].split[n - 1] = p1;
    e[1].downsize = 1;
    e[2].up = &e[0];
    e[2].taxon = p2;
    e[2].split[0] = p0;
    e[2].split[1] = p1;
    e[2].upsize = 2;
    e[2].split[n - 1] = p2;
    e[2].downsize = 1;
    leaf[p0] = 0;
    leaf[p1] = 1;
    leaf[p2] = 2;

    *edge = e;
    *edgeofleaf = leaf;
    *rootleaf = p0;
    *nextedge = 3;
    *nextleaf = 3;
}

void freetree_tripl(ONEEDGE *edge, ivector edgeofleaf) {
    if (edge != nullptr) {
        free(edge[0].split);
        free(edge[0].ppenaltyarr);
        free(edge[0].pbonusarr);
        free(edge[0].pmissingarr);
        free(edge);
    }
    free(edgeofleaf);
}

void clearedgecounts(ONEEDGE *tmpedge, int nextedge) {
    for (int i = 0; i < nextedge; i++) {
        ONEEDGE *e = &tmpedge[i];
        e->edgeinfo = 0;
        e->up_stpenalty = e->down_stpenalty = 0;
        e->up_stbonus = e->down_stbonus = 0;
        e->up_stmissing = e->down_stmissing = 0;
        e->ppenalty = e->pbonus = e->pmissing = 0;
        e->stpenalty = e->stbonus = e->stmissing = 0;
    }
}

void computepenaltiespernode_tripl(ONEEDGE *tmpedge, int nextedge, int maxspc,
                                   ulimatrix neighbormatr, int next_taxon, int rootquartsonly) {
    clearedgecounts(tmpedge, nextedge);
    const int x = next_taxon;
    for (int i = 0; i < nextedge; i++) {
        ONEEDGE *e = &tmpedge[i];
        if (isleafedge(e)) {
            if (e->taxon < 0 || e->taxon >= maxspc)
                fprintf(stdout, "\n\n\nHALT: PLEASE REPORT ERROR HSTBP3 TO DEVELOPERS\n");
            continue;
        }
        // The lower vertex of e joins three parts of the tree: above e, below
        // its left and below its right child. Each triplet of one taxon from
        // each part is one quartet with x.
        ONEEDGE *L = e->downleft, *R = e->downright;
        const int *uset = e->split, *lset = lowerset(L, maxspc), *rset = lowerset(R, maxspc);
        const int nu = e->upsize, nl = L->downsize, nr = R->downsize;
        uli *rpen = R->ppenaltyarr, *rbon = R->pbonusarr, *rmis = R->pmissingarr;
        uli rbonus = 0, rpenalty = 0, rmissing = 0;
        for (int iu = 0; iu < nu; iu++) {
            const int u = uset[iu];
            uli ebonus = 0, epenalty = 0, emissing = 0;
            for (int il = 0; il < nl; il++) {
                const int l = lset[il];
                uli lbonus = 0, lpenalty = 0, lmissing = 0;
                for (int ir = 0; ir < nr; ir++) {
                    const int r = rset[ir];
                    int chooseX, chooseY, neighb, status;
                    unsigned char code = checkquartet(u, l, r, x, &chooseX, &chooseY, &neighb,
                                                      &status, rootquartsonly, readsubset_optn);
                    neighbormatr[chooseX][chooseY]++;
                    if (code >= 1 && code <= 6) {
                        if (neighb == u) {
                            ebonus++;
                            lpenalty++;
                            rpenalty++;
                            rpen[r]++;
                        } else if (neighb == l) {
                            lbonus++;
                            epenalty++;
                            rpenalty++;
                            rpen[r]++;
                        } else if (neighb == r) {
                            rbonus++;
                            rbon[r]++;
                            epenalty++;
                            lpenalty++;
                        }
                    } else {
                        emissing++;
                        lmissing++;
                        rmissing++;
                        rmis[r]++;
                    }
                }
                L->down_stbonus += lbonus;
                L->down_stpenalty += lpenalty;
                L->down_stmissing += lmissing;
                L->pbonusarr[l] += lbonus;
                L->ppenaltyarr[l] += lpenalty;
                L->pmissingarr[l] += lmissing;
            }
            e->up_stbonus += ebonus;
            e->up_stpenalty += epenalty;
            e->up_stmissing += emissing;
            e->pbonusarr[u] += ebonus;
            e->ppenaltyarr[u] += epenalty;
            e->pmissingarr[u] += emissing;
        }
        R->down_stbonus += rbonus;
        R->down_stpenalty += rpenalty;
        R->down_stmissing += rmissing;
    }
}

double compute_edgeval(ONEEDGE *edge, int voting) {
    edge->pmax = edge->ppenalty + edge->pbonus + edge->pmissing;
    edge->stmax = edge->stpenalty + edge->stbonus + edge->stmissing;
    const double ppen = (double)edge->ppenalty, pbon = (double)edge->pbonus;
    const double stpen = (double)edge->stpenalty, stbon = (double)edge->stbonus;
    const double pmax = (double)edge->pmax, stmax = (double)edge->stmax;
    switch (voting) {
    case 1:
        return -ppen;
    case 2:
        return pbon;
    case 3:
        return pbon - ppen;
    case 4:
        return -ppen / pmax;
    case 5:
        return pbon / pmax;
    case 6:
        return (pbon - ppen) / pmax;
    case 7:
        return -stpen;
    case 8:
        return stbon;
    case 9:
        return stbon - stpen;
    case 10:
        return -stpen / stmax;
    case 11:
        return stbon / stmax;
    case 12:
        return (stbon - stpen) / stmax;
    default:
        halt("\n\n\nHALT: PLEASE REPORT ERROR VOT1 TO DEVELOPERS\n\n\n");
    }
}

void computepenaltiestree_tripl(ONEEDGE *tmpedge, const int *edgeofleaf, int rootleaf, int nextleaf,
                                int maxspc, ulimatrix neighbormatr, const uli *leafpenalty,
                                ivector minedges, int *howmany, double *maxbonus, int *minedge,
                                int voting) {
    const int n = maxspc;
    ONEEDGE *T = &tmpedge[edgeofleaf[rootleaf]];
    if (T->down_stbonus != 0 || T->down_stpenalty != 0 || T->down_stmissing != 0) {
        fprintf(stdout, "\n\n\nHALT: PLEASE REPORT ERROR HSTBP2 TO DEVELOPERS\n");
        pendingcountlines("root", "down", T->down_stbonus, T->down_stpenalty, T->down_stmissing, T);
        halt("\n\n");
    }
    ONEEDGE *A = T->downleft, *B = T->downright;
    votestate v = {n, voting, minedges, 0, 0.0};
    computepenaltiessubtree_tripl(A, &v, false);
    computepenaltiessubtree_tripl(B, &v, true);
    computepenalties_resubtree_tripl(A, &v);
    // Nothing lies above the root branch but the root leaf, and nothing
    // pushes counts into it from above.
    T->stpenalty += T->up_stpenalty;
    T->stbonus += T->up_stbonus;
    T->stmissing += T->up_stmissing;
    T->up_stpenalty = T->up_stbonus = T->up_stmissing = 0;
    takeleafcounts(T, &rootleaf, 1);
    evaluate(T, &v);

    // The counts must account for every inserted taxon and every quartet.
    if (nextleaf != 1 + A->downsize + B->downsize)
        halt("\n\n\nHALT: PLEASE REPORT ERROR HSCL1 TO DEVELOPERS\n\n\n");
    if (neighbormatr == nullptr) {
        // Without pair counts there is nothing to check them against.
        *howmany = v.howmany;
        *maxbonus = v.best;
        *minedge = v.howmany > 1 ? minedges[randominteger(v.howmany)] : minedges[0];
        return;
    }
    checksums_tripl(A, n, neighbormatr, leafpenalty);
    checksums_tripl(B, n, neighbormatr, leafpenalty);
    const uint64_t cross = crosssum(A, B, n, neighbormatr);
    T->allsum = A->allsum + B->allsum;
    T->submatrsum = (uli)(A->submatrsum + B->submatrsum + 2 * cross);
    T->edgeinfo = leafpenalty[rootleaf];
    if ((int64_t)T->edgeinfo != (int64_t)A->allsum + (int64_t)B->allsum - (int64_t)A->submatrsum -
                                    (int64_t)B->submatrsum - 2 * (int64_t)cross)
        halt("\n\n\nHALT: PLEASE REPORT ERROR HSCL2 TO DEVELOPERS\n\n\n");

    *howmany = v.howmany;
    *maxbonus = v.best;
    // The one random decision of the step itself: a tie among the best branches.
    *minedge = v.howmany > 1 ? minedges[randominteger(v.howmany)] : minedges[0];
}

void addnextleaf_tripl(int dockedge, ONEEDGE *edge, ivector edgeofleaf, int rootleaf, int maxspc,
                       int maxbrnch, int *nextedge, int *nextleaf, const int *permut) {
    if (dockedge < 0 || dockedge >= *nextedge)
        halt("\n\n\nHALT: PLEASE REPORT ERROR F TO DEVELOPERS\n\n\n");
    if (*nextleaf >= maxspc || *nextedge + 2 > maxbrnch)
        halt("\n\n\nHALT: PLEASE REPORT ERROR G TO DEVELOPERS\n\n\n");
    const int n = maxspc, x = permut[*nextleaf];
    ONEEDGE *d = &edge[dockedge], *N = &edge[*nextedge], *X = &edge[*nextedge + 1];

    if (d->up == nullptr) {
        // The new inner branch becomes the root branch below the root leaf.
        N->taxon = d->taxon;
        edgeofleaf[rootleaf] = N->numedge;
        d->taxon = -1;
    } else if (d->up->downleft == d) {
        d->up->downleft = N;
    } else {
        d->up->downright = N;
    }
    N->up = d->up;
    N->downleft = d;
    N->downright = X;
    d->up = N;
    X->up = N;
    X->downleft = X->downright = nullptr;
    X->taxon = x;
    edgeofleaf[x] = X->numedge;

    // N separates the same taxa as d, with x added below.
    N->upsize = d->upsize;
    for (int i = 0; i < d->upsize; i++) N->split[i] = d->split[i];
    N->downsize = d->downsize;
    for (int i = n - d->downsize; i < n; i++) N->split[i] = d->split[i];
    N->downsize++;
    N->split[n - N->downsize] = x;
    // The new leaf branch has every taxon inserted so far above it.
    X->upsize = *nextleaf;
    for (int i = 0; i < *nextleaf; i++) X->split[i] = permut[i];
    X->split[n - 1] = x;
    X->downsize = 1;
    updatetreesplits_tripl(N, d, x, n);

    *nextedge += 2;
    *nextleaf += 1;
}

void onepstep_tripl(ONEEDGE **edge, ivector *edgeofleaf, int *rootleaf, int maxspc,
                    const int *permut, int rootquartsonly) {
    pstepwork work;
    newpstepwork(&work, maxspc);
    onepstep_ws(edge, edgeofleaf, rootleaf, maxspc, permut, rootquartsonly, &work);
    freepstepwork(&work);
}

void replaystep_tripl(ONEEDGE **edge, ivector *edgeofleaf, int *rootleaf, int maxspc,
                      const int *permut, const int *docks) {
    const int maxbrnch = 2 * maxspc - 3;
    int nextedge, nextleaf;
    inittree_tripl(edge, edgeofleaf, rootleaf, maxspc, maxbrnch, &nextedge, &nextleaf, permut);
    for (int k = 3; k < maxspc; k++)
        addnextleaf_tripl(docks[k - 3], *edge, *edgeofleaf, *rootleaf, maxspc, maxbrnch, &nextedge,
                          &nextleaf, permut);
}

void onepstep_ws(ONEEDGE **edge, ivector *edgeofleaf, int *rootleaf, int maxspc, const int *permut,
                 int rootquartsonly, pstepwork *w) {
    const int maxbrnch = 2 * maxspc - 3, voting = pstep_voting_optn;
    pstepwork &work = *w;
    int nextedge, nextleaf;
    inittree_tripl(edge, edgeofleaf, rootleaf, maxspc, maxbrnch, &nextedge, &nextleaf, permut);
    ONEEDGE *e = *edge;
    ulimatrix nm = work.neighbormatr;
    ulivector lp = work.leafpenalty;
    for (int k = 3; k < maxspc; k++) {
        const int x = permut[k];
        if (parallelinsertion(w, k)) {
            computepenaltiespernode_par(e, nextedge, maxspc, w, x, k, permut, rootquartsonly);
            int howmany, minedge;
            double maxbonus;
            computepenaltiestree_tripl(e, *edgeofleaf, *rootleaf, nextleaf, maxspc, nullptr,
                                       nullptr, work.minedges, &howmany, &maxbonus, &minedge,
                                       voting);
            if (work.docks != nullptr) work.docks[k - 3] = minedge;
            addnextleaf_tripl(minedge, e, *edgeofleaf, *rootleaf, maxspc, maxbrnch, &nextedge,
                              &nextleaf, permut);
            if (work.watch != nullptr && !work.watch(work.watcharg, k, howmany > 1)) return;
            continue;
        }
        if (!pstepaskeach) {
            // The fast count leaves out the pair counts of the consistency
            // check, which cannot change the tree.
            countvotes_tripl(e, nextedge, maxspc, nullptr, &work.votes, permut, k, rootquartsonly);
            int howmany, minedge;
            double maxbonus;
            computepenaltiestree_tripl(e, *edgeofleaf, *rootleaf, nextleaf, maxspc, nullptr,
                                       nullptr, work.minedges, &howmany, &maxbonus, &minedge,
                                       voting);
            if (work.docks != nullptr) work.docks[k - 3] = minedge;
            addnextleaf_tripl(minedge, e, *edgeofleaf, *rootleaf, maxspc, maxbrnch, &nextedge,
                              &nextleaf, permut);
            if (work.watch != nullptr && !work.watch(work.watcharg, k, howmany > 1)) return;
            continue;
        }
        for (int a = 0; a < k; a++) {
            lp[permut[a]] = 0;
            for (int b = 0; b < k; b++) nm[permut[a]][permut[b]] = 0;
        }
        computepenaltiespernode_tripl(e, nextedge, maxspc, nm, x, rootquartsonly);
        for (int a = 0; a < k; a++)
            for (int b = a + 1; b < k; b++) {
                const int pa = permut[a], pb = permut[b];
                nm[pa][pb] += nm[pb][pa];
                nm[pb][pa] = nm[pa][pb];
                lp[pa] += nm[pa][pb];
                lp[pb] += nm[pa][pb];
            }
        int howmany, minedge;
        double maxbonus;
        computepenaltiestree_tripl(e, *edgeofleaf, *rootleaf, nextleaf, maxspc, nm, lp,
                                   work.minedges, &howmany, &maxbonus, &minedge, voting);
        if (work.docks != nullptr) work.docks[k - 3] = minedge;
        addnextleaf_tripl(minedge, e, *edgeofleaf, *rootleaf, maxspc, maxbrnch, &nextedge,
                          &nextleaf, permut);
        if (work.watch != nullptr && !work.watch(work.watcharg, k, howmany > 1)) return;
    }
}

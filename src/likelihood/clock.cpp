// The molecular clock: the tree is rooted on one branch and parametrised by
// the heights of its inner vertices and of the root; every clock branch
// length is the difference of the heights at its two ends. The fits run on
// the tree of a tree workspace.
#include "likelihood/clock.h"

#include <atomic>
#include <cmath>
#include <cstdlib>

#include "likelihood/distances.h"
#include "likelihood/lkwork.h"
#include "likelihood/lsq.h"
#include "likelihood/minimise.h"
#include "likelihood/treelkl.h"
#include "tree/tree.h"
#include "tree/treewrite.h"
#include "util/containers.h"
#include "util/parallel.h"
#include "util/settingdefaults.h"
#include "util/timing.h"

int compclock = DEFAULTS.compclock;
int locroot = DEFAULTS.locroot;

void new_clockstate(clockstate *c, int numspc) {
    c->rootbr = nullptr;
    c->hroot = c->varhroot = c->maxhroot = 0.0;
    const int nv = numspc - 2 > 1 ? numspc - 2 : 1;
    c->heights = static_cast<Node **>(calloc((size_t)nv, sizeof(Node *)));
    if (c->heights == nullptr) maerror("heights in new_clockstate");
    c->numhts = 0;
    c->numbestroot = 0;
    c->savedfit = nullptr;
}

void free_clockstate(clockstate *c) {
    free(c->heights);
    free_dvector(c->savedfit);
    c->heights = nullptr;
    c->savedfit = nullptr;
    c->numhts = 0;
    c->rootbr = nullptr;
}

namespace {

inline bool isleaf(const Node *n) {
    return n->isop == nullptr;
}

// Gives the vertex entered through record c the height marker: c positive,
// the other records of its ring -1.
void markvertex(Node *c) {
    c->height = 1.0;
    for (Node *q = c->isop; q != c; q = q->isop) q->height = -1.0;
}

bool isrootbranch(const clockstate *k, const Node *c) {
    return c == k->rootbr || c == k->rootbr->kinp;
}

// Height of the parent of vertex c (entered through c): the root height for
// the two ends of the root branch, else the entry record of the parent ring.
double parentheight(const clockstate *k, const Node *c) {
    if (isrootbranch(k, c)) return k->hroot;
    const Node *q = c->kinp->isop;
    while (q->height <= 0.0) q = q->isop;
    return q->height;
}

void setlengthc(Node *n, double len) {
    n->lengthc = n->kinp->lengthc = len;
}

double rootlength(const clockstate *k, double h) {
    return (h - k->rootbr->height) + (h - k->rootbr->kinp->height);
}

double varfromcurvature(const clockstate *k, double f2) {
    const double maxhroot = k->maxhroot;
    double curv = std::fabs(f2);
    return curv > 1.0 / (maxhroot * maxhroot) ? 1.0 / curv : maxhroot * maxhroot;
}

// Sets the clock length of every child branch of vertex c from its height.
void setchildlengths(Node *c) {
    for (Node *q = c->isop; q != c; q = q->isop) setlengthc(q, c->height - q->kinp->height);
}

void setownlength(const clockstate *k, Node *c) {
    if (isrootbranch(k, c))
        setlengthc(k->rootbr, rootlength(k, k->hroot));
    else
        setlengthc(c, parentheight(k, c) - c->height);
}

} // namespace

void findheights(clockstate *k, Node *ip) {
    if (isleaf(ip)) return;
    markvertex(ip);
    Node *cp = ip;
    for (;;) {
        Node *next = cp->isop;
        if (next == ip) break; // back at the start vertex: its subtree is done
        cp = next->kinp;
        if (isleaf(cp)) {
            cp = cp->kinp;
        } else if (cp->height == 0.0) {
            markvertex(cp); // entering an inner vertex
        } else if (cp->kinp->height > 0.0) {
            k->heights[k->numhts++] = cp->kinp; // leaving it: post-order
        }
    }
    k->heights[k->numhts++] = ip;
}

namespace {

// Node of branch b of the tree of w in the order of its brnlength: external,
// then internal branches.
Node *branchnode(const lkwork *w, int b) {
    return b < w->numspc ? w->tree->ebrnchp[b] : w->tree->ibrnchp[b - w->numspc];
}

// Least-squares clock lengths of the tree; the root search saves them in
// k->savedfit so that they are fitted once instead of once per candidate
// branch (the fit does not depend on the root).
void fitclocklengths(lkwork *w, const clockstate *k) {
    const dvector savedfit = k->savedfit;
    if (savedfit != nullptr) {
        for (int b = 0; b < w->numbrnch; b++)
            branchnode(w, b)->lengthc = branchnode(w, b)->kinp->lengthc = savedfit[b];
        return;
    }
    changedistan(Distanmat, w->distanvec, w->numspc);
    lslength(w, 1);
}

} // namespace

void initclock(lkwork *w, clockstate *k, int e) {
    fitclocklengths(w, k);
    k->rootbr = branchnode(w, e);
    Node *rootbr = k->rootbr;
    for (int i = 0; i < w->numspc; i++) {
        Node *n = w->tree->ebrnchp[i];
        n->height = n->varheight = n->kinp->height = n->kinp->varheight = 0.0;
    }
    for (int i = 0; i < w->numibrnch; i++) {
        Node *n = w->tree->ibrnchp[i];
        n->height = n->varheight = n->kinp->height = n->kinp->varheight = 0.0;
    }
    k->numhts = 0;
    findheights(k, rootbr);
    findheights(k, rootbr->kinp);
    for (int v = 0; v < k->numhts; v++) {
        Node *c = k->heights[v];
        double sum = 0.0, highest = 0.0;
        int nchildren = 0;
        for (Node *q = c->isop; q != c; q = q->isop) {
            double h = q->kinp->height;
            sum += h + q->lengthc;
            if (h > highest) highest = h;
            nchildren++;
        }
        double avg = sum / nchildren;
        double minimum = highest + 0.001;
        c->height = avg > minimum ? avg : minimum;
        setchildlengths(c);
    }
    double h1 = rootbr->height, h2 = rootbr->kinp->height;
    double avg = (h1 + h2 + rootbr->lengthc) / 2.0;
    double minimum = (h1 > h2 ? h1 : h2) + 0.001;
    k->hroot = avg > minimum ? avg : minimum;
    k->maxhroot = 5.0 * k->hroot;
    setlengthc(rootbr, rootlength(k, k->hroot));
}

double rheightlkl(double ht, void *ctx) {
    const clockfit *f = static_cast<const clockfit *>(ctx);
    clockstate *k = f->c;
    k->hroot = ht;
    setlengthc(k->rootbr, rootlength(k, ht));
    f->w->tree->lklhdc = treelkl(f->w, 1);
    return -f->w->tree->lklhdc;
}

double heightlkl(double ht, void *ctx) {
    const clockfit *f = static_cast<const clockfit *>(ctx);
    Node *c = f->vertex;
    c->height = ht;
    setchildlengths(c);
    setownlength(f->c, c);
    f->w->tree->lklhdc = treelkl(f->w, 1);
    return -f->w->tree->lklhdc;
}

void optrheight(lkwork *w, clockstate *k) {
    double h1 = k->rootbr->height, h2 = k->rootbr->kinp->height;
    double lower = (h1 > h2 ? h1 : h2) + 0.001;
    double upper = k->maxhroot;
    double start = k->hroot;
    if (start < lower) start = lower;
    if (start > upper) start = upper;
    double fx, f2x;
    clockfit f = {w, k, nullptr};
    double h = onedimenmin(lower, start, upper, rheightlkl, &f, 0.0001, &fx, &f2x);
    k->varhroot = varfromcurvature(k, f2x);
    k->hroot = h;
    setlengthc(k->rootbr, rootlength(k, k->hroot));
}

void optheight(lkwork *w, clockstate *k, Node *c) {
    double highest = 0.0;
    for (Node *q = c->isop; q != c; q = q->isop)
        if (q->kinp->height > highest) highest = q->kinp->height;
    double lower = highest + 0.001;
    double upper = parentheight(k, c) - 0.001;
    double start = c->height;
    if (start < lower) start = lower;
    if (start > upper) start = upper;
    double h = start;
    if (lower == start && start == upper) {
        c->varheight = k->maxhroot * k->maxhroot;
    } else {
        double fx, f2x;
        clockfit f = {w, k, c};
        h = onedimenmin(lower, start, upper, heightlkl, &f, 0.0001, &fx, &f2x);
        c->varheight = varfromcurvature(k, f2x);
    }
    c->height = h;
    setchildlengths(c);
    setownlength(k, c);
}

namespace {

// Moves of whole subtrees. The coordinate passes move one height between its
// neighbours; where a chain of vertices sits at the minimum distance below
// each parent, every single move is tiny and the chain cannot follow the
// likelihood. A subtree move gives its top vertex (or the root) a new height
// and takes all vertices below it along: each keeps its share of the range
// between its lowest possible height (every branch below it at the minimum
// 0.001) and 0.001 below its parent. Every set of shares in [0, 1] is a valid
// tree, so the shares are coordinates with fixed bounds in which chains move
// together; a pass over the subtree moves is a coordinate pass in them.
struct subtreemoves {
    lkwork *w;      // the workspace of the tree
    clockstate *k;  // its clock
    dvector lowest; // per vertex (heights order): its lowest possible height
    dvector share;  // its share of the free range, taken before a move
    dvector before; // its height before a move
    ivector parent; // position of the parent vertex, -1 below the root
    ivector first;  // first position of the vertex's subtree (a post-order block)
    int top;        // vertex being moved, -1 for the root
};

void newsubtreemoves(subtreemoves *m, lkwork *w, clockstate *k) {
    m->w = w;
    m->k = k;
    const int Numhts = k->numhts;
    Node **heights = k->heights;
    int nv = Numhts > 0 ? Numhts : 1;
    m->lowest = new_dvector(nv);
    m->share = new_dvector(nv);
    m->before = new_dvector(nv);
    m->parent = new_ivector(nv);
    m->first = new_ivector(nv);
    // The position of a vertex by the number of the internal branch through
    // which its parent reaches it (the root branch leads to no parent).
    ivector position = new_ivector(w->numibrnch > 0 ? w->numibrnch : 1);
    for (int v = 0; v < Numhts; v++) {
        Node *c = heights[v];
        double highest = 0.0;
        m->parent[v] = -1;
        m->first[v] = v;
        for (Node *q = c->isop; q != c; q = q->isop) {
            Node *child = q->kinp;
            if (isleaf(child)) continue;
            int u = position[child->number];
            m->parent[u] = v;
            if (m->lowest[u] > highest) highest = m->lowest[u];
            if (m->first[u] < m->first[v]) m->first[v] = m->first[u];
        }
        m->lowest[v] = highest + 0.001;
        if (!isrootbranch(k, c)) position[c->number] = v;
    }
    free_ivector(position);
    m->top = -1;
}

void freesubtreemoves(subtreemoves *m) {
    free_dvector(m->lowest);
    free_dvector(m->share);
    free_dvector(m->before);
    free_ivector(m->parent);
    free_ivector(m->first);
}

double heightat(const subtreemoves *m, int v) {
    return v < 0 ? m->k->hroot : m->k->heights[v]->height;
}

// The vertices that a move takes along: positions [blockstart, blockend).
int blockstart(const subtreemoves *m) {
    return m->top < 0 ? 0 : m->first[m->top];
}

int blockend(const subtreemoves *m) {
    return m->top < 0 ? m->k->numhts : m->top;
}

void takeshares(subtreemoves *m) {
    Node **heights = m->k->heights;
    for (int u = blockstart(m); u < blockend(m); u++) {
        double range = heightat(m, m->parent[u]) - 0.001 - m->lowest[u];
        double s = range > 0.0 ? (heights[u]->height - m->lowest[u]) / range : 0.0;
        m->share[u] = s < 0.0 ? 0.0 : (s > 1.0 ? 1.0 : s);
        m->before[u] = heights[u]->height;
    }
}

// Puts the top of the move at height ht and the vertices below it at their
// shares, parents before children, and sets the clock lengths that changed.
void placesubtree(subtreemoves *m, double ht) {
    clockstate *k = m->k;
    Node **heights = k->heights;
    if (m->top < 0)
        k->hroot = ht;
    else
        heights[m->top]->height = ht;
    int start = blockstart(m), end = blockend(m);
    for (int u = end - 1; u >= start; u--) {
        double range = heightat(m, m->parent[u]) - 0.001 - m->lowest[u];
        heights[u]->height = m->lowest[u] + m->share[u] * range;
    }
    for (int u = start; u < end; u++) setchildlengths(heights[u]);
    if (m->top < 0) {
        setlengthc(k->rootbr, rootlength(k, k->hroot));
    } else {
        setchildlengths(heights[m->top]);
        setownlength(k, heights[m->top]);
    }
}

double subtreelkl(double ht, void *ctx) {
    subtreemoves *m = static_cast<subtreemoves *>(ctx);
    placesubtree(m, ht);
    m->w->tree->lklhdc = treelkl(m->w, 1);
    return -m->w->tree->lklhdc;
}

// One subtree move of m->top; returns the largest height change.
double movesubtree(subtreemoves *m) {
    const clockstate *k = m->k;
    Node **heights = k->heights;
    double lower, upper, start;
    if (m->top < 0) {
        double highest = 0.0;
        for (int v = 0; v < k->numhts; v++)
            if (m->parent[v] < 0 && m->lowest[v] > highest) highest = m->lowest[v];
        lower = highest + 0.001;
        upper = k->maxhroot;
        start = k->hroot;
    } else {
        lower = m->lowest[m->top];
        upper = parentheight(k, heights[m->top]) - 0.001;
        start = heights[m->top]->height;
    }
    if (!(upper > lower)) return 0.0;
    double oldtop = start;
    if (start < lower) start = lower;
    if (start > upper) start = upper;
    takeshares(m);
    double fx, f2x;
    double h = onedimenmin(lower, start, upper, subtreelkl, m, 0.0001, &fx, &f2x);
    // The minimiser stops within a relative 1e-4 of the best height but never
    // on a bound; a vertex whose branch wants to shrink to nothing gains by
    // sitting exactly on it, and near the root that tolerance is larger than
    // the minimum branch length.
    double reach = 0.005 * (std::fabs(h) + 1.0);
    const double bounds[2] = {lower, upper};
    for (double b : bounds)
        if (std::fabs(h - b) < reach) {
            double fb = subtreelkl(b, m);
            if (fb < fx) {
                h = b;
                fx = fb;
            }
        }
    placesubtree(m, h);
    m->w->tree->lklhdc = -fx;
    double moved = std::fabs(h - oldtop);
    for (int u = blockstart(m); u < blockend(m); u++) {
        double d = std::fabs(heights[u]->height - m->before[u]);
        if (d > moved) moved = d;
    }
    return moved;
}

// A pass of subtree moves: the root, then from the root side down every
// vertex with an inner vertex below it (for the others the move is the
// coordinate move); returns the largest height change.
double subtreepass(subtreemoves *m) {
    const int Numhts = m->k->numhts;
    double moved = 0.0;
    for (int v = Numhts; v >= 0; v--) {
        m->top = v == Numhts ? -1 : v;
        if (m->top >= 0 && m->first[v] == v) continue;
        double d = movesubtree(m);
        if (d > moved) moved = d;
    }
    return moved;
}

// A whole pass has converged when it gains less than this in log-likelihood.
const double PASSGAIN = 1e-6;

} // namespace

double clock_lklhd(lkwork *w, clockstate *k, int e) {
    Tree *tr = w->tree;
    tr->numitc = 0;
    tr->convergc = 0;
    initclock(w, k, e);
    subtreemoves moves;
    newsubtreemoves(&moves, w, k);
    double lkl = treelkl(w, 1);
    Node **heights = k->heights;
    do {
        tr->numitc++;
        double passstart = lkl;
        int settled = 0;
        double old = k->hroot;
        optrheight(w, k);
        if (std::fabs(k->hroot - old) < 0.0001) settled++;
        for (int v = k->numhts - 1; v >= 0; v--) {
            old = heights[v]->height;
            optheight(w, k, heights[v]);
            if (std::fabs(heights[v]->height - old) < 0.0001) settled++;
        }
        // Between the coordinate passes: whole subtrees move together.
        double moved = subtreepass(&moves);
        lkl = treelkl(w, 1);
        if (settled == k->numhts + 1 && moved < 0.0001 && lkl - passstart < PASSGAIN)
            tr->convergc = 1;
    } while (!tr->convergc && tr->numitc < 100);
    freesubtreemoves(&moves);
    tr->lklhdc = lkl;
    return tr->lklhdc;
}

double clock_alklhd(lkwork *w, clockstate *k, int e) {
    initclock(w, k, e);
    w->tree->lklhdc = treelkl(w, 1);
    return w->tree->lklhdc;
}

namespace {

// The root search shared by its workers: each takes candidate branches one
// at a time and evaluates them from the saved least-squares lengths, so that
// a candidate's value does not depend on the worker or on the candidates
// before it. With one worker the search runs on the tree itself; with
// several, each worker makes a copy of the tree (and a workspace and a
// clock) when it takes its first candidate, and the tree itself is only
// read.
struct rootsearch {
    lkwork *w; // the tree of the search
    clockstate *k;
    double *lkl;
    int nb, nworkers;
    std::atomic<int> next{0};
    countedstep step;
};

void rootworker(void *arg, int) {
    rootsearch *r = static_cast<rootsearch *>(arg);
    lkwork *own = nullptr;
    Tree *copy = nullptr;
    clockstate k;
    lkwork *w = r->w;
    clockstate *kp = r->k;
    for (int e; (e = r->next.fetch_add(1, std::memory_order_relaxed)) < r->nb;) {
        if (r->nworkers > 1 && own == nullptr) {
            const lkwork *base = r->w;
            copy = new_treerecord(base->tree->numspc, base->numcats, base->tpmradix, base->numptrn,
                                  base->pat->seqpat);
            copytreerecord(copy, base->tree);
            own = new_treework(base->model, base->pat);
            settree(own, copy, base->numspc, base->numibrnch, base->distanvec, base->brnlength);
            new_clockstate(&k, base->numspc);
            k.savedfit = r->k->savedfit;
            w = own;
            kp = &k;
        }
        r->lkl[e] = clock_alklhd(w, kp, e);
        advancestep(&r->step, 1);
    }
    if (own != nullptr) {
        k.savedfit = nullptr;
        free_clockstate(&k);
        free_lkwork(own);
        free_treerecord(copy, r->w->tree->numspc);
    }
}

} // namespace

int findrootedge(lkwork *w, clockstate *k) {
    k->numbestroot = 0;
    fitclocklengths(w, k);
    const int nb = w->numbrnch;
    free_dvector(k->savedfit);
    k->savedfit = new_dvector(nb);
    for (int b = 0; b < nb; b++) k->savedfit[b] = branchnode(w, b)->lengthc;
    rootsearch r;
    r.w = w;
    r.k = k;
    r.nb = nb;
    r.nworkers = parworkers(parctx.nworkers);
    if (r.nworkers > nb) r.nworkers = nb;
    r.lkl = new double[nb];
    beginstep(&r.step, "clock root search", "branches", (uint64_t)nb);
    parrun(r.nworkers, rootworker, &r);
    endstep(&r.step);
    int best = 0;
    double bestlkl = 0.0;
    for (int e = 0; e < nb; e++) {
        const double l = r.lkl[e];
        if (e == 0 || l > bestlkl) {
            best = e;
            bestlkl = l;
            k->numbestroot = 1;
        } else if (l == bestlkl) {
            k->numbestroot++;
        }
    }
    delete[] r.lkl;
    free_dvector(k->savedfit);
    k->savedfit = nullptr;
    return best;
}

void resultheights(FILE *fp, const Tree *tr, const clockstate *k, int root) {
    fprintf(fp, " height    S.E.    of node common to branches\n");
    for (int v = 0; v < k->numhts; v++) {
        const Node *c = k->heights[v];
        fprintf(fp, "%.5f  %.5f    ", c->height * 0.01, std::sqrt(c->varheight) * 0.01);
        const Node *q = c;
        do {
            int num = q->number + 1;
            if (!isleaf(q->kinp)) num += tr->numspc;
            fprintf(fp, "%d  ", num);
            q = q->isop;
        } while (q != c);
        fprintf(fp, "\n");
    }
    fprintf(fp, "%.5f  %.5f   of root at branch %d\n", k->hroot * 0.01,
            std::sqrt(k->varhroot) * 0.01, root + 1);
}

void fputrooted(FILE *fp, const Tree *tr, const clockstate *k, int e, int dofoldlines) {
    const Node *rp = e < tr->numspc ? tr->ebrnchp[e] : tr->ibrnchp[e - tr->numspc];
    fputc('(', fp);
    int numtc = 2;
    fputsubstree(fp, rp, dofoldlines, &numtc);
    if (rp->label != nullptr) fprintf(fp, "%s", rp->label);
    foldline(fp, dofoldlines, &numtc, 1);
    fprintf(fp, ":%.5f,", (k->hroot - rp->height) * 0.01);
    numtc += 7;
    foldline(fp, dofoldlines, &numtc, 1);
    const Node *up = rp->kinp;
    fputsubstree(fp, up, dofoldlines, &numtc);
    if (up->label != nullptr) fprintf(fp, "%s", up->label);
    foldline(fp, dofoldlines, &numtc, 1);
    fprintf(fp, ":%.5f);\n", (k->hroot - up->height) * 0.01);
}

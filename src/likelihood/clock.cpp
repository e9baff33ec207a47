// The molecular clock: the tree is rooted on one branch and parametrised by
// the heights of its inner vertices and of the root; every clock branch
// length is the difference of the heights at its two ends. The fits run on
// the tree of a tree workspace.
#include "likelihood/clock.h"

#include <cmath>

#include "likelihood/distances.h"
#include "likelihood/lkwork.h"
#include "likelihood/lsq.h"
#include "likelihood/minimise.h"
#include "likelihood/treelkl.h"
#include "tree/tree.h"
#include "tree/treewrite.h"
#include "util/containers.h"
#include "util/settingdefaults.h"

int compclock = DEFAULTS.compclock;
int locroot = DEFAULTS.locroot;

Node *rootbr = nullptr;
double hroot = 0.0, varhroot = 0.0, maxhroot = 0.0;
int Numhts = 0;
Node *chep = nullptr;
int numbestroot = 0;

namespace {

// The context of the target of one vertex height: the workspace of the tree
// and the entry record of the vertex.
struct heightvertex {
    lkwork *w;
    Node *vertex;
};

inline bool isleaf(const Node *n) {
    return n->isop == nullptr;
}

// Gives the vertex entered through record c the height marker: c positive,
// the other records of its ring -1.
void markvertex(Node *c) {
    c->height = 1.0;
    for (Node *q = c->isop; q != c; q = q->isop) q->height = -1.0;
}

bool isrootbranch(const Node *c) {
    return c == rootbr || c == rootbr->kinp;
}

// Height of the parent of vertex c (entered through c): the root height for
// the two ends of the root branch, else the entry record of the parent ring.
double parentheight(const Node *c) {
    if (isrootbranch(c)) return hroot;
    const Node *q = c->kinp->isop;
    while (q->height <= 0.0) q = q->isop;
    return q->height;
}

void setlengthc(Node *n, double len) {
    n->lengthc = n->kinp->lengthc = len;
}

double rootlength(double h) {
    return (h - rootbr->height) + (h - rootbr->kinp->height);
}

double varfromcurvature(double f2) {
    double curv = std::fabs(f2);
    return curv > 1.0 / (maxhroot * maxhroot) ? 1.0 / curv : maxhroot * maxhroot;
}

// Sets the clock length of every child branch of vertex c from its height.
void setchildlengths(Node *c) {
    for (Node *q = c->isop; q != c; q = q->isop) setlengthc(q, c->height - q->kinp->height);
}

void setownlength(Node *c) {
    if (isrootbranch(c))
        setlengthc(rootbr, rootlength(hroot));
    else
        setlengthc(c, parentheight(c) - c->height);
}

} // namespace

void findheights(Node *ip) {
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
            heights[Numhts++] = cp->kinp; // leaving it: post-order
        }
    }
    heights[Numhts++] = ip;
}

namespace {

// Node of branch b of the tree of w in the order of its brnlength: external,
// then internal branches.
Node *branchnode(const lkwork *w, int b) {
    return b < w->numspc ? w->tree->ebrnchp[b] : w->tree->ibrnchp[b - w->numspc];
}

// Least-squares clock lengths of the current tree, saved by the root search
// so that they are fitted once instead of once per candidate branch (the fit
// does not depend on the root). Null when no saved fit is valid.
dvector savedfit = nullptr;

void fitclocklengths(lkwork *w) {
    if (savedfit != nullptr) {
        for (int b = 0; b < w->numbrnch; b++)
            branchnode(w, b)->lengthc = branchnode(w, b)->kinp->lengthc = savedfit[b];
        return;
    }
    changedistan(Distanmat, w->distanvec, w->numspc);
    lslength(w, 1);
}

} // namespace

void initclock(lkwork *w, int e) {
    fitclocklengths(w);
    rootbr = branchnode(w, e);
    for (int i = 0; i < w->numspc; i++) {
        Node *n = w->tree->ebrnchp[i];
        n->height = n->varheight = n->kinp->height = n->kinp->varheight = 0.0;
    }
    for (int i = 0; i < w->numibrnch; i++) {
        Node *n = w->tree->ibrnchp[i];
        n->height = n->varheight = n->kinp->height = n->kinp->varheight = 0.0;
    }
    Numhts = 0;
    findheights(rootbr);
    findheights(rootbr->kinp);
    for (int v = 0; v < Numhts; v++) {
        Node *c = heights[v];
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
    hroot = avg > minimum ? avg : minimum;
    maxhroot = 5.0 * hroot;
    setlengthc(rootbr, rootlength(hroot));
}

double rheightlkl(double ht, void *ctx) {
    lkwork *w = static_cast<lkwork *>(ctx);
    hroot = ht;
    setlengthc(rootbr, rootlength(ht));
    w->tree->lklhdc = treelkl(w, 1);
    return -w->tree->lklhdc;
}

double heightlkl(double ht, void *ctx) {
    const heightvertex *v = static_cast<const heightvertex *>(ctx);
    Node *c = v->vertex;
    c->height = ht;
    setchildlengths(c);
    setownlength(c);
    v->w->tree->lklhdc = treelkl(v->w, 1);
    return -v->w->tree->lklhdc;
}

void optrheight(lkwork *w) {
    double h1 = rootbr->height, h2 = rootbr->kinp->height;
    double lower = (h1 > h2 ? h1 : h2) + 0.001;
    double upper = maxhroot;
    double start = hroot;
    if (start < lower) start = lower;
    if (start > upper) start = upper;
    double fx, f2x;
    double h = onedimenmin(lower, start, upper, rheightlkl, w, 0.0001, &fx, &f2x);
    varhroot = varfromcurvature(f2x);
    hroot = h;
    setlengthc(rootbr, rootlength(hroot));
}

void optheight(lkwork *w, Node *c) {
    double highest = 0.0;
    for (Node *q = c->isop; q != c; q = q->isop)
        if (q->kinp->height > highest) highest = q->kinp->height;
    double lower = highest + 0.001;
    double upper = parentheight(c) - 0.001;
    double start = c->height;
    if (start < lower) start = lower;
    if (start > upper) start = upper;
    double h = start;
    if (lower == start && start == upper) {
        c->varheight = maxhroot * maxhroot;
    } else {
        chep = c;
        double fx, f2x;
        heightvertex v = {w, c};
        h = onedimenmin(lower, start, upper, heightlkl, &v, 0.0001, &fx, &f2x);
        c->varheight = varfromcurvature(f2x);
    }
    c->height = h;
    setchildlengths(c);
    setownlength(c);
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
    dvector lowest; // per vertex (heights order): its lowest possible height
    dvector share;  // its share of the free range, taken before a move
    dvector before; // its height before a move
    ivector parent; // position of the parent vertex, -1 below the root
    ivector first;  // first position of the vertex's subtree (a post-order block)
    int top;        // vertex being moved, -1 for the root
};

void newsubtreemoves(subtreemoves *m, lkwork *w) {
    m->w = w;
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
        if (!isrootbranch(c)) position[c->number] = v;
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

double heightat(int v) {
    return v < 0 ? hroot : heights[v]->height;
}

// The vertices that a move takes along: positions [blockstart, blockend).
int blockstart(const subtreemoves *m) {
    return m->top < 0 ? 0 : m->first[m->top];
}

int blockend(const subtreemoves *m) {
    return m->top < 0 ? Numhts : m->top;
}

void takeshares(subtreemoves *m) {
    for (int u = blockstart(m); u < blockend(m); u++) {
        double range = heightat(m->parent[u]) - 0.001 - m->lowest[u];
        double s = range > 0.0 ? (heights[u]->height - m->lowest[u]) / range : 0.0;
        m->share[u] = s < 0.0 ? 0.0 : (s > 1.0 ? 1.0 : s);
        m->before[u] = heights[u]->height;
    }
}

// Puts the top of the move at height ht and the vertices below it at their
// shares, parents before children, and sets the clock lengths that changed.
void placesubtree(subtreemoves *m, double ht) {
    if (m->top < 0)
        hroot = ht;
    else
        heights[m->top]->height = ht;
    int start = blockstart(m), end = blockend(m);
    for (int u = end - 1; u >= start; u--) {
        double range = heightat(m->parent[u]) - 0.001 - m->lowest[u];
        heights[u]->height = m->lowest[u] + m->share[u] * range;
    }
    for (int u = start; u < end; u++) setchildlengths(heights[u]);
    if (m->top < 0) {
        setlengthc(rootbr, rootlength(hroot));
    } else {
        setchildlengths(heights[m->top]);
        setownlength(heights[m->top]);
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
    double lower, upper, start;
    if (m->top < 0) {
        double highest = 0.0;
        for (int v = 0; v < Numhts; v++)
            if (m->parent[v] < 0 && m->lowest[v] > highest) highest = m->lowest[v];
        lower = highest + 0.001;
        upper = maxhroot;
        start = hroot;
    } else {
        lower = m->lowest[m->top];
        upper = parentheight(heights[m->top]) - 0.001;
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

double clock_lklhd(lkwork *w, int e) {
    Tree *tr = w->tree;
    tr->numitc = 0;
    tr->convergc = 0;
    initclock(w, e);
    subtreemoves moves;
    newsubtreemoves(&moves, w);
    double lkl = treelkl(w, 1);
    do {
        tr->numitc++;
        double passstart = lkl;
        int settled = 0;
        double old = hroot;
        optrheight(w);
        if (std::fabs(hroot - old) < 0.0001) settled++;
        for (int v = Numhts - 1; v >= 0; v--) {
            old = heights[v]->height;
            optheight(w, heights[v]);
            if (std::fabs(heights[v]->height - old) < 0.0001) settled++;
        }
        // Between the coordinate passes: whole subtrees move together.
        double moved = subtreepass(&moves);
        lkl = treelkl(w, 1);
        if (settled == Numhts + 1 && moved < 0.0001 && lkl - passstart < PASSGAIN) tr->convergc = 1;
    } while (!tr->convergc && tr->numitc < 100);
    freesubtreemoves(&moves);
    tr->lklhdc = lkl;
    return tr->lklhdc;
}

double clock_alklhd(lkwork *w, int e) {
    initclock(w, e);
    w->tree->lklhdc = treelkl(w, 1);
    return w->tree->lklhdc;
}

int findrootedge(lkwork *w) {
    int best = 0;
    double bestlkl = 0.0;
    numbestroot = 0;
    fitclocklengths(w);
    int nb = w->numbrnch;
    savedfit = new_dvector(nb);
    for (int b = 0; b < nb; b++) savedfit[b] = branchnode(w, b)->lengthc;
    for (int e = 0; e < nb; e++) {
        double l = clock_alklhd(w, e);
        if (e == 0 || l > bestlkl) {
            best = e;
            bestlkl = l;
            numbestroot = 1;
        } else if (l == bestlkl) {
            numbestroot++;
        }
    }
    free_dvector(savedfit);
    savedfit = nullptr;
    return best;
}

void resultheights(FILE *fp) {
    fprintf(fp, " height    S.E.    of node common to branches\n");
    for (int v = 0; v < Numhts; v++) {
        Node *c = heights[v];
        fprintf(fp, "%.5f  %.5f    ", c->height * 0.01, std::sqrt(c->varheight) * 0.01);
        Node *q = c;
        do {
            int num = q->number + 1;
            if (!isleaf(q->kinp)) num += Numspc;
            fprintf(fp, "%d  ", num);
            q = q->isop;
        } while (q != c);
        fprintf(fp, "\n");
    }
    fprintf(fp, "%.5f  %.5f   of root at branch %d\n", hroot * 0.01, std::sqrt(varhroot) * 0.01,
            locroot + 1);
}

void fputrooted(FILE *fp, int e, int dofoldlines) {
    Node *rp = e < Numspc ? Ctree->ebrnchp[e] : Ctree->ibrnchp[e - Numspc];
    fputc('(', fp);
    numtc = 2;
    fputsubstree(fp, rp, dofoldlines);
    if (rp->label != nullptr) fprintf(fp, "%s", rp->label);
    foldline(fp, dofoldlines, &numtc, 1);
    fprintf(fp, ":%.5f,", (hroot - rp->height) * 0.01);
    numtc += 7;
    foldline(fp, dofoldlines, &numtc, 1);
    Node *up = rp->kinp;
    fputsubstree(fp, up, dofoldlines);
    if (up->label != nullptr) fprintf(fp, "%s", up->label);
    foldline(fp, dofoldlines, &numtc, 1);
    fprintf(fp, ":%.5f);\n", (hroot - up->height) * 0.01);
}

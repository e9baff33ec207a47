// Subtree prune-and-regraft within a small radius. Pruning the subtree S
// beyond record x (at vertex V with the two other records p and q) leaves
// the tree without S, in which the branches of p and q are one. S is tried
// on every branch within SPRRADIUS branches of that merged one: for a
// branch g at vertex A (h = g->kinp at the far end), the product at A of
// everything but g in the pruned tree, the vector beyond g, and S's own
// vector meet at a new vertex on g, whose three branches are fitted once.
// The pruned tree's vectors towards V are built on the way out from V, one
// vector per step; all others are those of the tree, which the workers only
// read.
#include "refine/spr.h"

#include <algorithm>
#include <atomic>
#include <vector>

#include "likelihood/branchfit.h"
#include "likelihood/treelkl.h"
#include "refine/rtree.h"
#include "tree/tree.h"
#include "util/parallel.h"

namespace {

// A move counts when it raises the log-likelihood by more than this.
const double SPRTOLERANCE = 0.001;

// The worker's vectors: two per level of the walk out from V, then those of
// one regraft.
enum {
    VIN = 0,                // VIN + level: the pruned vector towards V at the level's vertex
    VAPROD = SPRRADIUS,     // VAPROD + level: the product at that vertex without the regraft branch
    VS = 2 * SPRRADIUS,     // S's product at its own vertex
    VQ = 2 * SPRRADIUS + 1, // the far side of the merged branch, at its own vertex
    VB = 2 * SPRRADIUS + 2, // the far side of the regraft branch, at its own vertex
    VTA = 2 * SPRRADIUS + 3, // the three vectors carried to the new vertex
    VTB = 2 * SPRRADIUS + 4,
    VTS = 2 * SPRRADIUS + 5,
    VPROD = 2 * SPRRADIUS + 6 // a product at the new vertex
};
static_assert(VPROD < RWORKVECTORS, "the worker has too few vectors for the radius");

bool istip(const Node *p) {
    return p->isop == nullptr;
}

// One end of a branch seen from the other: its product (or leaf) and length.
struct farside {
    const char *leaf;
    dcube u;
    int *us;
};

farside beyond(lkwork *w, Node *rec, dcube u, int *us) {
    farside f = {nullptr, u, us};
    if (istip(rec->kinp))
        f.leaf = rec->kinp->eprob;
    else
        ringproduct(w, rec->kinp, u, us);
    return f;
}

void carry(lkwork *w, const farside &f, double len, dcube out, int *os) {
    if (f.leaf != nullptr)
        leafpartials(w, len, f.leaf, out, os);
    else
        transportpartials(w, len, f.u, f.us, out, os);
}

double fitfar(lkwork *w, const farside &f, dcube prod, int *ps, double *len) {
    double var;
    if (f.leaf != nullptr) return fitleafbranch(w, prod, ps, f.leaf, len, &var);
    return fitbranch(w, f.u, f.us, prod, ps, len, &var);
}

struct regraft {
    double lnl;
    Node *target; // the record g of the branch S goes to
    double la, lb, ls;
};

struct prunework {
    const rtree *t;
    rworker *k;
    Node *x;
    farside s;
    double ls;
    regraft best;
    int found;
};

// S on the branch of g at vertex A, where aprod is the pruned tree's
// product at A without g: the three branches at the new vertex fitted once,
// the best regraft of S kept.
void tryhere(prunework *pw, Node *g, dcube aprod, int *as) {
    rworker *k = pw->k;
    lkwork *w = k->w;
    const farside b = beyond(w, g, k->vec[VB], k->scale[VB]);
    double la = g->length / 2.0, lb = g->length / 2.0, ls = pw->ls;
    dcube ta = k->vec[VTA], tb = k->vec[VTB], ts = k->vec[VTS], prod = k->vec[VPROD];
    int *tas = k->scale[VTA], *tbs = k->scale[VTB], *tss = k->scale[VTS], *ps = k->scale[VPROD];
    transportpartials(w, la, aprod, as, ta, tas);
    carry(w, b, lb, tb, tbs);
    jointpartials(w, ta, tas, tb, tbs, prod, ps);
    fitfar(w, pw->s, prod, ps, &ls);
    carry(w, pw->s, ls, ts, tss);
    jointpartials(w, tb, tbs, ts, tss, prod, ps);
    double var;
    fitbranch(w, aprod, as, prod, ps, &la, &var);
    transportpartials(w, la, aprod, as, ta, tas);
    jointpartials(w, ta, tas, ts, tss, prod, ps);
    const double lkl = fitfar(w, b, prod, ps, &lb);
    if (!pw->found || lkl > pw->best.lnl) {
        pw->best = {lkl, g, la, lb, ls};
        pw->found = 1;
    }
}

// The branches at the vertex of r (the record facing V), where `in` (level
// `level`) is the pruned tree's vector towards V carried to that vertex.
void explore(prunework *pw, Node *r, int level) {
    rworker *k = pw->k;
    lkwork *w = k->w;
    dcube in = k->vec[VIN + level], aprod = k->vec[VAPROD + level];
    int *ins = k->scale[VIN + level], *as = k->scale[VAPROD + level];
    for (Node *g = r->isop; g != r; g = g->isop) {
        // The product at the vertex without g: `in` and the other records.
        bool first = true;
        for (Node *o = r->isop; o != r; o = o->isop) {
            if (o == g) continue;
            if (first)
                jointpartials(w, in, ins, o->partials, o->scale, aprod, as);
            else
                multiplypartials(w, o->partials, o->scale, aprod, as);
            first = false;
        }
        tryhere(pw, g, aprod, as);
        if (level + 1 < SPRRADIUS && !istip(g->kinp)) {
            transportpartials(w, g->length, aprod, as, k->vec[VIN + level + 1],
                              k->scale[VIN + level + 1]);
            explore(pw, g->kinp, level + 1);
        }
    }
}

void prune(prunework *pw) {
    rworker *k = pw->k;
    lkwork *w = k->w;
    Node *x = pw->x, *p = x->isop, *q = p->isop;
    pw->found = 0;
    pw->s = beyond(w, x, k->vec[VS], k->scale[VS]);
    pw->ls = x->length;
    // From each of the two sides, with the other carried through the merged branch.
    for (int side = 0; side < 2; side++) {
        Node *near = side == 0 ? p : q, *other = side == 0 ? q : p;
        if (istip(near->kinp)) continue;
        const farside o = beyond(w, other, k->vec[VQ], k->scale[VQ]);
        carry(w, o, near->length + other->length, k->vec[VIN], k->scale[VIN]);
        explore(pw, near->kinp, 0);
    }
}

struct roundwork {
    const rtree *t;
    const std::vector<Node *> *records; // every ring record, in the order of the walk
    std::vector<regraft> *best;         // per pruned record
    std::vector<int> *found;
    std::atomic<int> next;
};

void pruneall(void *arg, int worker) {
    roundwork *r = static_cast<roundwork *>(arg);
    const int n = (int)r->records->size();
    for (int i = r->next++; i < n; i = r->next++) {
        prunework pw;
        pw.t = r->t;
        pw.k = &r->t->workers[worker];
        pw.x = (*r->records)[(size_t)i];
        prune(&pw);
        (*r->found)[(size_t)i] = pw.found;
        if (pw.found) (*r->best)[(size_t)i] = pw.best;
    }
}

// Whether a record's branch leads to a leaf.
bool isexternal(const Node *p) {
    return istip(p) || istip(p->kinp);
}

void link(Node *a, Node *b, double len) {
    a->kinp = b;
    b->kinp = a;
    a->length = b->length = len;
}

// Moves S (beyond x) onto the branch of g with the fitted lengths; the
// branches keep their numbers where they can (a taxon's branch keeps its
// taxon), the internal numbers of the three branches that change go to the
// internal ones among them in increasing order, and each branch's two ends
// share the taxa vector of its number.
void applymove(rtree *t, Node *x, Node *g, double la, double lb, double ls) {
    Node *p = x->isop, *q = p->isop;
    Node *p0 = p->kinp, *q0 = q->kinp, *h = g->kinp;
    std::vector<int> pool;
    std::vector<ivector> paths;
    auto keepinternal = [&](Node *e) {
        if (isexternal(e)) return;
        pool.push_back(e->number);
        paths.push_back(e->paths);
    };
    keepinternal(p);
    keepinternal(q);
    keepinternal(g);
    const double merged = p->length + q->length;
    link(p0, q0, merged);
    link(g, p, la);
    link(q, h, lb);
    x->length = x->kinp->length = ls;
    // The numbers and taxa vectors of the three branches.
    std::vector<size_t> order(pool.size());
    for (size_t i = 0; i < order.size(); i++) order[i] = i;
    std::sort(order.begin(), order.end(),
              [&pool](size_t a, size_t b) { return pool[a] < pool[b]; });
    size_t next = 0;
    auto number = [&](Node *a, Node *b) {
        if (isexternal(a)) {
            Node *tip = istip(a) ? a : b, *inner = tip == a ? b : a;
            inner->number = tip->number;
            inner->paths = tip->paths;
            return;
        }
        const size_t i = order[next++];
        a->number = b->number = pool[i];
        a->paths = b->paths = paths[i];
    };
    number(g, p);
    number(p0, q0);
    number(q, h);
    t->tree->rootp = t->tree->ebrnchp[t->outgroup]->kinp;
}

} // namespace

int sprround(rtree *t, double *lkl) {
    // Every ring record: the upper end of every branch and the lower end of
    // every internal one, in the order of the walk.
    std::vector<Node *> records;
    for (int i = 0; i < t->nwalk; i++) {
        records.push_back(t->walk[i]);
        if (!istip(t->walk[i]->kinp)) records.push_back(t->walk[i]->kinp);
    }
    std::vector<regraft> best(records.size());
    std::vector<int> found(records.size(), 0);
    roundwork work;
    work.t = t;
    work.records = &records;
    work.best = &best;
    work.found = &found;
    work.next = 0;
    parrun(t->nworkers, pruneall, &work);
    // The best move over all pruned subtrees, the first in that order on a tie.
    int pick = -1;
    double top = *lkl + SPRTOLERANCE;
    for (size_t i = 0; i < records.size(); i++)
        if (found[i] && best[i].lnl > top) {
            top = best[i].lnl;
            pick = (int)i;
        }
    if (pick < 0) return 0;
    const regraft &m = best[(size_t)pick];
    applymove(t, records[(size_t)pick], m.target, m.la, m.lb, m.ls);
    reorient(t);
    setdirections(t);
    *lkl = rtreelkl(t);
    return 1;
}

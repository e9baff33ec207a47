// Nearest-neighbour interchanges: each internal branch u (its lower end)
// with v = u->kinp separates the two subtrees at u's vertex (a, b) from the
// two at v's vertex. One of the latter, c, is the branch of a child of v's
// vertex (never the outgroup's, never the branch towards the root), the
// other is d. The two interchanges of the branch exchange c with a or with
// b; the directions of all branches stay as they were.
//
// A candidate is fitted in one worker's scratch from the vectors of the
// tree, which the workers only read: the products at the far vertices of
// the four subtrees stay valid, so the fit of the five branches around the
// interchanged one gives the log-likelihood of the whole tree.
#include "refine/nni.h"

#include <algorithm>
#include <atomic>
#include <vector>

#include "likelihood/branchfit.h"
#include "likelihood/treelkl.h"
#include "refine/rtree.h"
#include "tree/tree.h"
#include "util/parallel.h"

namespace {

// An interchange counts when it raises the log-likelihood by more than this.
const double NNITOLERANCE = 0.001;
// Passes over the five branches around an interchange.
const int LOCALPASSES = 2;

// The records of interchange `which` (0 or 1) at internal branch e: the
// lower end u; the two subtrees that end up at u's vertex (stay, and c) and
// at v's (moved, and d), in the order of the fit.
struct interchange {
    Node *u;
    Node *side[4]; // stay, c, moved, d
};

interchange records(const rtree *t, int e, int which) {
    interchange x;
    Node *u = t->tree->ibrnchp[e], *v = u->kinp;
    Node *a = u->isop, *b = a->isop;
    Node *p1 = v->isop, *p2 = p1->isop;
    Node *c = (p1 != t->tree->rootp && p1->descen == 0) ? p1 : p2;
    Node *d = c == p1 ? p2 : p1;
    x.u = u;
    x.side[0] = which ? a : b;
    x.side[1] = c;
    x.side[2] = which ? b : a;
    x.side[3] = d;
    return x;
}

struct candidate {
    double lnl;
    double len[5]; // the interchanged branch, then the four sides
};

// One side of the interchange: its subtree's product at the far vertex (or
// its leaf), its length and its vector carried to the interchanged branch.
struct side {
    const char *leaf;
    dcube u;
    int *us;
    dcube tv;
    int *ts;
    double len;
};

void carry(lkwork *w, side *s) {
    if (s->leaf != nullptr)
        leafpartials(w, s->len, s->leaf, s->tv, s->ts);
    else
        transportpartials(w, s->len, s->u, s->us, s->tv, s->ts);
}

double fitside(lkwork *w, side *s, dcube prod, int *ps) {
    double var, lkl;
    if (s->leaf != nullptr)
        lkl = fitleafbranch(w, prod, ps, s->leaf, &s->len, &var);
    else
        lkl = fitbranch(w, s->u, s->us, prod, ps, &s->len, &var);
    carry(w, s);
    return lkl;
}

void evaluate(const rtree *t, rworker *k, int e, int which, candidate *out) {
    lkwork *w = k->w;
    const interchange x = records(t, e, which);
    side s[4];
    for (int i = 0; i < 4; i++) {
        Node *rec = x.side[i], *far = rec->kinp;
        s[i].len = rec->length;
        s[i].tv = k->vec[4 + i];
        s[i].ts = k->scale[4 + i];
        s[i].u = k->vec[i];
        s[i].us = k->scale[i];
        if (far->isop == nullptr) {
            s[i].leaf = far->eprob;
        } else {
            s[i].leaf = nullptr;
            ringproduct(w, far, s[i].u, s[i].us);
        }
        carry(w, &s[i]);
    }
    dcube l = k->vec[8], r = k->vec[9], across = k->vec[10], prod = k->vec[11];
    int *ls = k->scale[8], *rs = k->scale[9], *as = k->scale[10], *ps = k->scale[11];
    double le = x.u->length, var, lkl = 0.0;
    for (int pass = 0; pass < LOCALPASSES; pass++) {
        jointpartials(w, s[0].tv, s[0].ts, s[1].tv, s[1].ts, l, ls);
        jointpartials(w, s[2].tv, s[2].ts, s[3].tv, s[3].ts, r, rs);
        fitbranch(w, l, ls, r, rs, &le, &var);
        // The lower side, with the upper one carried across.
        transportpartials(w, le, r, rs, across, as);
        jointpartials(w, s[1].tv, s[1].ts, across, as, prod, ps);
        fitside(w, &s[0], prod, ps);
        jointpartials(w, s[0].tv, s[0].ts, across, as, prod, ps);
        fitside(w, &s[1], prod, ps);
        // The upper side, with the lower one carried across.
        jointpartials(w, s[0].tv, s[0].ts, s[1].tv, s[1].ts, l, ls);
        transportpartials(w, le, l, ls, across, as);
        jointpartials(w, s[3].tv, s[3].ts, across, as, prod, ps);
        fitside(w, &s[2], prod, ps);
        jointpartials(w, s[2].tv, s[2].ts, across, as, prod, ps);
        // The last fit sees every length as it now is.
        lkl = fitside(w, &s[3], prod, ps);
    }
    out->lnl = lkl;
    out->len[0] = le;
    for (int i = 0; i < 4; i++) out->len[i + 1] = s[i].len;
}

// The record before p in its ring.
Node *ringpred(Node *p) {
    Node *q = p;
    while (q->isop != p) q = q->isop;
    return q;
}

void apply(rtree *t, int e, int which, const double len[5]) {
    const interchange x = records(t, e, which);
    Node *moved = x.side[2], *c = x.side[1];
    Node *pm = ringpred(moved), *nm = moved->isop;
    Node *pc = ringpred(c), *nc = c->isop;
    pm->isop = c;
    c->isop = nm;
    pc->isop = moved;
    moved->isop = nc;
    x.u->length = x.u->kinp->length = len[0];
    for (int i = 0; i < 4; i++) x.side[i]->length = x.side[i]->kinp->length = len[i + 1];
}

// The branch of a record as one number: taxa first, then internal branches.
int branchid(const rtree *t, const Node *p) {
    const bool external = p->isop == nullptr || p->kinp->isop == nullptr;
    return external ? p->number : t->numspc + p->number;
}

// The five branches an interchange fits.
void touched(const rtree *t, int e, int which, int ids[5]) {
    const interchange x = records(t, e, which);
    ids[0] = branchid(t, x.u);
    for (int i = 0; i < 4; i++) ids[i + 1] = branchid(t, x.side[i]);
}

// The rings and lengths of every record, to go back to.
struct snapshot {
    std::vector<Node *> rec, next;
    std::vector<double> len;
};

void takesnapshot(const rtree *t, snapshot *s) {
    s->rec.clear();
    s->next.clear();
    s->len.clear();
    Tree *tr = t->tree;
    auto keep = [s](Node *p) {
        s->rec.push_back(p);
        s->next.push_back(p->isop);
        s->len.push_back(p->length);
    };
    for (int i = 0; i < t->numspc; i++) {
        keep(tr->ebrnchp[i]);
        keep(tr->ebrnchp[i]->kinp);
    }
    for (int i = 0; i < t->numibrnch; i++) {
        keep(tr->ibrnchp[i]);
        keep(tr->ibrnchp[i]->kinp);
    }
}

void restore(const snapshot *s) {
    for (size_t i = 0; i < s->rec.size(); i++) {
        s->rec[i]->isop = s->next[i];
        s->rec[i]->length = s->len[i];
    }
}

struct roundwork {
    const rtree *t;
    candidate *cand;
    int ncand;
    std::atomic<int> next;
};

void evaluateall(void *arg, int worker) {
    roundwork *r = static_cast<roundwork *>(arg);
    for (int c = r->next++; c < r->ncand; c = r->next++)
        evaluate(r->t, &r->t->workers[worker], c / 2, c % 2, &r->cand[c]);
}

} // namespace

int nnisearch(rtree *t, int *rounds) {
    const int ncand = 2 * t->numibrnch;
    std::vector<candidate> cand((size_t)ncand);
    std::vector<int> order, mark((size_t)(2 * t->numspc), 0);
    snapshot before;
    int moves = 0;
    *rounds = 0;
    if (ncand == 0) return 0;
    double lkl = rtreelkl(t);
    // Every accepted round raises the log-likelihood by more than the
    // tolerance, so the climb ends; the bound only guards against a fault.
    const int maxrounds = 100 * t->numspc;
    while (*rounds < maxrounds) {
        roundwork work;
        work.t = t;
        work.cand = cand.data();
        work.ncand = ncand;
        work.next = 0;
        parrun(t->nworkers, evaluateall, &work);
        order.clear();
        for (int c = 0; c < ncand; c++)
            if (cand[(size_t)c].lnl - lkl > NNITOLERANCE) order.push_back(c);
        if (order.empty()) break;
        (*rounds)++;
        // By gain, then by branch and interchange.
        std::sort(order.begin(), order.end(), [&cand](int a, int b) {
            if (cand[(size_t)a].lnl != cand[(size_t)b].lnl)
                return cand[(size_t)a].lnl > cand[(size_t)b].lnl;
            return a < b;
        });
        std::fill(mark.begin(), mark.end(), 0);
        std::vector<int> chosen;
        for (int c : order) {
            int ids[5];
            touched(t, c / 2, c % 2, ids);
            bool free = true;
            for (int id : ids) free = free && !mark[(size_t)id];
            if (!free) continue;
            for (int id : ids) mark[(size_t)id] = 1;
            chosen.push_back(c);
        }
        const double best = cand[(size_t)chosen[0]].lnl;
        takesnapshot(t, &before);
        for (int c : chosen) apply(t, c / 2, c % 2, cand[(size_t)c].len);
        reorient(t);
        setdirections(t);
        double now = rtreelkl(t);
        int applied = (int)chosen.size();
        if (applied > 1 && now < best) {
            // Together they did worse than the best alone.
            restore(&before);
            reorient(t);
            apply(t, chosen[0] / 2, chosen[0] % 2, cand[(size_t)chosen[0]].len);
            applied = 1;
            reorient(t);
            setdirections(t);
        }
        moves += applied;
        optimisepasses(t, 1);
        lkl = rtreelkl(t);
    }
    return moves;
}

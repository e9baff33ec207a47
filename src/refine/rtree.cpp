// The tree of a refinement: building it from clusters, its directions, the
// vectors of both directions of every branch, the fits of all its branches,
// the resolution of its multifurcations by likelihood, its clusters and its
// tree string.
#include "refine/rtree.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "alignment/patterns.h"
#include "alignment/reader.h"
#include "likelihood/branchfit.h"
#include "likelihood/distances.h"
#include "likelihood/lkwork.h"
#include "likelihood/mlsetup.h"
#include "likelihood/treelkl.h"
#include "model/lkmodel.h"
#include "tree/tree.h"
#include "util/containers.h"

namespace {

// Starting length of a branch that a resolution adds (0.01 substitutions per site).
const double NEWBRANCHLENGTH = 1.0;

bool intaxa(const uli *cluster, int taxon) {
    return (cluster[taxon / 32] >> (taxon % 32)) & 1u;
}

int clustersize(const uli *cluster, int words) {
    int n = 0;
    for (int k = 0; k < words; k++) n += __builtin_popcount(cluster[k]);
    return n;
}

// a holds every taxon of b.
bool holds(const uli *a, const uli *b, int words) {
    for (int k = 0; k < words; k++)
        if ((a[k] & b[k]) != b[k]) return false;
    return true;
}

void linkring(const std::vector<Node *> &ring) {
    for (size_t i = 0; i < ring.size(); i++) ring[i]->isop = ring[(i + 1) % ring.size()];
}

bool istip(const Node *p) {
    return p->isop == nullptr;
}

// Below x (an upper end): the directions and taxa of its branch and of every
// branch beneath, each upper end appended to the walk after those beneath it.
void orientbelow(rtree *t, Node *x) {
    Node *y = x->kinp;
    x->descen = 0;
    y->descen = 1;
    ivector paths = x->paths;
    for (int i = 0; i < t->numspc; i++) paths[i] = 0;
    if (istip(y)) {
        paths[y->number] = 1;
    } else {
        t->tree->ibrnchp[y->number] = y;
        for (Node *c = y->isop; c != y; c = c->isop) {
            orientbelow(t, c);
            for (int i = 0; i < t->numspc; i++) paths[i] |= c->paths[i];
        }
    }
    t->walk[t->nwalk++] = x;
}

// The smallest taxon beyond the branch of x.
int firsttaxon(const Node *x, int numspc) {
    for (int i = 0; i < numspc; i++)
        if (x->paths[i]) return i;
    return numspc;
}

void fputbelow(FILE *fp, const rtree *t, const Node *x, const int *labels) {
    const Node *y = x->kinp;
    if (istip(y)) {
        fputid(fp, y->number);
    } else {
        std::vector<const Node *> kids;
        for (const Node *c = y->isop; c != y; c = c->isop) kids.push_back(c);
        std::sort(kids.begin(), kids.end(), [t](const Node *a, const Node *b) {
            return firsttaxon(a, t->numspc) < firsttaxon(b, t->numspc);
        });
        fputc('(', fp);
        for (size_t k = 0; k < kids.size(); k++) {
            if (k > 0) fputc(',', fp);
            fputbelow(fp, t, kids[k], labels);
        }
        fputc(')', fp);
        if (labels != nullptr) fprintf(fp, "%d", labels[y->number]);
    }
    fprintf(fp, ":%.5f", x->length * 0.01);
}

// Fits the branch of x on the vectors of the present lengths, then those
// beneath it; x's vector (and that of its lower end) follow the new lengths.
void visitbranch(rtree *t, Node *x) {
    rworker *k = &t->workers[0];
    lkwork *w = k->w;
    Node *y = x->kinp;
    double len = x->length, var;
    ringproduct(w, x, k->vec[0], k->scale[0]);
    if (istip(y)) {
        fitleafbranch(w, k->vec[0], k->scale[0], y->eprob, &len, &var);
        x->length = y->length = len;
        x->varlen = y->varlen = var;
        leafpartials(w, len, y->eprob, x->partials, x->scale);
        return;
    }
    ringproduct(w, y, k->vec[1], k->scale[1]);
    fitbranch(w, k->vec[0], k->scale[0], k->vec[1], k->scale[1], &len, &var);
    x->length = y->length = len;
    x->varlen = y->varlen = var;
    transportpartials(w, len, k->vec[0], k->scale[0], y->partials, y->scale);
    for (Node *c = y->isop; c != y; c = c->isop) visitbranch(t, c);
    ringproduct(w, y, k->vec[1], k->scale[1]);
    transportpartials(w, len, k->vec[1], k->scale[1], x->partials, x->scale);
}

} // namespace

rtree *newrtree(const lkmodel *m, const lkpatterns *p, int outgrp, int nworkers) {
    rtree *t = static_cast<rtree *>(calloc(1, sizeof(rtree)));
    if (t == nullptr) maerror("tree of the refinement");
    t->numspc = p->numspc;
    t->outgroup = outgrp;
    t->tree = new_treerecord(p->numspc, m->numcats, m->tpmradix, p->numptrn, p->seqpat);
    t->fitw = new_treework(m, p);
    t->distanvec = new_dvector(p->numspc * (p->numspc - 1) / 2);
    t->brnlength = new_dvector(2 * p->numspc - 3);
    t->walk = static_cast<Node **>(calloc((size_t)(2 * p->numspc), sizeof(Node *)));
    if (t->walk == nullptr) maerror("tree of the refinement");
    t->nworkers = nworkers > 0 ? nworkers : 1;
    t->workers = static_cast<rworker *>(calloc((size_t)t->nworkers, sizeof(rworker)));
    if (t->workers == nullptr) maerror("workers of the refinement");
    for (int i = 0; i < t->nworkers; i++) {
        rworker *k = &t->workers[i];
        k->w = new_treework(m, p);
        k->holder = static_cast<Tree *>(calloc(1, sizeof(Tree)));
        if (k->holder == nullptr) maerror("workers of the refinement");
        k->holder->condlkl = new_dmatrix(m->numcats, p->numptrn);
        k->holder->condscale = new_ivector(p->numptrn);
        // The shape decides whether the vectors are scaled: that of the tree.
        settree(k->w, k->holder, p->numspc, p->numspc - 3, nullptr, nullptr);
        for (int v = 0; v < RWORKVECTORS; v++) {
            k->vec[v] = new_dcube(m->numcats, p->numptrn, m->tpmradix);
            k->scale[v] = new_ivector(p->numptrn);
        }
    }
    return t;
}

void freertree(rtree *t) {
    if (t == nullptr) return;
    for (int i = 0; i < t->nworkers; i++) {
        rworker *k = &t->workers[i];
        free_lkwork(k->w);
        free_treerecord(k->holder, 0);
        for (int v = 0; v < RWORKVECTORS; v++) {
            free_dcube(k->vec[v]);
            free_ivector(k->scale[v]);
        }
    }
    free(t->workers);
    free(t->walk);
    free_lkwork(t->fitw);
    free_dvector(t->distanvec);
    free_dvector(t->brnlength);
    free_treerecord(t->tree, t->numspc);
    free(t);
}

void buildrtree(rtree *t, const uli *clusters, int ncl, int words) {
    Tree *tr = t->tree;
    const int n = t->numspc;
    // The parent of every cluster and taxon: the smallest cluster holding it
    // (-1: the outgroup's vertex).
    std::vector<int> size((size_t)ncl), parent((size_t)ncl, -1), taxonparent((size_t)n, -1);
    for (int i = 0; i < ncl; i++)
        size[(size_t)i] = clustersize(clusters + (size_t)i * words, words);
    for (int i = 0; i < ncl; i++)
        for (int j = 0; j < ncl; j++) {
            if (j == i || size[(size_t)j] <= size[(size_t)i]) continue;
            if (!holds(clusters + (size_t)j * words, clusters + (size_t)i * words, words)) continue;
            if (parent[(size_t)i] < 0 || size[(size_t)j] < size[(size_t)parent[(size_t)i]])
                parent[(size_t)i] = j;
        }
    for (int s = 0; s < n; s++)
        for (int j = 0; j < ncl; j++)
            if (intaxa(clusters + (size_t)j * words, s) &&
                (taxonparent[(size_t)s] < 0 ||
                 size[(size_t)j] < size[(size_t)taxonparent[(size_t)s]]))
                taxonparent[(size_t)s] = j;
    // The rings: the outgroup's vertex starts with the outgroup's inner end,
    // a cluster's vertex with the lower end of its branch; then the upper
    // ends of the child clusters' branches and of the taxa's branches.
    std::vector<std::vector<Node *>> rings((size_t)ncl + 1);
    rings[0].push_back(tr->ebrnchp[t->outgroup]->kinp);
    for (int i = 0; i < ncl; i++) rings[(size_t)i + 1].push_back(tr->ibrnchp[i]);
    for (int i = 0; i < ncl; i++)
        rings[(size_t)parent[(size_t)i] + 1].push_back(tr->ibrnchp[i]->kinp);
    for (int s = 0; s < n; s++)
        if (s != t->outgroup)
            rings[(size_t)taxonparent[(size_t)s] + 1].push_back(tr->ebrnchp[s]->kinp);
    for (const auto &ring : rings) linkring(ring);
    for (int i = 0; i < n; i++) tr->ebrnchp[i]->length = tr->ebrnchp[i]->kinp->length = 0.0;
    for (int i = 0; i < ncl; i++) tr->ibrnchp[i]->length = tr->ibrnchp[i]->kinp->length = 0.0;
    tr->rootp = tr->ebrnchp[t->outgroup]->kinp;
    t->numibrnch = ncl;
    reorient(t);
}

void reorient(rtree *t) {
    Node *rootp = t->tree->rootp;
    t->nwalk = 0;
    // The outgroup's own branch last, so that the walk ends at rootp.
    for (Node *x = rootp->isop; x != rootp; x = x->isop) orientbelow(t, x);
    orientbelow(t, rootp);
    settree(t->fitw, t->tree, t->numspc, t->numibrnch, t->distanvec, t->brnlength);
}

int ringsize(const Node *start) {
    int n = 1;
    for (const Node *q = start->isop; q != start; q = q->isop) n++;
    return n;
}

void ringproduct(lkwork *w, Node *skip, dcube out, int *outscale) {
    Node *first = skip->isop, *second = first->isop;
    jointpartials(w, first->partials, first->scale, second->partials, second->scale, out, outscale);
    for (Node *q = second->isop; q != skip; q = q->isop)
        multiplypartials(w, q->partials, q->scale, out, outscale);
}

void setdirections(rtree *t) {
    rworker *k = &t->workers[0];
    lkwork *w = k->w;
    // Downwards: each branch's vector from those beneath it.
    for (int i = 0; i < t->nwalk; i++) {
        Node *x = t->walk[i], *y = x->kinp;
        if (istip(y)) {
            leafpartials(w, x->length, y->eprob, x->partials, x->scale);
        } else {
            ringproduct(w, y, k->vec[0], k->scale[0]);
            transportpartials(w, x->length, k->vec[0], k->scale[0], x->partials, x->scale);
        }
    }
    // Upwards: the lower end of each internal branch from the vectors at
    // its upper vertex, above before below.
    for (int i = t->nwalk - 1; i >= 0; i--) {
        Node *x = t->walk[i], *y = x->kinp;
        if (istip(y)) continue;
        ringproduct(w, x, k->vec[0], k->scale[0]);
        transportpartials(w, x->length, k->vec[0], k->scale[0], y->partials, y->scale);
    }
}

double rtreelkl(rtree *t) {
    rworker *k = &t->workers[0];
    Node *rootp = t->tree->rootp;
    ringproduct(k->w, rootp, k->vec[0], k->scale[0]);
    return vertexlkl(k->w, rootp->partials, rootp->scale, k->vec[0], k->scale[0]);
}

double startlengths(rtree *t) {
    settree(t->fitw, t->tree, t->numspc, t->numibrnch, t->distanvec, t->brnlength);
    return usertree_lklhd(t->fitw, 0);
}

double fitallbranches(rtree *t) {
    settree(t->fitw, t->tree, t->numspc, t->numibrnch, t->distanvec, t->brnlength);
    t->tree->lklhd = optlkl(t->fitw);
    return t->tree->lklhd;
}

void optimisepasses(rtree *t, int passes) {
    Node *rootp = t->tree->rootp;
    for (int p = 0; p < passes; p++) {
        visitbranch(t, rootp);
        for (Node *x = rootp->isop; x != rootp; x = x->isop) visitbranch(t, x);
    }
    setdirections(t);
}

int resolvebylikelihood(rtree *t) {
    rworker *k = &t->workers[0];
    lkwork *w = k->w;
    Node *rootp = t->tree->rootp;
    int added = 0;
    for (;;) {
        // The first vertex with more than three branches: the outgroup's,
        // then the lower vertices in the order of the walk.
        Node *vertex = ringsize(rootp) > 3 ? rootp : nullptr;
        for (int i = 0; vertex == nullptr && i < t->nwalk; i++) {
            Node *y = t->walk[i]->kinp;
            if (!istip(y) && ringsize(y) > 3) vertex = y;
        }
        if (vertex == nullptr) return added;
        std::vector<Node *> ring;
        ring.push_back(vertex);
        for (Node *q = vertex->isop; q != vertex; q = q->isop) ring.push_back(q);
        double best = 0.0, bestlen = NEWBRANCHLENGTH;
        int bi = -1, bj = -1;
        for (size_t i = 0; i < ring.size(); i++)
            for (size_t j = i + 1; j < ring.size(); j++) {
                if (ring[i] == rootp || ring[j] == rootp) continue;
                // The pair's vertex, and the product of the rest of the ring.
                jointpartials(w, ring[i]->partials, ring[i]->scale, ring[j]->partials,
                              ring[j]->scale, k->vec[0], k->scale[0]);
                std::vector<Node *> rest;
                for (size_t q = 0; q < ring.size(); q++)
                    if (q != i && q != j) rest.push_back(ring[q]);
                jointpartials(w, rest[0]->partials, rest[0]->scale, rest[1]->partials,
                              rest[1]->scale, k->vec[1], k->scale[1]);
                for (size_t q = 2; q < rest.size(); q++)
                    multiplypartials(w, rest[q]->partials, rest[q]->scale, k->vec[1], k->scale[1]);
                double len = NEWBRANCHLENGTH, var;
                double lkl =
                    fitbranch(w, k->vec[0], k->scale[0], k->vec[1], k->scale[1], &len, &var);
                if (bi < 0 || lkl > best) {
                    best = lkl;
                    bestlen = len;
                    bi = (int)i;
                    bj = (int)j;
                }
            }
        // The pair goes below a new branch; its upper end takes the pair's
        // place in the ring.
        const int number = t->numibrnch++;
        Node *lower = t->tree->ibrnchp[number], *upper = lower->kinp;
        std::vector<Node *> rest, pair = {lower, ring[(size_t)bi], ring[(size_t)bj]};
        for (size_t q = 0; q < ring.size(); q++) {
            if ((int)q == bj) continue;
            rest.push_back((int)q == bi ? upper : ring[q]);
        }
        linkring(rest);
        linkring(pair);
        lower->length = upper->length = bestlen;
        reorient(t);
        setdirections(t);
        added++;
    }
}

void rtreeclusters(const rtree *t, uli *out, int words) {
    for (int i = 0; i < t->numibrnch; i++) {
        uli *c = out + (size_t)i * words;
        for (int k = 0; k < words; k++) c[k] = 0;
        const ivector paths = t->tree->ibrnchp[i]->paths;
        for (int s = 0; s < t->numspc; s++)
            if (paths[s]) c[s / 32] |= (uli)1 << (s % 32);
    }
}

void fputrtree(FILE *fp, const rtree *t, const int *labels) {
    Node *rootp = t->tree->rootp;
    std::vector<const Node *> basal;
    for (const Node *x = rootp->isop; x != rootp; x = x->isop) basal.push_back(x);
    std::sort(basal.begin(), basal.end(), [t](const Node *a, const Node *b) {
        return firsttaxon(a, t->numspc) < firsttaxon(b, t->numspc);
    });
    fputc('(', fp);
    fputbelow(fp, t, rootp, labels);
    for (const Node *x : basal) {
        fputc(',', fp);
        fputbelow(fp, t, x, labels);
    }
    fprintf(fp, ");\n");
}

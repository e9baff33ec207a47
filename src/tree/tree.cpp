// Tree records and the two shapes of the current tree (the fixed quartet tree
// and the full tree over all taxa), and the reset of the tree layer's
// run-wide values.
#include "tree/tree.h"

#include <cstdlib>

#include "alignment/coding.h"
#include "alignment/patterns.h"
#include "alignment/reader.h"
#include "model/rates.h"
#include "tree/nj.h"
#include "tree/treewrite.h"
#include "util/settingdefaults.h"

// Builds, links, copies and frees the linked records that represent a tree, and holds the run-wide
// state of the current one. Each branch is a pair of records joined by kinp, and vertices are
// rings through isop. A full tree starts without rings, which a tree builder such as constructtree
// links later, while the quartet tree is linked as it is made. The treerecord functions work only
// on what they are given; new_tree, free_tree and usefulltree wrap them for Ctree and its
// companion vectors. Numspc has to match the shape of Ctree, because freeing takes its branch
// counts from it.
FILE *utfp = nullptr;
char intreename[FILENAMELENGTH];
int usebranch_optn = DEFAULTS.usebranch_optn;
int outgroup = DEFAULTS.outgroup;

Tree *Ctree = nullptr;
int mlmode = 0;
int Numspc = 0, Numbrnch = 0, Numibrnch = 0;
dvector Brnlength = nullptr;
dvector Distanvec = nullptr;
ivector usedtaxa = nullptr;

namespace {

// The zeroed memory matters: isop, label and partials start null, and counterpart and freebranch
// read these fields even where nothing was assigned.
Node *newnode(const char *msg) {
    Node *n = static_cast<Node *>(calloc(1, sizeof(Node)));
    if (n == nullptr) maerror(msg);
    return n;
}

// One branch: lower end dp (a leaf tip when leaf is set) and upper end up,
// sharing one paths vector of `npaths` entries.
Node *newbranch(int number, int npaths, int ncat, int nstate, int numptrn, bool leaf,
                const char *eprob, const char *dpmsg, const char *upmsg) {
    Node *dp = newnode(dpmsg);
    Node *up = newnode(upmsg);
    dp->kinp = up;
    up->kinp = dp;
    dp->descen = 1;
    up->descen = 0;
    dp->number = up->number = number;
    ivector paths = new_ivector(npaths);
    // Both ends hold the same vector, so a write through either end shows at the other, and
    // freebranch releases it once.
    dp->paths = up->paths = paths;
    up->partials = new_dcube(ncat, numptrn, nstate);
    up->scale = new_ivector(numptrn);
    if (leaf) {
        // The row is borrowed from the caller's patterns: it must outlive the tree, and freebranch
        // leaves it alone.
        dp->eprob = eprob;
        paths[number] = 1;
    } else {
        dp->partials = new_dcube(ncat, numptrn, nstate);
        dp->scale = new_ivector(numptrn);
    }
    return dp;
}

Tree *newtreerecord(int numext, int numint, int ncat, int numptrn, const char *trmsg,
                    const char *emsg, const char *imsg) {
    Tree *tr = static_cast<Tree *>(calloc(1, sizeof(Tree)));
    if (tr == nullptr) maerror(trmsg);
    tr->ebrnchp = static_cast<Node **>(calloc(numext, sizeof(Node *)));
    if (tr->ebrnchp == nullptr) maerror(emsg);
    // Three taxa give no internal branch, and calloc of zero entries may return null, which the
    // next line would take for exhausted memory.
    tr->ibrnchp = static_cast<Node **>(calloc(numint > 0 ? numint : 1, sizeof(Node *)));
    if (tr->ibrnchp == nullptr) maerror(imsg);
    tr->condlkl = new_dmatrix(ncat, numptrn);
    tr->condscale = new_ivector(numptrn);
    tr->numspc = numext;
    tr->numibrnch = numint;
    return tr;
}

void freebranch(Node *dp) {
    if (dp == nullptr) return;
    Node *up = dp->kinp;
    free_ivector(dp->paths);
    free_dcube(dp->partials);
    free_ivector(dp->scale);
    free(dp->label);
    if (up != nullptr) {
        free_dcube(up->partials);
        free_ivector(up->scale);
        free(up->label);
        free(up);
    }
    free(dp);
}

} // namespace

Tree *new_treerecord(int maxspc, int ncat, int nstate, int numptrn, const char *const *seqconint) {
    // An unrooted tree of n taxa has at most n - 3 internal branches: 5 taxa need 5 external and 2
    // internal ones, 7 in all.
    Tree *tr = newtreerecord(maxspc, maxspc - 3, ncat, numptrn, "tr in new_tree",
                             "ebrnchp in new_tree", "ibrnchp in new_tree");
    for (int i = 0; i < maxspc; i++)
        tr->ebrnchp[i] = newbranch(i, maxspc, ncat, nstate, numptrn, true, seqconint[i],
                                   "dp in new_tree", "up in new_tree");
    for (int i = 0; i < maxspc - 3; i++)
        tr->ibrnchp[i] = newbranch(i, maxspc, ncat, nstate, numptrn, false, nullptr,
                                   "dp in new_tree", "up in new_tree");
    return tr;
}

Tree *new_quartetrecord(int ncat, int nstate, int numptrn, const char *const *seqconint) {
    Tree *tr = newtreerecord(4, 1, ncat, numptrn, "tr in new_quartet", "ebrnchp in new_quartet",
                             "ibrnchp in new_quartet");
    for (int i = 0; i < 4; i++)
        tr->ebrnchp[i] = newbranch(i, 4, ncat, nstate, numptrn, true, seqconint[i],
                                   "dp in new_quartet", "up in new_quartet");
    Node *ib = newbranch(0, 4, ncat, nstate, numptrn, false, nullptr, "dp in new_quartet",
                         "up in new_quartet");
    tr->ibrnchp[0] = ib;
    // Taxa 2 and 3 hang on the lower ring, so they are the ones below the internal branch.
    ib->paths[2] = ib->paths[3] = 1;
    // Basal ring: upper end of the internal branch, then taxa 0 and 1.
    Node *rootp = ib->kinp;
    rootp->isop = tr->ebrnchp[0]->kinp;
    tr->ebrnchp[0]->kinp->isop = tr->ebrnchp[1]->kinp;
    tr->ebrnchp[1]->kinp->isop = rootp;
    // Lower ring: lower end of the internal branch, then taxa 3 and 2.
    ib->isop = tr->ebrnchp[3]->kinp;
    tr->ebrnchp[3]->kinp->isop = tr->ebrnchp[2]->kinp;
    tr->ebrnchp[2]->kinp->isop = ib;
    tr->rootp = rootp;
    return tr;
}

void free_treerecord(Tree *tr, int taxa) {
    if (tr == nullptr) return;
    for (int i = 0; i < taxa; i++) freebranch(tr->ebrnchp[i]);
    // Counts the allocated branches, not numibrnch, which is smaller for a tree with
    // multifurcations. The argument must therefore be the size the record was built with.
    for (int i = 0; i < taxa - 3; i++) freebranch(tr->ibrnchp[i]);
    free(tr->ebrnchp);
    free(tr->ibrnchp);
    free_dmatrix(tr->condlkl);
    free_ivector(tr->condscale);
    free(tr);
}

namespace {

// The record of dst that stands where n stands in src.
Node *counterpart(const Tree *dst, const Node *n) {
    if (n == nullptr) return nullptr;
    // A null isop marks a leaf tip, so testing both ends recognises an external branch from either
    // one. The distinction is needed because external and internal branches are both numbered from
    // 0. Unused internal branches also have null links, but no ring leads to them.
    const bool external = n->isop == nullptr || n->kinp->isop == nullptr;
    Node *dp = external ? dst->ebrnchp[n->number] : dst->ibrnchp[n->number];
    return n->descen ? dp : dp->kinp;
}

// Leaves kinp, paths, partials, scale and label alone, since those belong to the destination's own
// records.
void copynode(const Tree *dst, Node *d, const Node *s) {
    d->isop = counterpart(dst, s->isop);
    d->descen = s->descen;
    d->number = s->number;
    d->length = s->length;
    d->lengthc = s->lengthc;
    d->lengthext = s->lengthext;
    d->lengthset = s->lengthset;
    d->varlen = s->varlen;
    d->height = s->height;
    d->varheight = s->varheight;
    d->eprob = s->eprob;
}

void copybranch(const Tree *dst, Node *d, const Node *s, int npaths) {
    copynode(dst, d, s);
    copynode(dst, d->kinp, s->kinp);
    for (int t = 0; t < npaths; t++) d->paths[t] = s->paths[t];
}

} // namespace

void copytreerecord(Tree *dst, const Tree *src) {
    const int n = src->numspc;
    for (int i = 0; i < n; i++) copybranch(dst, dst->ebrnchp[i], src->ebrnchp[i], n);
    // Runs over unused internal branches too, so that ring links left in dst by an earlier tree
    // are cleared.
    for (int i = 0; i < n - 3; i++) copybranch(dst, dst->ibrnchp[i], src->ibrnchp[i], n);
    dst->rootp = counterpart(dst, src->rootp);
    dst->numibrnch = src->numibrnch;
    dst->lklhd = src->lklhd;
    dst->lklhdc = src->lklhdc;
}

Tree *new_tree(int maxspc, int numptrn, cmatrix seqconint) {
    Tree *tr = new_treerecord(maxspc, numcats, tpmradix, numptrn, seqconint);
    Brnlength = new_dvector(2 * maxspc - 3);
    // One entry per pair of taxa: 5 taxa give 10.
    Distanvec = new_dvector(maxspc * (maxspc - 1) / 2);
    return tr;
}

Tree *new_quartet(int numptrn, cmatrix seqconint) {
    Tree *tr = new_quartetrecord(numcats, tpmradix, numptrn, seqconint);
    Brnlength = new_dvector(5);
    Distanvec = new_dvector(6);
    return tr;
}

void free_tree(Tree *tr, int taxa) {
    if (tr == nullptr) return;
    free_treerecord(tr, taxa);
    free_dvector(Brnlength);
    Brnlength = nullptr;
    free_dvector(Distanvec);
    Distanvec = nullptr;
}

void usefulltree(int mode) {
    // Successive trees of one mode reuse the same records; constructtree unlinks them before each
    // reading.
    if (mlmode == mode) return;
    // Must come before Numspc changes: a quartet tree has only 4 external branches to free, not
    // Maxspc.
    free_tree(Ctree, Numspc);
    Ctree = new_tree(Maxspc, Numptrn, Seqpat);
    Numbrnch = 2 * Maxspc - 3;
    // The count for a fully resolved tree; makeusertree lowers it when the tree read has fewer
    // internal branches.
    Numibrnch = Maxspc - 3;
    Numspc = Maxspc;
    mlmode = mode;
}

void changedistan(dmatrix distanmat, dvector distanvec, int numspc) {
    // Row by row, the pair i > j lands at i(i-1)/2 + j; for example, (3,1) goes to entry 4.
    int k = 0;
    for (int i = 1; i < numspc; i++)
        for (int j = 0; j < i; j++) distanvec[k++] = distanmat[i][j];
}

void resettreecontext() {
    utfp = nullptr;
    intreename[0] = '\0';
    usebranch_optn = DEFAULTS.usebranch_optn;
    outgroup = DEFAULTS.outgroup;
    // Needs the old Numspc, so the counts are zeroed only afterwards.
    free_tree(Ctree, Numspc);
    Ctree = nullptr;
    // Left over when no current tree owned them.
    free_dvector(Brnlength);
    free_dvector(Distanvec);
    Brnlength = Distanvec = nullptr;
    // With mode 0 the next usefulltree call for mode 2 or 3 builds a tree instead of returning
    // early with Ctree null.
    mlmode = 0;
    Numspc = Numbrnch = Numibrnch = 0;
    free_ivector(usedtaxa);
    // Null makes readtree and readusertree allocate the vector anew, sized by the Maxspc then in
    // force.
    usedtaxa = nullptr;
    resettreereader();

    savesiterate_optn = DEFAULTS.savesiterate_optn;
    savesiterateb_optn = DEFAULTS.savesiterateb_optn;
    outsiteratename[0] = outsiteratebname[0] = '\0';
    free_ivector(bestrate);
    bestrate = nullptr;
    bestratefound = 0;
}

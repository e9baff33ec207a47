// One branch fitted between two vectors of the caller: the four records that
// optinternalbranch and optexternalbranch read (the branch's two ends and,
// in each end's ring, the record that holds the product at that vertex) are
// set up on the stack around the caller's vectors, so that the fit is
// exactly the engine's branch optimisation.
#include "likelihood/branchfit.h"

#include "likelihood/treelkl.h"
#include "tree/tree.h"

namespace {

// The ends of one branch: `end` with `endring` (the product at its vertex)
// and `far` with `farring` (the product at the other vertex).
struct branchrecords {
    Node end, endring, far, farring;
};

void linkbranch(branchrecords *b, dcube pi, int *scalei, double len) {
    b->end = Node{};
    b->endring = Node{};
    b->far = Node{};
    b->farring = Node{};
    b->end.isop = &b->endring;
    b->endring.isop = &b->end;
    b->endring.partials = pi;
    b->endring.scale = scalei;
    b->end.kinp = &b->far;
    b->far.kinp = &b->end;
    b->end.length = b->far.length = len;
}

} // namespace

double fitbranch(lkwork *w, dcube pi, int *scalei, dcube pj, int *scalej, double *len,
                 double *varlen) {
    branchrecords b;
    linkbranch(&b, pi, scalei, *len);
    b.far.isop = &b.farring;
    b.farring.isop = &b.far;
    b.farring.partials = pj;
    b.farring.scale = scalej;
    optinternalbranch(w, &b.end);
    *len = b.end.length;
    *varlen = b.end.varlen;
    // The last trial of the minimiser need not be its result.
    return -intlkl(*len, w);
}

double fitleafbranch(lkwork *w, dcube pi, int *scalei, const char *leaf, double *len,
                     double *varlen) {
    branchrecords b;
    linkbranch(&b, pi, scalei, *len);
    b.far.eprob = leaf;
    optexternalbranch(w, &b.end);
    *len = b.end.length;
    *varlen = b.end.varlen;
    return -extlkl(*len, w);
}

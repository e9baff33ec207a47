// The splits of user trees and their majority-rule consensus: every tree of
// the user-tree file is read into the current tree, its inner branches are
// counted like the splits of a puzzling step, and the consensus is built.
#include "consensus/usertreecons.h"

#include <cstring>

#include "alignment/reader.h"
#include "consensus/splits.h"
#include "tree/tree.h"
#include "util/fileio.h"

void subtree2bipart(int depth, cmatrix bip, int *numsp, ivector leafset, int *setsize, Node *np) {
    // The leaves below this vertex are appended to leafset in depth-first
    // order, so that they form the range from `first` on.
    const int first = *setsize;
    for (Node *p = np->isop; p != np; p = p->isop) {
        Node *across = p->kinp;
        if (across->isop == nullptr)
            leafset[(*setsize)++] = across->number;
        else
            subtree2bipart(depth + 1, bip, numsp, leafset, setsize, across);
    }
    // Every vertex but the one next to the outgroup closes an inner branch.
    if (depth >= 2 && *numsp < Maxspc - 3) {
        char *row = bip[*numsp];
        for (int k = first; k < *setsize; k++) row[leafset[k]] = '.';
        (*numsp)++;
    }
}

void tree2bipart(cmatrix bip, int *numsp) {
    ivector leafset = new_ivector(Maxspc);
    int setsize = 0;
    *numsp = 0;
    subtree2bipart(1, bip, numsp, leafset, &setsize, Ctree->ebrnchp[outgroup]->kinp);
    free_ivector(leafset);
}

void usertreesplits(FILE *usertreefp, int numtrees) {
    initconsensus();
    if (savesplitoccurfile_optn) {
        FILE *fp = nullptr;
        openfiletowrite(&fp, splitoccurfilename, "split occurrence file", stdinput_fp);
        fprintf(fp, "%s\t%s\t%s\n", "split", "tree", "curroccur");
        closefile(fp);
    }
    const int rows = Maxspc > 3 ? Maxspc - 3 : 0;
    for (int t = 1; t <= numtrees; t++) {
        readusertree(usertreefp, usebranch_optn);
        for (int r = 0; r < rows; r++) memset(biparts[r], '*', (size_t)Maxspc);
        int numsp = 0;
        tree2bipart(biparts, &numsp);
        makenewsplitentries(biparts, numsp, &splitpatterns, &splitsizes, &splitfreqs, &numbiparts,
                            &maxbiparts, &splitindex, t, Maxspc, savesplitoccurfile_optn);
    }
    freesplitscratch();
    makeconsensus((uli)numtrees, 0);
}

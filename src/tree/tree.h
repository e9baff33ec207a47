// Tree records, the two shapes of the current tree and the tree-file reader.
// Branch lengths are held in units of 0.01 expected substitutions per site.
#pragma once

#include <cstdio>

#include "util/containers.h"
#include "util/fileio.h"

// The user-tree file and the settings of reading and showing trees.
extern FILE *utfp;
extern char intreename[FILENAMELENGTH];
extern int usebranch_optn; // take the branch lengths from the user-tree file
extern int outgroup;       // displayed outgroup, 0-based

// One end of one branch.
typedef struct node {
    struct node *isop; // next record of the same vertex ring; null for a leaf tip
    struct node *kinp; // record at the other end of the branch
    int descen;        // 1 for the lower end (away from the root vertex), 0 for the upper end
    int number;        // taxon index (external) or internal-branch index
    double length;     // without clock
    double lengthc;    // with clock
    double lengthext;  // read from the tree file
    int lengthset;     // lengthext was read
    double varlen;     // variance of the optimised length
    double height;     // clock height of the vertex (entry record), -1 for other ring records
    double varheight;
    ivector paths;     // paths[i] = 1 when taxon i lies below this branch (shared by both ends)
    const char *eprob; // leaf tip only: the taxon's row of site-pattern codes
    dcube partials;    // numcats x Numptrn x tpmradix; null in a leaf tip
    ivector scale;     // per pattern: partials are stored multiplied by 2^(LKLSCALEBITS scale)
    char *label;       // optional vertex label (at most 20 characters)
} Node;

typedef struct tree {
    Node *rootp;          // a record in the ring of the basal vertex
    Node **ebrnchp;       // external branch i: its lower end (the leaf tip)
    Node **ibrnchp;       // internal branch i: its lower end
    double lklhd;         // log-likelihood without clock
    double lklhdc;        // log-likelihood with clock
    dmatrix condlkl;      // numcats x Numptrn
    ivector condscale;    // per pattern: condlkl is stored multiplied by 2^(LKLSCALEBITS condscale)
    double rssleast;      // square root of the least-squares residual
    int numit, converg;   // passes of the last branch-length fit, and whether it converged
    int numitc, convergc; // the same for the last clock fit
    int numspc, numibrnch; // taxa and internal branches of the tree read into the records
} Tree;

// Partial likelihoods of large trees would underflow; a pattern whose values
// all fall below 2^-LKLSCALEBITS is multiplied by 2^LKLSCALEBITS and counted.
#define LKLSCALEBITS 256

extern Tree *Ctree; // the current tree
extern int mlmode;  // 1 quartet tree, 2 full tree (user tree), 3 NJ tree
extern int Numspc, Numbrnch, Numibrnch;
extern dvector Brnlength;
extern dvector Distanvec; // lower triangle of the distances among the taxa of Ctree
extern ivector usedtaxa;

// Returns the run-wide values of the tree layer (records, reader, writers,
// neighbour joining) to their initial values; frees the current tree (which
// must be a tree of new_tree or new_quartet, or null) and the tables of the
// layer.
void resettreecontext();

// The records of a full tree over maxspc taxa or of the quartet tree, with
// partial likelihoods of ncat categories, numptrn patterns and nstate
// states, and their release; these touch no run-wide value, so a likelihood
// workspace can own a tree of its own.
Tree *new_treerecord(int maxspc, int ncat, int nstate, int numptrn, const char *const *seqconint);
Tree *new_quartetrecord(int ncat, int nstate, int numptrn, const char *const *seqconint);
void free_treerecord(Tree *tr, int taxa);
// dst becomes a copy of src, records of the same sizes over the same taxa:
// the same shape (rings in the same order, the same basal record), lengths,
// heights and leaf rows; the partial likelihoods are not copied.
void copytreerecord(Tree *dst, const Tree *src);
// The same for the current tree, sized by numcats and tpmradix: new_tree and
// new_quartet also allocate its companions Brnlength and Distanvec;
// free_tree releases them.
Tree *new_tree(int maxspc, int numptrn, cmatrix seqconint);
Tree *new_quartet(int numptrn, cmatrix seqconint);
void free_tree(Tree *tr, int taxa);
// Replaces Ctree by a fresh full tree over all taxa unless mlmode is already
// `mode` (2 user tree, 3 neighbour-joining tree).
void usefulltree(int mode);
void changedistan(dmatrix distanmat, dvector distanvec, int numspc);

void readusertree(FILE *ifp, int usebranch);
// Reads the next tree of ifp into tr, a full record of new_treerecord over
// all taxa (its numibrnch says how many internal branches it uses); touches
// no current tree. The reader's own state makes it one reader at a time.
void readtree(FILE *ifp, Tree *tr, int usebranch);
void makeusertree(FILE *itfp, int usebranchlen);
// Frees the text of a tree whose reading ended the run (part of resettreecontext).
void resettreereader();
void getusertree(FILE *itfp, cvector tr, int maxlen, int usebranch);
void removebasalbif(cvector strtree);
void constructtree(Tree *tr, cvector strtree, int usebranch);
Node *internalnode(Tree *tr, char **chpp, int *ninode, int usebranch);
double sreadedgelength(char **chpp);

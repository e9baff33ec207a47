// One puzzling step: one tree over all taxa, built from the stored quartet
// codes by inserting the taxa of a given order one at a time, each into the
// branch that the quartets containing it vote for.
//
// Everything a step changes lives in the records handed to these functions
// (the branch array, the leaf table and the work arrays of pstepwork); the
// functions read only the quartet store, the voting setting given to them and
// the random stream, so several steps can run at once on separate records
// once the random draws go through a stream of their own.
#pragma once

#include "puzzling/pstepcount.h"
#include "tree/steptree.h"
#include "util/containers.h"

// One piece of an insertion's vote loop on several workers: the rows iu0 ..
// iu1 - 1 (positions in the upper set) of the vertex below branch edge.
typedef struct {
    int edge;
    size_t vertex; // its vertex among those of the insertion
    int iu0, iu1;
    size_t first;     // its first quartet in loop order
    size_t kept;      // its first entry in the work's deferred quartets
    size_t firstdraw; // its first value among those of the insertion (its number of
                      // values and of quartets that take them are in its slot)
    size_t partial;   // its slot of counts in the work's partials
} stepchunk;

// The vertex below branch edge: its pieces firstchunk .. endchunk - 1 and
// its pairs from block `pairs` on in the work's vpairs.
typedef struct {
    int edge;
    size_t firstchunk, endchunk;
    size_t pairs;
} stepvertex;

// The work arrays of a step, reused for every insertion (and, made once by
// the driver, for every step).
typedef struct {
    int maxspc;
    // The branches of best value in the order they were met, 2n - 3 entries.
    ivector minedges;
    // n x n: entry [i][j] counts the quartets of the current insertion whose
    // pair not joined with the new taxon is {i, j}; symmetric after counting.
    ulimatrix neighbormatr;
    // n: the row sums of neighbormatr over the taxa inserted so far.
    ulivector leafpenalty;
    // The tables of the vote loop of one worker.
    votetables votes;
    // When not null, the branch each insertion chose (maxspc - 3 entries),
    // from which replaystep_tripl builds the tree again.
    int *docks;
    // Whether large insertions are shared among the ranks of the run (1,
    // the default); 0 for a record whose steps run on one thread alone.
    int shareranks;
    // When not null, called after every insertion with the number of taxa
    // inserted before it and whether its branch was drawn among equal ones
    // (a tie); the step stops there, its tree unfinished, when it returns 0.
    int (*watch)(void *arg, int k, int tie);
    void *watcharg;
    // The workers of a large insertion (nworkers > 1): per worker room for
    // the counters of a vertex's pairs; the pieces of the current insertion
    // by vertex, the pairs of all vertices, the pieces' slots of counts, and
    // their quartets that take stream values (from the piece's first quartet
    // on).
    int nworkers;
    uint32_t **workeracc;
    stepchunk *chunks;
    size_t nchunks, chunkcap;
    stepvertex *vertices;
    size_t nvertices, vertexcap;
    pairblock *vpairs;
    size_t vpaircap;
    uli *partials;
    size_t partialcap;
    uint32_t *deferred;
    size_t deferredcap;
    // Stream values and quartets of the last parallel insertion: the first
    // worker draws about as many values ahead while the others ask the quartets.
    size_t lastdraws, lastquartets;
    // An insertion shared among the ranks: the stream values of the pieces
    // of every rank, and the counts before the votes and their differences.
    uint64_t *rankdraws;
    size_t rankdrawscap;
    uint64_t *rankcounts;
    size_t rankcountscap;
} pstepwork;

// The work of a step on one worker, and on nworkers.
void newpstepwork(pstepwork *work, int maxspc);
void newpstepworkpar(pstepwork *work, int maxspc, int nworkers);
void freepstepwork(pstepwork *work);

// Builds one tree for the taxon order permut (a permutation of 0 ..
// maxspc - 1, maxspc >= 3) under the voting scheme pstep_voting_optn and
// returns its 2 maxspc - 3 branch records, the branch of every taxon and the
// root leaf (permut[0]). With rootquartsonly only the quartets that contain
// the outgroup vote. Release the tree with freetree_tripl.
void onepstep_tripl(ONEEDGE **edge, ivector *edgeofleaf, int *rootleaf, int maxspc,
                    const int *permut, int rootquartsonly);
// The same step in the caller's work record: an insertion with enough
// quartets (parallelinsertion) counts its votes on the record's workers,
// with exactly the counts and the random draws of one worker.
void onepstep_ws(ONEEDGE **edge, ivector *edgeofleaf, int *rootleaf, int maxspc, const int *permut,
                 int rootquartsonly, pstepwork *work);

// The tree of a step built again from its taxon order and the branch each
// insertion chose (docks, maxspc - 3 entries), without any vote.
void replaystep_tripl(ONEEDGE **edge, ivector *edgeofleaf, int *rootleaf, int maxspc,
                      const int *permut, const int *docks);

// Allocates the records of a tree over maxspc taxa (maxbrnch = 2 maxspc - 3
// branches) and builds the start tree of permut[0], permut[1], permut[2]:
// branch 0 is the root branch below permut[0], branches 1 and 2 the leaf
// branches of permut[1] and permut[2]. Sets nextedge = nextleaf = 3.
void inittree_tripl(ONEEDGE **edge, ivector *edgeofleaf, int *rootleaf, int maxspc, int maxbrnch,
                    int *nextedge, int *nextleaf, const int *permut);

// Releases the records, their arrays and the leaf table of a step's tree.
void freetree_tripl(ONEEDGE *edge, ivector edgeofleaf);

// Sets the vote counts and the edge information of the nextedge edges to 0,
// before the votes of an insertion are counted.
void clearedgecounts(ONEEDGE *tmpedge, int nextedge);

// Asks every quartet of next_taxon with three taxa of the tree once (one
// triplet of taxa around each inner vertex) and books its vote as pending
// counts on the three branches at that vertex; fills neighbormatr (its
// entries for the inserted taxa must be zero on entry).
void computepenaltiespernode_tripl(ONEEDGE *tmpedge, int nextedge, int maxspc,
                                   ulimatrix neighbormatr, int next_taxon, int rootquartsonly);

// The count of countvotes_tripl (without pair counts) for the k-th taxon of
// permut on the workers of work, in one parallel section: the same numbers,
// and the same values of the random stream consumed in the same order, as on
// one worker. Whether an insertion of k inserted taxa is worth
// it: parallelinsertion.
void computepenaltiespernode_par(ONEEDGE *tmpedge, int nextedge, int maxspc, pstepwork *work,
                                 int next_taxon, int k, const int *permut, int rootquartsonly);
bool parallelinsertion(const pstepwork *work, int k);
// Whether an insertion of k inserted taxa is shared among the ranks of the
// run (the same answer on every rank).
bool rankinsertion(int k);

// The count of computepenaltiespernode_tripl as one tight loop over the
// quartets (pstepcount.cpp): the same counts and the same values of the
// random stream in the same order, without a call per quartet. The step uses
// it unless pstepaskeach is set.
void countvotes_tripl(ONEEDGE *tmpedge, int nextedge, int maxspc, ulimatrix neighbormatr,
                      votetables *tables, const int *permut, int k, int rootquartsonly);
// When set, an insertion on one worker asks checkquartet for each of its
// quartets (computepenaltiespernode_tripl), so that a test can record the
// questions; the counts are the same.
extern int pstepaskeach;

// Pushes the pending counts through the tree, checks the counts, evaluates
// every branch under the voting scheme and chooses the branch for the next
// taxon. minedges receives the branches of best value in the order met
// (howmany of them), maxbonus the best value, minedge the chosen branch (a
// draw among minedges when there are several).
void computepenaltiestree_tripl(ONEEDGE *tmpedge, const int *edgeofleaf, int rootleaf, int nextleaf,
                                int maxspc, ulimatrix neighbormatr, const uli *leafpenalty,
                                ivector minedges, int *howmany, double *maxbonus, int *minedge,
                                int voting);

// The value of a branch under a voting scheme (1 .. 12; larger is better).
// Any other scheme is an internal error (VOT1).
double compute_edgeval(ONEEDGE *edge, int voting);

// Inserts taxon permut[nextleaf] into branch dockedge: branch nextedge becomes
// the new inner branch above dockedge, nextedge + 1 the leaf branch of the
// taxon; every split set is updated. Advances nextedge by 2, nextleaf by 1.
void addnextleaf_tripl(int dockedge, ONEEDGE *edge, ivector edgeofleaf, int rootleaf, int maxspc,
                       int maxbrnch, int *nextedge, int *nextleaf, const int *permut);

// Evaluation of one tree (user tree or consensus tree): ML branch lengths,
// optional clock tree, per-site log-likelihoods and the output tree file.
#pragma once

#include <cstdio>

#include "likelihood/clock.h"
#include "likelihood/lkwork.h"
#include "util/containers.h"
#include "util/fileio.h"

extern int numutrees;       // trees in the user-tree file
extern int dotreetest_optn; // compare several user trees (KH, SH, ELW)
extern int dotreelh_optn;   // fit ML branch lengths to the result tree
// The output tree file and the site log-likelihood files (-wsl, -wslb).
extern int savesitelh_optn, savesitelhb_optn;
extern FILE *tfp;
extern char outtreename[FILENAMELENGTH], outsitelhname[FILENAMELENGTH];
extern char outsitelhbname[FILENAMELENGTH];

extern dvector ulkl, ulklc;         // log-likelihood per user tree without / with clock
extern dmatrix allsites, allsitesc; // per tree, per-pattern log-likelihoods

// Returns the run-wide values of the tree evaluation to their initial values
// and frees the per-tree log-likelihood tables.
void resettreetestcontext();

// One tree as it is evaluated and written: its records (with their shape),
// the distances among its taxa and its least-squares lengths, the clock's
// parametrisation, the clock's root branch and how it was chosen. The
// writers of the tree file and of the report take it.
typedef struct treeeval {
    Tree *tree;
    dvector distanvec, brnlength;
    clockstate clock;
    int locroot;    // the root branch of the clock tree
    int rootsearch; // 0 root as given, 1 found by the root search, 2 outgroup used instead
} treeeval;

// A record for the current tree (Ctree with Distanvec and Brnlength), for
// trees read by readusertree; and one with records of its own over all
// taxa, for the trees of a file evaluated at once. Both have a clock.
void currenttreeeval(treeeval *t);
void new_treeeval(treeeval *t);
// Frees the clock, and the records when they are the evaluation's own.
void free_treeeval(treeeval *t, int own);

// The line of the console before a tree is evaluated: pmode 0 the result
// tree of the run, 1 user tree number utreenum (from 0).
void puttreestart(int pmode, int utreenum, int clock);
// Evaluates the tree of t in the tree workspace w: maximum-likelihood lengths
// (for user trees with usebranch_optn the lengths of the file), the
// per-pattern log-likelihoods into allsites (row utreenum of maxutree, and
// ulkl), the rate categories of the first tree, and with compclock the
// clock tree on the root of the setting locroot (a root search for a
// negative one, the outgroup for a branch the tree does not have).
void fittree(lkwork *w, treeeval *t, int pmode, int utreenum, int maxutree);
// Ends the run when a log-likelihood of t is not finite (the names of the
// message as fittree's arguments give them).
void checktreelkls(const treeeval *t, int pmode, int utreenum, int maxutree);
// The lines of t in the output tree file: "[ lh=... ]" and the unrooted
// tree, and with compclock the same for the rooted clock tree.
void puttreelines(FILE *outtreefp, const treeeval *t);

// Reads the next tree of intreefp as the current tree into t (a record of
// currenttreeeval) and evaluates it in the tree workspace w: pmode 0 the
// result tree of the run, 1 user tree number utreenum of maxutree; the
// lines go to outtreefp.
void evaluatetree(lkwork *w, treeeval *t, FILE *intreefp, FILE *outtreefp, int pmode, int utreenum,
                  int maxutree);

// The trees 0 .. ntrees-1 of intreefp, each read into an evaluation of its
// own and evaluated on its own worker (the workers of the run, util/
// parallel.h), in file order: the console line of each tree as it starts,
// then, once all before it are done, its lines in outtreefp and
// written(t, number, arg), so that every file gets what one tree after the
// other gives. On several ranks each rank fits its share (tree k on rank k
// modulo the ranks), and the trees are then written in file order on every
// rank from the fits each rank hands to the others.
void evaluatetrees(FILE *intreefp, FILE *outtreefp, int ntrees,
                   void (*written)(const treeeval *t, int utreenum, void *arg), void *arg);

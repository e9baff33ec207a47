// Builds a fresh run context from an alignment file for tests that call the
// library directly: reading, coding, frequencies and the model guess, as the
// driver does before the menu.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "control/vorran.h"

namespace testsupport {

inline void loadalignment(const std::string &path) {
    resetruncontext();
    setdefaults();
    FILE *fp = fopen(path.c_str(), "r");
    if (fp == nullptr) {
        fprintf(stderr, "cannot open %s\n", path.c_str());
        exit(2);
    }
    readsequencefile(fp, &Maxspc, &Maxseqc, &Identif, &Namestr, &Fullname, &Seqchars);
    fclose(fp);
    preparealignment();
    setmenudefaults();
}

// loadalignment of an alignment given as its text (through a temporary file).
inline void loadalignmenttext(const std::string &text) {
    char path[] = "/tmp/vorran_alignment_XXXXXX";
    int fd = mkstemp(path);
    if (fd < 0 || write(fd, text.data(), text.size()) != (ssize_t)text.size()) {
        fprintf(stderr, "cannot write %s\n", path);
        exit(2);
    }
    close(fd);
    loadalignment(path);
    unlink(path);
}

// Reads the first tree of the Newick text as the current tree; with
// usebranch its branch lengths are taken as given.
inline void readtreetext(const std::string &newick, int usebranch) {
    std::string text = newick;
    FILE *fp = fmemopen(text.data(), text.size(), "r");
    if (fp == nullptr) {
        fprintf(stderr, "cannot read the tree %s\n", newick.c_str());
        exit(2);
    }
    readusertree(fp, usebranch);
    fclose(fp);
}

// One workspace as the set of a loop that takes one per worker: the loop
// runs on it alone.
struct OneWorker {
    lkwork *w;
    lkworkers set;
    explicit OneWorker(lkwork *x) : w(x), set{1, &w} {}
    OneWorker(const OneWorker &) = delete;
    OneWorker &operator=(const OneWorker &) = delete;
    operator const lkworkers *() const { return &set; }
};

// The distances of the run refitted (computedistan) in workspaces of their
// own, one per worker.
inline void fitdistances() {
    lkworkers ws = new_lkworkers(&Runmodel, &Runpatterns, parctx.nworkers);
    computedistan(&ws);
    free_lkworkers(&ws);
}

// A tree workspace of the run's model and patterns while in scope, fitting
// the current tree; bind() puts the current tree in again after a tree has
// been read (the reader may replace Ctree). Made after mlstart.
struct TreeWork {
    lkwork *w = new_treework(&Runmodel, &Runpatterns);
    TreeWork() { bind(); }
    ~TreeWork() { free_lkwork(w); }
    TreeWork(const TreeWork &) = delete;
    TreeWork &operator=(const TreeWork &) = delete;
    lkwork *bind() {
        settree(w, Ctree, Numspc, Numibrnch, Distanvec, Brnlength);
        return w;
    }
    operator lkwork *() const { return w; }
    lkwork *operator->() const { return w; }
};

// A quartet workspace of the run's model and patterns while in scope.
struct QuartetWork {
    lkwork *w = new_lkwork(&Runmodel, &Runpatterns);
    QuartetWork() = default;
    ~QuartetWork() { free_lkwork(w); }
    QuartetWork(const QuartetWork &) = delete;
    QuartetWork &operator=(const QuartetWork &) = delete;
    operator lkwork *() const { return w; }
    lkwork *operator->() const { return w; }
};

// Rate heterogeneity: no invariable sites, or a fraction; Gamma with alpha and
// ncat categories when alpha > 0.
inline void setrates(double pinv, double alpha, int ncat) {
    fracinv = pinv;
    fracinv_optim = grate_optim = 0;
    if (alpha > 0.0) {
        rhetmode = pinv > 0.0 ? 3 : 1;
        numcats = ncat;
        Geta = 1.0 / (alpha + 1.0);
    } else {
        rhetmode = pinv > 0.0 ? 2 : 0;
        numcats = 1;
    }
}

} // namespace testsupport

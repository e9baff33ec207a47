// Shared set-up of the tree-writer and neighbour-joining tests: a small set of
// taxa and trees read from strings into the current tree.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "control/vorran.h"
#include "support/capture.h"
#include "support/runcontext.h"

namespace writertest {

// Installs `names` as the taxa of the alignment with one dummy site pattern,
// so that full trees can be allocated and read.
inline void settaxa(const std::vector<std::string> &names) {
    Maxspc = (int)names.size();
    Identif = new_cmatrix(Maxspc, 10);
    Namestr = new_cmatrix(Maxspc, 11);
    for (int t = 0; t < Maxspc; t++) {
        memset(Identif[t], ' ', 10);
        memcpy(Identif[t], names[t].data(), names[t].size() < 10 ? names[t].size() : 10);
        snprintf(Namestr[t], 11, "%s", names[t].c_str());
    }
    numcats = 1;
    tpmradix = 4;
    Numptrn = 1;
    Seqpat = new_cmatrix(Maxspc, Numptrn);
    Ctree = nullptr;
    mlmode = 0;
    Numspc = 0;
}

inline void cleartaxa() {
    free_tree(Ctree, Numspc);
    Ctree = nullptr;
    mlmode = 0;
    free_cmatrix(Identif);
    free_cmatrix(Namestr);
    free_cmatrix(Seqpat);
    Identif = Namestr = Seqpat = nullptr;
    free_ivector(usedtaxa);
    usedtaxa = nullptr;
}

// Reads `newick` (with branch lengths) into Ctree and installs the lengths
// read as the branch lengths of the tree, with and without clock.
inline void readtree(const std::string &newick) {
    testsupport::readtreetext(newick, 1);
    for (int i = 0; i < Numspc; i++) {
        Node *p = Ctree->ebrnchp[i];
        p->length = p->kinp->length = p->lengthc = p->kinp->lengthc = p->lengthext;
    }
    for (int i = 0; i < Numibrnch; i++) {
        Node *p = Ctree->ibrnchp[i];
        p->length = p->kinp->length = p->lengthc = p->kinp->lengthc = p->lengthext;
    }
}

inline std::vector<std::string> splitlines(const std::string &s) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (;;) {
        size_t nl = s.find('\n', start);
        if (nl == std::string::npos) {
            lines.push_back(s.substr(start));
            return lines;
        }
        lines.push_back(s.substr(start, nl - start));
        start = nl + 1;
    }
}

inline std::string withoutnewlines(std::string s) {
    std::string out;
    for (char c : s)
        if (c != '\n') out.push_back(c);
    return out;
}

} // namespace writertest

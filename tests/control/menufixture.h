// The fixture of the settings-menu tests: an alignment prepared as the
// driver leaves it before the menu, and runs of the menu on in-memory answers
// with the display captured (in this process, or in a child that must end the
// run).
#pragma once

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "control/vorran.h"
#include "support/capture.h"

namespace menutest {

// A deterministic mixture of the four bases, different for every sequence.
inline std::string nucleotides(int seq, int length) {
    std::string s;
    for (int j = 0; j < length; j++) s += "ACGT"[(seq * 7 + j * 3 + seq * j) % 4];
    return s;
}

const std::vector<std::string> sevennames = {"Alpha",   "Beta", "Gamma", "Delta",
                                             "Epsilon", "Zeta", "Eta"};

inline std::vector<std::string> nucleotidealignment(int nseq, int length) {
    std::vector<std::string> seqs;
    for (int i = 0; i < nseq; i++) seqs.push_back(nucleotides(i, length));
    return seqs;
}

inline int count(const std::string &text, const std::string &part) {
    int n = 0;
    for (size_t pos = text.find(part); pos != std::string::npos; pos = text.find(part, pos + 1))
        n++;
    return n;
}

inline bool contains(const std::string &text, const std::string &part) {
    return text.find(part) != std::string::npos;
}

// The settings the menu may change, compared as a whole to show that a key
// changed nothing.
struct settings {
    int typ, mode, crit, approxqp, outgrp, clock, root, qcalg, approxp, utree, show, listq;
    int nexus, nexusorder, nexussplits, nexusjoin, data, nuc, sh, shcodon, codon, hky, tn, gtr;
    int optim, freqopt, sym, rhet, cats, gopt, fopt, clusters, aamodel;
    unsigned long trials, lmq;
    double ts, yr, f84, geta, finv, ac, gt;
    std::vector<double> freqs;
    bool operator==(const settings &) const = default;
};

inline settings snapshot() {
    settings s{typ_optn,
               vorranmode,
               quartcrit_optn,
               approxqp_optn,
               outgroup,
               compclock,
               locroot,
               qcalg_optn,
               approxp_optn,
               utree_optn,
               show_optn,
               listqptrees_optn,
               savenexus_optn,
               savenexusptorder_optn,
               savenexusptsplits_optn,
               savenexusjoin_optn,
               data_optn,
               nuc_optn,
               SH_optn,
               SHcodon,
               codon_optn,
               HKY_optn,
               TN_optn,
               GTR_optn,
               optim_optn,
               Frequ_optn,
               sym_optn,
               rhetmode,
               numcats,
               grate_optim,
               fracinv_optim,
               numclust,
               aamodel_optn,
               (unsigned long)Numtrial,
               (unsigned long)lmqts,
               TSparam,
               YRparam,
               tstvf84,
               Geta,
               fracinv,
               GTR_ACrate,
               GTR_GTrate,
               {}};
    for (int i = 0; i < tpmradix; i++) s.freqs.push_back(Freqtpm[i]);
    return s;
}

class MenuTest : public ::testing::Test {
  protected:
    std::string input;
    std::vector<std::string> loadednames, loadedseqs;

    void SetUp() override { load(sevennames, nucleotidealignment(7, 12)); }

    // The state before the menu again, for tests that run it several times.
    void reload() {
        load(std::vector<std::string>(loadednames), std::vector<std::string>(loadedseqs));
    }

    // The state of the run context when the driver starts the menu: names
    // and characters read, data coded, frequencies estimated, model guessed.
    void load(const std::vector<std::string> &names, const std::vector<std::string> &seqs) {
        loadednames = names;
        loadedseqs = seqs;
        resetruncontext();
        setdefaults();
        Maxspc = (int)seqs.size();
        Maxseqc = (int)seqs[0].size();
        Identif = new_cmatrix(Maxspc, 10);
        Namestr = new_cmatrix(Maxspc, 11);
        Seqchars = new_cmatrix(Maxspc, Maxseqc);
        for (int i = 0; i < Maxspc; i++) {
            std::string padded = names[i] + std::string(10 - names[i].size(), ' ');
            for (int j = 0; j < 10; j++) Identif[i][j] = padded[j];
            snprintf(Namestr[i], 11, "%s", names[i].c_str());
            for (int j = 0; j < Maxseqc; j++) Seqchars[i][j] = seqs[i][j];
        }
        seqnumcheck = Maxspc == 3 ? 1 : (Maxspc > 257 ? 2 : 0);
        data_optn = guessdatatype(Seqchars, Maxspc, Maxseqc);
        nuc_optn = 1;
        SH_optn = 0;
        SHcodon = 0;
        codon_optn = 0;
        tstvf84 = 0.0;
        GTR_ACrate = GTR_AGrate = GTR_ATrate = GTR_CGrate = GTR_CTrate = GTR_GTrate = 1.0;
        tpmradix = gettpmradix();
        translatedataset(Maxspc, Maxseqc, &Maxsite, Seqchars, &Seqchar, &Seqgapchar, &Seqotherchar);
        estimatebasefreqs();
        testsupport::capturestdout([] { guessmodel(); });
        rememberguesses();
        typ_optn = 0;
        vorranmode = 0;
        clusterA = new_ivector(Maxspc);
        clusterB = new_ivector(Maxspc);
        clusterC = new_ivector(Maxspc);
        clusterD = new_ivector(Maxspc);
        clustA = clustB = clustC = clustD = 0;
        numclust = 1;
    }

    FILE *openinput(const std::string &text) {
        input = text;
        if (input.empty()) return fopen("/dev/null", "r");
        return fmemopen(input.data(), input.size(), "r");
    }

    // Runs the menu on the answers and returns everything it displayed.
    std::string run(const std::string &answers) {
        FILE *in = openinput(answers);
        std::string out = testsupport::capturestdout([&] { setoptions(in); });
        fclose(in);
        return out;
    }

    // Runs the menu in a child process that must end with the exit code;
    // returns what the child displayed. A child that hangs is killed by its
    // alarm and fails the exit-code check.
    std::string runtoexit(const std::string &answers, int code) {
        testsupport::ChildRun r =
            testsupport::runinchild([&] { setoptions(openinput(answers)); }, "", 20);
        EXPECT_EQ(r.exitcode, code);
        return r.out;
    }
};

} // namespace menutest

// Shared set-up of the report tests: a hand-made run context (names, coded
// alignment, distances, model values) and a scratch directory for the files
// the report code creates.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "control/vorran.h"
#include "reportfakes.h"
#include "support/capture.h"
#include "support/text.h"

namespace reporttest {

// A result file the code under test wrote, as it stands once the run has
// succeeded (its results renamed into place).
inline std::string readresult(const std::string &name) {
    commitresultfiles();
    return testsupport::readfile(name);
}

using testsupport::countof;
using testsupport::fmt;
using testsupport::splitlines;

// The text between the first occurrence of `from` and the next `to` (or the end).
inline std::string between(const std::string &s, const std::string &from, const std::string &to) {
    // The result starts with `from` itself, while `to` is left out. The search for `to` begins
    // behind `from`, so an overlap of the two does not count. For example, between("x[ab]y", "[",
    // "]") gives "[ab". A missing `from` gives an empty string, a missing `to` everything up to
    // the end.
    size_t a = s.find(from);
    if (a == std::string::npos) return "";
    size_t b = to.empty() ? std::string::npos : s.find(to, a + from.size());
    return s.substr(a, b == std::string::npos ? std::string::npos : b - a);
}

using testsupport::capturewriter;

class ReportTest : public ::testing::Test {
  protected:
    testsupport::TempDir dir;
    Tree tree{};
    // The evaluated tree the report's tree sections read: tree, with its
    // clock's values.
    treeeval eval{};

    void SetUp() override {
        resetsettings();
        setnucleotides();
        setalignment({"seqA", "seqB", "seqC", "seqD"},
                     {"ACGTACGT", "ACGTACGA", "ACGAACGA", "TCGAACGA"});
        setuniformdistances(0.1);
        snprintf(outtstvname, FILENAMELENGTH, "%s", dir.file("out.tstv").c_str());
        snprintf(outeditdistname, FILENAMELENGTH, "%s", dir.file("out.editdist").c_str());
        snprintf(outsiteratename, FILENAMELENGTH, "%s", dir.file("out.siterate").c_str());
        snprintf(tvstatsfilename, FILENAMELENGTH, "%s", dir.file("out.tvstats").c_str());
        snprintf(aliinfofilename, FILENAMELENGTH, "%s", dir.file("out.aliinfo").c_str());
        snprintf(aliinfonumfilename, FILENAMELENGTH, "%s", dir.file("out.aliinfonum").c_str());
        snprintf(infilename, FILENAMELENGTH, "%s", "infile");
        snprintf(intreename, FILENAMELENGTH, "%s", "intree");
        stdinput_fp = stdin;
        Ctree = &tree;
        eval.tree = &tree;
        newlmapcounters();
    }

    void TearDown() override {
        releasealignment();
        if (Distanmat) free_dmatrix(Distanmat);
        Distanmat = nullptr;
        if (Freqtpm) free_dvector(Freqtpm);
        Freqtpm = nullptr;
        if (Runmodel.rates) free_dvector(Runmodel.rates);
        Runmodel.rates = nullptr;
        Ctree = nullptr;
        if (qcountarray) free_ulimatrix(qcountarray);
        qcountarray = nullptr;
    }

    // Fresh likelihood-mapping counters for the current number of sequences.
    void newlmapcounters() {
        // One row per sequence plus a last row, index Maxspc, for the totals. setalignment does
        // not resize this matrix, so call this again whenever the number of sequences has changed.
        if (qcountarray) free_ulimatrix(qcountarray);
        qcountarray = new_ulimatrix(Maxspc + 1, LMCOLUMNS);
    }

    // Settings of a plain quartet-puzzling run with the HKY model and uniform rates.
    void resetsettings() {
        typ_optn = 0;
        vorranmode = 0;
        approxp_optn = 1;
        utree_optn = 1;
        qcalg_optn = 0;
        HKY_optn = 1;
        TN_optn = GTR_optn = print_GTR_optn = 0;
        aamodel_optn = findaamodel("jtt");
        TSparam = 2.0;
        YRparam = 1.0;
        tserr = yrerr = fierr = geerr = 0.0;
        optim_optn = 0;
        tstvf84 = 0.0;
        tstvratio = yrtsratio = 0.0;
        Frequ_optn = 1;
        sym_optn = 0;
        rhetmode = 0;
        numcats = 1;
        Geta = 0.05;
        fracinv = 0.0;
        grate_optim = fracinv_optim = 0;
        if (!Runmodel.rates) Runmodel.rates = new_dvector(16);
        for (int k = 0; k < 16; k++) Runmodel.rates[k] = 1.0;
        codon_optn = 0;
        SHcodon = 0;
        savealiinfofile_optn = savealiinfonumfile_optn = savetvstatsfile_optn = 0;
        stopafteralistats_optn = 0;
        aliinfo_ws = 500;
        aliinfo_ss = 25;
        dotreelh_optn = 1;
        savesiterate_optn = 0;
        usebranch_optn = 0;
        compclock = 0;
        locroot = 0;
        eval.locroot = 0;
        eval.rootsearch = 0;
        eval.clock.numbestroot = 1;
        bestratefound = 1;
        approxqp_optn = 1;
        Numtrial = 1000;
        Numquartets = 0;
        fullresqs = partresqs = unresqs = missingqs = 0;
        numutrees = 0;
        chi2fail = 0;
        for (int i = 0; i < 64; i++) {
            reportfakes::chi2prob_by_seq[i] = 0.9;
            reportfakes::chi2fail_by_seq[i] = 0;
        }
        reportfakes::chi2calls = 0;
        reportfakes::gammaq_result = 0.5;
        reportfakes::findbestcalls = 0;
        numclust = 1;
        lmqts = 0;
        clustA = clustB = clustC = clustD = 0;
        savelmaptab_optn = 0;
        quartcrit_optn = 0;
        reportfakes::lmaptabcalls = 0;
        reportfakes::lmaptabcounts = nullptr;
        reportfakes::lmaptabqpcalls = 0;
    }

    // Call this before setalignment, because characters are coded with the tpmradix in force at
    // that moment. nuc_optn becomes 1 only when both data and sh are 0.
    void setdatatype(int data, int sh, int radix) {
        data_optn = data;
        SH_optn = sh;
        nuc_optn = (data == 0 && !sh) ? 1 : 0;
        tpmradix = radix;
        // Room for 20 states whatever the radix, so a later change of type can reuse the vector.
        // The states in use get equal frequencies and the rest 0: radix 4 gives four times 0.25
        // and sixteen zeros.
        if (!Freqtpm) Freqtpm = new_dvector(20);
        for (int i = 0; i < 20; i++) Freqtpm[i] = i < radix ? 1.0 / radix : 0.0;
    }
    void setnucleotides() { setdatatype(0, 0, 4); }

    // State code of one character for the current data type; gaps and any
    // other character give the unknown code tpmradix.
    static int codeof(char c) {
        // The position in the string is the state code, so the order of the letters matters: with
        // ACGT, 'G' gives 2 and '-' gives 4. A radix other than 20 or 2 falls back to ACGT.
        const char *states = tpmradix == 20  ? "ARNDCQEGHILKMFPSTWYV"
                             : tpmradix == 2 ? "01"
                                             : "ACGT";
        // strchr also finds the terminating null, so a null character has to be sent to the
        // unknown code explicitly.
        const char *p = strchr(states, c);
        return (p != nullptr && c != '\0') ? (int)(p - states) : tpmradix;
    }

    // Can be called with nothing allocated and more than once, since null pointers are skipped and
    // all are null afterwards.
    void releasealignment() {
        if (Identif) free_cmatrix(Identif);
        if (Namestr) free_cmatrix(Namestr);
        if (Seqchar) free_cmatrix(Seqchar);
        if (Seqgapchar) free_ivector(Seqgapchar);
        if (Seqotherchar) free_ivector(Seqotherchar);
        if (Basecomp) free_imatrix(Basecomp);
        Identif = Namestr = Seqchar = nullptr;
        Seqgapchar = Seqotherchar = nullptr;
        Basecomp = nullptr;
    }

    // Installs names and sequences (one character per site; single-character
    // states only) and the per-sequence gap/wildcard and state counts.
    void setalignment(const std::vector<std::string> &names, const std::vector<std::string> &rows) {
        // Replaces the previous alignment. The first row sets the number of sites, so no other row
        // may be shorter. Distances and likelihood-mapping counters keep their old size and must
        // be renewed separately.
        releasealignment();
        Maxspc = (int)names.size();
        Maxsite = rows.empty() ? 0 : (int)rows[0].size();
        Maxseqc = Maxsite;
        Identif = new_cmatrix(Maxspc, 10);
        Namestr = new_cmatrix(Maxspc, 11);
        // At least one column is requested, even for an alignment without sites.
        Seqchar = new_cmatrix(Maxspc, Maxsite > 0 ? Maxsite : 1);
        Seqgapchar = new_ivector(Maxspc);
        Seqotherchar = new_ivector(Maxspc);
        Basecomp = new_imatrix(Maxspc, 20);
        for (int t = 0; t < Maxspc; t++) {
            // Identif is a field of 10 characters padded with blanks and without a terminator,
            // Namestr an ordinary string with room for one. Both cut a longer name to 10
            // characters.
            memset(Identif[t], ' ', 10);
            memcpy(Identif[t], names[t].data(), names[t].size() < 10 ? names[t].size() : 10);
            snprintf(Namestr[t], 11, "%s", names[t].c_str());
            for (int s = 0; s < Maxsite; s++) {
                char c = rows[t][s];
                int code = codeof(c);
                Seqchar[t][s] = (char)code;
                // Gaps and wildcards share the code tpmradix in Seqchar and are told apart only by
                // these counters. The nucleotide row "AC-N" adds one each to A, C, the gaps and
                // the other characters.
                if (code < tpmradix)
                    Basecomp[t][code]++;
                else if (c == '-')
                    Seqgapchar[t]++;
                else
                    Seqotherchar[t]++;
            }
        }
        // Each site stands as a pattern of its own, and the constant sites are set to 0 without
        // looking at the rows. A test that needs other values must set them after this call.
        Numptrn = Maxsite;
        Numconst = 0;
        Numconstpat = 0;
        fracconst = fracconstpat = 0.0;
    }

    // Distances in substitutions per site; stored as 100 x the value.
    void setdistances(const std::vector<std::vector<double>> &d) {
        // The matrix must be square, as the size is taken from the number of rows alone. A
        // distance of 0.1 is stored as 10.0.
        if (Distanmat) free_dmatrix(Distanmat);
        int n = (int)d.size();
        Distanmat = new_dmatrix(n, n);
        for (int i = 0; i < n; i++)
            for (int j = 0; j < n; j++) Distanmat[i][j] = 100.0 * d[i][j];
    }

    void setuniformdistances(double value) {
        // Uses the current Maxspc, so the alignment has to be installed first. The diagonal is set
        // to 0, as a sequence has no distance to itself.
        std::vector<std::vector<double>> d(Maxspc, std::vector<double>(Maxspc, value));
        for (int i = 0; i < Maxspc; i++) d[i][i] = 0.0;
        setdistances(d);
    }

    // n sequences named s1 ... sn with one site each.
    void setnamedtaxa(int n) {
        // Only the alignment is replaced: a test that also uses distances or likelihood-mapping
        // counters has to rebuild them for n sequences.
        std::vector<std::string> names, rows;
        for (int i = 0; i < n; i++) {
            std::string name = "s";
            name += std::to_string(i + 1);
            names.push_back(name);
            rows.push_back("A");
        }
        setalignment(names, rows);
    }
};

} // namespace reporttest

// The two sets of defaults (before the command line and at the start of the
// menu) and the names of the voting schemes.
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cmdtest.h"
#include "control/vorran.h"

namespace {

struct intdefault {
    const char *name;
    int *field;
    int value;
};

#define DF(f, v)                                                                                   \
    intdefault {                                                                                   \
#f, &f, v                                                                                  \
    }

TEST(Defaults, SetdefaultsRestoresEverySetting) {
    const std::vector<intdefault> table = {
        DF(setprefix_optn, 0),
        DF(paramfile_optn, 0),
        DF(saveptall_optn, 0),
        DF(usebestq_optn, 0),
        DF(usebranch_optn, 0),
        DF(printrmatr_optn, 0),
        DF(savelmaptab_optn, 0),
        DF(savequartlh_optn, 0),
        DF(saveqlhblen_optn, 0),
        DF(savequart_optn, 0),
        DF(readquart_optn, 0),
        DF(fixedorder_optn, 0),
        DF(rootstart_optn, 0),
        DF(rootquartsonly_optn, 0),
        DF(conssub50_optn, 0),
        DF(qsupport_optn, 0),
        DF(dotreetest_optn, 1),
        DF(dotreelh_optn, 1),
        DF(savesitelhb_optn, 0),
        DF(savesitelh_optn, 0),
        DF(savesiterateb_optn, 0),
        DF(savesiterate_optn, 0),
        DF(savetstv_optn, 0),
        DF(saveeditdist_optn, 0),
        DF(savesitefreqs_optn, 0),
        DF(savenexus_optn, 0),
        DF(saveptsplitsfile_optn, 0),
        DF(savetvstatsfile_optn, 0),
        DF(stopafteralistats_optn, 0),
        DF(savealiinfofile_optn, 0),
        DF(savealiinfonumfile_optn, 0),
        DF(savesplitoccurfile_optn, 0),
        DF(savenexusptorder_optn, 0),
        DF(consensus_optn, 0),
        DF(readsubset_optn, 0),
        DF(savenexusptsplits_optn, 0),
        DF(savenexusjoin_optn, 1),
        DF(lmapcol_optn, 0),
        DF(lmapsvg_optn, 1),
        DF(lmapeps_optn, 1),
        DF(exit_wait_optn, 0),
        DF(randseed, -1),
        DF(aliinfo_ws, 500),
        DF(aliinfo_ss, 25),
        DF(pstep_voting_optn, 1),
    };
    for (const intdefault &d : table) *d.field = 12345;
    stdinput_fp = nullptr;
    snprintf(outfilename, FILENAMELENGTH, "%s", "junk");
    snprintf(fileprefixname, FILENAMELENGTH, "%s", "junk");
    snprintf(infilename, FILENAMELENGTH, "%s", "junk");

    setdefaults();

    for (const intdefault &d : table) EXPECT_EQ(*d.field, d.value) << d.name;
    EXPECT_EQ(stdinput_fp, stdin);
    EXPECT_STREQ(infilename, "infile");
    EXPECT_STREQ(intreename, "intree");
    EXPECT_STREQ(outfilename, "outfile");
    EXPECT_STREQ(outtreename, "outtree");
    EXPECT_STREQ(outdistname, "outdist");
    EXPECT_STREQ(nexallname, "outall.nex");
    EXPECT_STREQ(splitoccurfilename, "");
    EXPECT_STREQ(fileprefixname, "");
}

// The menu starts from its own defaults, whatever the command line set.
TEST(MenuDefaults, ReplaceEarlierValues) {
    Maxspc = 10;
    seqnumcheck = 0;
    vorranmode = 0;
    rhetmode = 3;
    numcats = 8;
    Geta = 0.5;
    grate_optim = 1;
    fracinv = 0.3;
    fracinv_optim = 1;
    compclock = 1;
    locroot = 4;
    qcalg_optn = 1;
    approxp_optn = 0;
    listqptrees_optn = 2;
    quartcrit_optn = 2; // as "-quartmp" leaves it
    approxqp_optn = 0;
    codon_optn = 3;
    utree_optn = 0;
    outgroup = 5;
    sym_optn = 1;
    tstvf84 = 2.0;
    show_optn = 1;
    typ_optn = 1;
    numclust = 4;
    lmqts = 77;

    setmenudefaults();

    EXPECT_EQ(rhetmode, 0);
    EXPECT_EQ(numcats, 1);
    EXPECT_DOUBLE_EQ(Geta, 0.05);
    EXPECT_NEAR((1.0 - Geta) / Geta, 19.0, 1e-12); // shown as alpha
    EXPECT_EQ(grate_optim, 0);
    EXPECT_DOUBLE_EQ(fracinv, 0.0);
    EXPECT_EQ(fracinv_optim, 0);
    EXPECT_EQ(compclock, 0);
    EXPECT_EQ(locroot, -1);
    EXPECT_EQ(qcalg_optn, 0);
    EXPECT_EQ(approxp_optn, 1);
    EXPECT_EQ(listqptrees_optn, 0);
    EXPECT_EQ(quartcrit_optn, 0);
    EXPECT_EQ(approxqp_optn, 1);
    EXPECT_EQ(codon_optn, 0);
    EXPECT_EQ(Numtrial, 1000u);
    EXPECT_EQ(utree_optn, 1);
    EXPECT_EQ(outgroup, 0);
    EXPECT_EQ(sym_optn, 0);
    EXPECT_DOUBLE_EQ(tstvf84, 0.0);
    EXPECT_EQ(show_optn, 0);
    EXPECT_EQ(typ_optn, 0);
    EXPECT_EQ(numclust, 1);
    EXPECT_EQ(lmqts, 0u);
    EXPECT_EQ(vorranmode, 0);
}

struct sizecase {
    int maxspc;
    uli numtrial;
    int quartcrit, approxqp;
    uli lmqts; // C(n,4) above 10000 means a sample of 10000
};

TEST(MenuDefaults, DependOnTheNumberOfSequences) {
    // C(23,4) = 8855, C(24,4) = 10626.
    const std::vector<sizecase> cases = {
        {4, 1000, 1, 0, 0},        {6, 1000, 1, 0, 0},       {7, 1000, 0, 1, 0},
        {23, 1000, 0, 1, 0},       {24, 1000, 0, 1, 10000},  {25, 1000, 0, 1, 10000},
        {26, 10000, 0, 1, 10000},  {50, 10000, 0, 1, 10000}, {51, 25000, 0, 1, 10000},
        {75, 25000, 0, 1, 10000},  {76, 50000, 0, 1, 10000}, {257, 50000, 0, 1, 10000},
        {300, 50000, 0, 1, 10000},
    };
    for (const sizecase &c : cases) {
        SCOPED_TRACE("sequences: " + std::to_string(c.maxspc));
        Maxspc = c.maxspc;
        seqnumcheck = 0;
        vorranmode = 0;
        setmenudefaults();
        EXPECT_EQ(Numtrial, c.numtrial);
        EXPECT_EQ(quartcrit_optn, c.quartcrit);
        EXPECT_EQ(approxqp_optn, c.approxqp);
        EXPECT_EQ(lmqts, c.lmqts);
    }
}

struct seqnumcase {
    int check, mode, expectedmode;
};

TEST(MenuDefaults, SequenceNumberRule) {
    // Without quartet puzzling the analysis falls back to user trees; other
    // analyses chosen by the driver stay.
    const std::vector<seqnumcase> cases = {
        {0, 0, 0}, {0, 1, 1}, {0, 3, 3}, {1, 0, 1}, {1, 2, 2},
        {1, 3, 3}, {2, 0, 1}, {2, 1, 1}, {2, 2, 2},
    };
    for (const seqnumcase &c : cases) {
        SCOPED_TRACE("seqnumcheck " + std::to_string(c.check) + " mode " + std::to_string(c.mode));
        Maxspc = c.check == 1 ? 3 : (c.check == 2 ? 300 : 10);
        seqnumcheck = c.check;
        vorranmode = c.mode;
        typ_optn = 1;
        setmenudefaults();
        EXPECT_EQ(vorranmode, c.expectedmode);
        EXPECT_EQ(typ_optn, 0);
    }
}

TEST(VotingSchemes, Names) {
    const char *const names[12] = {
        "absolute (path-penalty) = QP",
        "absolute (path-bonus)",
        "absolute (path-bonus - path-penalty)",
        "normalized (path-penalty)",
        "normalized (path-bonus)",
        "normalized (path-bonus - path-penalty) = SQP",
        "absolute (subtree-penalty)",
        "absolute (subtree-bonus)",
        "absolute (subtree-bonus - subtree-penalty)",
        "normalized (subtree-penalty)",
        "normalized (subtree-bonus)",
        "normalized (subtree-bonus - subtree-penalty)",
    };
    for (int i = 1; i <= 12; i++) EXPECT_STREQ(voting_string(i), names[i - 1]) << i;
}

TEST(VotingSchemes, OtherNumbersHalt) {
    for (int scheme : {0, 13, -1}) {
        SCOPED_TRACE(scheme);
        testsupport::ChildRun r = testsupport::runinchild([&] { voting_string(scheme); });
        EXPECT_EQ(r.exitcode, 1);
        EXPECT_EQ(r.out, "\n\n\nHALT: PLEASE REPORT ERROR VOT1 TO DEVELOPERS\n\n\n");
    }
}

} // namespace

// The two sets of defaults (before the command line and at the start of the
// menu) and the voting-scheme names that do not exist.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cmdtest.h"
#include "control/vorran.h"

namespace {

// A setting by its name and place.
struct setting {
    // Shown with a failed comparison, since the bytes alone would not tell which setting differs.
    const char *name;
    void *field;
    size_t size;
};

// Records address and size of the variable itself, so settings of different types fit in one list
// and can be copied and overwritten without knowing the type.
#define F(f)                                                                                       \
    setting {                                                                                      \
#f, (void *)&f, sizeof f                                                                   \
    }

// The values of the settings, byte for byte.
std::vector<std::string> values(const std::vector<setting> &settings) {
    std::vector<std::string> out;
    // The size is passed explicitly because the bytes of a number usually contain zeros, at which
    // a plain C string would end: an int of 1 has three of them. The strings are copies, so they
    // keep the old values when the settings change afterwards.
    for (const setting &s : settings) out.emplace_back((const char *)s.field, s.size);
    return out;
}

// Gives each setting a recognisable wrong value, 1515870810 for a four-byte int. A setting that
// the next call of the defaults skips keeps it and then differs from the copy taken before.
void scramble(const std::vector<setting> &settings) {
    for (const setting &s : settings) memset(s.field, 0x5a, s.size);
}

// The settings of the two sets of defaults: before the command line, and at
// the start of the menu (without the four that depend on the number of
// sequences: Numtrial, quartcrit_optn, approxqp_optn, lmqts).
std::vector<setting> commandlinesettings() {
    return {F(setprefix_optn),
            F(paramfile_optn),
            F(threads_optn),
            F(resume_optn),
            F(saveptall_optn),
            F(usebestq_optn),
            F(usebranch_optn),
            F(printrmatr_optn),
            F(savelmaptab_optn),
            F(savequartlh_optn),
            F(saveqlhblen_optn),
            F(savequart_optn),
            F(readquart_optn),
            F(fixedorder_optn),
            F(rootstart_optn),
            F(rootquartsonly_optn),
            F(conssub50_optn),
            F(qsupport_optn),
            F(mlrefine_optn),
            F(dotreetest_optn),
            F(dotreelh_optn),
            F(savesitelhb_optn),
            F(savesitelh_optn),
            F(savesiterateb_optn),
            F(savesiterate_optn),
            F(savetstv_optn),
            F(saveeditdist_optn),
            F(savesitefreqs_optn),
            F(savenexus_optn),
            F(saveptsplitsfile_optn),
            F(savetvstatsfile_optn),
            F(stopafteralistats_optn),
            F(savealiinfofile_optn),
            F(savealiinfonumfile_optn),
            F(savesplitoccurfile_optn),
            F(savenexusptorder_optn),
            F(consensus_optn),
            F(readsubset_optn),
            F(savenexusptsplits_optn),
            F(savenexusjoin_optn),
            F(lmapcol_optn),
            F(lmapsvg_optn),
            F(lmapeps_optn),
            F(exit_wait_optn),
            F(randseed),
            F(aliinfo_ws),
            F(aliinfo_ss),
            F(pstep_voting_optn)};
}

std::vector<setting> menusettings() {
    return {F(rhetmode),         F(numcats),    F(Geta),       F(grate_optim), F(fracinv),
            F(fracinv_optim),    F(compclock),  F(locroot),    F(qcalg_optn),  F(approxp_optn),
            F(listqptrees_optn), F(codon_optn), F(utree_optn), F(outgroup),    F(sym_optn),
            F(tstvf84),          F(show_optn),  F(typ_optn),   F(numclust)};
}

// Every setting the defaults give a value is given it again, whatever it
// held: the defaults of a fresh run context, then the same after the
// settings were changed.
TEST(Defaults, SetdefaultsRestoresEverySetting) {
    const std::vector<setting> settings = commandlinesettings();
    setdefaults();
    const std::vector<std::string> defaults = values(settings);
    scramble(settings);
    stdinput_fp = nullptr;
    for (char *name : {outfilename, fileprefixname, infilename, intreename, nexallname})
        snprintf(name, FILENAMELENGTH, "%s", "junk");

    setdefaults();

    std::vector<std::string> again = values(settings);
    for (size_t i = 0; i < settings.size(); i++)
        EXPECT_EQ(again[i], defaults[i]) << settings[i].name;
    EXPECT_EQ(stdinput_fp, stdin);
    EXPECT_STREQ(fileprefixname, "");
    EXPECT_STRNE(nexallname, "junk");
    // The names and settings the README and the usage text document.
    EXPECT_STREQ(infilename, "infile");
    EXPECT_STREQ(intreename, "intree");
    EXPECT_STREQ(outfilename, "outfile");
    EXPECT_STREQ(outtreename, "outtree");
    EXPECT_STREQ(outdistname, "outdist");
    EXPECT_EQ(randseed, -1); // a seed from the clock
    std::string usage = testsupport::runinchild([] { printusagehhh("vorran"); }).err;
    EXPECT_NE(usage.find("window size for aliinfo [" + std::to_string(aliinfo_ws) + "]\n"),
              std::string::npos);
    EXPECT_NE(usage.find("step size for aliinfo [" + std::to_string(aliinfo_ss) + "]\n"),
              std::string::npos);
}

// A setting starts with its default: a fresh run context already holds what
// both sets of defaults give, and the Gamma shape is alpha 19 (stored as
// 1/(alpha+1) = 0.05).
TEST(Defaults, AreTheInitialValues) {
    resetruncontext();
    std::vector<setting> settings = commandlinesettings();
    for (const setting &m : menusettings()) settings.push_back(m);
    const std::vector<std::string> initial = values(settings);
    Maxspc = 10;
    seqnumcheck = 0;
    vorranmode = 0;
    setdefaults();
    setmenudefaults();
    std::vector<std::string> applied = values(settings);
    for (size_t i = 0; i < settings.size(); i++)
        EXPECT_EQ(applied[i], initial[i]) << settings[i].name;
    EXPECT_EQ(Geta, 0.05);
    EXPECT_EQ(DEFAULTS.gammashape, 19.0);
}

// The menu starts from its own defaults, whatever the command line set.
TEST(MenuDefaults, ReplaceEarlierValues) {
    // The list holds results of the menu defaults only. Maxspc, seqnumcheck and vorranmode are
    // inputs of the calculation and stay out, because scrambling them would make the second call
    // work on a different case.
    const std::vector<setting> settings = {
        F(rhetmode),         F(numcats),        F(Geta),          F(grate_optim), F(fracinv),
        F(fracinv_optim),    F(compclock),      F(locroot),       F(qcalg_optn),  F(approxp_optn),
        F(listqptrees_optn), F(quartcrit_optn), F(approxqp_optn), F(codon_optn),  F(Numtrial),
        F(utree_optn),       F(outgroup),       F(sym_optn),      F(tstvf84),     F(show_optn),
        F(typ_optn),         F(numclust),       F(lmqts)};
    // Ten sequences, quartet puzzling.
    Maxspc = 10;
    seqnumcheck = 0;
    vorranmode = 0;
    setmenudefaults();
    const std::vector<std::string> defaults = values(settings);
    scramble(settings);
    setmenudefaults();
    std::vector<std::string> again = values(settings);
    for (size_t i = 0; i < settings.size(); i++)
        EXPECT_EQ(again[i], defaults[i]) << settings[i].name;
    // With seqnumcheck 0 quartet puzzling is allowed, so the mode chosen before has to survive
    // both calls.
    EXPECT_EQ(vorranmode, 0);
}

struct sizecase {
    int maxspc;
    uli numtrial;
    int quartcrit, approxqp;
    // Stays 0 when the number of quartets is within the limit: 23 sequences have 8855 and give 0,
    // 24 have 10626 and give 10000.
    uli lmqts; // C(n,4) above 10000 means a sample of 10000
};

// The rows sit on both sides of each step: 6 and 7 for the quartet criterion, 23 and 24 for the
// sample, and 25/26, 50/51 and 75/76 for the number of puzzling steps. A limit moved by one
// sequence therefore fails a row.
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
        // Kept at 0 even for 300 sequences, so that these rows test the dependence on the size
        // alone; the switch of the analysis has its own test below.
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
    // Result of the sequence-number check, the analysis set before the call, and the analysis
    // expected after it.
    int check, mode, expectedmode;
};

// The mode changes only when the check is not 0 and the mode is 0: {1, 0} and {2, 0} become 1,
// while {0, 0} stays 0 and {1, 3} stays 3.
TEST(MenuDefaults, SequenceNumberRule) {
    // Without quartet puzzling the analysis falls back to user trees; other
    // analyses chosen by the driver stay.
    const std::vector<seqnumcase> cases = {
        {0, 0, 0}, {0, 1, 1}, {0, 3, 3}, {1, 0, 1}, {1, 2, 2},
        {1, 3, 3}, {2, 0, 1}, {2, 1, 1}, {2, 2, 2},
    };
    for (const seqnumcase &c : cases) {
        SCOPED_TRACE("seqnumcheck " + std::to_string(c.check) + " mode " + std::to_string(c.mode));
        // Keeps the number of sequences in line with the check result: 3 for check 1, 300 for
        // check 2, and 10 where puzzling is possible.
        Maxspc = c.check == 1 ? 3 : (c.check == 2 ? 300 : 10);
        seqnumcheck = c.check;
        vorranmode = c.mode;
        // Set to a value other than the default in each round, so the expected 0 must come from
        // this call and cannot be left over from the round before.
        typ_optn = 1;
        setmenudefaults();
        EXPECT_EQ(vorranmode, c.expectedmode);
        EXPECT_EQ(typ_optn, 0);
    }
}

// Tries numbers without a scheme, on both sides of the valid ones.
TEST(VotingSchemes, OtherNumbersHalt) {
    for (int scheme : {0, 13, -1}) {
        SCOPED_TRACE(scheme);
        // The call ends its process, so it has to run in a child or it would take the test program
        // with it. Exit code 1 shows that it halted, and the exact comparison of the output also
        // rules out a name printed before the message.
        testsupport::ChildRun r = testsupport::runinchild([&] { voting_string(scheme); });
        EXPECT_EQ(r.exitcode, 1);
        EXPECT_EQ(r.out, "\n\n\nHALT: PLEASE REPORT ERROR VOT1 TO DEVELOPERS\n\n\n");
    }
}

} // namespace

// The reset of the run context: every subsystem's run-wide values return to
// the values they had when the program started, after any change and after
// the start of a real run (command line, alignment, menu, likelihood set-up,
// distances, parameter estimation, a user tree under the clock).
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <type_traits>
#include <vector>

#include "control/vorran.h"
#include "support/capture.h"

namespace {

// One run-wide variable: where it lives, its size, and whether it is a name
// buffer (compared as a string) or a pointer (which must not be scrambled).
struct Variable {
    const char *name;
    void *address;
    size_t size;
    bool text, pointer;
    std::vector<unsigned char> initial; // the bytes at program start
};

#define V(x)                                                                                       \
    Variable {                                                                                     \
#x, (void *)&x, sizeof x, false, std::is_pointer_v < decltype(x)>, {}                      \
    }
#define S(x)                                                                                       \
    Variable {                                                                                     \
#x, (void *)x, sizeof x, true, false, {}                                                   \
    }

// Every run-wide variable of the program library except stdinput_fp (set
// from stdin during start-up, not a constant) and the version string.
std::vector<Variable> variables() {
    return {
        // util
        V(Freqtpm),
        V(SH_optn),
        V(data_optn),
        V(exit_wait_optn),
        V(nuc_optn),
        V(tpmradix),
        V(typ_optn),
        V(vorranmode),
        // random
        V(randseed),
        V(randstream),
        // model
        V(Dayhf_optn),
        V(Eval),
        V(Evec),
        V(GTR_ACrate),
        V(GTR_AGrate),
        V(GTR_ATrate),
        V(GTR_CGrate),
        V(GTR_CTrate),
        V(GTR_GTrate),
        V(GTR_optn),
        V(Geta),
        V(HKY_optn),
        V(Ievc),
        V(Jtt_optn),
        V(Rates),
        V(TN_optn),
        V(TSparam),
        V(YRparam),
        V(blosum62_optn),
        V(chi2fail),
        V(cprev_optn),
        V(fracinv),
        V(fracinv_optim),
        V(grate_optim),
        V(iexp),
        V(lg_optn),
        V(ltprobr),
        V(mtrev_optn),
        V(numcats),
        V(optim_optn),
        V(print_GTR_optn),
        V(printrmatr_optn),
        V(rhetmode),
        V(tstvf84),
        V(vtmv_optn),
        V(wag_optn),
        // alignment
        V(Alias),
        V(Basecomp),
        V(Frequ_optn),
        V(Identif),
        V(Maxseqc),
        V(Maxsite),
        V(Maxspc),
        V(Namestr),
        V(Numconst),
        V(Numconstpat),
        V(Numptrn),
        V(SHcodon),
        V(Seqchar),
        V(Seqchars),
        V(Seqgapchar),
        V(Seqotherchar),
        V(Seqpat),
        V(Weight),
        V(codon_optn),
        V(constpat),
        V(fracconst),
        V(fracconstpat),
        S(infilename),
        S(outsitefreqsname),
        V(savesitefreqs_optn),
        V(seqfp),
        V(seqnumcheck),
        V(sitefreqsfp),
        V(sym_optn),
        // tree
        V(Brnlength),
        V(Ctree),
        V(Distanvec),
        V(Numbrnch),
        V(Numibrnch),
        V(Numspc),
        V(Proportion),
        V(bestrate),
        V(bestratefound),
        V(heights),
        S(intreename),
        V(mlmode),
        V(numtc),
        V(outgroup),
        S(outsiteratebname),
        S(outsiteratename),
        V(savesiterate_optn),
        V(savesiterateb_optn),
        V(usebranch_optn),
        V(usedtaxa),
        V(utfp),
        // likelihood
        V(Distanmat),
        V(Numhts),
        V(approxp_optn),
        V(chep),
        V(compclock),
        V(fierr),
        V(geerr),
        V(hroot),
        V(locroot),
        V(maxhroot),
        V(numbestroot),
        V(qca),
        V(qcalg_optn),
        V(qcb),
        V(qcc),
        V(qcd),
        V(rootbr),
        V(tserr),
        V(tsmean),
        V(utree_optn),
        V(varhroot),
        V(yrerr),
        V(yrmean),
        // quartet
        V(badtaxon),
        V(qinfomatr),
        V(Numquartets),
        V(approxqp_optn),
        V(badqs),
        V(fullresqs),
        V(missingqs),
        S(outallquartlhname),
        S(outallquartname),
        S(outqlistname),
        V(partresqs),
        V(quartcrit_optn),
        V(quartetinfo),
        V(qweight),
        V(qworder),
        V(readquart_optn),
        V(saveqlhbin_optn),
        V(saveqlhblen_optn),
        V(savequart_optn),
        V(savequartlh_optn),
        V(show_optn),
        V(sqdiff),
        V(sqorder),
        V(unresfp),
        V(unresqs),
        // consensus
        V(biparts),
        V(consbiparts),
        V(conscongruent),
        V(consconfid),
        V(consfifty),
        V(consincluded),
        V(conssizes),
        V(itemcount),
        V(maxbiparts),
        V(numbiparts),
        V(psteptreelist),
        V(psteptreenum),
        V(psteptreesum),
        V(qsupportarr),
        V(splitcomptemp),
        V(splitfreqs),
        V(splitindex.size),
        V(splitindex.slot),
        V(splitlength),
        V(splitpatterns),
        V(splitsizes),
        V(consensus_optn),
        V(conssub50_optn),
        V(listqptrees_optn),
        S(nexallname),
        S(nexptordername),
        S(nexptsplitsname),
        S(outpstepname),
        S(outptallname),
        S(outptordername),
        V(psteptreestrlen),
        S(ptsplitsfilename),
        V(qptlist),
        V(qptorder),
        V(qsupport_optn),
        V(savenexus_optn),
        V(savenexusjoin_optn),
        V(savenexusptorder_optn),
        V(savenexusptsplits_optn),
        V(saveptall_optn),
        V(saveptsplitsfile_optn),
        V(savesplitoccurfile_optn),
        S(splitoccurfilename),
        V(splitoccurfp),
        // subsets
        S(insubsetmatrname),
        V(readsubset_optn),
        V(Maxsubset),
        V(ss_matrix),
        V(ss_list),
        V(ss_listsize),
        V(ss_setoverlaps),
        V(ss_setovlgraph),
        V(ss_setovllist),
        V(ss_setovllistsize),
        // treetest
        V(allsites),
        V(allsitesc),
        V(dotreelh_optn),
        V(dotreetest_optn),
        V(numutrees),
        S(outsitelhbname),
        S(outsitelhname),
        S(outtreename),
        V(rootsearch),
        V(savesitelh_optn),
        V(savesitelhb_optn),
        V(tfp),
        V(ulkl),
        V(ulklc),
        // lmap
        V(qcountarray),
        V(clustA),
        V(clustB),
        V(clustC),
        V(clustD),
        V(clusterA),
        V(clusterB),
        V(clusterC),
        V(clusterD),
        V(lmapcol_optn),
        V(lmapeps_optn),
        V(lmapsvg_optn),
        V(lmaptabfp),
        V(lmqts),
        V(numclust),
        S(outlmaptabname),
        S(outlmepsname),
        S(outlmsvgname),
        V(savelmaptab_optn),
        V(triepsfp),
        V(trisvgfp),
        // puzzling
        V(Numtrial),
        V(fixedorder_optn),
        V(pstep_voting_optn),
        V(rootquartsonly_optn),
        V(rootstart_optn),
        V(usebestq_optn),
        // report
        V(aliinfo_ss),
        V(aliinfo_ws),
        S(aliinfofilename),
        V(aliinfofp),
        S(aliinfonumfilename),
        V(aliinfonumfp),
        V(constant),
        V(constantgaps),
        V(dfp),
        V(editdistfp),
        V(fullinform),
        V(inform),
        V(noninform),
        V(ofp),
        S(outdistname),
        S(outeditdistname),
        S(outfilename),
        S(outtstvname),
        V(partinform),
        V(savealiinfofile_optn),
        V(savealiinfonumfile_optn),
        V(saveeditdist_optn),
        V(savetstv_optn),
        V(savetvstatsfile_optn),
        V(stopafteralistats_optn),
        V(tstvfp),
        V(tstvratio),
        S(tvstatsfilename),
        V(varnoninform),
        V(yrtsratio),
        // control
        V(MLstepStarttime),
        V(MLstepStoptime),
        V(Maxbrnch),
        V(PEstStarttime),
        V(PEstStoptime),
        V(PStepStarttime),
        V(PStepStoptime),
        V(Startcpu),
        V(Starttime),
        V(Stopcpu),
        V(Stoptime),
        V(auto_aamodel),
        V(auto_datatype),
        V(cputimestart),
        V(cputimestop),
        S(fileprefixname),
        V(fullcpu),
        V(fulltime),
        V(guessDayhf_optn),
        V(guessJtt_optn),
        V(guessauto_aamodel),
        V(guessblosum62_optn),
        V(guesscprev_optn),
        V(guessdata_optn),
        V(guesslg_optn),
        V(guessmtrev_optn),
        V(guessvtmv_optn),
        V(guesswag_optn),
        S(outparamname),
        V(paramfile_optn),
        S(paramfilename),
        V(setprefix_optn),
        V(tarr),
        V(tmpfp),
        V(walltimestart),
        V(walltimestop),
    };
}

#undef V
#undef S

// The values before main: the library's variables are all initialised with
// constants, so they already hold their initial values when this runs.
std::vector<Variable> recordinitial() {
    std::vector<Variable> vars = variables();
    for (Variable &v : vars) {
        const unsigned char *p = static_cast<const unsigned char *>(v.address);
        v.initial.assign(p, p + (v.text ? strlen((const char *)p) + 1 : v.size));
    }
    return vars;
}

const std::vector<Variable> INITIAL = recordinitial();

void expectinitial() {
    for (const Variable &v : INITIAL) {
        if (v.text) {
            EXPECT_STREQ((const char *)v.address, (const char *)v.initial.data()) << v.name;
        } else {
            EXPECT_EQ(memcmp(v.address, v.initial.data(), v.size), 0) << v.name;
        }
    }
    EXPECT_EQ(stdinput_fp, stdin);
}

// The start of a run with the given arguments, up to the parameter estimation.
void startrun(std::vector<std::string> args) {
    std::vector<char *> argv;
    for (std::string &a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    int argc = (int)args.size();
    char **argp = argv.data();
    inputandinit(&argc, &argp);
}

} // namespace

TEST(RunContextReset, RestoresEveryValueAfterAnyChange) {
    resetruncontext();
    expectinitial();
    for (const Variable &v : INITIAL) {
        if (v.text)
            snprintf((char *)v.address, v.size, "%s", "changed");
        else if (!v.pointer)
            memset(v.address, 0x5a, v.size);
    }
    stdinput_fp = stderr;
    resetruncontext();
    expectinitial();
}

TEST(RunContextReset, RestoresTheStateBeforeARunAndFreesItsTables) {
    testsupport::TempDir dir;
    dir.copydata("fixtures/alignments/nt_brown5.phy", "data.phy");
    dir.copydata("fixtures/trees/nt_brown5.topo.nwk", "trees.tre");
    // Gamma rates, the clock, a site-likelihood file, a fixed seed.
    testsupport::writefile(dir.file("param"), "w\nz\ny\n");
    testsupport::capturestdio([&] {
        startrun({"vorran", dir.file("data.phy"), dir.file("trees.tre"),
                  "-param=" + dir.file("param"), "-wsl", "-randseed=3"});
        readusertree(utfp, 0);
        usertree_lklhd(0);
        clock_lklhd(findrootedge());
    });
    ASSERT_EQ(Maxspc, 5);
    ASSERT_NE(Ctree, nullptr);
    ASSERT_NE(Distanmat, nullptr);
    ASSERT_EQ(compclock, 1);
    fclose(utfp);
    fclose(stdinput_fp);
    resetruncontext();
    expectinitial();
}

TEST(RunContextReset, RestoresTheStateAfterQuartetPuzzling) {
    testsupport::TempDir dir;
    dir.copydata("fixtures/alignments/nt_dna7.phy", "data.phy");
    testsupport::writefile(dir.file("param"), "y\n");
    testsupport::capturestdio([&] {
        startrun({"vorran", dir.file("data.phy"), "-param=" + dir.file("param"), "-randseed=3"});
        psteptreestrlen = 64;
        recon_tree();
    });
    ASSERT_NE(quartetinfo, nullptr);
    ASSERT_NE(qinfomatr, nullptr);
    ASSERT_NE(psteptreelist, nullptr);
    ASSERT_GT(consincluded, 0);
    fclose(stdinput_fp);
    resetruncontext();
    expectinitial();
}

namespace {

// Runs the start of the program on the arguments (the program name first)
// with standard output and error captured, then `analysis`.
void startrun(std::vector<std::string> args, const std::function<void()> &analysis) {
    std::vector<char *> argv;
    for (std::string &a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    int argc = (int)args.size();
    char **argp = argv.data();
    testsupport::capturestdio([&] {
        inputandinit(&argc, &argp);
        analysis();
    });
}

} // namespace

TEST(RunContextReset, RestoresTheStateAfterQuartetPuzzlingWithSubsets) {
    testsupport::TempDir dir;
    dir.copydata("fixtures/alignments/nt_dna7.phy", "data.phy");
    testsupport::writefile(dir.file("param"), "y\n");
    const std::string prefix = "-prefix=" + dir.file("data");
    // The quartet file of a first run, then a run that reads it with subsets.
    startrun({"vorran", dir.file("data.phy"), "-param=" + dir.file("param"), prefix, "-wqf"}, [] {
        psteptreestrlen = 64;
        recon_tree();
    });
    commitresultfiles();
    fclose(stdinput_fp);
    resetruncontext();
    testsupport::writefile(dir.file("data.subsetmatr"), "7 2\n"
                                                        "Bovine    10\n"
                                                        "Mouse     10\n"
                                                        "Gibbon    11\n"
                                                        "Orang     11\n"
                                                        "Gorilla   11\n"
                                                        "Chimp     01\n"
                                                        "Human     01\n");
    startrun({"vorran", dir.file("data.phy"), "-param=" + dir.file("param"), prefix, "-rssm",
              "-randseed=3"},
             [] {
                 psteptreestrlen = 64;
                 recon_tree();
             });
    ASSERT_EQ(Maxsubset, 2);
    ASSERT_NE(ss_matrix, nullptr);
    ASSERT_NE(ss_setovllist, nullptr);
    ASSERT_GT(consincluded, 0);
    fclose(stdinput_fp);
    resetruncontext();
    expectinitial();
}

TEST(RunContextReset, RestoresTheStateAfterTheUserTreeConsensus) {
    testsupport::TempDir dir;
    dir.copydata("fixtures/alignments/nt_dna7.phy", "data.phy");
    testsupport::writefile(dir.file("trees.tre"),
                           "(Bovine,Mouse,(Gibbon,(Orang,(Gorilla,(Chimp,Human)))));\n"
                           "(Bovine,Mouse,(Gibbon,(Orang,((Gorilla,Chimp),Human))));\n");
    testsupport::writefile(dir.file("param"), "z\ny\n");
    startrun({"vorran", dir.file("data.phy"), dir.file("trees.tre"), "-param=" + dir.file("param"),
              "-consensus", "-prefix=" + dir.file("cons")},
             [] {
                 allsites = new_dmatrix(1, Numptrn);
                 allsitesc = new_dmatrix(1, Numptrn);
                 int oldlocroot = 0;
                 openfiletoappend(&ofp, outfilename, "general output", stdinput_fp);
                 usertreeconsensus(utfp, ofp, &oldlocroot);
             });
    ASSERT_EQ(numutrees, 2);
    ASSERT_GT(numbiparts, 0u);
    ASSERT_NE(consbiparts, nullptr);
    commitresultfiles();
    ASSERT_TRUE(testsupport::fileexists(dir.file("cons.tree")));
    fclose(stdinput_fp);
    resetruncontext();
    expectinitial();
}

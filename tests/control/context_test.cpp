// The reset of the run context: every subsystem's run-wide values return to
// the values they had when the program started, after any change and after
// the start of a real run (command line, alignment, menu, likelihood set-up,
// distances, parameter estimation, a user tree under the clock). The list of
// variables checked is held to the extern declarations of the headers under
// src/, so that a new run-wide variable cannot escape the check.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

#include "control/vorran.h"
#include "puzzling/pstepahead.h"
#include "support/capture.h"
#include "support/runcontext.h"

namespace {

// One run-wide variable: where it lives, its size, and whether it is a name
// buffer (compared as a string) or a pointer (which must not be scrambled).
struct Variable {
    // Spelling of the variable, attached to a failed check so the report says which value did not
    // come back.
    const char *name;
    // Points at the live variable, not at a copy, so the same entry serves to read the current
    // value and to overwrite it.
    void *address;
    // Bytes of the variable or of the whole name buffer. It bounds what a test may write there
    // and, for values that are not names, sets how many bytes are compared.
    size_t size;
    // With both flags false the entry is a plain value, handled as raw bytes. At most one of them
    // is true, since S sets text and V derives pointer from the type.
    bool text, pointer;
    // Left empty by variables() and filled by recordinitial. For a name it holds the characters up
    // to and including the terminating zero, otherwise all bytes of the variable.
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
// A record that holds pointers: compared like a pointer, never scrambled.
#define R(x)                                                                                       \
    Variable {                                                                                     \
#x, (void *)&x, sizeof x, false, true, {}                                                  \
    }

// Every run-wide variable of the program library except stdinput_fp (set
// from stdin during start-up, not a constant, checked on its own) and the
// names of NOTRUNSTATE. The test CoversEveryVariableOfTheHeaders holds this
// list to the extern declarations of the headers.
std::vector<Variable> variables() {
    return {
        // util
        V(Freqtpm),
        V(SH_optn),
        V(data_optn),
        V(exit_wait_optn),
        V(nuc_optn),
        S(outlockname),
        V(tpmradix),
        V(typ_optn),
        V(vorranmode),
        V(parctx.nworkers),
        V(parctx.passblock),
        V(parctx.stepchunk),
        V(parctx.minstepquartets),
        // random
        V(randseed),
        V(randstream),
        // model
        V(aamodel_optn),
        V(GTR_ACrate),
        V(GTR_AGrate),
        V(GTR_ATrate),
        V(GTR_CGrate),
        V(GTR_CTrate),
        V(GTR_GTrate),
        V(GTR_optn),
        V(Geta),
        V(HKY_optn),
        R(Runmodel),
        V(TN_optn),
        V(TSparam),
        V(YRparam),
        V(chi2fail),
        V(fracinv),
        V(fracinv_optim),
        V(grate_optim),
        V(numcats),
        V(optim_optn),
        V(print_GTR_optn),
        V(printrmatr_optn),
        V(rhetmode),
        V(tstvf84),
        // alignment
        V(Alias),
        V(Basecomp),
        V(Frequ_optn),
        V(Fullname),
        V(Identif),
        V(Inputdatatype),
        V(Inputformat),
        V(Maxseqc),
        V(Maxsite),
        V(Maxspc),
        V(Namelength),
        V(Namestr),
        V(Numconst),
        V(Numconstpat),
        V(Numptrn),
        R(Runpatterns),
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
        V(bestrate),
        V(bestratefound),
        S(intreename),
        V(mlmode),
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
        V(approxp_optn),
        V(compclock),
        V(fierr),
        V(geerr),
        V(gtrerr),
        V(locroot),
        V(qca),
        V(qcalg_optn),
        V(qcb),
        V(qcc),
        V(qcd),
        V(tserr),
        V(tsmean),
        V(utree_optn),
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
        S(outckpname),
        S(outstepckpname),
        S(outqlistname),
        V(partresqs),
        V(quartcrit_optn),
        V(quartetinfo),
        V(qweight),
        V(qworder),
        V(readquart_optn),
        V(resume_optn),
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
        // refine
        V(mlrefine_optn),
        V(mlrefined),
        S(outmltreename),
        V(refineseconds),
        // treetest
        V(allsites),
        V(allsitesc),
        V(dotreelh_optn),
        V(dotreetest_optn),
        V(numutrees),
        S(outsitelhbname),
        S(outsitelhname),
        S(outtreename),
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
        V(clusterfilenames),
        V(lmclust_optn),
        S(lmclustfilename),
        V(lmclusterfile.n),
        V(lmclusterfile.sizes),
        S(lmclusterfile.names[0]),
        S(lmclusterfile.names[1]),
        S(lmclusterfile.names[2]),
        S(lmclusterfile.names[3]),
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
        V(aheadbegun),
        V(aheadtaken),
        V(fixedorder_optn),
        V(parallelsteps_optn),
        V(pstep_voting_optn),
        V(pstepaskeach),
        V(pstepcopymin),
        V(pstepvectormax),
        V(rootquartsonly_optn),
        V(rootstart_optn),
        V(stepcheckpointhook),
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
        V(guessaamodel_optn),
        V(guessauto_aamodel),
        V(guessdata_optn),
        S(outparamname),
        V(paramfile_optn),
        S(paramfilename),
        V(setprefix_optn),
        V(threads_optn),
        V(runopts),
        V(tarr),
        V(tmpfp),
        V(walltimestart),
        V(walltimestop),
    };
}

#undef V
#undef S
#undef R

// Declared in the headers but not run state: the version string is a
// constant, and the exit hook belongs to a fuzzing harness, which sets it
// once for all its runs.
const std::set<std::string> NOTRUNSTATE = {"VORRAN_VERSION", "vr_exithook"};

bool identchar(char c) {
    return isalnum((unsigned char)c) || c == '_';
}

// The code of a header without its comments, the contents of its string and
// character literals, and its preprocessor lines.
std::string stripcode(const std::string &t) {
    std::string out;
    bool linestart = true;
    for (size_t i = 0; i < t.size();) {
        if (t.compare(i, 2, "//") == 0) {
            while (i < t.size() && t[i] != '\n') i++;
        } else if (t.compare(i, 2, "/*") == 0) {
            size_t end = t.find("*/", i + 2);
            i = end == std::string::npos ? t.size() : end + 2;
            out += ' ';
        } else if (t[i] == '"' || t[i] == '\'') {
            char quote = t[i++];
            while (i < t.size() && t[i] != quote) i += t[i] == '\\' ? 2 : 1;
            i++;
            out += quote;
            out += quote;
            linestart = false;
        } else if (linestart && t[i] == '#') {
            while (i < t.size() && (t[i] != '\n' || t[i - 1] == '\\')) i++;
        } else {
            if (t[i] == '\n')
                linestart = true;
            else if (!isspace((unsigned char)t[i]))
                linestart = false;
            out += t[i++];
        }
    }
    return out;
}

// The name a declarator declares ("*name[N]", "(*name)(int)", "name = 0");
// empty for a function.
std::string declaredname(std::string d) {
    d = d.substr(0, d.find('='));
    d = d.substr(0, d.find('['));
    size_t star = d.find("(*");
    if (star != std::string::npos) {
        d = d.substr(star + 2, d.find(')', star) - star - 2);
    } else if (d.find('(') != std::string::npos) {
        return "";
    }
    size_t end = d.size();
    while (end > 0 && !identchar(d[end - 1])) end--;
    size_t begin = end;
    while (begin > 0 && identchar(d[begin - 1])) begin--;
    return d.substr(begin, end - begin);
}

// The variables that the extern declarations of the code declare, one name
// for each declarator ("extern int a, b[2];" declares a and b). Linkage
// specifications (extern "C") and functions are not variables.
std::vector<std::string> externnames(const std::string &code) {
    std::vector<std::string> names;
    for (size_t p = code.find("extern"); p != std::string::npos; p = code.find("extern", p + 6)) {
        if ((p > 0 && identchar(code[p - 1])) || identchar(code[p + 6])) continue;
        size_t q = code.find_first_not_of(" \t\n", p + 6);
        size_t end = code.find(';', p);
        if (q == std::string::npos || code[q] == '"' || end == std::string::npos) continue;
        std::string decl = code.substr(q, end - q);
        if (decl.find('{') != std::string::npos) continue;
        // The declarators, split at the commas outside brackets.
        int depth = 0;
        size_t from = 0;
        for (size_t i = 0; i <= decl.size(); i++) {
            char c = i < decl.size() ? decl[i] : ',';
            if (c == '(' || c == '[' || c == '<') depth++;
            if (c == ')' || c == ']' || c == '>') depth--;
            if (c != ',' || depth != 0) continue;
            std::string name = declaredname(decl.substr(from, i - from));
            if (!name.empty()) names.push_back(name);
            from = i + 1;
        }
    }
    return names;
}

// Every variable an extern declaration of a header under src/ declares, with
// the header that declares it.
std::map<std::string, std::string> declaredvariables() {
    std::map<std::string, std::string> declared;
    const std::filesystem::path src = std::filesystem::path(VORRAN_TESTDATA) / ".." / ".." / "src";
    for (const auto &folder : std::filesystem::directory_iterator(src)) {
        if (!folder.is_directory()) continue;
        for (const auto &file : std::filesystem::directory_iterator(folder.path())) {
            if (file.path().extension() != ".h") continue;
            std::ifstream in(file.path());
            std::stringstream text;
            text << in.rdbuf();
            std::string where =
                folder.path().filename().string() + "/" + file.path().filename().string();
            for (const std::string &name : externnames(stripcode(text.str())))
                declared[name] = where;
        }
    }
    return declared;
}

// The values before main: the library's variables are all initialised with
// constants, so they already hold their initial values when this runs.
std::vector<Variable> recordinitial() {
    std::vector<Variable> vars = variables();
    // By reference, because the bytes are stored in the entry itself; a copy of the entry would
    // leave the returned list without initial values.
    for (Variable &v : vars) {
        const unsigned char *p = static_cast<const unsigned char *>(v.address);
        // A name is recorded only up to its terminator, so "outfile" gives 8 bytes and an empty
        // name gives 1. The terminator has to be included because expectinitial reads the bytes
        // back as a C string. What lies behind it in the buffer is not recorded, so leftovers of a
        // longer name do not count as a difference.
        v.initial.assign(p, p + (v.text ? strlen((const char *)p) + 1 : v.size));
    }
    return vars;
}

// Has to be built before a test changes the context, which is why it is a namespace-scope object
// and not made on first use. The const protects the recorded bytes and the addresses, not the
// variables behind those addresses, so the tests can still overwrite them through this list.
const std::vector<Variable> INITIAL = recordinitial();

// Compares the live variables with the recorded start values. The checks are EXPECT and not
// ASSERT, so one call goes through the whole list and reports each variable that differs by its
// name.
void expectinitial() {
    for (const Variable &v : INITIAL) {
        if (v.text) {
            EXPECT_STREQ((const char *)v.address, (const char *)v.initial.data()) << v.name;
        } else {
            // Compares bytes, whatever the type. For a pointer this means that the pointer has its
            // start value again; it says nothing about the memory it referred to during the run.
            EXPECT_EQ(memcmp(v.address, v.initial.data(), v.size), 0) << v.name;
        }
    }
    // Checked by itself because stdin is a value known only at run time, so the variable has no
    // entry in the list.
    EXPECT_EQ(stdinput_fp, stdin);
}

// The start of a run with the given arguments, up to the parameter estimation.
void startrun(std::vector<std::string> args) {
    // The pointers refer to the strings in args, which was passed by value: the callee gets
    // writable text and the caller's strings stay as they are. The strings end with this function,
    // before the caller goes on with its analysis.
    std::vector<char *> argv;
    for (std::string &a : args) argv.push_back(a.data());
    // C promises a null pointer at argv[argc]. It is not counted in argc: six arguments give seven
    // pointers and argc 6.
    argv.push_back(nullptr);
    int argc = (int)args.size();
    // inputandinit takes the address of the argument pointer, and data() returns a temporary whose
    // address cannot be taken, so a named variable is needed.
    char **argp = argv.data();
    inputandinit(&argc, &argp);
}

} // namespace

// The scan of the headers: every declarator of an extern declaration, also
// over several lines, arrays and function pointers; no function, nothing in
// a comment, a literal or a preprocessor line, no linkage specification.
TEST(RunContextReset, FindsTheVariablesOfExternDeclarations) {
    struct scancase {
        const char *code;
        std::vector<std::string> names;
    };
    const std::vector<scancase> cases = {
        {"extern int a, b,\n    c; // a, b and c\n", {"a", "b", "c"}},
        {"extern char one[FILENAMELENGTH], two[2 * (N + 1)];", {"one", "two"}},
        {"extern void (*hook)(int exitcode);", {"hook"}},
        {"extern const char *const VERSION;\nextern unsigned char *table;", {"VERSION", "table"}},
        {"extern double f(double x, int y);\nvoid g(); int h;", {}},
        {"// extern int x;\n/* extern int y;\n extern int z; */\n", {}},
        {"#define EXTERN extern int w;\nconst char *t = \"extern int v;\";", {}},
        {"extern \"C\" {\nint externalcount;\n}", {}},
        {"extern std::map<int, int> pairs; extern splithash idx; // idx, a hash", {"pairs", "idx"}},
    };
    for (const scancase &c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(externnames(stripcode(c.code)), c.names);
    }
}

// Every variable that a header declares is in the list the resets are
// checked on (a member of it, for a record), or is stdinput_fp, or is named
// in NOTRUNSTATE; so a new variable that its reset forgets fails the tests
// below. NOTRUNSTATE names only variables that exist.
TEST(RunContextReset, CoversEveryVariableOfTheHeaders) {
    const std::map<std::string, std::string> declared = declaredvariables();
    ASSERT_TRUE(declared.count("Maxspc") && declared.count("aamodel_optn") &&
                declared.count("tarr"))
        << "the headers under src/ were not found or not read";
    std::set<std::string> covered = NOTRUNSTATE;
    covered.insert("stdinput_fp");
    for (const Variable &v : variables()) {
        std::string name = v.name;
        covered.insert(name.substr(0, name.find('.')));
    }
    for (const auto &[name, header] : declared)
        EXPECT_TRUE(covered.count(name))
            << name << " (" << header << ") is missing from variables() in " << __FILE__;
    for (const std::string &name : NOTRUNSTATE) EXPECT_TRUE(declared.count(name)) << name;
}

// Overwrites everything in the list that can be overwritten and expects one reset to undo it. This
// reaches variables that the runs in the later tests may leave at their start values, where a
// missing reset would not show.
TEST(RunContextReset, RestoresEveryValueAfterAnyChange) {
    // The values on entry depend on what ran before in this process, so the reset is first tried
    // on that state, before the deliberate changes.
    resetruncontext();
    expectinitial();
    // The byte 0x5a turns a four-byte int into 1515870810, so a variable the reset leaves out
    // stands out clearly. Pointers are skipped, since a made-up address would crash a reset that
    // frees or follows it; the tests with real runs cover them.
    for (const Variable &v : INITIAL) {
        if (v.text)
            snprintf((char *)v.address, v.size, "%s", "changed");
        else if (!v.pointer)
            memset(v.address, 0x5a, v.size);
    }
    // A valid stream other than stdin, so the check in expectinitial passes only if the reset
    // assigns the variable again.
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
        testsupport::TreeWork w;
        usertree_lklhd(w, 0);
        clockstate k;
        new_clockstate(&k, Numspc);
        clock_lklhd(w, &k, findrootedge(w, &k));
        free_clockstate(&k);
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

// Follows the path without a tree file, where recon_tree fills the quartet and consensus tables
// that the user-tree run above does not check.
TEST(RunContextReset, RestoresTheStateAfterQuartetPuzzling) {
    testsupport::TempDir dir;
    dir.copydata("fixtures/alignments/nt_dna7.phy", "data.phy");
    testsupport::writefile(dir.file("param"), "y\n");
    testsupport::capturestdio([&] {
        startrun({"vorran", dir.file("data.phy"), "-param=" + dir.file("param"), "-randseed=3"});
        // recon_tree is called directly here, so the test supplies this length itself, after the
        // set-up and before the call. It is in the list too, so the reset has to undo it.
        psteptreestrlen = 64;
        recon_tree();
    });
    // These show that recon_tree got as far as the consensus: quartet tables exist, puzzling-step
    // trees were listed and at least one split was included.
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
    // This overload is chosen when an analysis is passed as second argument. It stays active
    // during the analysis, so the argument strings live until that has finished, unlike in the
    // overload with one parameter.
    std::vector<char *> argv;
    for (std::string &a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    int argc = (int)args.size();
    char **argp = argv.data();
    // Set-up and analysis share one capture and run in this order, because the analysis relies on
    // the alignment and settings that inputandinit has loaded.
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
                 openfiletoappend(&ofp, outfilename, "general output", stdinput_fp);
                 testsupport::TreeWork w;
                 treeeval t;
                 currenttreeeval(&t);
                 usertreeconsensus(w, &t, utfp, ofp);
                 free_treeeval(&t, 0);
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

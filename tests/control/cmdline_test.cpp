// The command line: usage and version texts, switches, file names and the
// output names derived from the prefix, and the limits on name lengths.
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cmdtest.h"
#include "control/vorran.h"

using cmdtest::scan;

namespace {

// The settings, option records and name buffers under test are globals, so what one scan sets
// stays until something resets it. The fixture starts each test from the reset state. Tests that
// scan several command lines in this process must call resetsettings again before each of them,
// and scans run in a child process reset inside the child.
class CmdlineTest : public testing::Test {
  protected:
    void SetUp() override { cmdtest::resetsettings(); }
};

// ---------------------------------------------------------------------------
// Usage and version texts

struct textcase {
    // The arguments after the program name, so args[0] is what the scanner reports as argv[1].
    std::vector<std::string> args;
    int exitcode;
    std::string expected; // on standard error
};

// The text is built from VORRAN_VERSION, so a new version number needs no change in the tests that
// compare against it.
std::string versionline() {
    return std::string("vorran (vorran) ") + VORRAN_VERSION + "\n";
}

// What a function that ends the run wrote on standard error, or a note of how
// it ended when that was not with `code`.
std::string errorofending(const std::function<void()> &fn, int code) {
    // The functions passed here end the process, so they run in a child; called directly they
    // would end the whole test program.
    testsupport::ChildRun r = testsupport::runinchild(fn);
    // A wrong exit code is returned as text instead of being asserted here. If printversion ended
    // with 1 instead of 0, the caller would compare "ended with 1" with the version line and the
    // failure would show the cause.
    if (r.exitcode != code) return "ended with " + std::to_string(r.exitcode);
    return r.err;
}

bool startswith(const std::string &text, const std::string &start) {
    // With 0 as the last position to try, rfind looks at the very beginning only. A text shorter
    // than `start` gives npos and so false, and an empty `start` matches any text.
    return text.rfind(start, 0) == 0;
}

// The two usage texts also differ in their exit codes, 1 for the short one and 2 for the extended
// one, and errorofending checks these along with the text.
TEST_F(CmdlineTest, UsageTextsNameTheProgramAndShowTheVotingScheme) {
    std::string shorttext = errorofending([] { printusage("vorran"); }, 1);
    EXPECT_TRUE(startswith(shorttext, "\n\nUsage: vorran [-h] [options] ")) << shorttext;
    std::string extended = errorofending([] { printusagehhh("/some/path/vorran"); }, 2);
    EXPECT_TRUE(startswith(extended, "\n\nUsage: /some/path/vorran [options] ")) << extended;
    EXPECT_NE(extended.find("(default=1)\n"), std::string::npos);
    EXPECT_NE(extended, shorttext);
    // Set in the test process before the child starts: the extended usage must print the scheme in
    // effect at the call, not a fixed default. The check for "(default=1)" therefore has to come
    // before this line.
    pstep_voting_optn = 6;
    extended = errorofending([] { printusagehhh("vorran"); }, 2);
    EXPECT_NE(extended.find("(default=6)\n"), std::string::npos);
    EXPECT_EQ(errorofending([] { printversion(); }, 0), versionline());
}

// Every switch that the extended usage offers (above its list of what is not
// yet implemented) is one that the command line accepts.
TEST_F(CmdlineTest, EverySwitchOfTheUsageIsAccepted) {
    std::string text = errorofending([] { printusagehhh("vorran"); }, 2);
    // Cuts the text at the heading of the unimplemented switches, which are not expected to work.
    // Without such a heading find gives npos and substr keeps the whole text.
    text = text.substr(0, text.find("not yet implemented"));
    std::vector<std::string> switches;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        // A last line without a newline still counts; `start` then becomes size + 1 and ends the
        // loop.
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        // Moves on before the `continue` below, otherwise a line that offers no switch would be
        // read again forever.
        start = end + 1;
        // Only lines with exactly two blanks before the dash offer a switch; headings and deeper
        // indented explanations are passed over.
        if (line.rfind("  -", 0) != 0) continue;
        // Takes the word from column 2 up to the next blank. In "  -voting=<#>  text" that blank
        // is at index 13, so 11 characters are taken. When no blank follows, the length is huge
        // and substr stops at the end of the line.
        std::string sw = line.substr(2, line.find(' ', 2) - 2);
        // A number placeholder gets a value, a choice its first value, an
        // optional value is given.
        size_t at = sw.find("<#>");
        // Turns a form like -voting=<#> into -voting=5. The same 5 goes into each number
        // placeholder, so it has to lie in the range of every switch that is written this way.
        if (at != std::string::npos) sw = sw.substr(0, at) + "5" + sw.substr(at + 3);
        // Keeps the first of several choices, so approx|exact becomes approx; a switch without '|'
        // stays whole because find gives npos. This cut can drop a closing bracket, which is why
        // the loop below looks for each bracket before erasing it.
        sw = sw.substr(0, sw.find('|'));
        for (char bracket : {'[', ']'})
            if (sw.find(bracket) != std::string::npos) sw.erase(sw.find(bracket), 1);
        // What is stored is ready for the command line: -lmap[=<#>] has passed through -lmap[=5]
        // and ends as -lmap=5.
        switches.push_back(sw);
    }
    // Guards the parsing above. If the layout of the usage changed and no line matched any more,
    // the loop below would have nothing to try and the test would pass without testing.
    EXPECT_GT(switches.size(), 60u);
    // The options whose value follows after a blank.
    const std::map<std::string, std::string> values = {
        {"-m", "HKY+G"}, {"-st", "DNA"}, {"-o", "1"}, {"-T", "2"}, {"-seed", "1"}, {"-pre", "x"}};
    for (const std::string &sw : switches) {
        if (sw == "-h") continue; // ends the run with the usage itself
        std::vector<std::string> args = {sw};
        // The value goes in as an argument of its own, as a user would type it after a blank. A
        // new switch in the usage that needs such a value must also be added to `values`, or it is
        // scanned without one and refused.
        if (values.count(sw)) args.push_back(values.at(sw));
        // A refused switch ends the process, so each one is scanned in its own child and the loop
        // can go on to report the others.
        testsupport::ChildRun r = testsupport::runinchild([&] {
            cmdtest::resetsettings();
            cmdtest::scanraw(args);
        });
        // RETURNED is the code of a child whose function came back normally. Any other code means
        // that the scan ended the run.
        EXPECT_EQ(r.exitcode, testsupport::RETURNED) << sw << ": " << r.out;
        EXPECT_EQ(r.err.find("not recognized"), std::string::npos) << sw << ": " << r.err;
    }
}

// The expected texts come from the printing functions themselves, so this test is about which
// switch leads to which text and exit code; the wording is checked in the usage test above.
TEST_F(CmdlineTest, HelpAndVersionSwitchesEndTheRun) {
    const std::string shorttext = errorofending([] { printusage("vorran"); }, 1);
    const std::string extended = errorofending([] { printusagehhh("vorran"); }, 2);
    const std::string set6 = std::string("voting scheme set to 6! \"") + voting_string(6) + "\"\n";
    // Must follow the capture of `extended`, which needs the default scheme. The value does not
    // reach the cases below, because their children reset the settings before they scan.
    pstep_voting_optn = 6;
    const std::string extended6 = errorofending([] { printusagehhh("vorran"); }, 2);
    // The switches match by their beginning: -Vx prints the version, and -help and -hh give the
    // short usage like -h. Only -hhh goes on to the extended text, so it has to be told apart
    // before the shorter -h matches.
    const std::vector<textcase> cases = {
        {{"-V"}, 0, versionline()},
        {{"-version"}, 0, versionline()},
        {{"--version"}, 0, versionline()},
        {{"-Vx"}, 0, versionline()},
        {{"-h"}, 1, shorttext},
        {{"-help"}, 1, shorttext},
        {{"-hh"}, 1, shorttext},
        {{"-hhh"}, 2, extended},
        // The extended text shows the voting scheme in effect at that moment.
        {{"-voting=6", "-hhh"}, 2, set6 + extended6},
        // Arguments after the one that ends the run are never looked at.
        {{"-h", "-foo"}, 1, shorttext},
        {{"-wsl", "-V", "-h"}, 0, versionline()},
    };
    for (const textcase &c : cases) {
        SCOPED_TRACE(c.args[0] + " ... (" + std::to_string(c.args.size()) + " args)");
        testsupport::ChildRun r = testsupport::runinchild([&] {
            cmdtest::resetsettings();
            cmdtest::scanraw(c.args);
        });
        EXPECT_EQ(r.exitcode, c.exitcode);
        // Standard error is compared as a whole, so the message of -voting=6 has to come before
        // the usage text, and an argument behind the ending one must leave no warning.
        EXPECT_EQ(r.err, c.expected);
    }
}

// ---------------------------------------------------------------------------
// Output names

// The buffers of the output names that are derived from the prefix.
std::vector<char *> outputnames() {
    // The vector holds pointers to the global buffers, not copies, so a caller sees later changes
    // and can write through them. The three NEXUS names are left out because they may be equal,
    // which the check for distinct extensions would report as an error.
    return {outfilename,     outtreename,        outdistname,     outtstvname,
            outeditdistname, outsitefreqsname,   outlmepsname,    outlmsvgname,
            outqlistname,    outlmaptabname,     outallquartname, outallquartlhname,
            outsitelhname,   outsitelhbname,     outsiteratename, outsiteratebname,
            outparamname,    insubsetmatrname,   outpstepname,    outptordername,
            outptallname,    ptsplitsfilename,   tvstatsfilename, splitoccurfilename,
            aliinfofilename, aliinfonumfilename, outckpname};
}

// Every output name is PREFIX.extension, each with an extension of its own;
// the NEXUS files share one name in the joint mode.
void expectderivednames(const std::string &prefix, bool joint) {
    std::set<std::string> extensions;
    for (const char *name : outputnames()) {
        std::string n = name;
        // This has to be an ASSERT: it leaves the function at a name without the prefix, before
        // the substr below could throw on a name that is too short.
        ASSERT_EQ(n.rfind(prefix + ".", 0), 0u) << n;
        // Skips the prefix and the dot, so run1.tree with the prefix run1 gives "tree".
        std::string ext = n.substr(prefix.size() + 1);
        EXPECT_FALSE(ext.empty()) << n;
        // insert reports false in `second` when the extension is already there, which means that
        // two outputs would write to the same file.
        EXPECT_TRUE(extensions.insert(ext).second) << "two outputs named " << n;
    }
    // The names the README documents.
    EXPECT_EQ(outfilename, prefix + ".vorran");
    EXPECT_EQ(outtreename, prefix + ".tree");
    EXPECT_EQ(outdistname, prefix + ".dist");
    EXPECT_EQ(outckpname, prefix + ".ckp");
    EXPECT_STREQ(nexallname, (prefix + ".nex").c_str());
    // In the joint mode this name and the next equal nexallname, PREFIX.nex. In the separate mode
    // the orders and the splits get extensions of their own, while nexallname stays as it is.
    EXPECT_STREQ(nexptordername, (prefix + (joint ? ".nex" : ".ptorder.nex")).c_str());
    EXPECT_STREQ(nexptsplitsname, (prefix + (joint ? ".nex" : ".ptsplits.nex")).c_str());
}

// The fixed names of setdefaultfilenames are in place (the current names are
// compared with what it sets, and then everything it sets is put back).
void expectdefaultnames() {
    std::vector<char *> buffers = outputnames();
    // The NEXUS names can be added here because this function compares each buffer with its own
    // default and does not ask for distinct names.
    for (char *b : {nexallname, nexptordername, nexptsplitsname}) buffers.push_back(b);
    // These four are not compared, since a scan may rightly have changed them, but they are saved
    // because setdefaultfilenames overwrites them too.
    std::vector<char *> others = {fileprefixname, paramfilename, infilename, intreename};
    // Copies the characters into strings. Keeping only the pointers would lose the current names
    // with the call below, and the comparison would then be between a buffer and itself.
    std::vector<std::string> current(buffers.begin(), buffers.end());
    std::vector<std::string> kept(others.begin(), others.end());
    setdefaultfilenames();
    for (size_t i = 0; i < buffers.size(); i++) {
        EXPECT_EQ(current[i], buffers[i]);
        // Restores the name that was found, even if it differed, so that the check changes nothing
        // for the code after it. The buffers must have room for FILENAMELENGTH characters.
        snprintf(buffers[i], FILENAMELENGTH, "%s", current[i].c_str());
    }
    for (size_t i = 0; i < others.size(); i++)
        snprintf(others[i], FILENAMELENGTH, "%s", kept[i].c_str());
    // The names the README documents.
    EXPECT_STREQ(outfilename, "outfile");
    // By now the buffers hold the scanned names again, so these lines test the names left by the
    // scan against fixed text and not just against setdefaultfilenames.
    EXPECT_STREQ(outtreename, "outtree");
    EXPECT_STREQ(outdistname, "outdist");
}

struct prefixcase {
    std::vector<std::string> args;
    // 0 when nothing gives a prefix, 1 when it comes from the alignment name, 2 from the user tree
    // name and 4 from the -prefix switch; the highest one wins.
    int rank;             // expected setprefix_optn
    std::string prefix;   // expected prefix (when rank > 0)
    std::string infile;   // expected infilename
    std::string treefile; // expected intreename
    bool joint;           // expected NEXUS mode
    std::string err;      // expected standard error
};

TEST_F(CmdlineTest, PrefixComesFromTheHighestRankedSource) {
    // The first file name is the alignment and the second the user tree. The three rows with
    // -prefix=run1 at different places show that rank decides and not position: a file name read
    // later does not replace the prefix. Among equals the last one counts, as with -prefix=b after
    // -prefix=a, or -nexjoin after -nexsep.
    const std::vector<prefixcase> cases = {
        {{}, 0, "", "infile", "intree", true, ""},
        {{"data.phy"}, 1, "data.phy", "data.phy", "intree", true, ""},
        {{"dir/data.phy"}, 1, "dir/data.phy", "dir/data.phy", "intree", true, ""},
        {{"data.phy", "trees.tre"}, 2, "trees.tre", "data.phy", "trees.tre", true, ""},
        {{"-prefix=run1"}, 4, "run1", "infile", "intree", true, ""},
        {{"-prefix=run1", "data.phy", "trees.tre"}, 4, "run1", "data.phy", "trees.tre", true, ""},
        {{"data.phy", "-prefix=run1", "trees.tre"}, 4, "run1", "data.phy", "trees.tre", true, ""},
        {{"data.phy", "trees.tre", "-prefix=run1"}, 4, "run1", "data.phy", "trees.tre", true, ""},
        {{"-prefix=a", "-prefix=b"}, 4, "b", "infile", "intree", true, ""},
        // The value ends at a tab.
        {{"-prefix=run 2\tjunk"}, 4, "run 2", "infile", "intree", true, ""},
        {{"-nexsep", "x"}, 1, "x", "x", "intree", false, ""},
        {{"x", "-nexsep"}, 1, "x", "x", "intree", false, ""},
        {{"-nexjoin", "x"}, 1, "x", "x", "intree", true, ""},
        {{"-nexsep", "-nexjoin", "x"}, 1, "x", "x", "intree", true, ""},
        {{"-nexjoin", "-nexsep", "x"}, 1, "x", "x", "intree", false, ""},
        {{"-nexsep", "-nexus", "x"}, 1, "x", "x", "intree", true, ""},
    };
    for (const prefixcase &c : cases) {
        std::string label;
        for (auto &a : c.args) label += a + " ";
        SCOPED_TRACE("args: " + label);
        // Without this reset a prefix of rank 4 from an earlier row would outrank the file names
        // of the next one.
        cmdtest::resetsettings();
        testsupport::Output o = scan(c.args);
        EXPECT_EQ(setprefix_optn, c.rank);
        EXPECT_STREQ(infilename, c.infile.c_str());
        EXPECT_STREQ(intreename, c.treefile.c_str());
        EXPECT_EQ(savenexusjoin_optn, c.joint ? 1 : 0);
        EXPECT_EQ(o.err, c.err);
        // With rank 0 there is no prefix to compare, and the output names must be the fixed ones
        // instead.
        if (c.rank > 0) {
            EXPECT_STREQ(fileprefixname, c.prefix.c_str());
            expectderivednames(c.prefix, c.joint);
        } else {
            expectdefaultnames();
        }
    }
}

TEST_F(CmdlineTest, MessagesOnStandardOutput) {
    // -param is given twice on purpose. The second value begins with '-', which stands for
    // standard input, and it takes back the choice of the file "pfile".
    testsupport::Output o = scan({"-prefix=abc", "in.phy", "tr.tre", "-param=pfile", "-param=-x"});
    EXPECT_EQ(o.out, "argv[1] = '-prefix=abc'\n"
                     "PREFIX set to = \"abc\"\n"
                     "argv[2] = 'in.phy'\n"
                     "Input file: in.phy\n"
                     "argv[3] = 'tr.tre'\n"
                     "Usertree file: tr.tre\n"
                     "argv[4] = '-param=pfile'\n"
                     "PARAMETER input from \"pfile\"\n"
                     "argv[5] = '-param=-x'\n"
                     "PARAMETER input from stdin\n");
    EXPECT_EQ(o.err, "");
    // 0 means that the parameters come from standard input. The text "-x" is still stored as the
    // name, so code that reads paramfilename has to look at this flag first.
    EXPECT_EQ(paramfile_optn, 0);
    EXPECT_STREQ(paramfilename, "-x");

    cmdtest::resetsettings();
    // A blank inside the value belongs to the name, since the shell passes it as one argument.
    scan({"-param=my params.txt"});
    EXPECT_EQ(paramfile_optn, 1);
    EXPECT_STREQ(paramfilename, "my params.txt");
}

TEST_F(CmdlineTest, SetfilenamesRebuildsNamesFromTheGivenSource) {
    scan({"first.phy"});
    expectderivednames("first.phy", true);

    // The driver renames the input file after a failed open.
    snprintf(infilename, FILENAMELENGTH, "%s", "second.phy");
    // With a null name, rank 1 takes the prefix from infilename, so infilename must be overwritten
    // before this call. The derived names then have to follow the new file and keep nothing of
    // first.phy.
    setfilenames(1, 1, nullptr);
    EXPECT_STREQ(fileprefixname, "second.phy");
    expectderivednames("second.phy", true);

    // A user-tree file entered in the dialogue, named explicitly.
    setfilenames(2, 0, "entered.tre");
    // The second argument is the NEXUS mode: 0 gives the orders and the splits files of their own,
    // so the check below expects the separate names.
    EXPECT_STREQ(fileprefixname, "entered.tre");
    expectderivednames("entered.tre", false);

    // A prefix from the switch is kept whatever the file names are.
    snprintf(fileprefixname, FILENAMELENGTH, "%s", "fixed");
    // Rank 4 reads fileprefixname as it stands and does not use the name passed in, so the caller
    // has to fill that buffer first.
    setfilenames(4, 1, "ignored.phy");
    EXPECT_STREQ(fileprefixname, "fixed");
    expectderivednames("fixed", true);

    // No source: the fixed names stay.
    cmdtest::resetsettings();
    // The reset above is needed: rank 0 leaves the names alone, so without it the buffers would
    // still hold the names derived from "fixed".
    setfilenames(0, 1, nullptr);
    expectdefaultnames();
}

// ---------------------------------------------------------------------------
// Switches

struct effect {
    const char *name;
    // A pointer to the global setting, so a table built before the first scan still reads the
    // value that is there after each scan.
    int *field;
    int value;
};

struct switchcase {
    std::vector<std::string> args;
    // Lists the fields the switch sets, and also related ones that must keep or lose their value;
    // fields not listed are not checked.
    std::vector<effect> effects;
    std::string err; // expected standard error
};

// #f turns the field's name into text, so a failed check says which setting was wrong. `f` must be
// a global int, as its address is stored in effect::field.
#define FX(f, v)                                                                                   \
    effect {                                                                                       \
#f, &f, v                                                                                  \
    }

TEST_F(CmdlineTest, SwitchesSetTheirFields) {
    // -wslb and -wsrb set their fields and also write this notice, so their rows expect both.
    const std::string nowslb = "cmdline option '-wslb' is not yet implemented!!!\n";
    const std::string nowsrb = "cmdline option '-wsrb' is not yet implemented!!!\n";
    // Many rows name a second field to show what a switch leaves off or turns off. Both
    // lmapeps_optn and lmapsvg_optn are 1 after a reset, so the 0 in the -lmapeps row proves that
    // the other format is cleared. Names that begin alike must not be confused: -wslb sets
    // savesitelhb_optn and savesitelh_optn, while -wsl leaves the first at 0.
    const std::vector<switchcase> cases = {
        {{"-wallptrees"}, {FX(saveptall_optn, 1)}, ""},
        {{"-wlmaptab"}, {FX(savelmaptab_optn, 1)}, ""},
        {{"-lmapeps"}, {FX(lmapeps_optn, 1), FX(lmapsvg_optn, 0)}, ""},
        {{"-lmapsvg"}, {FX(lmapsvg_optn, 1), FX(lmapeps_optn, 0)}, ""},
        {{"-wqlb"}, {FX(savequartlh_optn, 1), FX(saveqlhblen_optn, 0), FX(saveqlhbin_optn, 1)}, ""},
        {{"-wqla"}, {FX(savequartlh_optn, 1), FX(saveqlhblen_optn, 0), FX(saveqlhbin_optn, 0)}, ""},
        {{"-wqltb"},
         {FX(savequartlh_optn, 1), FX(saveqlhblen_optn, 1), FX(saveqlhbin_optn, 1)},
         ""},
        {{"-wqlta"},
         {FX(savequartlh_optn, 1), FX(saveqlhblen_optn, 1), FX(saveqlhbin_optn, 0)},
         ""},
        // The last of several quartet-likelihood switches is in effect.
        {{"-wqla", "-wqlb"}, {FX(saveqlhbin_optn, 1), FX(saveqlhblen_optn, 0)}, ""},
        {{"-wqlb", "-wqla"}, {FX(saveqlhbin_optn, 0), FX(saveqlhblen_optn, 0)}, ""},
        {{"-wqltb", "-wqla"}, {FX(saveqlhbin_optn, 0), FX(saveqlhblen_optn, 0)}, ""},
        {{"-wqf"}, {FX(savequart_optn, 1), FX(readquart_optn, 0)}, ""},
        {{"-rqf"}, {FX(readquart_optn, 1), FX(savequart_optn, 0)}, ""},
        {{"-resume"}, {FX(resume_optn, 1), FX(readquart_optn, 0)}, ""},
        {{"-splitoccur"}, {FX(savesplitoccurfile_optn, 1)}, ""},
        {{"-aliinfo"}, {FX(savealiinfofile_optn, 1), FX(savealiinfonumfile_optn, 0)}, ""},
        {{"-aliinfonum"}, {FX(savealiinfofile_optn, 1), FX(savealiinfonumfile_optn, 1)}, ""},
        {{"-infows=100", "-infoss=7"}, {FX(aliinfo_ws, 100), FX(aliinfo_ss, 7)}, ""},
        {{"-wtvsf"}, {FX(savetvstatsfile_optn, 1)}, ""},
        {{"-tarnvik"}, {FX(savetvstatsfile_optn, 1)}, ""},
        {{"-statsonly"}, {FX(stopafteralistats_optn, 1)}, ""},
        {{"-wsf"}, {FX(saveptsplitsfile_optn, 1)}, ""},
        {{"-wsnex"},
         {FX(savenexusptsplits_optn, 1), FX(savenexus_optn, 1), FX(savenexusptorder_optn, 0)},
         ""},
        {{"-witnex"},
         {FX(savenexusptorder_optn, 1), FX(savenexus_optn, 1), FX(savenexusptsplits_optn, 0)},
         ""},
        {{"-wallnex"},
         {FX(savenexusptorder_optn, 1), FX(savenexusptsplits_optn, 1), FX(savenexus_optn, 1)},
         ""},
        {{"-nexsep"}, {FX(savenexusjoin_optn, 0), FX(savenexus_optn, 1)}, ""},
        {{"-nexjoin"}, {FX(savenexusjoin_optn, 1), FX(savenexus_optn, 1)}, ""},
        {{"-nexus"}, {FX(savenexusjoin_optn, 1), FX(savenexus_optn, 1)}, ""},
        {{"-bestq"}, {FX(usebestq_optn, 1)}, ""},
        {{"-quartml"}, {FX(quartcrit_optn, 0), FX(approxqp_optn, 1)}, ""},
        {{"-quartmlapprox"}, {FX(quartcrit_optn, 0), FX(approxqp_optn, 1)}, ""},
        // "-quartml" matches first, the exact row later wins.
        {{"-quartmlexact"}, {FX(quartcrit_optn, 1), FX(approxqp_optn, 0)}, ""},
        {{"-quartmp"}, {FX(quartcrit_optn, 2), FX(approxqp_optn, 0)}, ""},
        {{"-quartme"}, {FX(quartcrit_optn, 3), FX(approxqp_optn, 0)}, ""},
        {{"-quartnj"}, {FX(quartcrit_optn, 4), FX(approxqp_optn, 0)}, ""},
        {{"-printrmat"}, {FX(printrmatr_optn, 1)}, ""},
        {{"-sub50"}, {FX(conssub50_optn, 1)}, ""},
        {{"-rootstart"}, {FX(rootstart_optn, 1), FX(rootquartsonly_optn, 0)}, ""},
        {{"-rootqonly"}, {FX(rootquartsonly_optn, 1), FX(rootstart_optn, 1)}, ""},
        {{"-consmrel"}, {FX(conssub50_optn, 1)}, ""},
        {{"-zarik"}, {FX(fixedorder_optn, 1), FX(dotreelh_optn, 0), FX(readquart_optn, 1)}, ""},
        {{"-wslb"}, {FX(savesitelhb_optn, 1), FX(savesitelh_optn, 1)}, nowslb},
        {{"-wsl"}, {FX(savesitelh_optn, 1), FX(savesitelhb_optn, 0)}, ""},
        {{"-wsrb"}, {FX(savesiterateb_optn, 1), FX(savesiterate_optn, 1)}, nowsrb},
        {{"-wsr"}, {FX(savesiterate_optn, 1), FX(savesiterateb_optn, 0)}, ""},
        {{"-wtstv"}, {FX(savetstv_optn, 1)}, ""},
        {{"-weditdist"}, {FX(saveeditdist_optn, 1)}, ""},
        {{"-wsitefreqs"}, {FX(savesitefreqs_optn, 1), FX(savesitelh_optn, 0)}, ""},
        {{"-randseed=5"}, {FX(randseed, 5)}, ""},
        {{"-randseed5"}, {FX(randseed, 5)}, ""},
        {{"-randseed=0"}, {FX(randseed, 0)}, ""},
        {{"-voting6"},
         {FX(pstep_voting_optn, 6)},
         std::string("voting scheme set to 6! \"") + voting_string(6) + "\"\n"},
        {{"-voting=12"},
         {FX(pstep_voting_optn, 12)},
         std::string("voting scheme set to 12! \"") + voting_string(12) + "\"\n"},
        {{"-consensus"}, {FX(consensus_optn, 1)}, ""},
        {{"-usebranch"}, {FX(usebranch_optn, 1)}, ""},
        {{"-rssm"}, {FX(readsubset_optn, 1), FX(readquart_optn, 1)}, ""},
        {{"-qsupport"}, {FX(qsupport_optn, 1)}, ""},
        {{"-mlrefine"}, {FX(mlrefine_optn, 1)}, ""},
        {{"-notreetest"}, {FX(dotreetest_optn, 0), FX(dotreelh_optn, 1)}, ""},
        {{"-notreelh"}, {FX(dotreelh_optn, 0), FX(dotreetest_optn, 1)}, ""},
    };
    for (const switchcase &c : cases) {
        std::string label;
        for (auto &a : c.args) label += a + " ";
        SCOPED_TRACE("args: " + label);
        // The rows share one process, so a field set by an earlier row would otherwise make a
        // later row pass or fail by accident.
        cmdtest::resetsettings();
        testsupport::Output o = scan(c.args);
        for (const effect &e : c.effects) EXPECT_EQ(*e.field, e.value) << e.name;
        EXPECT_EQ(o.err, c.err);
        // A switch must not be taken for a file name or a prefix, and either would raise the rank
        // above 0.
        EXPECT_EQ(setprefix_optn, 0);
    }
}

// A switch touches only its own fields.
TEST_F(CmdlineTest, SwitchLeavesOtherSettingsAlone) {
    // -wsl sets savesitelh_optn; the values below are those of the reset state, so this test also
    // records the defaults and must change along with them.
    scan({"-wsl"});
    EXPECT_EQ(savesiterate_optn, 0);
    EXPECT_EQ(savetstv_optn, 0);
    EXPECT_EQ(dotreelh_optn, 1);
    EXPECT_EQ(dotreetest_optn, 1);
    EXPECT_EQ(savenexusjoin_optn, 1);
    EXPECT_EQ(lmapeps_optn, 1);
    EXPECT_EQ(lmapsvg_optn, 1);
    // -1 means that no seed was given. It lies outside the range 0 to 2147483647 that -randseed
    // accepts, so it cannot be mixed up with a seed of the user.
    EXPECT_EQ(randseed, -1);
    EXPECT_EQ(pstep_voting_optn, 1);
    EXPECT_EQ(exit_wait_optn, 0);
}

// ---------------------------------------------------------------------------
// Misuse: nothing matched, a value missing or bad

struct misusecase {
    std::vector<std::string> args;
    std::string reason; // the text in "Unable to proceed (...)"
    // One warning for each argument that matched nothing, in order; empty when a recognized option
    // has a missing or bad value.
    std::string err;    // expected standard error
};

// `i` is the position in argv, where the program name is 0. In {"-wsl", "-foo", "-wsr"} the bad
// argument therefore has number 2.
std::string notrecognized(int i, const std::string &arg) {
    return "WARNING: commandline parameter " + std::to_string(i) + " not recognized (\"" + arg +
           "\")\n";
}

// Every misuse ends the scan with exit code 1 and one message on standard
// output, before the alignment is read.
TEST_F(CmdlineTest, MisuseEndsTheRunNamingTheOption) {
    // The scan does not stop at an argument that matches nothing: it warns about each and ends
    // once, naming the first and adding "and others" if there are more. A bad value is reported
    // with the option and the text as typed. A value after a blank must not begin with '-', so in
    // -m -T 2 the model is missing. Otherwise the next argument is taken, which makes trees.tre an
    // unknown model in -m trees.tre.
    const std::vector<misusecase> cases = {
        {{"-foo"},
         "command-line argument '-foo' not recognized, see vorran -h",
         notrecognized(1, "-foo")},
        {{"-wsl", "-foo", "-wsr"},
         "command-line argument '-foo' not recognized, see vorran -h",
         notrecognized(2, "-foo")},
        {{"-foo", "-", "x.phy"},
         "command-line argument '-foo' and others not recognized, see vorran -h",
         notrecognized(1, "-foo") + notrecognized(2, "-")},
        // A third file name, and an empty argument, match nothing either.
        {{"a.phy", "b.tre", "c.phy"},
         "command-line argument 'c.phy' not recognized, see vorran -h",
         notrecognized(3, "c.phy")},
        {{"a.phy", ""},
         "command-line argument '' not recognized, see vorran -h",
         notrecognized(2, "")},
        // The program's own switches take their value after '=' (or directly).
        {{"-prefix", "x"},
         "option -prefix needs its value after '=': -prefix=VALUE, a file name prefix",
         ""},
        {{"-prefix="},
         "option -prefix needs its value after '=': -prefix=VALUE, a file name prefix",
         ""},
        {{"-param"}, "option -param needs its value after '=': -param=VALUE, a file name", ""},
        {{"-threads"},
         "option -threads needs its value after '=': -threads=VALUE, an integer from 1 to 1024",
         ""},
        {{"-randseed", "5"},
         "option -randseed needs its value after '=': -randseed=VALUE, an integer from 0 to "
         "2147483647",
         ""},
        {{"-randseed=x"}, "option -randseed: 'x' is not an integer from 0 to 2147483647", ""},
        {{"-randseed=5x"}, "option -randseed: '5x' is not an integer from 0 to 2147483647", ""},
        {{"-randseed=-1"}, "option -randseed: '-1' is not an integer from 0 to 2147483647", ""},
        {{"-randseed=99999999999"},
         "option -randseed: '99999999999' is not an integer from 0 to 2147483647",
         ""},
        {{"-votingx"}, "option -voting: 'x' is not a voting scheme from 1 to 12", ""},
        {{"-voting13"},
         "option -voting: '13' is not a voting scheme from 1 to 12",
         "WARNING: 13 is not a valid voting scheme (1..12)\n"},
        {{"-voting=0"},
         "option -voting: '0' is not a voting scheme from 1 to 12",
         "WARNING: 0 is not a valid voting scheme (1..12)\n"},
        {{"-infows="},
         "option -infows needs its value after '=': -infows=VALUE, an integer from 1 to "
         "2147483647",
         ""},
        {{"-infoss=0"}, "option -infoss: '0' is not an integer from 1 to 2147483647", ""},
        // The named options.
        {{"-m"}, "option -m needs a value: -m MODEL or -m=MODEL", ""},
        {{"-m", "-T", "2"}, "option -m needs a value: -m MODEL or -m=MODEL", ""},
        {{"data.phy", "-m", "trees.tre"},
         "option -m trees.tre: unknown model 'trees.tre' (models: JC, F81, K80, HKY, TN, GTR, "
         "SH, GTR2, JC2, Dayhoff, JTT, mtREV, cpREV, BLOSUM62, VT, WAG, LG)",
         ""},
        {{"-m=HKY+R4"},
         "option -m HKY+R4: the term '+R4' is not available (rates: +I, +G, +Gn; frequencies: "
         "+F, +FQ, +F{...})",
         ""},
        {{"-T"}, "option -T needs a value: -T N|AUTO or -T=N|AUTO", ""},
        {{"-T", "x"}, "option -T: 'x' is not a number of threads from 1 to 1024, or AUTO", ""},
        {{"-nt", "2000"},
         "option -nt: '2000' is not a number of threads from 1 to 1024, or AUTO",
         ""},
        {{"-seed", "-1"}, "option -seed needs a value: -seed N or -seed=N", ""},
        {{"-seed", "one"}, "option -seed: 'one' is not a seed from 0 to 2147483647", ""},
        {{"--prefix"}, "option --prefix needs a value: --prefix PREFIX or --prefix=PREFIX", ""},
        {{"-pre="}, "option -pre needs a value: -pre=PREFIX", ""},
        {{"-st", "RNA"}, "option -st: 'RNA' is not a data type (DNA, AA or BIN)", ""},
        {{"-steps", "10"}, "option -steps needs its value after '=': -steps=N", ""},
        {{"-steps=0"},
         "option -steps: '0' is not a number of puzzling steps from 1 to 4294967295",
         ""},
        {{"-lmap", "200"}, "option -lmap takes its value after '=': -lmap=200", ""},
        {{"-lmap=x"},
         "option -lmap: 'x' is not a number of quartets from 0 (all) to 4294967295",
         ""},
        {{"-qp", "-lmap"}, "options -qp and -lmap exclude each other", ""},
        {{"-con", "-distonly"}, "options -con and -distonly exclude each other", ""},
        {{"-clock=1"}, "option -clock takes no value", ""},
        {{"-root=x"}, "option -root: 'x' is not a branch number (0 for the automatic search)", ""},
        {{"-estimate=fast"}, "option -estimate: 'fast' is neither approx nor exact", ""},
        {{"-estimatetree=ml"},
         "option -estimatetree: 'ml' is not one of nj, quartets, usertree",
         ""},
        {{"-codonpos=4"}, "option -codonpos: '4' is not one of 1, 2, 3, 12", ""},
    };
    for (const misusecase &c : cases) {
        std::string label;
        for (auto &a : c.args) label += "'" + a + "' ";
        SCOPED_TRACE(label);
        testsupport::ChildRun r = testsupport::runinchild([&] {
            cmdtest::resetsettings();
            cmdtest::scanraw(c.args);
        });
        EXPECT_EQ(r.exitcode, 1);
        // Only the end of the output is compared, because the scan has already echoed the
        // arguments on standard output.
        const std::string tail = "\n\n\nUnable to proceed (" + c.reason + ")\n\n\n";
        // Stops here when the output is shorter than the tail; the unsigned subtraction below
        // would wrap around and substr would throw.
        ASSERT_GE(r.out.size(), tail.size()) << r.out;
        EXPECT_EQ(r.out.substr(r.out.size() - tail.size()), tail);
        EXPECT_EQ(r.err, c.err);
    }
}

// ---------------------------------------------------------------------------
// Named options

struct namedcase {
    std::vector<std::string> args;
    // Runs in this process right after the scan and reads the globals directly, so it must come
    // before the next reset.
    std::function<void()> check; // the fields the options set
    // Left empty where the output does not matter; it is then not compared.
    std::string out;             // what the scan writes on standard output
};

// The named options take their value after '=' or, where other programs
// do, after a blank; the value after a blank is not taken for a file name.
TEST_F(CmdlineTest, NamedOptionsTakeTheirValues) {
    // Repeating an analysis is allowed, as in -con -con; only different ones exclude each other.
    // The first row shows that the value after a blank is used up by its option: GTR+G is echoed
    // as argv[3] but does not become the user tree, so intreename keeps its default.
    const std::vector<namedcase> cases = {
        {{"data.phy", "-m", "GTR+G"},
         [] {
             EXPECT_EQ(runopts.modelgiven, 1);
             EXPECT_EQ(runopts.model.family, MODEL_GTR);
             EXPECT_TRUE(runopts.model.gamma);
             EXPECT_STREQ(infilename, "data.phy");
             EXPECT_STREQ(intreename, "intree");
         },
         "argv[1] = 'data.phy'\nInput file: data.phy\nargv[2] = '-m'\nargv[3] = 'GTR+G'\n"},
        {{"-m=WAG+I"},
         [] {
             EXPECT_EQ(runopts.model.family, MODEL_AMINO);
             EXPECT_TRUE(runopts.model.invariable);
         },
         "argv[1] = '-m=WAG+I'\n"},
        {{"-T", "2"}, [] { EXPECT_EQ(threads_optn, 2); }, ""},
        {{"-T=3"}, [] { EXPECT_EQ(threads_optn, 3); }, ""},
        {{"-nt", "4"}, [] { EXPECT_EQ(threads_optn, 4); }, ""},
        {{"-threads=5", "-T", "AUTO"}, [] { EXPECT_EQ(threads_optn, 0); }, ""},
        {{"-seed", "1"}, [] { EXPECT_EQ(randseed, 1); }, ""},
        {{"--seed=9"}, [] { EXPECT_EQ(randseed, 9); }, ""},
        {{"--prefix", "run1", "data.phy"},
         [] {
             // --prefix has the same rank 4 as -prefix=, so data.phy after it does not take over
             // the output names.
             EXPECT_EQ(setprefix_optn, 4);
             EXPECT_STREQ(fileprefixname, "run1");
             EXPECT_STREQ(outfilename, "run1.vorran");
             EXPECT_STREQ(infilename, "data.phy");
         },
         ""},
        {{"--prefix=run2"}, [] { EXPECT_STREQ(outtreename, "run2.tree"); }, ""},
        {{"data.phy", "-pre", "run3"}, [] { EXPECT_STREQ(outdistname, "run3.dist"); }, ""},
        {{"-lmap", "data.phy"},
         [] {
             EXPECT_EQ(runopts.analysis, RUN_LMAP);
             // 0 asks for all quartets. -lmap takes a number only after '=', so data.phy behind it
             // remains the alignment name.
             EXPECT_EQ(runopts.lmapquartets, 0u);
             EXPECT_STREQ(infilename, "data.phy");
         },
         ""},
        {{"-lmap=2000"}, [] { EXPECT_EQ(runopts.lmapquartets, 2000u); }, ""},
        {{"-qp"}, [] { EXPECT_EQ(runopts.analysis, RUN_QP); }, ""},
        {{"-con", "-con"}, [] { EXPECT_EQ(runopts.analysis, RUN_CONS); }, ""},
        {{"-distonly"}, [] { EXPECT_EQ(runopts.analysis, RUN_DIST); }, ""},
        {{"-exact", "-steps=500", "-clock", "-root=4"},
         [] {
             EXPECT_EQ(runopts.exact, 1);
             EXPECT_EQ(runopts.steps, 500u);
             EXPECT_EQ(runopts.clock, 1);
             EXPECT_EQ(runopts.root, 4);
         },
         ""},
        {{"-o", "Gibbon"},
         [] {
             EXPECT_EQ(runopts.outgroupgiven, 1);
             // The outgroup is kept as text, even for -o=3. At this point no alignment has been
             // read in which a name or a number could be looked up.
             EXPECT_STREQ(runopts.outgroup, "Gibbon");
         },
         ""},
        {{"-o=3"}, [] { EXPECT_STREQ(runopts.outgroup, "3"); }, ""},
        {{"-estimate=exact", "-estimatetree=quartets"},
         [] {
             EXPECT_EQ(runopts.estimate, EST_EXACT);
             EXPECT_EQ(runopts.esttree, ESTTREE_QUARTETS);
         },
         ""},
        {{"-estimate=approx", "-estimatetree=usertree"},
         [] {
             EXPECT_EQ(runopts.estimate, EST_APPROX);
             EXPECT_EQ(runopts.esttree, ESTTREE_USERTREE);
         },
         ""},
        {{"-codonpos=12", "-st", "AA"},
         [] {
             // The choice 12, positions 1 and 2 together, is stored as the code 4, so this field
             // must not be read as the number that was typed.
             EXPECT_EQ(runopts.codonpos, 4);
             EXPECT_EQ(runopts.datatype, 1);
         },
         ""},
        // A cluster file asks for likelihood mapping, as -lmap does.
        {{"-lmclust=clusters.nex"}, [] { EXPECT_EQ(lmclust_optn, 1); }, ""},
        {{"-wqlist", "-wptorder", "-wpstep"},
         [] {
             EXPECT_EQ(runopts.wqlist, 1);
             EXPECT_EQ(runopts.wptorder, 1);
             EXPECT_EQ(runopts.wpstep, 1);
         },
         ""},
    };
    for (const namedcase &c : cases) {
        std::string label;
        for (auto &a : c.args) label += "'" + a + "' ";
        SCOPED_TRACE(label);
        // Accepted options return from the scan, so no child is needed here, but given, the
        // analysis and the prefix rank have to be cleared between rows.
        cmdtest::resetsettings();
        testsupport::Output o = scan(c.args);
        // A single named option is enough to set `given`, and it must be set in every row,
        // whatever the option is.
        EXPECT_EQ(runopts.given, 1);
        EXPECT_EQ(o.err, "");
        c.check();
        if (!c.out.empty()) {
            EXPECT_EQ(o.out, c.out);
        }
    }
}

// The program's own switches keep the menu: the run is batch only with a
// named option.
TEST_F(CmdlineTest, OwnSwitchesLeaveTheRunInteractive) {
    // One scan mixes switches of several kinds with an alignment name. -randseed and -threads set
    // the same fields as -seed and -T, and yet they must not turn the run into a batch run.
    scan({"data.phy", "-wsl", "-randseed=1", "-threads=2", "-prefix=x", "-consensus", "-wallnex"});
    EXPECT_EQ(runopts.given, 0);
    EXPECT_EQ(randseed, 1);
    EXPECT_EQ(threads_optn, 2);
}

// ---------------------------------------------------------------------------
// Name lengths

struct lengthcase {
    std::string label;
    std::vector<std::string> args;
    // A sentinel outside the exit codes in the table, turned into RETURNED for the comparison.
    int exitcode;        // -1: the scan returns normally
    std::string outtail; // expected end of standard output for the refusals
};

TEST_F(CmdlineTest, NameLengthLimits) {
    // A name buffer holds 2048 characters including the ending zero, so 2047 is the longest name
    // that fits and 2048 the first that must be refused.
    const std::string n2047(2047, 'a'), n2048(2048, 'a');
    // ".ptsplits.nex" is the longest extension: 13 characters.
    const std::string p2034(2034, 'p'), p2035(2035, 'p');
    const std::string toolong = "Unable to proceed (filename too long)\n"
                                "You may want to recompile with FILENAMELENGTH>2048\n\n\n";
    // The rows for long file names that pass also give a short prefix. Without it the file name
    // becomes the prefix, for which the limit is 2034, since 2034 + 13 = 2047 still leaves room
    // for the longest extension. That is why 2047 characters pass as an alignment name in the
    // first row and are refused when the name stands alone.
    const std::vector<lengthcase> cases = {
        {"2047-char alignment name with a prefix", {n2047, "-prefix=out"}, -1, ""},
        {"2047-char tree name with a prefix", {"-prefix=out", "x.phy", n2047}, -1, ""},
        {"2048-char alignment name", {n2048, "-prefix=out"}, 1, toolong},
        {"2048-char tree name", {"x.phy", n2048}, 1, toolong},
        {"2034-char prefix", {"-prefix=" + p2034, "-nexsep"}, -1, ""},
        {"2034-char file name as prefix", {p2034, "-nexsep"}, -1, ""},
        {"2035-char prefix", {"-prefix=" + p2035}, 1, "characters, at most 2034 allowed)\n\n\n"},
        {"2047-char file name as prefix", {n2047}, 1, "characters, at most 2034 allowed)\n\n\n"},
        {"2047-char parameter file", {"-param=" + n2047}, -1, ""},
        {"2048-char parameter file", {"-param=" + n2048}, 1, "at most 2047 allowed)\n\n\n"},
    };
    for (const lengthcase &c : cases) {
        SCOPED_TRACE(c.label);
        // A scan that returns records what the names became.
        testsupport::TempDir dir;
        // The child has its own copy of the globals, so what the names became can reach the test
        // only through a file.
        std::string result = dir.file("result");
        testsupport::ChildRun run = testsupport::runinchild([&] {
            cmdtest::resetsettings();
            cmdtest::scanraw(c.args);
            // Reached only if the scan returns; after a refusal the child has ended and there is
            // no result file to read.
            FILE *r = fopen(result.c_str(), "w");
            // One name on each line. The checks below rely on nexptsplitsname being the last, as
            // it has the longest extension in the separate mode.
            fprintf(r, "%s\n%s\n%s\n%s\n%s\n", infilename, intreename, paramfilename,
                    fileprefixname, nexptsplitsname);
            fclose(r);
        });
        // The -1 of the table stands for a normal return, whatever number RETURNED is.
        EXPECT_EQ(run.exitcode, c.exitcode < 0 ? testsupport::RETURNED : c.exitcode);
        std::string out = run.out;
        if (c.exitcode < 0) {
            std::string res = testsupport::readfile(result);
            for (const std::string &a : c.args) {
                // Strips the switch to get the bare name: "-prefix=" has 8 characters and
                // "-param=" has 7. A file name is taken as it is.
                std::string value = a.rfind("-prefix=", 0) == 0  ? a.substr(8)
                                    : a.rfind("-param=", 0) == 0 ? a.substr(7)
                                                                 : a;
                if (a[0] == '-' && value == a) continue; // a plain switch
                // The newline in the search text asks for the end of the name, so one cut short by
                // a single character would be noticed. The message gives the length only, since
                // the names are thousands of characters long.
                EXPECT_NE(res.find(value + "\n"), std::string::npos) << "name lost: " << a.size();
            }
            // The text ends with a newline, so the search starts one character before it and finds
            // the break in front of the last line. The line keeps its own newline, hence the
            // size() - 1 below.
            std::string lastline = res.substr(res.rfind('\n', res.size() - 2) + 1);
            EXPECT_LE(lastline.size() - 1, 2047u);
        } else {
            ASSERT_GE(out.size(), c.outtail.size());
            EXPECT_EQ(out.substr(out.size() - c.outtail.size()), c.outtail);
            // The expected tails of the prefix and parameter rows begin in the middle of the
            // message, because the part before them depends on the name. This checks that the
            // message has its usual opening as well.
            EXPECT_NE(out.find("Unable to proceed ("), std::string::npos);
        }
    }
}

TEST_F(CmdlineTest, LongestDerivedNameFillsTheBuffer) {
    const std::string p2034(2034, 'p');
    // -nexsep is needed to get the longest name: in the joint mode the splits would go to
    // PREFIX.nex, which has only 2034 + 4 = 2038 characters.
    scan({"-prefix=" + p2034, "-nexsep"});
    // 2034 + 13 = 2047 characters and the ending zero fill the 2048 of the buffer exactly. One
    // more character in an extension would require a lower limit for the prefix.
    EXPECT_EQ(strlen(nexptsplitsname), 2047u);
    EXPECT_EQ(std::string(nexptsplitsname), p2034 + ".ptsplits.nex");
    // Another long extension: 2034 + 11 = 2045 characters, which must be complete too.
    EXPECT_EQ(std::string(aliinfonumfilename), p2034 + ".aliinfonum");
}

// ---------------------------------------------------------------------------
// Number of threads

TEST_F(CmdlineTest, ThreadsTakesAWholeNumberFromOneToTheLimit) {
    // A plus sign is allowed. The last row ties the literal 1024 to MAXTHREADS, so changing that
    // constant makes this test fail, as a reminder that the messages name the limit as well.
    const std::vector<std::pair<std::string, int>> good = {
        {"-threads=1", 1}, {"-threads=3", 3}, {"-threads=+8", 8}, {"-threads=1024", MAXTHREADS}};
    for (const auto &g : good) {
        cmdtest::resetsettings();
        testsupport::Output o = scan({g.first});
        EXPECT_EQ(threads_optn, g.second) << g.first;
        EXPECT_EQ(o.err, "") << g.first;
    }
    cmdtest::resetsettings();
    scan({"-wsl"});
    // 0 stands for the automatic choice. No number given by the user can produce it, because
    // -threads=0 is refused; -T AUTO sets the same value.
    EXPECT_EQ(threads_optn, 0) << "not given: all available cores";
}

TEST_F(CmdlineTest, BadNumberOfThreadsEndsTheRun) {
    // The list covers both sides of the range (0 and 1025), text before or after digits, 1e3,
    // which is not read as 1000, and a number too large for an int, which must be refused and not
    // wrap into the range.
    const std::vector<std::string> bad = {
        "-threads=0",  "-threads=-2",   "-threads=",    "-threads=two",
        "-threads=3x", "-threads=1025", "-threads=1e3", "-threads=99999999999"};
    for (const std::string &arg : bad) {
        testsupport::ChildRun r = testsupport::runinchild([&] {
            cmdtest::resetsettings();
            cmdtest::scanraw({arg});
        });
        EXPECT_EQ(r.exitcode, 1) << arg;
        const std::string value = arg.substr(strlen("-threads="));
        // The message quotes the value exactly as typed, so -threads=3x must be reported with '3x'
        // and not with the 3 that could be read from it. The text is searched for anywhere in the
        // output, as the echo of the argument comes before it.
        EXPECT_NE(r.out.find("Unable to proceed (number of threads '" + value +
                             "' is not an integer from 1 to 1024)"),
                  std::string::npos)
            << arg << ": " << r.out;
    }
}

} // namespace

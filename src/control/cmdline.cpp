// The command line: click-start detection and dialogue, the argument loop
// with its switches and file names, the output-file names derived from one
// prefix, and the usage and version texts.
#include "control/cmdline.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "control/runoptions.h"
#include "control/vorran.h"
#include "util/numbers.h"

char fileprefixname[FILENAMELENGTH];
char paramfilename[FILENAMELENGTH], outparamname[FILENAMELENGTH];

namespace {

// The program's own name in the version line.
const char *const PROGRAMNAME = "vorran";

// Slots of the click-start dialogue: 100 parameters of at most 99 characters.
const int DIALOGUESLOTS = 100;
const int DIALOGUESLOTLEN = 100;

// One output file: its buffer, its extension after the prefix and its fixed
// name while no prefix is known.
struct outputname {
    char *buffer;
    const char *ext;
    const char *defaultname;
};

const outputname outputnames[] = {
    {outfilename, "vorran", "outfile"},
    {outtreename, "tree", "outtree"},
    {outdistname, "dist", "outdist"},
    {outtstvname, "tstv", "outtstv"},
    {outeditdistname, "editdist", "outeditdist"},
    {outsitefreqsname, "sitefreqs", "outsitefreqs"},
    {outlmepsname, "eps", "outlm.eps"},
    {outlmsvgname, "svg", "outlm.svg"},
    {outqlistname, "qlist", "outqlist"},
    {outlmaptabname, "lmaptab", "outlmaptab"},
    {outallquartname, "allquart", "outallquart"},
    {outallquartlhname, "allquartlh", "outallquartlh"},
    {outckpname, "ckp", "outckp"},
    {outstepckpname, "stepckp", "outstepckp"},
    {outlockname, "lock", "outlock"},
    {outsitelhname, "sitelh", "outsitelh"},
    {outsitelhbname, "sitelhb", "outsitelhb"},
    {outsiteratename, "siterate", "outsiterate"},
    {outsiteratebname, "siterateb", "outsiterateb"},
    {outparamname, "param", "outparam"},
    {insubsetmatrname, "subsetmatr", "insubsetmatr"},
    {outpstepname, "pstep", "outpstep"},
    {outptordername, "ptorder", "outptorder"},
    {outptallname, "ptall", "outptall"},
    {ptsplitsfilename, "splits", "outptsplits"},
    {tvstatsfilename, "tvstats", "outtvstats"},
    {splitoccurfilename, "splitoccur", ""}, // no fixed name: the opening dialogue asks
    {aliinfofilename, "aliinfo", "outaliinfo"},
    {aliinfonumfilename, "aliinfonum", "outaliinfonum"},
    {outmltreename, "mltree", "outmltree"},
};

// The NEXUS files: one joint file, or three separate ones.
struct nexusname {
    char *buffer;
    const char *jointext;
    const char *separateext;
    const char *defaultname;
};

const nexusname nexusnames[] = {
    {nexallname, "nex", "nex", "outall.nex"},
    {nexptordername, "nex", "ptorder.nex", "outptorder.nex"},
    {nexptsplitsname, "nex", "ptsplits.nex", "outptsplits.nex"},
};

[[noreturn]] void stoprun() {
    vr_exit(1, nullptr, 0, __FILE__, __LINE__, exit_wait_optn);
}

// Length of the longest ".extension" any output name may get, in either
// NEXUS mode, so that a prefix accepted once stays acceptable when the mode
// changes later.
size_t longestextension() {
    size_t longest = 0;
    for (const outputname &o : outputnames)
        if (strlen(o.ext) + 1 > longest) longest = strlen(o.ext) + 1;
    for (const nexusname &n : nexusnames) {
        if (strlen(n.jointext) + 1 > longest) longest = strlen(n.jointext) + 1;
        if (strlen(n.separateext) + 1 > longest) longest = strlen(n.separateext) + 1;
    }
    return longest;
}

// Every derived name must fit its buffer; a longer prefix ends the run.
void checkprefixlength(size_t prefixlen) {
    size_t maxlen = (size_t)(FILENAMELENGTH - 1) - longestextension();
    if (prefixlen <= maxlen) return;
    fprintf(stdout,
            "\n\n\nUnable to proceed (file name prefix too long: %lu characters, at most %lu "
            "allowed)\n\n\n",
            (unsigned long)prefixlen, (unsigned long)maxlen);
    stoprun();
}

int begins(const char *arg, const char *text) {
    return strncmp(arg, text, strlen(text)) == 0;
}

// 1 when arg is text directly followed by a complete integer that fits an
// int (stored in *value), 0 otherwise.
int intafter(const char *arg, const char *text, int *value) {
    if (!begins(arg, text)) return 0;
    return parseint(arg + strlen(text), INT_MIN, INT_MAX, value) ? 1 : 0;
}

// Length of a switch value: up to a tab or line end.
size_t valuelength(const char *value) {
    return strcspn(value, "\t\n");
}

// A start by double-click is recognised by "click", "CLICK" or "Click" in
// the program's own file name. Only the part after the last directory
// separator is searched, so a directory of that name does not count.
int clickstarted(const char *progname) {
    size_t len = strlen(progname);
    size_t base = 0;
    for (size_t i = 0; i < len; i++)
        if (progname[i] == '/' || progname[i] == '\\') base = i + 1;
    if (len < base + 5) return 0;
    for (size_t p = len - 5 + 1; p-- > base;) {
        const char *s = progname + p;
        if (strncmp(s, "click", 5) == 0 || strncmp(s, "CLICK", 5) == 0 ||
            strncmp(s, "Click", 5) == 0)
            return 1;
    }
    return 0;
}

// Reads one answer character from standard input and discards the rest of
// its line. Returns EOF when the input has ended.
int readanswer() {
    int c = getchar();
    if (c == EOF) return EOF;
    int d = c;
    while (d != '\n' && d != EOF) d = getchar();
    return c;
}

// Reads one blank-delimited word into slot (at most 99 characters are kept)
// and discards the rest of the line. Returns the full length of the word; 0
// when the line holds no word or the input has ended.
int readword(char *slot) {
    int c;
    do c = getchar();
    while (c == ' ' || c == '\t');
    int n = 0;
    while (c != EOF && c != '\n' && c != ' ' && c != '\t') {
        if (n < DIALOGUESLOTLEN - 1) slot[n] = (char)c;
        n++;
        c = getchar();
    }
    slot[n < DIALOGUESLOTLEN - 1 ? n : DIALOGUESLOTLEN - 1] = '\0';
    while (c != '\n' && c != EOF) c = getchar();
    return n;
}

// Asks for one parameter and appends it to the slots.
void enterparameter(cmatrix slots, int *count) {
    fprintf(stdout, "\nEnter single parameter [! for none]: ");
    fflush(stdout);
    char *slot = slots[*count];
    int n = readword(slot);
    if (n == 0 || slot[0] == '!') {
        slot[0] = '\0';
        return;
    }
    if (n > DIALOGUESLOTLEN - 1) {
        fprintf(stdout, "\nParameter too long!!!\n");
        slot[0] = '\0';
        return;
    }
    (*count)++;
}

void copyname(char *buffer, const char *name) {
    if (buffer != name) snprintf(buffer, FILENAMELENGTH, "%s", name);
}

// An input or user-tree file name from the command line.
void takefilename(char *buffer, const char *name, int rank) {
    if (strlen(name) > FILENAMELENGTH - 1) {
        fprintf(stdout, "Unable to proceed (filename too long)\n");
        fprintf(stdout, "You may want to recompile with FILENAMELENGTH>%d\n\n\n", FILENAMELENGTH);
        stoprun();
    }
    copyname(buffer, name);
    if (setprefix_optn <= 3) {
        copyname(fileprefixname, name);
        setprefix_optn = rank;
    }
}

// -prefix=: the value (up to a tab or line end) becomes the output prefix,
// which outranks every file name. Returns 0 for an empty value.
int takeprefix(const char *value) {
    size_t len = valuelength(value);
    if (len == 0) return 0;
    checkprefixlength(len);
    snprintf(fileprefixname, FILENAMELENGTH, "%.*s", (int)len, value);
    fprintf(stdout, "PREFIX set to = \"%s\"\n", fileprefixname);
    setprefix_optn = 4;
    return 1;
}

// A file name of len characters from an option's value into buffer
// (FILENAMELENGTH bytes); a longer one ends the run, naming what it is.
void copyvalue(char *buffer, const char *value, size_t len, const char *what) {
    if (len > FILENAMELENGTH - 1) {
        fprintf(stdout,
                "\n\n\nUnable to proceed (%s name too long: %lu characters, at most %d "
                "allowed)\n\n\n",
                what, (unsigned long)len, FILENAMELENGTH - 1);
        stoprun();
    }
    memcpy(buffer, value, len);
    buffer[len] = '\0';
}

// -param=: the menu answers come from the named file, or from standard input
// when the name begins with '-'. Returns 0 for an empty value.
int takeparamfile(const char *value) {
    size_t len = valuelength(value);
    if (len == 0) return 0;
    copyvalue(paramfilename, value, len, "parameter file");
    if (paramfilename[0] == '-') {
        fprintf(stdout, "PARAMETER input from stdin\n");
        paramfile_optn = 0;
    } else {
        fprintf(stdout, "PARAMETER input from \"%s\"\n", paramfilename);
        paramfile_optn = 1;
    }
    return 1;
}

// -lmclust=: likelihood mapping of the clusters of the named file, read
// once the alignment has been. Returns 0 for an empty value.
int takelmclust(const char *value) {
    size_t len = valuelength(value);
    if (len == 0) return 0;
    copyvalue(lmclustfilename, value, len, "cluster file");
    lmclust_optn = 1;
    fprintf(stdout, "CLUSTERS for likelihood mapping from \"%s\"\n", lmclustfilename);
    return 1;
}

// -voting: a scheme outside 1 ... NUMVOTINGSCHEMES is refused with a warning
// and leaves the argument unused.
int takevoting(int number) {
    if (number < 1 || number > NUMVOTINGSCHEMES) {
        fprintf(stderr, "WARNING: %d is not a valid voting scheme (1..%d)\n", number,
                NUMVOTINGSCHEMES);
        return 0;
    }
    pstep_voting_optn = number;
    fprintf(stderr, "voting scheme set to %d! \"%s\"\n", number, voting_string(number));
    return 1;
}

// -threads=: the number of worker threads, 1 ... MAXTHREADS. Any other value
// ends the run.
void takethreads(const char *arg) {
    int number;
    if (intafter(arg, "-threads=", &number) && number >= 1 && number <= MAXTHREADS) {
        threads_optn = number;
        return;
    }
    fprintf(stdout,
            "\n\n\nUnable to proceed (number of threads '%.40s' is not an integer from 1 to "
            "%d)\n\n\n",
            arg + strlen("-threads="), MAXTHREADS);
    stoprun();
}

// What a switch does besides its assignments.
enum switchaction {
    SW_SET,      // the assignments only
    SW_NOTYET,   // the assignments and a note that the file is not written yet
    SW_NUMBER,   // an integer follows the text directly and goes to numberfield
    SW_VOTING,   // a voting scheme number follows the text directly
    SW_PREFIX,   // the rest of the argument is the output prefix
    SW_PARAM,    // the rest of the argument is the parameter file
    SW_THREADS,  // the rest of the argument is the number of worker threads
    SW_LMCLUST,  // the rest of the argument is the cluster file of likelihood mapping
    SW_USAGE,    // short usage, ends the run
    SW_USAGEHHH, // extended usage, ends the run
    SW_VERSION,  // version line, ends the run
};

struct assignment {
    int *field;
    int value;
};

// One command-line switch: it matches every argument that begins with text.
struct cmdswitch {
    const char *text;
    assignment sets[3]; // unused entries have no field
    switchaction action;
    int *numberfield;
};

// Every argument is tested against all rows in this order; every matching row
// takes effect, so a later row overrides what an earlier one set.
const cmdswitch switches[] = {
    {"-prefix=", {}, SW_PREFIX, nullptr},
    {"-param=", {}, SW_PARAM, nullptr},
    {"-threads=", {}, SW_THREADS, nullptr},
    {"-lmclust=", {}, SW_LMCLUST, nullptr},
    {"-wallptrees", {{&saveptall_optn, 1}}, SW_SET, nullptr},
    {"-parallelsteps", {{&parallelsteps_optn, 1}}, SW_SET, nullptr},
    {"-wlmaptab", {{&savelmaptab_optn, 1}}, SW_SET, nullptr},
    {"-lmapeps", {{&lmapeps_optn, 1}, {&lmapsvg_optn, 0}}, SW_SET, nullptr},
    {"-lmapsvg", {{&lmapsvg_optn, 1}, {&lmapeps_optn, 0}}, SW_SET, nullptr},
    {"-wqlb",
     {{&savequartlh_optn, 1}, {&saveqlhblen_optn, 0}, {&saveqlhbin_optn, 1}},
     SW_SET,
     nullptr},
    {"-wqla",
     {{&savequartlh_optn, 1}, {&saveqlhblen_optn, 0}, {&saveqlhbin_optn, 0}},
     SW_SET,
     nullptr},
    {"-wqltb",
     {{&savequartlh_optn, 1}, {&saveqlhblen_optn, 1}, {&saveqlhbin_optn, 1}},
     SW_SET,
     nullptr},
    {"-wqlta",
     {{&savequartlh_optn, 1}, {&saveqlhblen_optn, 1}, {&saveqlhbin_optn, 0}},
     SW_SET,
     nullptr},
    {"-wqf", {{&savequart_optn, 1}}, SW_SET, nullptr},
    {"-rqf", {{&readquart_optn, 1}}, SW_SET, nullptr},
    {"-resume", {{&resume_optn, 1}}, SW_SET, nullptr},
    {"-splitoccur", {{&savesplitoccurfile_optn, 1}}, SW_SET, nullptr},
    {"-aliinfo", {{&savealiinfofile_optn, 1}}, SW_SET, nullptr},
    {"-aliinfonum", {{&savealiinfonumfile_optn, 1}}, SW_SET, nullptr},
    {"-infows=", {}, SW_NUMBER, &aliinfo_ws},
    {"-infoss=", {}, SW_NUMBER, &aliinfo_ss},
    {"-wtvsf", {{&savetvstatsfile_optn, 1}}, SW_SET, nullptr},
    {"-tarnvik", {{&savetvstatsfile_optn, 1}}, SW_SET, nullptr},
    {"-statsonly", {{&stopafteralistats_optn, 1}}, SW_SET, nullptr},
    {"-wsf", {{&saveptsplitsfile_optn, 1}}, SW_SET, nullptr},
    {"-wsnex", {{&savenexusptsplits_optn, 1}, {&savenexus_optn, 1}}, SW_SET, nullptr},
    {"-witnex", {{&savenexusptorder_optn, 1}, {&savenexus_optn, 1}}, SW_SET, nullptr},
    {"-wallnex",
     {{&savenexusptorder_optn, 1}, {&savenexusptsplits_optn, 1}, {&savenexus_optn, 1}},
     SW_SET,
     nullptr},
    {"-nexsep", {{&savenexusjoin_optn, 0}, {&savenexus_optn, 1}}, SW_SET, nullptr},
    {"-nexjoin", {{&savenexusjoin_optn, 1}, {&savenexus_optn, 1}}, SW_SET, nullptr},
    {"-nexus", {{&savenexusjoin_optn, 1}, {&savenexus_optn, 1}}, SW_SET, nullptr},
    {"-bestq", {{&usebestq_optn, 1}}, SW_SET, nullptr},
    {"-quartml", {{&quartcrit_optn, 0}, {&approxqp_optn, 1}}, SW_SET, nullptr},
    {"-quartmlapprox", {{&quartcrit_optn, 0}, {&approxqp_optn, 1}}, SW_SET, nullptr},
    {"-quartmlexact", {{&quartcrit_optn, 1}, {&approxqp_optn, 0}}, SW_SET, nullptr},
    {"-quartmp", {{&quartcrit_optn, 2}, {&approxqp_optn, 0}}, SW_SET, nullptr},
    {"-quartme", {{&quartcrit_optn, 3}, {&approxqp_optn, 0}}, SW_SET, nullptr},
    {"-quartnj", {{&quartcrit_optn, 4}, {&approxqp_optn, 0}}, SW_SET, nullptr},
    {"-printrmat", {{&printrmatr_optn, 1}}, SW_SET, nullptr},
    {"-hhh", {}, SW_USAGEHHH, nullptr},
    {"-sub50", {{&conssub50_optn, 1}}, SW_SET, nullptr},
    {"-rootstart", {{&rootstart_optn, 1}}, SW_SET, nullptr},
    {"-rootqonly", {{&rootquartsonly_optn, 1}, {&rootstart_optn, 1}}, SW_SET, nullptr},
    {"-consmrel", {{&conssub50_optn, 1}}, SW_SET, nullptr},
    {"-zarik", {{&fixedorder_optn, 1}, {&dotreelh_optn, 0}, {&readquart_optn, 1}}, SW_SET, nullptr},
    {"-wslb", {{&savesitelhb_optn, 1}}, SW_NOTYET, nullptr},
    {"-wsl", {{&savesitelh_optn, 1}}, SW_SET, nullptr},
    {"-wsrb", {{&savesiterateb_optn, 1}}, SW_NOTYET, nullptr},
    {"-wsr", {{&savesiterate_optn, 1}}, SW_SET, nullptr},
    {"-wtstv", {{&savetstv_optn, 1}}, SW_SET, nullptr},
    {"-weditdist", {{&saveeditdist_optn, 1}}, SW_SET, nullptr},
    {"-wsitefreqs", {{&savesitefreqs_optn, 1}}, SW_SET, nullptr},
    {"-V", {}, SW_VERSION, nullptr},
    {"-version", {}, SW_VERSION, nullptr},
    {"--version", {}, SW_VERSION, nullptr},
    {"-h", {}, SW_USAGE, nullptr},
    {"-randseed", {}, SW_NUMBER, &randseed},
    {"-randseed=", {}, SW_NUMBER, &randseed},
    {"-voting", {}, SW_VOTING, nullptr},
    {"-voting=", {}, SW_VOTING, nullptr},
    {"-consensus", {{&consensus_optn, 1}}, SW_SET, nullptr},
    {"-usebranch", {{&usebranch_optn, 1}}, SW_SET, nullptr},
    {"-rssm", {{&readsubset_optn, 1}, {&readquart_optn, 1}}, SW_SET, nullptr},
    {"-qsupport", {{&qsupport_optn, 1}}, SW_SET, nullptr},
    {"-notreetest", {{&dotreetest_optn, 0}}, SW_SET, nullptr},
    {"-notreelh", {{&dotreelh_optn, 0}}, SW_SET, nullptr},
    {"-mlrefine", {{&mlrefine_optn, 1}}, SW_SET, nullptr},
};

// The switches with a value: how the value follows (directly after the
// name, or only after "="), and what it must be.
struct valueswitch {
    const char *name;
    bool direct; // also -nameVALUE
    const char *valid;
};

const valueswitch valueswitches[] = {
    {"-randseed", true, "an integer from 0 to 2147483647"},
    {"-voting", true, "a voting scheme from 1 to 12"},
    {"-infows", false, "an integer from 1 to 2147483647"},
    {"-infoss", false, "an integer from 1 to 2147483647"},
    {"-prefix", false, "a file name prefix"},
    {"-param", false, "a file name"},
    {"-threads", false, "an integer from 1 to 1024"},
};

// An argument that no switch took: when it names a switch with a value,
// the value is missing or bad and the run ends with what it must be.
void checkvalue(const char *arg) {
    for (const valueswitch &v : valueswitches) {
        size_t len = strlen(v.name);
        if (strncmp(arg, v.name, len) != 0) continue;
        const char *value = arg + len;
        if (*value == '=')
            value++;
        else if (*value != '\0' && !v.direct)
            continue; // another word that begins alike
        if (*value == '\0') {
            fprintf(stdout,
                    "\n\n\nUnable to proceed (option %s needs its value after '=': %s=VALUE, "
                    "%s)\n\n\n",
                    v.name, v.name, v.valid);
        } else {
            fprintf(stdout, "\n\n\nUnable to proceed (option %s: '%.60s' is not %s)\n\n\n", v.name,
                    value, v.valid);
        }
        stoprun();
    }
}

// Applies every switch that matches arg; 1 when at least one took the
// argument.
int applyswitches(const char *arg, const char *progname) {
    int used = 0;
    for (const cmdswitch &sw : switches) {
        if (!begins(arg, sw.text)) continue;
        const char *rest = arg + strlen(sw.text);
        int number;
        switch (sw.action) {
        case SW_SET:
        case SW_NOTYET:
            for (const assignment &a : sw.sets)
                if (a.field != nullptr) *a.field = a.value;
            if (sw.action == SW_NOTYET)
                fprintf(stderr, "cmdline option '%s' is not yet implemented!!!\n", sw.text);
            used = 1;
            break;
        case SW_NUMBER:
            // A seed is not negative, a window or step is at least 1.
            if (intafter(arg, sw.text, &number) &&
                number >= (sw.numberfield == &randseed ? 0 : 1)) {
                *sw.numberfield = number;
                used = 1;
            }
            break;
        case SW_VOTING:
            if (intafter(arg, sw.text, &number) && takevoting(number)) used = 1;
            break;
        case SW_PREFIX:
            if (takeprefix(rest)) used = 1;
            break;
        case SW_PARAM:
            if (takeparamfile(rest)) used = 1;
            break;
        case SW_THREADS:
            takethreads(arg);
            used = 1;
            break;
        case SW_LMCLUST:
            if (takelmclust(rest)) used = 1;
            break;
        case SW_USAGE:
            printusage(progname);
        case SW_USAGEHHH:
            printusagehhh(progname);
        case SW_VERSION:
            printversion();
        }
    }
    return used;
}

} // namespace

void setdefaultfilenames() {
    fileprefixname[0] = '\0';
    paramfilename[0] = '\0';
    copyname(infilename, "infile");
    copyname(intreename, "intree");
    for (const outputname &o : outputnames) copyname(o.buffer, o.defaultname);
    for (const nexusname &n : nexusnames) copyname(n.buffer, n.defaultname);
}

// rank is the source of the prefix (0 none, 1 input file, 2 user-tree file,
// 4 the -prefix= switch). For ranks 1 and 2 the prefix is taken from fname
// when given, else from infilename or intreename; other ranks keep the
// prefix. Without any
// prefix (rank 0) the fixed default names stay.
void setfilenames(int rank, int nexusjoin, const char *fname) {
    if (rank <= 0) return;
    const char *source = fileprefixname;
    if (rank == 1) source = fname != nullptr ? fname : infilename;
    if (rank == 2) source = fname != nullptr ? fname : intreename;
    checkprefixlength(strlen(source));
    copyname(fileprefixname, source);
    for (const outputname &o : outputnames)
        snprintf(o.buffer, FILENAMELENGTH, "%s.%s", fileprefixname, o.ext);
    for (const nexusname &n : nexusnames)
        snprintf(n.buffer, FILENAMELENGTH, "%s.%s", fileprefixname,
                 nexusjoin ? n.jointext : n.separateext);
}

void getintargv(int *argc, char ***argv) {
    cmatrix slots = new_cmatrix(DIALOGUESLOTS, DIALOGUESLOTLEN);
    int count = 1; // slot 0 stands for the program name and stays empty
    *argc = 1;
    *argv = slots;

    fprintf(stdout, "\nYou seem to have click-started this program,");
    fprintf(stdout, "\ndo you want to enter commandline parameters: [y]es, [n]o: ");
    fflush(stdout);
    int c = readanswer();
    // Declining, and an input that has already ended, run without parameters.
    if (c != 'y' && c != 'Y') return;

    enterparameter(slots, &count);
    for (;;) {
        int canextend = count < DIALOGUESLOTS; // fewer than 99 parameters
        int haveparams = count > 1;
        fprintf(stdout, "\nCurrent commandline: ");
        for (int i = 1; i < count; i++) fprintf(stdout, "%s ", slots[i]);
        fprintf(stdout, "\nQuit [q]; confirm [y]%s%s%s: ", canextend ? ", extend [e]" : "",
                haveparams ? ", delete last [l]" : "", haveparams ? ", delete all [a]" : "");
        fflush(stdout);
        c = readanswer();
        // The command line was never confirmed: end of input quits like "q".
        if (c == EOF) c = 'q';
        switch (c) {
        case 'a':
        case 'A':
            for (int i = 1; i < count; i++) slots[i][0] = '\0';
            count = 1;
            break;
        case 'e':
        case 'E':
            if (canextend) enterparameter(slots, &count);
            break;
        case 'l':
        case 'L':
            if (haveparams) slots[--count][0] = '\0';
            break;
        case 'q':
        case 'Q':
            vr_exit(0, nullptr, 0, __FILE__, __LINE__, exit_wait_optn);
        case 'y':
        case 'Y':
            *argc = count;
            return;
        default:
            break;
        }
    }
}

void scancmdline(int *extargc, char ***extargv) {
    int argc = *extargc;
    char **argv = *extargv;
    // The usage texts keep the real program name even after the dialogue.
    const char *progname = (argc > 0 && argv[0] != nullptr) ? argv[0] : PROGRAMNAME;

    if (clickstarted(progname)) {
        exit_wait_optn = 1;
        int intargc;
        char **intargv;
        getintargv(&intargc, &intargv);
        fprintf(stdout, "\n\n");
        if (intargc > 1) {
            *extargc = argc = intargc;
            *extargv = argv = intargv;
        } else {
            free_cmatrix(intargv);
        }
    } else {
        exit_wait_optn = 0;
    }

    int numfiles = 0;
    int unknown = 0; // arguments that matched nothing
    const char *firstunknown = nullptr;
    for (int i = 1; i < argc; i++) {
        const char *arg = argv[i];
        fprintf(stdout, "argv[%d] = '%s'\n", i, arg);
        int taken = takerunoption(argc, argv, i);
        if (taken > 0) {
            // A value after a blank is the next argument.
            if (taken == 2) {
                i++;
                fprintf(stdout, "argv[%d] = '%s'\n", i, argv[i]);
            }
            continue;
        }
        int used = applyswitches(arg, progname);

        // File names: the first is the alignment, the second the user trees.
        // An empty argument names no file.
        if (arg[0] != '-' && arg[0] != '\0' && numfiles < 2) {
            if (numfiles == 0) {
                takefilename(infilename, arg, 1);
                fprintf(stdout, "Input file: %s\n", infilename);
            } else {
                takefilename(intreename, arg, 2);
                fprintf(stdout, "Usertree file: %s\n", intreename);
            }
            numfiles++;
            used = 1;
        }

        if (!used) {
            if (arg[0] == '-') checkvalue(arg);
            fprintf(stderr, "WARNING: commandline parameter %d not recognized (\"%s\")\n", i, arg);
            if (unknown++ == 0) firstunknown = arg;
        }
    }

    // Nothing has been read or written yet: a misspelt option, a value
    // taken for a file name or a file name too many stops the run here.
    if (unknown > 0) {
        fprintf(stdout,
                "\n\n\nUnable to proceed (command-line argument '%.60s'%s not recognized, see "
                "%s -h)\n\n\n",
                firstunknown, unknown > 1 ? " and others" : "", PROGRAMNAME);
        stoprun();
    }

    // A cluster file asks for likelihood mapping, as -lmap does: no menu.
    if (lmclust_optn) runopts.given = 1;

    if (setprefix_optn > 0) setfilenames(setprefix_optn, savenexusjoin_optn, nullptr);
}

void takeprefixvalue(const char *value) {
    takeprefix(value);
}

namespace {

// The lines that the short and the full usage text share.
void usagenames() {
    fprintf(stderr, "  -h               - print usage\n");
    fprintf(stderr, "  -prefix=XXX      - use 'XXX' as filename prefix instead of 'Infilename'\n");
    fprintf(stderr, "                     of 'Infilename' or 'UserTreeFilename'\n");
    fprintf(stderr, "  -param=YYY       - use file 'YYY' for parameter input (instead of stdin)\n");
    fprintf(stderr, "  -threads=<#>     - use <#> worker threads (default: all cores available)\n");
    fprintf(stderr,
            "  -parallelsteps   - run whole puzzling steps in parallel, each step on its own\n");
    fprintf(stderr,
            "                     random stream from seed and step number (results differ\n");
    fprintf(stderr, "                     from a run without it, but not between thread counts)\n");
    fprintf(stderr,
            "  -resume          - continue the quartet pass or the puzzling steps from their\n");
    fprintf(stderr, "                     checkpoints PREFIX.%s and PREFIX.%s\n", "ckp", "stepckp");
    fprintf(stderr,
            "  -lmclust=FILE    - likelihood mapping of the clusters in FILE (NEXUS sets)\n");
}

void usagesitefiles() {
    fprintf(stderr, "  -wsl             - write site llhs to PREFIX.%s (PHILIP-like)\n", "sitelh");
    fprintf(stderr, "  -wsr             - write site rates to PREFIX.%s (PHYLIP-like)\n",
            "siterate");
    fprintf(stderr, "  -wsf             - write splits file PREFIX.%s\n", "splits");
    fprintf(stderr, "  -wtstv           - write pairwise substitutions counts to PREFIX.%s\n",
            "tstv");
    fprintf(stderr, "  -weditdist       - write pairwise substitutions counts to PREFIX.%s\n",
            "editdist");
}

void usagenexus() {
    fprintf(stderr, "  -wsitefreqs      - write site frequencies to PREFIX.%s\n", "sitefreqs");
    fprintf(stderr, "  -wsnex           - write splits in nexus format\n");
    fprintf(stderr, "  -witnex          - write intermediate trees in nexus format\n");
    fprintf(stderr, "  -wallnex         - write all informations possible to nexus files\n");
    fprintf(stderr, "  -nexjoin         - write joint nexus files\n");
    fprintf(stderr, "  -nexsep          - write separate nexus files\n");
}

void usagerefine() {
    fprintf(stderr,
            "  -mlrefine        - refine the puzzling tree by ML (NNI, SPR), write PREFIX.%s\n",
            "mltree");
}

// The options that set what the menu sets; any of them makes the run batch.
void usagenamed() {
    fprintf(stderr,
            "  Analysis and model without the menu (any of these: no menu unless -param=):\n");
    fprintf(stderr, "  -qp              - quartet puzzling (the default without a tree file)\n");
    fprintf(
        stderr,
        "  -lmap[=<#>]      - likelihood mapping of <#> random quartets (all if absent or 0)\n");
    fprintf(stderr, "  -con             - consensus of the user trees\n");
    fprintf(stderr, "  -distonly        - pairwise distances only\n");
    fprintf(stderr,
            "                     (none of these with a tree file: user-tree evaluation)\n");
    fprintf(
        stderr,
        "  -m MODEL         - model, e.g. HKY, TN{2,5}+G4, GTR+I+G, WAG+F, JC2 (or -m=MODEL)\n");
    fprintf(stderr, "  -st DNA|AA|BIN   - type of the data (default: as guessed)\n");
    fprintf(stderr, "  -codonpos=1|2|3|12 - use only these codon positions\n");
    fprintf(stderr, "  -exact           - exact ML quartet likelihoods\n");
    fprintf(stderr, "  -steps=<#>       - number of puzzling steps\n");
    fprintf(stderr, "  -o NAME|<#>      - sequence displayed as outgroup\n");
    fprintf(stderr,
            "  -clock           - clock-like branch lengths too, root by automatic search\n");
    fprintf(stderr, "  -root=<#>        - root of the clock tree on branch <#> (0: automatic)\n");
    fprintf(stderr, "  -estimate=approx|exact - parameter estimates approximate or exact\n");
    fprintf(stderr, "  -estimatetree=nj|quartets|usertree - tree of the parameter estimation\n");
    fprintf(stderr, "  -wqlist          - write the unresolved quartets to PREFIX.%s\n", "qlist");
    fprintf(stderr, "  -wptorder        - write the distinct puzzling step trees to PREFIX.%s\n",
            "ptorder");
    fprintf(stderr, "  -wpstep          - write the chronological step tree list to PREFIX.%s\n",
            "pstep");
    fprintf(stderr, "  -T <#>|AUTO      - number of threads (or -nt <#>, -threads=<#>)\n");
    fprintf(stderr, "  -seed <#>        - random number seed (or -randseed=<#>)\n");
    fprintf(stderr,
            "  -pre XXX         - prefix of the output files (or --prefix XXX, -prefix=XXX)\n");
}

void usagefiles() {
    fprintf(stderr, "  Infilename       - Filename of multiple sequence alignment (PHYLIP, relaxed "
                    "PHYLIP, FASTA or NEXUS)\n");
    fprintf(stderr, "  UserTreeFilename - Filename of the treefile in PHYLIP format\n");
}

} // namespace

void printusage(const char *fname) {
    fprintf(stderr, "\n\nUsage: %s [-h] [options] [ Infilename [ UserTreeFilename ] ]\n\n", fname);
    usagenames();
    fprintf(stderr,
            "  -consmrel        - perform consensus step below 50%% to first incongruence,\n");
    fprintf(stderr, "                     that is a 'relative mayority consensus' is built.\n");
    fprintf(stderr, "  -randseed<#> \n");
    fprintf(stderr,
            "  -randseed=<#>    - use <#> as random number seed, for debug purposes only\n");
    fprintf(stderr, "  -consmrel    or \n");
    fprintf(stderr,
            "  -sub50           - perform consensus step below 50%% to first incongruence\n");
    usagerefine();
    usagesitefiles();
    usagenexus();
    usagenamed();
    usagefiles();
    vr_exit(1, nullptr, 0, __FILE__, __LINE__, exit_wait_optn);
}

void printusagehhh(const char *fname) {
    fprintf(stderr, "\n\nUsage: %s [options] [ Infilename [ UserTreeFilename ] ]\n\n", fname);
    usagenames();
    fprintf(stderr, "  -consmrel    or \n");
    fprintf(stderr,
            "  -sub50           - perform consensus step below 50%% to first incongruence\n");
    fprintf(stderr, "  -randseed<#> or \n");
    fprintf(stderr,
            "  -randseed=<#>    - use <#> as random number seed, for debug purposes only\n");
    fprintf(stderr, "  -wlmaptab        - write likelihood map to PREFIX.%s\n", "lmaptab");
    fprintf(stderr, "  -lmapeps         - write only the EPS likelihood mapping diagram\n");
    fprintf(stderr, "  -lmapsvg         - write only the SVG likelihood mapping diagram\n");
    fprintf(stderr, "  -wqf             - write quartet file to PREFIX.%s\n", "allquart");
    fprintf(stderr, "  -rqf             - read quartet file from PREFIX.%s\n", "allquart");
    fprintf(stderr, "  -wqlb            - write quart llhs to PREFIX.%s (bin)  [non-parallel]\n",
            "allquartlh");
    fprintf(stderr, "  -wqla            - write quart llhs to PREFIX.%s (ASCII)[non-parallel]\n",
            "allquartlh");
    fprintf(stderr,
            "  -wqltb           - like '-wqlb' with inner quartet edge length  [non-parallel]\n");
    fprintf(stderr,
            "  -wqlta           - like '-wqla' with inner quartet edge length  [non-parallel]\n");
    fprintf(stderr, "  -wallptrees      - write successively all puzzling trees to PREFIX.%s\n",
            "ptall");
    usagesitefiles();
    fprintf(stderr, "  -splitoccur      - output split occurrence in trees to PREFIX.%s\n",
            "splitoccur");
    fprintf(stderr,
            "  -aliinfo         - compute informative sites along the alignment to PREFIX.%s "
            "(Pelmora format)\n",
            "aliinfo");
    fprintf(stderr,
            "  -aliinfonum      - compute informative site counts along the alignment to "
            "PREFIX.%s (Tarnvik format)\n",
            "aliinfonum");
    fprintf(stderr, "  -infows=<#>      - window size for aliinfo [500]\n");
    fprintf(stderr, "  -infoss=<#>      - step size for aliinfo [25]\n");
    fprintf(stderr, "  -wtvsf           - write stats for Tarnvik to PREFIX.%s\n", "tvstats");
    fprintf(stderr, "  -tarnvik        - write stats for Tarnvik to PREFIX.%s\n", "tvstats");
    fprintf(stderr, "  -statsonly       - stop after writing alignment stats\n");
    usagenexus();
    fprintf(stderr, "  -bestq           - use best quart, no Bayesian weights\n");
    fprintf(stderr, "  -quartml         - use approximate ML for quartet evaluation\n");
    fprintf(stderr,
            "  -quartmlapprox   - use approximate ML for quartet evaluation (= -quartml)\n");
    fprintf(stderr, "  -quartmlexact    - use exact ML for quartet evaluation\n");
    fprintf(stderr, "  -quartme         - use ME for quartet evaluation\n");
    fprintf(stderr, "  -quartmp         - use MP for quartet evaluation\n");
    fprintf(stderr,
            "  -quartnj         - use NJ for quartet evaluation (should be identical to ME)\n");
    fprintf(stderr, "  -printrmat       - print rate matrix to screen\n");
    fprintf(stderr,
            "  -consensus       - construct a consensus tree from user trees   [non-parallel]\n");
    fprintf(stderr, "  -usebranch       - use branch length from usertree file\n");
    fprintf(stderr,
            "  -zarik           - reads quartet set and sets puzzling step orders to 1,2,...n\n");
    fprintf(stderr, "  -rootstart       - always start with a quartet containing the outgroup\n");
    fprintf(stderr, "  -rootqonly       - only use quartets containing the outgroup\n");
    fprintf(stderr, "                     (implies -rootstart)\n");
    fprintf(stderr, "  -rssm            - read subset matrix from PREFIX.%s for missing data\n",
            "subsetmatr");
    fprintf(stderr, "  -notreetest      - skip test for usertree topologies (KH, SH, ELW)\n");
    fprintf(stderr, "  -notreelh        - skip likelihood/branch length (QP or consensus)\n");
    fprintf(stderr, "  -qsupport        - prints quartet support for incorporated splits\n");
    usagerefine();
    fprintf(stderr, "  -voting<#>   or\n");
    fprintf(stderr,
            "  -voting=<#>      - use voting scheme <#> in the puzzling step (default=%d)\n",
            pstep_voting_optn);
    for (int i = 1; i <= NUMVOTINGSCHEMES; i++)
        fprintf(stderr, "                     %3d: %s\n", i, voting_string(i));
    usagenamed();
    usagefiles();
    fprintf(stderr, "\n");
    fprintf(stderr, "Note: flags -wqlb, -wqla as well as -wqltb, -wqlta do exclude each other.\n");
    fprintf(stderr, "      If several given, the last one is in effect.\n");
    fprintf(stderr, "\n");
    fprintf(stderr, "  not yet implemented in this version:\n");
    fprintf(stderr,
            "  -wslb            - write site lhs to PREFIX.sitelhb (binary)         [not yet]\n");
    fprintf(stderr,
            "  -wsrb            - write site rates to PREFIX.siterateb (binary)     [not yet]\n");
    fprintf(stderr,
            "  -wparam          - write params to PREFIX.param                      [not yet]\n");
    fprintf(stderr,
            "  -consth=<#>      - consensus threshold, e.g. 50=M_50 consensus       [not yet]\n");
    fprintf(stderr,
            "  -wqnex           - write quartets in nexus format                    [not yet]\n");
    fprintf(stderr,
            "  -wsth=<#>        - split threshold, e.g. 50 - splits of the M_50     [not yet]\n");
    fprintf(stderr,
            "  -wsnex=<#>       - write splits with > <#>%% occurence - nexus format [not yet]\n");
    fprintf(stderr,
            "  -quartml         - use ML values to evaluate quartets                [not yet]\n");
    fprintf(stderr,
            "  -quartmlapprox   - use approximate ML values to evaluate quartets    [default]\n");
    fprintf(stderr,
            "  -quartnj         - use NJ to evaluate quartets                       [not yet]\n");
    fprintf(stderr,
            "  -quartme         - use ME to evaluate quartets                       [not yet]\n");
    fprintf(stderr,
            "  -quartpars       - use parsimony to evaluate quartets                [not yet]\n");
    fprintf(stderr, "\n");
    vr_exit(2, nullptr, 0, __FILE__, __LINE__, exit_wait_optn);
}

void printversion() {
    fprintf(stderr, "vorran (%s) %s\n", PROGRAMNAME, VORRAN_VERSION);
    vr_exit(0, nullptr, 0, __FILE__, __LINE__, exit_wait_optn);
}

int outputnamecount() {
    return (int)(sizeof outputnames / sizeof outputnames[0] +
                 sizeof nexusnames / sizeof nexusnames[0]);
}

char *outputnamebuffer(int i) {
    const int n = (int)(sizeof outputnames / sizeof outputnames[0]);
    return i < n ? outputnames[i].buffer : nexusnames[i - n].buffer;
}

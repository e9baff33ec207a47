// The named options: read from the command line into runopts, and applied
// to the settings when the menu starts, each with the effect of the menu
// key that sets the same thing.
#include "control/runoptions.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "control/menustate.h"

// Filled by takerunoption while the command line is read and acted on by applyrunoptions. In
// between it only records wishes, because most checks need the alignment and the analysis to be
// known.
runoptions runopts;

namespace {

// How an option takes its value.
enum valueform {
    VALUE_NONE,     // no value
    VALUE_EQUALS,   // -name=value
    VALUE_OPTIONAL, // -name or -name=value
    VALUE_BLANK     // -name value or -name=value (the forms of other ML programs)
};

// Spellings of the same option share one id, as -T and -nt do, so takeoption handles each setting
// once.
enum optionid {
    OPT_MODEL,
    OPT_SEQTYPE,
    OPT_THREADS,
    OPT_SEED,
    OPT_PREFIX,
    OPT_OUTGROUP,
    OPT_QP,
    OPT_LMAP,
    OPT_CONS,
    OPT_DIST,
    OPT_EXACT,
    OPT_STEPS,
    OPT_CLOCK,
    OPT_ROOT,
    OPT_ESTIMATE,
    OPT_ESTTREE,
    OPT_CODONPOS,
    OPT_WQLIST,
    OPT_WPTORDER,
    OPT_WPSTEP
};

// takerunoption picks the row by name, checks the form of the value and passes the row on to
// takeoption, whose messages show the spelling that was typed.
struct namedoption {
    const char *name;
    int id;
    int form;
    const char *value; // what the value is, for messages
};

// Matched exactly (with "=value" where a value may follow), never by prefix.
const namedoption options[] = {
    {"-m", OPT_MODEL, VALUE_BLANK, "MODEL"},
    {"-st", OPT_SEQTYPE, VALUE_BLANK, "DNA|AA|BIN"},
    {"-T", OPT_THREADS, VALUE_BLANK, "N|AUTO"},
    {"-nt", OPT_THREADS, VALUE_BLANK, "N|AUTO"},
    {"-seed", OPT_SEED, VALUE_BLANK, "N"},
    {"--seed", OPT_SEED, VALUE_BLANK, "N"},
    {"-pre", OPT_PREFIX, VALUE_BLANK, "PREFIX"},
    {"--prefix", OPT_PREFIX, VALUE_BLANK, "PREFIX"},
    {"-o", OPT_OUTGROUP, VALUE_BLANK, "NAME|NUMBER"},
    {"-qp", OPT_QP, VALUE_NONE, ""},
    {"-lmap", OPT_LMAP, VALUE_OPTIONAL, "N"},
    {"-con", OPT_CONS, VALUE_NONE, ""},
    {"-distonly", OPT_DIST, VALUE_NONE, ""},
    {"-exact", OPT_EXACT, VALUE_NONE, ""},
    {"-steps", OPT_STEPS, VALUE_EQUALS, "N"},
    {"-clock", OPT_CLOCK, VALUE_NONE, ""},
    {"-root", OPT_ROOT, VALUE_EQUALS, "N"},
    {"-estimate", OPT_ESTIMATE, VALUE_EQUALS, "approx|exact"},
    {"-estimatetree", OPT_ESTTREE, VALUE_EQUALS, "nj|quartets|usertree"},
    {"-codonpos", OPT_CODONPOS, VALUE_EQUALS, "1|2|3|12"},
    {"-wqlist", OPT_WQLIST, VALUE_NONE, ""},
    {"-wptorder", OPT_WPTORDER, VALUE_NONE, ""},
    {"-wpstep", OPT_WPSTEP, VALUE_NONE, ""},
};

// The option that chose the analysis, for the message when another one does.
const char *analysisoption = nullptr;

// Callers count on this not returning: they go on to use a number that was not read if it did, and
// outgroupnumber has no return value after it. The message is cut at 599 characters.
[[noreturn]] void refuse(const char *format, ...) {
    char text[600];
    va_list ap;
    va_start(ap, format);
    vsnprintf(text, sizeof text, format, ap);
    va_end(ap);
    fprintf(stdout, "\n\n\nUnable to proceed (%s)\n\n\n", text);
    vr_exit(1, nullptr, 0, __FILE__, __LINE__, exit_wait_optn);
}

// A value shown in a message: at most 60 characters of it.
const char *shown(const char *value) {
    // The buffer is shared by all calls, so a message can show only one value through this
    // function; a second call would overwrite the first.
    static char buffer[64];
    snprintf(buffer, sizeof buffer, "%.60s", value);
    return buffer;
}

// A whole number from lo to hi in value, or false.
bool wholenumber(const char *value, uint64_t lo, uint64_t hi, uint64_t *result) {
    // strtoull would skip blanks and accept a sign, turning "-1" into a huge number, so the first
    // character must be a digit.
    if (value[0] < '0' || value[0] > '9') return false;
    errno = 0;
    char *end = nullptr;
    unsigned long long v = strtoull(value, &end, 10);
    // errno reports overflow, and *end a rest such as the x in "12x". The result is written only
    // when the number is accepted.
    if (errno != 0 || *end != '\0' || v < lo || v > hi) return false;
    *result = v;
    return true;
}

// Naming the same analysis twice is allowed. The option's name is kept because applyanalysis also
// needs it, for the conflict with a cluster file.
void setanalysis(const namedoption &o, int analysis) {
    if (runopts.analysis != RUN_DEFAULT && runopts.analysis != analysis)
        refuse("options %s and %s exclude each other", analysisoption, o.name);
    runopts.analysis = analysis;
    analysisoption = o.name;
}

void takethreadsvalue(const namedoption &o, const char *value) {
    uint64_t n;
    if (strcasecmp(value, "AUTO") == 0) {
        // 0 stands for all available cores. It can be asked for only by AUTO, since a written 0 is
        // below the range accepted next.
        threads_optn = 0;
    } else if (wholenumber(value, 1, MAXTHREADS, &n)) {
        threads_optn = (int)n;
    } else {
        refuse("option %s: '%s' is not a number of threads from 1 to %d, or AUTO", o.name,
               shown(value), MAXTHREADS);
    }
}

// Threads, seed and prefix take effect here; the other options are noted in runopts for
// applyrunoptions. The value can be null only for options without a value and for a plain -lmap,
// as takerunoption has checked the form. When an option is repeated, the later value replaces the
// earlier one, except that two different analyses are refused.
void takeoption(const namedoption &o, const char *value) {
    uint64_t n;
    char why[400];
    switch (o.id) {
    case OPT_MODEL:
        if (!parsemodelchoice(value, &runopts.model, why, sizeof why))
            refuse("option %s %s: %s", o.name, shown(value), why);
        runopts.modelgiven = 1;
        break;
    case OPT_SEQTYPE:
        runopts.datatypegiven = 1;
        if (strcasecmp(value, "DNA") == 0)
            runopts.datatype = 0;
        else if (strcasecmp(value, "AA") == 0)
            runopts.datatype = 1;
        else if (strcasecmp(value, "BIN") == 0)
            runopts.datatype = 2;
        else
            refuse("option %s: '%s' is not a data type (DNA, AA or BIN)", o.name, shown(value));
        break;
    case OPT_THREADS:
        takethreadsvalue(o, value);
        break;
    case OPT_SEED:
        // The limit is INT_MAX because the seed is stored as an int.
        if (!wholenumber(value, 0, INT_MAX, &n))
            refuse("option %s: '%s' is not a seed from 0 to %d", o.name, shown(value), INT_MAX);
        randseed = (int)n;
        break;
    case OPT_PREFIX:
        takeprefixvalue(value);
        break;
    case OPT_OUTGROUP:
        // Kept as text, since only outgroupnumber, with the sequence names at hand, can tell a
        // name from a number. Text longer than the field is cut.
        snprintf(runopts.outgroup, sizeof runopts.outgroup, "%s", value);
        runopts.outgroupgiven = 1;
        break;
    case OPT_QP:
        setanalysis(o, RUN_QP);
        break;
    case OPT_LMAP:
        setanalysis(o, RUN_LMAP);
        // 0 asks for all quartets, so -lmap and -lmap=0 mean the same.
        runopts.lmapquartets = 0;
        if (value != nullptr) {
            if (!wholenumber(value, 0, UINT32_MAX, &n))
                refuse("option %s: '%s' is not a number of quartets from 0 (all) to %lu", o.name,
                       shown(value), (unsigned long)UINT32_MAX);
            runopts.lmapquartets = (uli)n;
        }
        break;
    case OPT_CONS:
        setanalysis(o, RUN_CONS);
        break;
    case OPT_DIST:
        setanalysis(o, RUN_DIST);
        break;
    case OPT_EXACT:
        runopts.exact = 1;
        break;
    case OPT_STEPS:
        // 0 is excluded because applytreesettings takes runopts.steps == 0 to mean that the option
        // was not given.
        if (!wholenumber(value, 1, UINT32_MAX, &n))
            refuse("option %s: '%s' is not a number of puzzling steps from 1 to %lu", o.name,
                   shown(value), (unsigned long)UINT32_MAX);
        runopts.steps = (uli)n;
        break;
    case OPT_CLOCK:
        runopts.clock = 1;
        break;
    case OPT_ROOT:
        // Only the lower bound can be settled here; the number of branches depends on the number
        // of sequences and is checked in applytreesettings. As 0 is a valid value, rootgiven
        // records that the option was present.
        if (!wholenumber(value, 0, INT_MAX, &n))
            refuse("option %s: '%s' is not a branch number (0 for the automatic search)", o.name,
                   shown(value));
        runopts.rootgiven = 1;
        runopts.root = (int)n;
        break;
    case OPT_ESTIMATE:
        if (strcmp(value, "approx") == 0)
            runopts.estimate = EST_APPROX;
        else if (strcmp(value, "exact") == 0)
            runopts.estimate = EST_EXACT;
        else
            refuse("option %s: '%s' is neither approx nor exact", o.name, shown(value));
        break;
    case OPT_ESTTREE:
        if (strcmp(value, "nj") == 0)
            runopts.esttree = ESTTREE_NJ;
        else if (strcmp(value, "quartets") == 0)
            runopts.esttree = ESTTREE_QUARTETS;
        else if (strcmp(value, "usertree") == 0)
            runopts.esttree = ESTTREE_USERTREE;
        else
            refuse("option %s: '%s' is not one of nj, quartets, usertree", o.name, shown(value));
        break;
    case OPT_CODONPOS:
        // The positions 1 to 3 stand for themselves and 4 for "12". 0 is left to mean that the
        // option was not given.
        if (strcmp(value, "1") == 0 || strcmp(value, "2") == 0 || strcmp(value, "3") == 0)
            runopts.codonpos = value[0] - '0';
        else if (strcmp(value, "12") == 0)
            runopts.codonpos = 4;
        else
            refuse("option %s: '%s' is not one of 1, 2, 3, 12", o.name, shown(value));
        break;
    case OPT_WQLIST:
        runopts.wqlist = 1;
        break;
    case OPT_WPTORDER:
        runopts.wptorder = 1;
        break;
    case OPT_WPSTEP:
        runopts.wpstep = 1;
        break;
    default:
        break;
    }
}

// ---------------------------------------------------------------------------
// Applying the options

const char *datatypename(int type) {
    return type == 0 ? "nucleotides" : type == 1 ? "amino acids" : "binary states";
}

// The spellings that -st accepts, so that the advice in applymodel's message can be typed as
// shown.
const char *datatypeoption(int type) {
    return type == 0 ? "DNA" : type == 1 ? "AA" : "BIN";
}

// An option of analysis-specific settings; the run ends when it does not
// apply to the analysis.
void needanalysis(bool applies, const char *option, const char *which) {
    if (!applies) refuse("option %s applies only to %s", option, which);
}

// The amino-acid matrix's own frequencies.
void aamodelfrequencies(int aamodel, double *f) {
    // The table's function takes the matrix along with the frequencies. Only f is wanted here, so
    // q is released at once.
    dmatrix q = new_dmatrix(20, 20);
    aamodels[aamodel].data(q, f);
    free_dmatrix(q);
}

// The frequencies as the menu's frequency dialogue stores percentages typed
// for every state but the last, which gets the rest.
void setpercentfrequencies(const double *percent) {
    tstvf84 = 0.0;
    Frequ_optn = 0;
    double sum = 0.0;
    // The last state is not copied but gets what is left, so the frequencies add up to 1 whatever
    // the rounding. The percentages 30, 20, 20, 30 store 0.3, 0.2 and 0.2, and the rest is 0.3.
    for (int i = 0; i < tpmradix - 1; i++) {
        Freqtpm[i] = percent[i] / 100.0;
        sum += Freqtpm[i];
    }
    double last = 1.0 - sum;
    // When the last frequency is meant to be 0, rounding can push the sum slightly above 1; the
    // negative rest becomes 0.
    Freqtpm[tpmradix - 1] = last > 0.0 ? last : 0.0;
}

// Needs tpmradix to be that of the chosen model, so it runs after applymodel. For FREQ_GIVEN the
// number of values was matched to the model's states when the option was parsed.
void applyfrequencies(const modelchoice *m) {
    double percent[MODELMAXSTATES];
    switch (m->freqs) {
    case FREQ_EQUAL:
        // Four states get 25 percent each, sixteen doublets 6.25.
        for (int i = 0; i < tpmradix; i++) percent[i] = 100.0 / tpmradix;
        break;
    case FREQ_GIVEN:
        for (int i = 0; i < tpmradix; i++) percent[i] = m->freq[i] * 100.0;
        break;
    case FREQ_MODEL: {
        double f[20], sum = 0.0;
        aamodelfrequencies(m->aamodel, f);
        for (int i = 0; i < 20; i++) sum += f[i];
        // Dividing by the sum makes the percentages total 100 even if the matrix's frequencies are
        // rounded.
        for (int i = 0; i < 20; i++) percent[i] = f[i] / sum * 100.0;
        break;
    }
    default:
        // Frequ_optn set means that estimated frequencies are in force already. This branch
        // returns early because setpercentfrequencies would clear that flag.
        if (!Frequ_optn) estimatebasefreqs();
        return;
    }
    setpercentfrequencies(percent);
}

// Keys t and r: the transition parameters as given, with the menu's rule
// that equal transition rates make TN the HKY model.
void applytransitions(double tsparam, double yrparam, bool tn) {
    tstvf84 = 0.0;
    TSparam = tsparam;
    // Keeps the given parameters from being replaced by estimates.
    optim_optn = 0;
    if (!tn) return;
    // The exact comparison is enough, since equal rates divide to exactly 1: TN{4,4} becomes HKY
    // with a TSparam of 2.
    if (yrparam == 1.0) {
        TN_optn = 0;
        GTR_optn = 0;
        HKY_optn = 1;
        YRparam = 1.0;
    } else {
        YRparam = yrparam;
    }
}

void applymodel(const modelchoice *m) {
    // data_optn has to be final by now, which is why applyrunoptions sets the data type first.
    if (m->datatype != data_optn)
        refuse("option -m %s: a model for %s, but the data are read as %s (-st=%s reads them as "
               "%s)",
               m->name, datatypename(m->datatype), datatypename(data_optn),
               datatypeoption(m->datatype), datatypename(m->datatype));
    switch (m->family) {
    case MODEL_HKY:
    case MODEL_TN:
    case MODEL_GTR: {
        // The menu's cycle HKY, TN, GTR, from single-site coding.
        const bool wasdoublets = doublets();
        // The question about doublets has to be asked before this call selects the single-site
        // model. Data that were coded as doublets are then coded again.
        menusethky();
        if (wasdoublets) menurecodeandestimate();
        // GTR passes through TN, as with repeated presses of the key, so both calls are made for
        // it.
        if (m->family != MODEL_HKY) menusettn();
        if (m->family == MODEL_GTR) menusetgtr();
        // JC and F81 come here as well, with the kappa of 1 set by the parser.
        if (m->family == MODEL_HKY && m->ratesgiven)
            applytransitions(tsparamofkappa(m->kappa), 1.0, false);
        if (m->family == MODEL_TN && m->ratesgiven) {
            double ts, yr;
            tnparamsofrates(m->kappar, m->kappay, &ts, &yr);
            applytransitions(ts, yr, true);
        }
        if (m->family == MODEL_GTR && m->ratesgiven)
            for (int k = 0; k < 6; k++) *gtrrate(k) = m->gtr[k];
        // GTR without rates: estimated, as key 0 of the menu has them.
        if (m->estimategtrrates) optim_optn = 1;
        break;
    }
    case MODEL_SH:
        if (!menushavailable())
            refuse("option -m %s: doublets need an even number of sites or a multiple of 3 (the "
                   "alignment has %d)",
                   m->name, Maxseqc);
        menusetsh();
        if (m->ratesgiven) applytransitions(tsparamofkappa(m->kappa), 1.0, false);
        break;
    case MODEL_AMINO:
        aamodel_optn = m->aamodel;
        // Turns the automatic choice off, so that the named matrix stays.
        auto_aamodel = 0;
        break;
    default:
        break; // binary data have the one model
    }
}

// Key h: the codon positions of single-site nucleotides, or doublets of the
// first two codon positions.
void applycodonpositions(int codonpos) {
    if (data_optn != 0 || Maxseqc % 3 != 0)
        refuse("option -codonpos applies only to nucleotides whose length is a multiple of 3");
    // Doublets can only use positions 1 and 2 together, which is code 4. If SHcodon is already 1,
    // the data are coded that way and nothing is done.
    if (doublets()) {
        if (codonpos != 4)
            refuse("option -codonpos: doublets are formed from positions 12 (-codonpos=12) or "
                   "from consecutive sites");
        if (SHcodon == 1) return;
        SHcodon = 1;
    } else {
        codon_optn = codonpos;
    }
    menurecode();
    // The selected positions can have a composition of their own, so estimated frequencies are
    // taken again after the recoding; given ones are left alone.
    if (Frequ_optn) estimatebasefreqs();
}

void applyrates(const modelchoice *m) {
    // The sum matches the tests in gammarates and invariablesites: 1 is Gamma, 2 is invariable
    // sites, 3 both.
    int mode = (m->invariable ? 2 : 0) + (m->gamma ? 1 : 0);
    if (mode != 0) menusetrhetmode(mode);
    if (m->pinvgiven) {
        fracinv_optim = 0;
        fracinv = m->pinv;
    }
    if (m->alphagiven) {
        grate_optim = 0;
        // Geta is not alpha itself but 1 / (alpha + 1): an alpha of 1 is stored as 0.5, and a
        // larger alpha gives a smaller value.
        Geta = 1.0 / (m->alpha + 1.0);
    }
    if (m->gamma) numcats = m->ncat;
}

// The sequence named (in full) by text, or else numbered by it (1-based).
int outgroupnumber(const char *text) {
    // Names are tried before numbers, so a sequence that is called "3" wins over the third
    // sequence. The result counts from 0 in both cases.
    for (int i = 0; i < Maxspc; i++)
        if (strcmp(seqname(i), text) == 0) return i;
    uint64_t n;
    if (wholenumber(text, 1, (uint64_t)Maxspc, &n)) return (int)n - 1;
    refuse("option -o: no sequence is named '%s' (give a name, or a number from 1 to %d)",
           shown(text), Maxspc);
}

void applyanalysis() {
    // A cluster file has set likelihood mapping of its clusters.
    if (lmclust_optn && runopts.analysis != RUN_DEFAULT && runopts.analysis != RUN_LMAP)
        refuse("options -lmclust= and %s exclude each other", analysisoption);
    // seqnumcheck is 0 for 4 to 257 sequences, 1 for fewer and 2 for more. Without an analysis
    // option the settings stay as they are.
    switch (runopts.analysis) {
    case RUN_QP:
        if (seqnumcheck != 0)
            refuse("option -qp: quartet puzzling needs 4 to 257 sequences (the alignment has %d)",
                   Maxspc);
        typ_optn = 0;
        vorranmode = 0;
        break;
    case RUN_LMAP:
        if (seqnumcheck == 1) refuse("option -lmap: likelihood mapping needs at least 4 sequences");
        if (seqnumcheck == 2 && runopts.lmapquartets == 0)
            refuse("option -lmap: the quartets of more than 257 sequences are too many to map all; "
                   "give a sample, e.g. -lmap=10000");
        typ_optn = 1;
        // Has to be set before compnumqts is called, so that the call finds the requested number.
        lmqts = runopts.lmapquartets;
        compnumqts();
        break;
    case RUN_CONS:
        typ_optn = 0;
        vorranmode = 2;
        break;
    case RUN_DIST:
        typ_optn = 0;
        vorranmode = 3;
        break;
    default:
        break;
    }
}

void applyestimation() {
    if (runopts.estimate != EST_UNSET) {
        // Reads the rate model and whether its fraction is estimated, so applyrates must have run.
        // With +I{p} the fraction is fixed and approx is allowed.
        if (runopts.estimate == EST_APPROX && invariablesites() && fracinv_optim)
            refuse("option -estimate=approx: the fraction of invariable sites is estimated exactly "
                   "only (-estimate=exact, or give the fraction: +I{p})");
        approxp_optn = runopts.estimate == EST_APPROX ? 1 : 0;
    }
    switch (runopts.esttree) {
    case ESTTREE_USERTREE:
        needanalysis(usertreeanalysis(), "-estimatetree=usertree",
                     "the evaluation and the consensus of user trees");
        utree_optn = 1;
        qcalg_optn = 0;
        break;
    case ESTTREE_NJ:
        // utree_optn is cleared only where the analysis works on user trees; elsewhere it is left
        // untouched.
        if (usertreeanalysis()) utree_optn = 0;
        qcalg_optn = 0;
        break;
    case ESTTREE_QUARTETS:
        if (seqnumcheck == 1)
            refuse("option -estimatetree=quartets: the alignment has no quartets (3 sequences)");
        if (usertreeanalysis()) utree_optn = 0;
        qcalg_optn = 1;
        break;
    default:
        break;
    }
}

// Each option is checked against the analysis that applyanalysis has set, and the run ends rather
// than ignore an option that has no effect there.
void applytreesettings() {
    if (runopts.exact) {
        needanalysis(qpuzzling() || lmapping(), "-exact",
                     "quartet puzzling and likelihood mapping");
        quartcrit_optn = 1;
        approxqp_optn = 0;
    }
    if (runopts.steps != 0) {
        needanalysis(qpuzzling(), "-steps", "quartet puzzling");
        Numtrial = runopts.steps;
    }
    if (runopts.outgroupgiven) {
        needanalysis(outgroupshown(), "-o", "quartet puzzling and the consensus of user trees");
        outgroup = outgroupnumber(runopts.outgroup);
    }
    if (runopts.clock || runopts.rootgiven) {
        needanalysis(withclockoptions(), runopts.clock ? "-clock" : "-root",
                     "quartet puzzling and the evaluation and consensus of user trees");
        // -root alone turns the clock on too, since a root position is only used with it.
        compclock = 1;
    }
    if (runopts.rootgiven) {
        // An unrooted tree of n sequences has at most 2n - 3 branches, so 5 sequences allow the
        // numbers 1 to 7.
        if (runopts.root > 2 * Maxspc - 3)
            refuse("option -root: %d is not a branch from 1 to %d (0 for the automatic search)",
                   runopts.root, 2 * Maxspc - 3);
        // Branches count from 0 internally, so the 0 for the automatic search becomes -1.
        locroot = runopts.root - 1;
    }
    if (runopts.wqlist) {
        needanalysis(qpuzzling(), "-wqlist", "quartet puzzling");
        show_optn = 1;
    }
    if (runopts.wptorder || runopts.wpstep) {
        needanalysis(qpuzzling(), runopts.wptorder ? "-wptorder" : "-wpstep", "quartet puzzling");
        // 1 lists the orders, 3 the steps and 2 both.
        listqptrees_optn = runopts.wptorder && runopts.wpstep ? 2 : runopts.wptorder ? 1 : 3;
    }
}

} // namespace

// Zero bytes mean "not given" throughout runopts. analysisoption lies outside the structure and
// has to be cleared with it, or a later message could name an old option.
void resetrunoptions() {
    memset(&runopts, 0, sizeof runopts);
    analysisoption = nullptr;
}

// Returns how many arguments were used: 0 if the argument is none of these options, 1 for an
// option standing alone or with "=value", 2 if the next argument was its value. The caller has to
// skip that many.
int takerunoption(int argc, char **argv, int i) {
    const char *arg = argv[i];
    for (const namedoption &o : options) {
        size_t len = strlen(o.name);
        // After the name only the end or '=' may come. This lets "-steps=100" pass over the row of
        // "-st", whose three characters it also begins with.
        if (strncmp(arg, o.name, len) != 0 || (arg[len] != '\0' && arg[len] != '=')) continue;
        runopts.given = 1;
        const char *value = arg[len] == '=' ? arg + len + 1 : nullptr;
        int used = 1;
        switch (o.form) {
        case VALUE_NONE:
            if (value != nullptr) refuse("option %s takes no value", o.name);
            break;
        case VALUE_EQUALS:
            if (value == nullptr)
                refuse("option %s needs its value after '=': %s=%s", o.name, o.name, o.value);
            break;
        case VALUE_OPTIONAL:
            // A number after a blank is a value given in the wrong form, not
            // a file name.
            if (value == nullptr && i + 1 < argc && argv[i + 1][0] >= '0' &&
                argv[i + 1][0] <= '9' && strspn(argv[i + 1], "0123456789") == strlen(argv[i + 1]))
                refuse("option %s takes its value after '=': %s=%s", o.name, o.name, argv[i + 1]);
            break;
        default:
            if (value == nullptr) {
                // An argument starting with '-' is taken for the next option and not for a value.
                // Such a value has to be written with '='.
                if (i + 1 >= argc || argv[i + 1][0] == '-' || argv[i + 1][0] == '\0')
                    refuse("option %s needs a value: %s %s or %s=%s", o.name, o.name, o.value,
                           o.name, o.value);
                value = argv[i + 1];
                used = 2;
            }
            break;
        }
        // Catches "-m=", where the value is present but empty.
        if (value != nullptr && value[0] == '\0' && o.form != VALUE_NONE)
            refuse("option %s needs a value: %s=%s", o.name, o.name, o.value);
        takeoption(o, value);
        return used;
    }
    return 0;
}

// The order matters. The analysis comes first because the tree settings are checked against it,
// and the data type before the model that must fit it. Codon positions follow the model, as they
// depend on whether doublets are in use. Frequencies and rates come after the recoding, and the
// estimation settings after the rates they look at.
void applyrunoptions() {
    applyanalysis();
    if (runopts.datatypegiven && runopts.datatype != data_optn) menusetdatatype(runopts.datatype);
    if (runopts.modelgiven) applymodel(&runopts.model);
    if (runopts.codonpos != 0) applycodonpositions(runopts.codonpos);
    if (runopts.modelgiven) {
        applyfrequencies(&runopts.model);
        applyrates(&runopts.model);
    }
    applyestimation();
    applytreesettings();
}

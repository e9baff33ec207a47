// The -m model string: the model name with its optional values, the rate
// heterogeneity terms +I and +G and the frequency terms +F, +FQ and +F{...}.
#include "control/modelchoice.h"

#include <cctype>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "model/aamodels.h"

namespace {

// How many values a model takes in braces.
enum bracevalues { NOVALUES, ONEVALUE, TWOVALUES, GTRVALUES };

// Several rows may share one meaning, as JC and JC69 do. findmodel returns a pointer to a row, and
// parsemodelchoice copies its family and frequencies into the choice and derives the data type and
// number of states from the family.
struct modelname {
    const char *name;
    int family;
    int freqs;     // the default frequencies
    bool kappaone; // JC and F81: kappa fixed to 1
    int values;    // bracevalues
};

// The names of the models that are not amino-acid matrices, any case. JC,
// F81 and K80 are HKY with kappa 1 and / or equal frequencies.
const modelname modelnames[] = {
    {"JC", MODEL_HKY, FREQ_EQUAL, true, NOVALUES},
    {"JC69", MODEL_HKY, FREQ_EQUAL, true, NOVALUES},
    {"F81", MODEL_HKY, FREQ_COUNTED, true, NOVALUES},
    {"K80", MODEL_HKY, FREQ_EQUAL, false, ONEVALUE},
    {"K2P", MODEL_HKY, FREQ_EQUAL, false, ONEVALUE},
    {"HKY", MODEL_HKY, FREQ_COUNTED, false, ONEVALUE},
    {"HKY85", MODEL_HKY, FREQ_COUNTED, false, ONEVALUE},
    {"TN", MODEL_TN, FREQ_COUNTED, false, TWOVALUES},
    {"TN93", MODEL_TN, FREQ_COUNTED, false, TWOVALUES},
    {"TrN", MODEL_TN, FREQ_COUNTED, false, TWOVALUES},
    {"GTR", MODEL_GTR, FREQ_COUNTED, false, GTRVALUES},
    {"SH", MODEL_SH, FREQ_COUNTED, false, ONEVALUE},
    {"GTR2", MODEL_BINARY, FREQ_COUNTED, false, NOVALUES},
    {"JC2", MODEL_BINARY, FREQ_EQUAL, false, NOVALUES},
};

// The names of the message about an unknown model (the other names are
// alternatives of these).
const char *const SHOWNNAMES[] = {"JC", "F81", "K80", "HKY", "TN", "GTR", "SH", "GTR2", "JC2"};

// An amino-acid matrix: its own frequencies by default, no values in braces.
const modelname AMINOMODEL = {"", MODEL_AMINO, FREQ_MODEL, false, NOVALUES};

// The amino-acid matrices are the rows of the model table, named by their
// labels or by the names that leave the label's number out.
struct aaalias {
    const char *name;
    // The label handed to findaamodel, which gives the row in aamodels.
    const char *id;
};
const aaalias aaaliases[] = {{"mtREV", "mtrev24"}, {"cpREV", "cprev45"}};

// The text at b goes on after len characters (a '{' or '+' may follow), so it cannot be compared
// as a whole string. The length test keeps "HKY" from matching "HKY85": 5 is not 3.
bool samename(const char *a, const char *b, size_t len) {
    return strlen(a) == len && strncasecmp(a, b, len) == 0;
}

// The row of the amino-acid matrix named by the len characters at name, -1
// for none.
int findaaname(const char *name, size_t len) {
    // Labels go before aliases. Either way the result is an index into aamodels, which
    // parsemodelchoice stores as the choice's aamodel.
    for (int m = 0; m < NUMAAMODELS; m++)
        if (samename(aamodels[m].label, name, len)) return m;
    for (const aaalias &a : aaaliases)
        if (samename(a.name, name, len)) return findaamodel(a.id);
    return -1;
}

// The model names, for the message about an unknown one.
void knownmodels(char *buf, size_t len) {
    // snprintf returns the length it wanted to write, so n can pass len once the list is cut. The
    // tests n < len then stop further writing and keep len - n from wrapping round.
    size_t n = 0;
    buf[0] = '\0';
    for (const char *name : SHOWNNAMES)
        if (n < len) n += (size_t)snprintf(buf + n, len - n, "%s%s", n ? ", " : "", name);
    // A matrix that has an alias is listed by the alias, so the message offers mtREV rather than
    // mtrev24.
    for (int m = 0; m < NUMAAMODELS; m++) {
        const char *label = aamodels[m].label;
        for (const aaalias &a : aaaliases)
            if (findaamodel(a.id) == m) label = a.name;
        if (n < len) n += (size_t)snprintf(buf + n, len - n, ", %s", label);
    }
}

// The limits this program's menu and estimation keep.
const double TSMIN = 0.2, TSMAX = 30.0; // transition/transversion parameter
const double YRMIN = 0.1, YRMAX = 6.0;  // Y/R transition parameter
const double GTRMAX = 1000000.0;        // a GTR rate
const double ALPHAMIN = 1.0 / 99.0, ALPHAMAX = 99.0;
const double PINVMAX = 0.99;
const int MINCATS = 4, MAXCATS = 16;

// Returns false every time, so that a check can write its reason and give up in one return
// statement. A reason longer than whylen is cut.
bool fail(char *why, size_t whylen, const char *format, ...) {
    va_list ap;
    va_start(ap, format);
    vsnprintf(why, whylen, format, ap);
    va_end(ap);
    return false;
}

// This count is what +F{...} must supply. The largest, 20, is MODELMAXSTATES, so the array freq of
// a choice holds the values of each family.
int statesof(int family) {
    switch (family) {
    case MODEL_SH:
        return 16;
    case MODEL_BINARY:
        return 2;
    case MODEL_AMINO:
        return 20;
    default:
        return 4;
    }
}

// applymodel compares this number with data_optn. Doublets fall under 0 because they are formed
// from nucleotide data.
int datatypeof(int family) {
    if (family == MODEL_AMINO) return 1;
    if (family == MODEL_BINARY) return 2;
    return 0;
}

// Reads "{v1,v2,...}" at *p (which points at the '{'): at most max finite
// numbers. Returns the count, or -1 for a malformed list.
int readbraces(const char **p, double *values, int max) {
    // *p moves only on success, to the character after the '}'. On -1 it stays at the '{', though
    // values may already hold some numbers.
    const char *s = *p + 1;
    int n = 0;
    for (;;) {
        while (*s == ' ') s++;
        char *end = nullptr;
        double v = strtod(s, &end);
        // The count is tested before the number is stored, so values is never overrun: one number
        // more than max gives -1. An empty list "{}" fails too, since strtod reads nothing, and
        // isfinite turns away "inf" and "nan", which strtod accepts.
        if (end == s || !std::isfinite(v) || n == max) return -1;
        values[n++] = v;
        s = end;
        while (*s == ' ') s++;
        if (*s == ',') {
            s++;
            continue;
        }
        if (*s != '}') return -1;
        *p = s + 1;
        return n;
    }
}

const modelname *findmodel(const char *name, size_t len) {
    for (const modelname &m : modelnames)
        if (samename(m.name, name, len)) return &m;
    return nullptr;
}

// The limits are those of the transition/transversion parameter, which is half of kappa
// (tsparamofkappa), hence the factor 2: kappa may run from 0.4 to 60.
bool checkkappa(double kappa, char *why, size_t whylen) {
    if (kappa >= 2.0 * TSMIN && kappa <= 2.0 * TSMAX) return true;
    return fail(why, whylen,
                "kappa %g is out of range: the transition/transversion rate ratio must be from "
                "%g to %g",
                kappa, 2.0 * TSMIN, 2.0 * TSMAX);
}

bool checktn(double r, double y, char *why, size_t whylen) {
    double ts, yr;
    // Must come before tnparamsofrates, which divides by r.
    if (!(r > 0.0) || !(y > 0.0))
        return fail(why, whylen, "the two transition rates of TN must be positive");
    // For example TN{4,6} gives ts = (4 + 6) / 4 = 2.5 and yr = 6 / 4 = 1.5, both within the
    // limits.
    tnparamsofrates(r, y, &ts, &yr);
    if (ts < TSMIN || ts > TSMAX)
        return fail(why, whylen,
                    "TN{%g,%g}: (A-G + C-T)/4, the transition/transversion parameter, is %g "
                    "and must be from %g to %g",
                    r, y, ts, TSMIN, TSMAX);
    if (yr < YRMIN || yr > YRMAX)
        return fail(why, whylen,
                    "TN{%g,%g}: C-T/A-G, the Y/R transition parameter, is %g and must be from "
                    "%g to %g",
                    r, y, yr, YRMIN, YRMAX);
    return true;
}

// A single rate may be 0. What is refused is a set of zeros that splits the nucleotides into
// groups with no path between them.
bool checkgtr(const double *rates, char *why, size_t whylen) {
    for (int k = 0; k < 6; k++)
        if (!(rates[k] >= 0.0 && rates[k] <= GTRMAX))
            return fail(why, whylen,
                        "GTR rate %g is out of range: every rate must be from 0 to %.0f", rates[k],
                        GTRMAX);
    if (!gtrratesconnected(rates))
        return fail(why, whylen, "the GTR rates must connect all four nucleotides");
    return true;
}

// The values in braces after the model name.
bool takemodelvalues(const modelname *m, const double *v, int n, modelchoice *choice, char *why,
                     size_t whylen) {
    // The values go into choice before their range is checked, so after a false return the choice
    // is only partly valid and must not be used.
    switch (m->values) {
    case ONEVALUE:
        if (n != 1) return fail(why, whylen, "%s takes one value in braces (kappa)", choice->name);
        choice->kappa = v[0];
        return checkkappa(v[0], why, whylen);
    case TWOVALUES:
        if (n != 2)
            return fail(why, whylen, "%s takes two values in braces (the A-G and C-T rates)",
                        choice->name);
        choice->kappar = v[0];
        choice->kappay = v[1];
        return checktn(v[0], v[1], why, whylen);
    case GTRVALUES:
        if (n != 5 && n != 6)
            return fail(why, whylen,
                        "GTR takes five rates in braces (A-C, A-G, A-T, C-G, C-T; G-T is 1) or "
                        "all six");
        // With five values k reaches 5 without one, and G-T becomes 1, the rate the others are
        // relative to.
        for (int k = 0; k < 6; k++) choice->gtr[k] = k < n ? v[k] : 1.0;
        return checkgtr(choice->gtr, why, whylen);
    default:
        return fail(why, whylen, "%s takes no values in braces", choice->name);
    }
}

// +F, +FQ or +F{...} at *p (after the '+').
bool takefreqs(const char **p, modelchoice *choice, bool *seen, char *why, size_t whylen) {
    // The caller keeps this flag because choice->freqs already holds the model's default and
    // cannot show whether a term was given.
    if (*seen) return fail(why, whylen, "more than one frequency term (+F, +FQ, +F{...})");
    *seen = true;
    const char *s = *p + 1;
    if (*s == 'Q' || *s == 'q') {
        choice->freqs = FREQ_EQUAL;
        *p = s + 1;
        return true;
    }
    // A plain +F replaces the model's default, so WAG+F counts the frequencies in the data instead
    // of taking the matrix's own. Only the end of the text or another term may follow it.
    if (*s != '{') {
        if (*s != '\0' && *s != '+')
            return fail(why, whylen, "+F%c is not available (+F counted, +FQ equal, +F{...} given)",
                        *s);
        choice->freqs = FREQ_COUNTED;
        *p = s;
        return true;
    }
    double v[MODELMAXSTATES + 1];
    int n = readbraces(&s, v, MODELMAXSTATES + 1);
    // A malformed list comes back as -1 and fails here as well. Once n equals nstates it is at
    // most 20, so the loop that fills freq stays within the array.
    if (n != choice->nstates)
        return fail(why, whylen, "+F{...} takes the %d frequencies of the model's states",
                    choice->nstates);
    double sum = 0.0;
    for (int i = 0; i < n; i++) {
        if (!(v[i] >= 0.0)) return fail(why, whylen, "frequency %g is negative", v[i]);
        sum += v[i];
    }
    // Leaves room for rounded input. Values adding up to 1.005 pass and are then divided by that
    // sum, so that 0.3 is stored as about 0.2985.
    if (!(std::fabs(sum - 1.0) <= 0.01))
        return fail(why, whylen, "the frequencies of +F{...} add up to %g, not 1", sum);
    for (int i = 0; i < n; i++) choice->freq[i] = v[i] / sum;
    choice->freqs = FREQ_GIVEN;
    *p = s;
    return true;
}

// +I or +I{p} at *p (after the '+').
bool takeinvariable(const char **p, modelchoice *choice, char *why, size_t whylen) {
    if (choice->invariable) return fail(why, whylen, "+I given twice");
    choice->invariable = true;
    const char *s = *p + 1;
    // Without braces pinvgiven stays false, and applyrates then leaves the fraction as
    // menusetrhetmode set it.
    if (*s == '{') {
        double v[2];
        if (readbraces(&s, v, 1) != 1) return fail(why, whylen, "+I{p} takes one value");
        if (!(v[0] >= 0.0 && v[0] <= PINVMAX))
            return fail(why, whylen,
                        "+I{%g}: the fraction of invariable sites must be from 0 to %g", v[0],
                        PINVMAX);
        choice->pinvgiven = true;
        choice->pinv = v[0];
    }
    *p = s;
    return true;
}

// +G, +Gn, +G{alpha} or +Gn{alpha} at *p (after the '+').
bool takegamma(const char **p, modelchoice *choice, char *why, size_t whylen) {
    if (choice->gamma) return fail(why, whylen, "+G given twice");
    choice->gamma = true;
    const char *s = *p + 1;
    if (isdigit((unsigned char)*s)) {
        // Reading stops once n has reached 1000, so a long row of digits cannot overflow. The
        // digits left over are refused below: +G99999 stops at 9999 with one digit to go.
        long n = 0;
        while (isdigit((unsigned char)*s) && n < 1000) n = n * 10 + (*s++ - '0');
        if (isdigit((unsigned char)*s) || n < MINCATS || n > MAXCATS)
            return fail(why, whylen, "+G%ld: the number of Gamma categories must be from %d to %d",
                        n, MINCATS, MAXCATS);
        // Without a number ncat keeps the MINCATS that parsemodelchoice put there.
        choice->ncat = (int)n;
    }
    if (*s == '{') {
        double v[2];
        if (readbraces(&s, v, 1) != 1) return fail(why, whylen, "+G{alpha} takes one value");
        if (!(v[0] >= ALPHAMIN && v[0] <= ALPHAMAX))
            return fail(why, whylen, "+G{%g}: the Gamma shape alpha must be from 1/99 to %g", v[0],
                        ALPHAMAX);
        choice->alphagiven = true;
        choice->alpha = v[0];
    }
    *p = s;
    return true;
}

} // namespace

// Agrees with tnparamsofrates for two equal rates: (kappa + kappa) / 4 is kappa / 2, so a kappa of
// 4 gives 2.
double tsparamofkappa(double kappa) {
    return kappa / 2.0;
}

// This program's TN matrix has A-G = 4 TS / (YR + 1) and C-T = YR times that,
// the transversions 1.
void tnparamsofrates(double kappar, double kappay, double *tsparam, double *yrparam) {
    *yrparam = kappay / kappar;
    *tsparam = (kappar + kappay) / 4.0;
}

// Grows the set of nucleotides reachable from A along positive rates; they are connected when all
// four bits are set, which is 15.
bool gtrratesconnected(const double rates[6]) {
    static const int ends[6][2] = {{0, 1}, {0, 2}, {0, 3}, {1, 2}, {1, 3}, {2, 3}};
    int reached = 1; // bit i: nucleotide i is reached from A
    // A pass that does not complete the set adds at least one nucleotide or none can be added any
    // more, so three passes suffice for the three besides A. With A-T, C-T and C-G positive, the
    // first pass gives 9, then 11, having met C-G too early; the second reaches 15.
    for (int pass = 0; pass < 3; pass++)
        for (int r = 0; r < 6; r++) {
            int a = 1 << ends[r][0], b = 1 << ends[r][1];
            if (rates[r] > 0.0 && (reached & (a | b))) reached |= a | b;
        }
    return reached == 15;
}

// "HKY{3.5}+G4{0.45}" is read from left to right: the name up to '{', kappa 3.5, then the term
// with ncat 4 and alpha 0.45. The choice is cleared first and filled on the way, so it is complete
// only when true is returned.
bool parsemodelchoice(const char *text, modelchoice *choice, char *why, size_t whylen) {
    *choice = modelchoice{};
    choice->ncat = MINCATS;
    const char *s = text;
    size_t len = strcspn(s, "{+");
    const modelname *m = findmodel(s, len);
    choice->aamodel = -1;
    // The fixed names take precedence; the matrices are searched only when none of them fits.
    // aamodel stays -1 for the other families.
    if (m == nullptr && (choice->aamodel = findaaname(s, len)) >= 0) m = &AMINOMODEL;
    if (m == nullptr) {
        char known[400];
        knownmodels(known, sizeof known);
        return fail(why, whylen, "unknown model '%.*s' (models: %s)", (int)(len < 40 ? len : 40), s,
                    known);
    }
    // Stores the spelling of the table: "hky" becomes HKY, and an alias becomes the label of its
    // matrix.
    snprintf(choice->name, sizeof choice->name, "%s",
             choice->aamodel >= 0 ? aamodels[choice->aamodel].label : m->name);
    choice->family = m->family;
    choice->datatype = datatypeof(m->family);
    choice->nstates = statesof(m->family);
    choice->freqs = m->freqs;
    // Marking the rates as given makes applymodel pass the kappa of 1 on as a fixed parameter,
    // 0.5, for JC and F81.
    if (m->kappaone) {
        choice->ratesgiven = true;
        choice->kappa = 1.0;
    }
    s += len;
    if (*s == '{') {
        // One slot more than GTR needs, so that seven rates get the message about the number of
        // rates and not the one about malformed braces.
        double v[7];
        int n = readbraces(&s, v, 7);
        if (n < 0) return fail(why, whylen, "malformed values in braces after %s", m->name);
        if (!takemodelvalues(m, v, n, choice, why, whylen)) return false;
        choice->ratesgiven = true;
    }
    // Has to wait until the braces are read, since they set ratesgiven.
    choice->estimategtrrates = choice->family == MODEL_GTR && !choice->ratesgiven;

    bool freqseen = false;
    while (*s != '\0') {
        if (*s != '+') return fail(why, whylen, "unexpected '%c' in the model", *s);
        // Each of the take functions starts at the letter of its term and leaves s at the
        // character behind it.
        s++;
        bool ok;
        switch (*s) {
        case 'I':
        case 'i':
            ok = takeinvariable(&s, choice, why, whylen);
            break;
        case 'G':
        case 'g':
            ok = takegamma(&s, choice, why, whylen);
            break;
        case 'F':
        case 'f':
            ok = takefreqs(&s, choice, &freqseen, why, whylen);
            break;
        default:
            ok = fail(why, whylen,
                      "the term '+%.*s' is not available (rates: +I, +G, +Gn; frequencies: +F, "
                      "+FQ, +F{...})",
                      (int)strcspn(s, "+{"), s);
            break;
        }
        if (!ok) return false;
        // Catches what follows a complete term without a '+', such as the x of "+G4x".
        if (*s != '\0' && *s != '+') return fail(why, whylen, "unexpected '%c' in the model", *s);
    }
    return true;
}

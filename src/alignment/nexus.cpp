// The NEXUS alignment reader: the alignment of a DATA or CHARACTERS block
// (DIMENSIONS, FORMAT and MATRIX, interleaved or not), the taxa of a TAXA
// block, every other block and command skipped.
//
// Keywords are read in any case; comments in square brackets may nest and
// stand anywhere; names may be quoted ('Homo sapiens', a doubled quote for a
// quote, inner blanks become "_" as in strict PHYLIP). In the MATRIX a set
// of states in braces or parentheses is one unknown character ("?"), the
// MISSING symbol reads as "?", the GAP symbol as "-" and the MATCHCHAR as
// the character of the matrix's first sequence at the same position.
//
// Everything read is kept in one record that a refusal frees before it ends
// the run, so that a refused file leaves nothing behind.
#include <strings.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "alignment/reader.h"
#include "util/containers.h"
#include "util/exit.h"
#include "util/run.h"

int Inputdatatype = -1;

namespace {

enum tokenkind { TK_EOF, TK_WORD, TK_PUNCT };

// What the settings of the FORMAT command give.
struct nexusformat {
    int datatype = -1; // -1 none given, else 0 nucleotides, 1 amino acids, 2 binary
    bool interleave = false;
    int missing = '?';
    int gap = 0;       // 0: none
    int matchchar = 0; // 0: none
    bool standard = false;
    std::string symbols;
};

struct nexusreading {
    FILE *fp = nullptr;
    int line = 1;
    int pushed = -2; // a character given back, -2 for none
    std::string token;
    bool quoted = false;
    std::string blockname;
    // The TAXA block: its number of taxa (0 when not given) and labels.
    int taxantax = 0;
    std::vector<std::string> taxlabels;
    // The alignment, in taxon order.
    std::vector<std::string> names, rows;
    std::unordered_map<std::string, int> index;
    std::vector<char> seen; // per taxon: a row of the MATRIX has been read
    nexusformat format;
};
nexusreading nx;

void clearreading() {
    nx = nexusreading();
}

[[noreturn]] void refuse(const char *format, ...) {
    char text[1200];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    fprintf(stdout, "\n\n\nUnable to proceed (%s)\n\n\n", text);
    clearreading();
    vr_exit(1, nullptr, 0, __FILE__, __LINE__, exit_wait_optn);
}

// A name for a message: at most 100 characters of it.
const char *shown(const std::string &name) {
    static char text[120];
    snprintf(text, sizeof text, "%.100s%s", name.c_str(), name.size() > 100 ? "..." : "");
    return text;
}

// The next character; a carriage return, alone or before a newline, reads
// as a newline.
int nxgetc() {
    int c;
    if (nx.pushed != -2) {
        c = nx.pushed;
        nx.pushed = -2;
    } else {
        c = getc(nx.fp);
        if (c == '\r') {
            int d = getc(nx.fp);
            if (d != '\n' && d != EOF) ungetc(d, nx.fp);
            c = '\n';
        }
    }
    if (c == '\n') nx.line++;
    return c;
}

void nxunget(int c) {
    nx.pushed = c;
    if (c == '\n') nx.line--;
}

// Skips a comment whose "[" has just been read; comments nest.
void skipcomment() {
    int start = nx.line, depth = 1;
    while (depth > 0) {
        int c = nxgetc();
        if (c == EOF) refuse("NEXUS file, line %d: a comment that does not end", start);
        if (c == '[') depth++;
        if (c == ']') depth--;
    }
}

// The next character that is not white space and not in a comment.
int nextvisible() {
    for (;;) {
        int c = nxgetc();
        if (c == '[') {
            skipcomment();
            continue;
        }
        if (c == EOF || !(isspace(c) || iscntrl(c))) return c;
    }
}

// Reads the rest of a quoted text whose opening quote q has been read into
// nx.token (a doubled quote is one quote).
void readquoted(int q) {
    int start = nx.line;
    nx.token.clear();
    nx.quoted = true;
    for (;;) {
        int c = nxgetc();
        if (c == EOF) refuse("NEXUS file, line %d: a quoted text that does not end", start);
        if (c == q) {
            int d = nxgetc();
            if (d != q) {
                if (d != EOF) nxunget(d);
                return;
            }
        }
        nx.token += (char)c;
    }
}

// The next token of a command: a word, a quoted text, ";" or "=".
tokenkind nexttoken() {
    nx.token.clear();
    nx.quoted = false;
    int c = nextvisible();
    if (c == EOF) return TK_EOF;
    if (c == ';' || c == '=') {
        nx.token = (char)c;
        return TK_PUNCT;
    }
    if (c == '\'' || c == '"') {
        readquoted(c);
        return TK_WORD;
    }
    while (c != EOF && !isspace(c) && !iscntrl(c) && c != ';' && c != '=' && c != '[' &&
           c != '\'' && c != '"') {
        nx.token += (char)c;
        c = nxgetc();
    }
    if (c != EOF) nxunget(c);
    return TK_WORD;
}

bool is(const char *keyword) {
    return !nx.quoted && strcasecmp(nx.token.c_str(), keyword) == 0;
}

// Whether the token is the punctuation character c.
bool istokenchar(char c) {
    return !nx.quoted && nx.token.size() == 1 && nx.token[0] == c;
}

// Skips the rest of the current command, up to and including its ";".
void skipcommand() {
    int start = nx.line;
    for (;;) {
        tokenkind t = nexttoken();
        if (t == TK_EOF)
            refuse("NEXUS file, line %d: a command without ';' in the %s block", start,
                   nx.blockname.c_str());
        if (t == TK_PUNCT && istokenchar(';')) return;
    }
}

// The value after "=" of a setting; the setting's name is in nx.token.
void readvalue(const char *setting) {
    if (nexttoken() != TK_PUNCT || !istokenchar('='))
        refuse("NEXUS file, line %d: '=' and a value expected after %s", nx.line, setting);
    if (nexttoken() != TK_WORD)
        refuse("NEXUS file, line %d: a value expected after %s=", nx.line, setting);
}

// A positive count of at most INT_MAX as the value of a setting.
int readcount(const char *setting) {
    readvalue(setting);
    const char *text = nx.token.c_str();
    char *end = nullptr;
    errno = 0;
    long long v = strtoll(text, &end, 10);
    if (!isdigit((unsigned char)text[0]) || *end != '\0' || errno != 0 || v > INT_MAX)
        refuse("NEXUS file, line %d: %s=%s is not a number of at most %d", nx.line, setting,
               shown(nx.token), INT_MAX);
    return (int)v;
}

// A symbol of FORMAT: one character.
int readsymbol(const char *setting) {
    readvalue(setting);
    if (nx.token.size() != 1 || isspace((unsigned char)nx.token[0]))
        refuse("NEXUS file, line %d: %s=%s is not a single character", nx.line, setting,
               shown(nx.token));
    return (unsigned char)nx.token[0];
}

// Whether the token ends a block.
bool isend() {
    return is("END") || is("ENDBLOCK");
}

// Skips a block whose BEGIN command has been read.
void skipblock() {
    int start = nx.line;
    for (;;) {
        tokenkind t = nexttoken();
        if (t == TK_EOF)
            refuse("NEXUS file, line %d: the %s block has no END", start, nx.blockname.c_str());
        if (t == TK_WORD && isend()) {
            skipcommand();
            return;
        }
        if (t == TK_WORD) skipcommand();
    }
}

// A taxon name from the current token: at most MAXNAMELENGTH printable
// characters, inner blanks of a quoted name become "_".
std::string &takename(int number) {
    std::string &name = nx.token;
    if (name.empty()) refuse("NEXUS file, line %d: an empty name of sequence %d", nx.line, number);
    if (name.size() > (size_t)MAXNAMELENGTH)
        refuse("NEXUS file, line %d: the name of sequence %d is longer than %d characters", nx.line,
               number, MAXNAMELENGTH);
    for (char &c : name) {
        if (!isprint((unsigned char)c))
            refuse("NEXUS file, line %d: character that is not printable in the name of "
                   "sequence %d",
                   nx.line, number);
        if (c == ' ') c = '_';
    }
    return name;
}

void readtaxa() {
    for (;;) {
        tokenkind t = nexttoken();
        if (t == TK_EOF) refuse("NEXUS file: the TAXA block has no END");
        if (t != TK_WORD) continue;
        if (isend()) {
            skipcommand();
            return;
        }
        if (is("DIMENSIONS")) {
            for (t = nexttoken(); !(t == TK_PUNCT && istokenchar(';')); t = nexttoken()) {
                if (t == TK_EOF) refuse("NEXUS file: the TAXA block has no END");
                if (is("NTAX")) nx.taxantax = readcount("NTAX");
            }
        } else if (is("TAXLABELS")) {
            nx.taxlabels.clear();
            for (t = nexttoken(); !(t == TK_PUNCT && istokenchar(';')); t = nexttoken()) {
                if (t == TK_EOF) refuse("NEXUS file: the TAXLABELS command has no ';'");
                nx.taxlabels.push_back(takename((int)nx.taxlabels.size() + 1));
            }
        } else {
            skipcommand();
        }
    }
}

[[noreturn]] void refuselayout(const char *setting) {
    if (strcasecmp(setting, "TRANSPOSE") == 0)
        refuse("NEXUS file, line %d: a TRANSPOSE'd matrix is not read", nx.line);
    refuse("NEXUS file, line %d: a matrix without names (NOLABELS) is not read", nx.line);
}

void readformat() {
    nexusformat &f = nx.format;
    tokenkind t = nexttoken();
    for (;;) {
        if (t == TK_EOF) refuse("NEXUS file: the FORMAT command has no ';'");
        if (t == TK_PUNCT && istokenchar(';')) return;
        if (t == TK_PUNCT) {
            t = nexttoken();
            continue;
        }
        if (is("DATATYPE")) {
            readvalue("DATATYPE");
            f.standard = false;
            if (is("DNA") || is("RNA") || is("NUCLEOTIDE")) {
                f.datatype = 0;
            } else if (is("PROTEIN")) {
                f.datatype = 1;
            } else if (is("RESTRICTION")) {
                f.datatype = 2;
            } else if (is("STANDARD")) {
                f.datatype = 2;
                f.standard = true;
            } else {
                refuse("NEXUS file, line %d: DATATYPE=%s is not one this program analyses (DNA, "
                       "RNA, NUCLEOTIDE, PROTEIN, or STANDARD or RESTRICTION with the states 0 "
                       "and 1)",
                       nx.line, shown(nx.token));
            }
        } else if (is("MISSING")) {
            f.missing = readsymbol("MISSING");
        } else if (is("GAP")) {
            f.gap = readsymbol("GAP");
        } else if (is("MATCHCHAR")) {
            f.matchchar = readsymbol("MATCHCHAR");
        } else if (is("SYMBOLS")) {
            readvalue("SYMBOLS");
            f.symbols = nx.token;
        } else if (is("TRANSPOSE") || is("NOLABELS")) {
            refuselayout(nx.token.c_str());
        } else {
            // INTERLEAVE (alone, or =YES or =NO), or a setting that changes
            // nothing here (RESPECTCASE, LABELS, EQUATE=..., ...).
            bool interleave = is("INTERLEAVE") || is("INTERLEAVED");
            if (interleave) f.interleave = true;
            t = nexttoken();
            if (t == TK_PUNCT && istokenchar('=')) {
                t = nexttoken();
                if (interleave) {
                    if (t != TK_WORD || !(is("YES") || is("NO")))
                        refuse("NEXUS file, line %d: INTERLEAVE=%s is neither YES nor NO", nx.line,
                               shown(nx.token));
                    f.interleave = is("YES");
                }
                if (t == TK_WORD) t = nexttoken();
            }
            continue;
        }
        t = nexttoken();
    }
}

// The taxon of a row name, or -1 for a name that is not one.
int taxonof(const std::string &name) {
    auto it = nx.index.find(name);
    return it == nx.index.end() ? -1 : it->second;
}

void readmatrix(int ntax, int nchar) {
    const nexusformat &f = nx.format;
    int known = (int)nx.names.size(); // taxa named before the matrix (TAXLABELS)
    bool labelled = known > 0;
    nx.rows.assign((size_t)(labelled ? ntax : 0), std::string());
    int first = -1; // the taxon of the matrix's first row
    std::vector<char> &seen = nx.seen;
    seen.assign((size_t)(labelled ? ntax : 0), 0);
    int rowsread = 0;
    for (;;) {
        int c = nextvisible();
        if (c == ';') break;
        if (c == EOF) refuse("NEXUS file: the MATRIX has no ';'");
        // The name of the row.
        int namedline = nx.line;
        if (c == '\'' || c == '"') {
            readquoted(c);
        } else {
            nx.token.clear();
            nx.quoted = false;
            while (c != EOF && !isspace(c) && !iscntrl(c) && c != '[' && c != ';') {
                nx.token += (char)c;
                c = nxgetc();
            }
            if (c != EOF) nxunget(c);
        }
        // As in TAXLABELS, inner blanks of a quoted name are "_".
        for (char &ch : nx.token)
            if (ch == ' ') ch = '_';
        int k = taxonof(nx.token);
        if (k < 0) {
            if (labelled)
                refuse("NEXUS file, line %d: sequence '%s' of the MATRIX is not in TAXLABELS",
                       namedline, shown(nx.token));
            if ((int)nx.names.size() == ntax)
                refuse(f.interleave ? "NEXUS file, line %d: sequence '%s' of the MATRIX is not "
                                      "in its first block, which holds NTAX=%d sequences"
                                    : "NEXUS file, line %d: sequence '%s' is one more than the "
                                      "NTAX=%d sequences",
                       namedline, shown(nx.token), ntax);
            k = (int)nx.names.size();
            nx.names.push_back(takename(k + 1));
            nx.index[nx.names.back()] = k;
            nx.rows.emplace_back();
            seen.push_back(0);
        }
        if (!f.interleave && seen[(size_t)k])
            refuse("NEXUS file, line %d: sequence '%s' has a second row in the MATRIX", namedline,
                   shown(nx.names[(size_t)k]));
        if (!seen[(size_t)k]) rowsread++;
        seen[(size_t)k] = 1;
        if (first < 0) first = k;
        std::string &row = nx.rows[(size_t)k];
        // The characters: up to the line end (interleaved) or until the
        // row is complete.
        for (;;) {
            c = nxgetc();
            if (c == '\n') {
                if (f.interleave) break;
                continue;
            }
            if (c == EOF) refuse("NEXUS file: the MATRIX has no ';'");
            if (isspace(c) || iscntrl(c)) continue;
            if (c == '[') {
                skipcomment();
                continue;
            }
            if (c == ';') {
                nxunget(c);
                break;
            }
            if (!f.interleave && (int)row.size() == nchar) {
                nxunget(c);
                break;
            }
            int pos = (int)row.size();
            if (pos == nchar)
                refuse("NEXUS file, line %d: sequence '%s' has more than NCHAR=%d characters",
                       nx.line, shown(nx.names[(size_t)k]), nchar);
            char ch;
            if (c == '{' || c == '(') {
                // A set of states: one unknown character.
                int close = c == '{' ? '}' : ')', start = nx.line;
                do c = nxgetc();
                while (c != EOF && c != close);
                if (c == EOF)
                    refuse("NEXUS file, line %d: a set of states that does not end", start);
                ch = '?';
            } else if (f.matchchar != 0 && c == f.matchchar) {
                if (k == first || (int)nx.rows[(size_t)first].size() <= pos)
                    refuse("NEXUS file, line %d: the MATCHCHAR '%c' at position %d of sequence "
                           "'%s' has no character of the first sequence to stand for",
                           nx.line, c, pos + 1, shown(nx.names[(size_t)k]));
                ch = nx.rows[(size_t)first][(size_t)pos];
            } else if (c == f.missing) {
                ch = '?';
            } else if (f.gap != 0 && c == f.gap) {
                ch = '-';
            } else {
                ch = (char)toupper(c);
            }
            row += ch;
        }
    }
    if (rowsread != ntax)
        refuse("NEXUS file: the MATRIX holds %d sequences, NTAX is %d", rowsread, ntax);
    for (int k = 0; k < ntax; k++)
        if ((int)nx.rows[(size_t)k].size() != nchar)
            refuse("NEXUS file: sequence '%s' has %d characters, NCHAR is %d",
                   shown(nx.names[(size_t)k]), (int)nx.rows[(size_t)k].size(), nchar);
}

// Reads a DATA (data 1) or CHARACTERS block whose BEGIN command has been read.
void readcharacters(bool data) {
    int ntax = 0, nchar = 0;
    bool matrix = false;
    for (;;) {
        tokenkind t = nexttoken();
        if (t == TK_EOF) refuse("NEXUS file: the %s block has no END", nx.blockname.c_str());
        if (t != TK_WORD) continue;
        if (isend()) {
            skipcommand();
            break;
        }
        if (matrix) {
            skipcommand();
        } else if (is("DIMENSIONS")) {
            for (t = nexttoken(); !(t == TK_PUNCT && istokenchar(';')); t = nexttoken()) {
                if (t == TK_EOF) refuse("NEXUS file: the DIMENSIONS command has no ';'");
                if (is("NTAX"))
                    ntax = readcount("NTAX");
                else if (is("NCHAR"))
                    nchar = readcount("NCHAR");
            }
        } else if (is("FORMAT")) {
            readformat();
        } else if (is("MATRIX")) {
            if (nchar == 0)
                refuse("NEXUS file, line %d: the MATRIX comes before a DIMENSIONS command with "
                       "NCHAR",
                       nx.line);
            if (ntax == 0 && !data) ntax = nx.taxantax > 0 ? nx.taxantax : (int)nx.taxlabels.size();
            if (ntax == 0)
                refuse(data ? "NEXUS file: the DIMENSIONS of the DATA block give no NTAX"
                            : "NEXUS file: NTAX is given neither in the DIMENSIONS of the "
                              "CHARACTERS block nor in a TAXA block");
            if (!data && nx.taxantax > 0 && nx.taxantax != ntax)
                refuse("NEXUS file: the TAXA block has NTAX=%d, the CHARACTERS block NTAX=%d",
                       nx.taxantax, ntax);
            if (!data && !nx.taxlabels.empty() && (int)nx.taxlabels.size() != ntax)
                refuse("NEXUS file: the TAXA block names %d sequences, NTAX is %d",
                       (int)nx.taxlabels.size(), ntax);
            if (ntax < 3) refuse("less than 3 sequences - no tree possible");
            if (!nx.format.symbols.empty() && nx.format.standard)
                for (char c : nx.format.symbols)
                    if (c != '0' && c != '1' && !isspace((unsigned char)c))
                        refuse("NEXUS file: DATATYPE=STANDARD with the symbols \"%s\": only the "
                               "states 0 and 1 can be analysed",
                               shown(nx.format.symbols));
            // A CHARACTERS block has the taxa of the TAXA block, in its
            // order; a DATA block names its own.
            if (!data) {
                for (const std::string &label : nx.taxlabels) {
                    if (taxonof(label) >= 0)
                        refuse("NEXUS file: multiple occurence of sequence name '%s' in "
                               "TAXLABELS",
                               shown(label));
                    nx.index[label] = (int)nx.names.size();
                    nx.names.push_back(label);
                }
            }
            readmatrix(ntax, nchar);
            matrix = true;
        } else {
            skipcommand();
        }
    }
    if (!matrix) refuse("NEXUS file: the %s block has no MATRIX", nx.blockname.c_str());
}

} // namespace

void readnexus(FILE *infp, int *maxspc, int *maxseqc, cmatrix *seqchars, cmatrix *names) {
    clearreading();
    nx.fp = infp;
    Inputdatatype = -1;
    if (nexttoken() != TK_WORD || !is("#NEXUS"))
        refuse("the file begins with '#', but not with #NEXUS");
    bool found = false;
    for (;;) {
        tokenkind t = nexttoken();
        if (t == TK_EOF) break;
        // Whatever stands outside a block is skipped.
        if (t != TK_WORD || !is("BEGIN")) continue;
        if (nexttoken() != TK_WORD) refuse("NEXUS file, line %d: a block without name", nx.line);
        nx.blockname = nx.token;
        for (char &c : nx.blockname) c = (char)toupper((unsigned char)c);
        bool data = is("DATA"), alignment = data || is("CHARACTERS");
        bool taxa = is("TAXA");
        if (nexttoken() != TK_PUNCT || !istokenchar(';'))
            refuse("NEXUS file, line %d: ';' expected after BEGIN %s", nx.line,
                   shown(nx.blockname));
        if (alignment) {
            if (found)
                refuse("NEXUS file, line %d: a second DATA or CHARACTERS block; give one "
                       "alignment per file",
                       nx.line);
            readcharacters(data);
            found = true;
        } else if (taxa) {
            readtaxa();
        } else {
            skipblock();
        }
    }
    if (!found) refuse("NEXUS file: no DATA or CHARACTERS block with a MATRIX");

    int ntax = (int)nx.names.size(), nchar = (int)nx.rows[0].size();
    *maxspc = ntax;
    *maxseqc = nchar;
    *seqchars = new_cmatrix(ntax, nchar);
    size_t longest = 0;
    for (int k = 0; k < ntax; k++) {
        memcpy((*seqchars)[k], nx.rows[(size_t)k].data(), (size_t)nchar);
        if (nx.names[(size_t)k].size() > longest) longest = nx.names[(size_t)k].size();
    }
    *names = new_cmatrix(ntax, (int)longest + 1);
    for (int k = 0; k < ntax; k++)
        memcpy((*names)[k], nx.names[(size_t)k].c_str(), nx.names[(size_t)k].size() + 1);
    Inputdatatype = nx.format.datatype;
    clearreading();
    classifysequences(ntax);
}

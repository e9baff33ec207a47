// The PHYLIP alignment reader (interleaved layout), the choice of the input
// layout, the name store, and the reset of the alignment layer's run-wide
// values. The relaxed PHYLIP and FASTA readers and the name checks are in
// formats.cpp.
//
// The strict reader: the first deviation from the expected layout ends the
// run with a message that names the 1-based position and the sequence. In a
// trial (trygetseqs) the message is kept instead and the reading steps
// return at once, so that another layout can be tried.
#include "alignment/reader.h"

#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstring>

#include "alignment/coding.h"
#include "alignment/patterns.h"
#include "util/containers.h"
#include "util/exit.h"
#include "util/fileio.h"
#include "util/run.h"
#include "util/settingdefaults.h"

FILE *seqfp = nullptr;
char infilename[FILENAMELENGTH];

int Inputformat = FORMAT_PHYLIP;
int Maxspc = 0;
int Maxseqc = 0;
cmatrix Identif = nullptr;
cmatrix Namestr = nullptr;
cmatrix Fullname = nullptr;
int Namelength = 0;
cmatrix Seqchars = nullptr;
int seqnumcheck = 0;

namespace {

// The name matrix that the reader is filling; error messages print names
// from it (before any name has been read it still holds blanks).
cmatrix readnames = nullptr;

[[noreturn]] void stoprun() {
    vr_exit(1, nullptr, 0, __FILE__, __LINE__, exit_wait_optn);
}

// The state of a trial of the strict reader: its first error message.
struct readtrial {
    bool on = false;
    bool failed = false;
    int used = 0;
    char message[512] = "";
};
readtrial trial;

void starttrial() {
    trial.on = true;
    trial.failed = false;
    trial.used = 0;
    trial.message[0] = '\0';
}

// A piece of an error message: on standard output, or in a trial into its
// message (cut where the buffer ends).
void say(const char *format, ...) {
    va_list args;
    va_start(args, format);
    if (!trial.on) {
        vfprintf(stdout, format, args);
    } else if (!trial.failed && trial.used < (int)sizeof trial.message - 1) {
        int n =
            vsnprintf(trial.message + trial.used, sizeof trial.message - trial.used, format, args);
        if (n > 0) trial.used += n;
        if (trial.used > (int)sizeof trial.message - 1) trial.used = (int)sizeof trial.message - 1;
    }
    va_end(args);
}

// The end of an error message: the end of the run, or in a trial its failure.
int fail() {
    if (!trial.on) stoprun();
    trial.failed = true;
    return 0;
}

// Writes name t of the given matrix up to its first blank (at most 10 characters).
int putname(FILE *ofp, cmatrix names, int t) {
    if (names == nullptr) return 0;
    int n = 0;
    while (n < 10 && names[t][n] != ' ') {
        fputc(names[t][n], ofp);
        n++;
    }
    return n;
}

// A message of the form "<text with position>" NAME "')\n\n\n", then the end
// of the run (in a trial: 0).
int positionerror(const char *text, int notu, int nsite) {
    say(text, nsite + 1);
    cmatrix names = readnames != nullptr ? readnames : Identif;
    char name[11] = "";
    for (int n = 0; names != nullptr && n < 10 && names[notu][n] != ' '; n++)
        name[n] = names[notu][n];
    say("%s')\n\n\n", name);
    return fail();
}

bool isblankorcntrl(int c) {
    return c == ' ' || iscntrl((unsigned char)c);
}

bool islineend(int c) {
    return c == '\n' || c == '\r';
}

// Reads a free-format decimal integer like fscanf's "%d" (leading white space,
// line ends included, is skipped), but saturates instead of overflowing.
// Returns 0 when no integer is there.
int readheaderint(FILE *fp, int *value) {
    int c;
    do c = getc(fp);
    while (c != EOF && isspace((unsigned char)c));
    bool negative = false;
    if (c == '+' || c == '-') {
        negative = c == '-';
        c = getc(fp);
    }
    if (c == EOF || !isdigit((unsigned char)c)) {
        if (c != EOF) ungetc(c, fp);
        return 0;
    }
    long long v = 0;
    while (c != EOF && isdigit((unsigned char)c)) {
        if (v <= INT_MAX) v = v * 10 + (c - '0');
        c = getc(fp);
    }
    if (c != EOF) ungetc(c, fp);
    if (v > INT_MAX) v = INT_MAX;
    *value = negative ? -(int)v : (int)v;
    return 1;
}

// The first byte of a UTF-8 byte order mark; no header can start with it.
const int BOMSTART = 0xEF;

// 1 when the stream begins with the three bytes of a UTF-8 byte order mark,
// 2 when it begins with their first byte only, 0 otherwise (the stream is
// then left as it was).
int leadingbom(FILE *fp) {
    int c = getc(fp);
    if (c != BOMSTART) {
        if (c != EOF) ungetc(c, fp);
        return 0;
    }
    return getc(fp) == 0xBB && getc(fp) == 0xBF ? 1 : 2;
}

// The bytes from the position of the stream to the end of the file, or -1
// when the stream is not a regular file (a pipe, a terminal).
long long bytesleft(FILE *fp) {
    struct stat st;
    int fd = fileno(fp);
    if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return -1;
    long pos = ftell(fp);
    if (pos < 0) return -1;
    return (long long)st.st_size - pos;
}

} // namespace

namespace {

// The header checks of getsizesites after the byte order mark (bom as
// leadingbom gives it).
void readheader(FILE *infp, int bom, int *maxspc, int *maxseqc) {
    if (bom == 2 || readheaderint(infp, maxspc) == 0) {
        if (ferror(infp)) {
            // Not an empty file: one that cannot be read (a device error, ...).
            fprintf(stdout, "\n\n\nUnable to proceed (cannot read the file: %s)\n\n\n",
                    strerror(errno));
            stoprun();
        }
        fprintf(stdout, "\n\n\nUnable to proceed (missing number of sequences)\n\n\n");
        stoprun();
    }
    if (readheaderint(infp, maxseqc) == 0) {
        fprintf(stdout, "\n\n\nUnable to proceed (missing number of sites)\n\n\n");
        stoprun();
    }
    if (*maxspc < 3) {
        fprintf(stdout, "\n\n\nUnable to proceed (less than 3 sequences - no tree possible)\n\n\n");
        stoprun();
    }
    // The characters alone take n x m bytes in every layout, so a header
    // that the file cannot satisfy even so is refused before anything is
    // allocated for it. Everything else is left to the readers, whose
    // messages say where the file departs from its layout.
    long long left = bytesleft(infp);
    if (*maxseqc > 0 && left >= 0 && (long long)*maxspc * (long long)*maxseqc > left) {
        fprintf(stdout,
                "\n\n\nUnable to proceed (the file is too short for %d sequences of %d "
                "characters)\n\n\n",
                *maxspc, *maxseqc);
        stoprun();
    }
    classifysequences(*maxspc);
    if (*maxseqc <= 0) {
        fprintf(stdout, "\n\n\nUnable to proceed (no sequence sites)\n\n\n");
        stoprun();
    }
}

// Ends the run when the stream begins with a whole UTF-8 byte order mark;
// returns what leadingbom found otherwise.
int refusebom(FILE *infp) {
    int bom = leadingbom(infp);
    if (bom == 1) {
        fprintf(stdout, "\n\n\nUnable to proceed (the file begins with a UTF-8 byte order mark: "
                        "save it as plain text)\n\n\n");
        stoprun();
    }
    return bom;
}

} // namespace

void getsizesites(FILE *infp, int *maxspc, int *maxseqc) {
    readheader(infp, refusebom(infp), maxspc, maxseqc);
}

void classifysequences(int maxspc) {
    seqnumcheck = 0;
    if (maxspc == 3) {
        fprintf(stdout, "\n\n\nLess than 4 sequences: No quartet methods possible!!!\n\n\n");
        fprintf(stdout, "Parameter estimation and tree testing is still possible.\n\n\n");
        seqnumcheck = 1;
    }
    if (maxspc > 257) {
        fprintf(stdout, "\n\n\nMore than 257 sequences: No quartet puzzling available!!!\n");
        fprintf(stdout, "because your compiler can only handle ULIs of 4byte size!\n");
        fprintf(stdout, "It usually works on 64bit computers!\n\n");
        fprintf(stdout, "Parameter estimation, likelihood mapping, and tree testing is still "
                        "\npossible for larger sets.\n\n\n");
        seqnumcheck = 2;
    }
    // Quartet puzzling needs at least 4 and at most 257 sequences; likelihood
    // mapping needs at least 4.
    if (seqnumcheck != 0) {
        if (vorranmode == 0) vorranmode = 1;
        if (seqnumcheck == 1 && typ_optn == 1) typ_optn = 0;
    }
}

void initid(int t, cmatrix *identif, cmatrix *namestr) {
    *identif = new_cmatrix(t, 10);
    *namestr = new_cmatrix(t, 11);
    for (int i = 0; i < t; i++)
        for (int j = 0; j < 10; j++) (*identif)[i][j] = ' ';
}

void identif2namestr(int num, cmatrix identif, cmatrix namestr) {
    for (int i = 0; i < num; i++) {
        int end = 0;
        for (int j = 0; j < 10; j++) {
            namestr[i][j] = identif[i][j];
            if (identif[i][j] != ' ') end = j + 1;
        }
        namestr[i][end] = '\0';
    }
}

int skipcntrl(FILE *infp, int notu, int nsite) {
    int c;
    do {
        c = getc(infp);
        if (c == EOF)
            return positionerror(
                "\n\n\nUnable to proceed (missing character at position %d in sequence '", notu,
                nsite);
    } while (isblankorcntrl(c));
    if (ungetc(c, infp) == EOF)
        return positionerror(
            "\n\n\nUnable to proceed (positioning error at position %d in sequence '", notu, nsite);
    return 1;
}

int skiprestofline(FILE *infp, int notu, int nsite) {
    int c;
    do {
        c = getc(infp);
        if (c == EOF)
            return positionerror("Unable to proceed (missing newline at position %d in sequence '",
                                 notu, nsite);
    } while (!islineend(c));
    return 1;
}

int readnextcharacter(FILE *infp, int notu, int nsite) {
    int c;
    for (;;) {
        c = getc(infp);
        if (c == EOF) {
            positionerror("\n\n\nUnable to proceed (missing character at position %d in sequence '",
                          notu, nsite);
            return EOF;
        }
        if (islineend(c) || !isblankorcntrl(c)) return c;
    }
}

int readid(FILE *infp, int t, cmatrix identif) {
    for (int j = 0; j < 10; j++) {
        int c = getc(infp);
        if (c == EOF || !isprint((unsigned char)c)) {
            say("\n\n\nUnable to proceed (no name for sequence %d)\n\n\n", t + 1);
            return fail();
        }
        identif[t][j] = (char)c;
    }
    // Blanks inside the name become underscores; trailing blanks stay.
    bool seenvisible = false;
    for (int j = 9; j >= 0; j--) {
        if (identif[t][j] != ' ')
            seenvisible = true;
        else if (seenvisible)
            identif[t][j] = '_';
    }
    for (int i = 0; i < t; i++) {
        bool same = true;
        for (int j = 0; j < 10 && same; j++) same = identif[i][j] == identif[t][j];
        if (same) {
            char name[11] = "";
            for (int n = 0; n < 10 && identif[t][n] != ' '; n++) name[n] = identif[t][n];
            say("\n\n\nUnable to proceed (multiple occurence of sequence name '%s')\n\n\n", name);
            return fail();
        }
    }
    return 1;
}

namespace {

// The characters that a header announcing fewer characters or sequences than
// the file holds leaves unread: those on the lines of the last block beyond
// the announced length (the first sequence that has some, and their total)
// and those after the last line read.
struct ignoredchars {
    int firstseq = -1;
    int firstcount = 0;
    long long online = 0;
    long long after = 0;
};

// Consumes the rest of the line of sequence notu like skiprestofline and
// counts its visible characters into ign; with endok the end of the file
// ends the line as well.
int skipcounting(FILE *infp, int notu, int nsite, bool endok, ignoredchars *ign) {
    int c, n = 0;
    for (;;) {
        c = getc(infp);
        if (c == EOF) {
            if (endok) break;
            return positionerror("Unable to proceed (missing newline at position %d in sequence '",
                                 notu, nsite);
        }
        if (islineend(c)) break;
        if (!isblankorcntrl(c)) n++;
    }
    if (n > 0 && ign->firstseq < 0) {
        ign->firstseq = notu;
        ign->firstcount = n;
    }
    ign->online += n;
    return 1;
}

// Reads the file to its end and counts its visible characters into ign.
void countrest(FILE *infp, ignoredchars *ign) {
    int c;
    while ((c = getc(infp)) != EOF)
        if (!isblankorcntrl(c)) ign->after++;
}

// What the last trial of the strict reader left unread, and how many
// characters it skipped on lines longer than the first sequence's in the
// blocks before the last (which the layout allows, but which is what a name
// longer than the name field gives too).
ignoredchars trialignored;
long long trialskipped = 0;

// The warnings on standard error about characters the reader left unread.
void warnignored(const ignoredchars *ign, int maxspc, int maxseqc, cmatrix identif) {
    if (ign->online > 0) {
        fprintf(stderr,
                "WARNING: characters beyond the announced length of %d ignored: %d in "
                "sequence '",
                maxseqc, ign->firstcount);
        putname(stderr, identif, ign->firstseq);
        fprintf(stderr, "' (the first such sequence), %lld in all\n", ign->online);
    }
    if (ign->after > 0)
        fprintf(stderr,
                "WARNING: %lld characters after the announced %d sequences of %d characters "
                "ignored\n",
                ign->after, maxspc, maxseqc);
}

// The block reader of getseqs; with raw the characters are kept exactly as
// read (no upper-casing, "." is a character like any other) and nothing is
// said about characters beyond the announced sizes. False after an error in
// a trial.
bool readblocksonce(FILE *infp, int maxspc, int maxseqc, cmatrix sc, cmatrix identif, bool raw) {
    ignoredchars ign, skipped;
    // The rest of a line of a block before the last.
    auto restofline = [&](int notu, int nsite) {
        return raw ? skiprestofline(infp, notu, nsite)
                   : skipcounting(infp, notu, nsite, false, &skipped);
    };
    int pos = 0;
    while (pos < maxseqc) {
        // The rest of the header line, or of the last sequence's line of the previous block.
        if (!(pos == 0 ? skiprestofline(infp, 0, 0) : restofline(maxspc - 1, pos - 1)))
            return false;
        if (!skipcntrl(infp, 0, pos)) return false;
        if (pos == 0 && !readid(infp, 0, identif)) return false;

        // The first sequence sets the number of characters in this block.
        int linelen = 0;
        for (;;) {
            int c = readnextcharacter(infp, 0, pos + linelen);
            if (c == EOF) return false;
            if (islineend(c)) break;
            if (c == '.' && !raw) {
                say("\n\n\nUnable to proceed (invalid character '.' at position ");
                say("%d in first sequence)\n\n\n", pos + linelen + 1);
                return fail();
            }
            sc[0][pos + linelen] = raw ? (char)c : (char)toupper((unsigned char)c);
            linelen++;
            if (pos + linelen == maxseqc) {
                if (!(raw ? skiprestofline(infp, 0, pos + linelen - 1)
                          : skipcounting(infp, 0, pos + linelen - 1, false, &ign)))
                    return false;
                break;
            }
        }
        if (linelen == 0)
            return positionerror(
                "\n\n\nUnable to proceed (line with length 0 at position %d in sequence '", 0, pos);
        // In the last block the rest of every line lies beyond the announced length.
        bool lastblock = pos + linelen == maxseqc && !raw;

        for (int i = 1; i < maxspc; i++) {
            // The line end of sequence 0 has been consumed already.
            if (i > 1) {
                if (!(lastblock ? skipcounting(infp, i - 1, pos + linelen - 1, false, &ign)
                                : restofline(i - 1, pos + linelen - 1)))
                    return false;
            }
            if (!skipcntrl(infp, i, pos)) return false;
            if (pos == 0 && !readid(infp, i, identif)) return false;
            for (int k = 0; k < linelen; k++) {
                int c = readnextcharacter(infp, i, pos + k);
                if (c == EOF) return false;
                if (islineend(c))
                    return positionerror(
                        "\n\n\nUnable to proceed (line to short at position %d in sequence '", i,
                        pos + k);
                if (raw)
                    sc[i][pos + k] = (char)c;
                else if (c == '.')
                    sc[i][pos + k] = sc[0][pos + k];
                else
                    sc[i][pos + k] = (char)toupper((unsigned char)c);
            }
        }
        pos += linelen;
    }
    if (!raw) {
        if (!skipcounting(infp, maxspc - 1, maxseqc - 1, true, &ign)) return false;
        countrest(infp, &ign);
        // A trial keeps them: whether they are ignored depends on the
        // layout the file is read in at last.
        if (trial.on) {
            trialignored = ign;
            trialskipped = skipped.online;
        } else {
            warnignored(&ign, maxspc, maxseqc, identif);
        }
    }
    return true;
}

// readblocksonce into a new *seqchars, which a failed trial frees again.
bool readblocks(FILE *infp, int maxspc, int maxseqc, cmatrix *seqchars, cmatrix identif, bool raw) {
    readnames = identif;
    *seqchars = new_cmatrix(maxspc, maxseqc);
    bool ok = readblocksonce(infp, maxspc, maxseqc, *seqchars, identif, raw);
    readnames = nullptr;
    if (!ok) {
        free_cmatrix(*seqchars);
        *seqchars = nullptr;
    }
    return ok;
}

// The terminated copy of the names of a name store.
cmatrix copynames(int num, cmatrix namestr) {
    int longest = 0;
    for (int i = 0; i < num; i++) {
        int n = (int)strlen(namestr[i]);
        if (n > longest) longest = n;
    }
    cmatrix names = new_cmatrix(num, longest + 1);
    for (int i = 0; i < num; i++) memcpy(names[i], namestr[i], strlen(namestr[i]) + 1);
    return names;
}

// The name store from full names: Identif and Namestr hold their first 10
// characters, *fullname (replacing any earlier one) the names themselves.
void storenames(int num, cmatrix names, cmatrix *identif, cmatrix *namestr, cmatrix *fullname) {
    free_cmatrix(*identif);
    free_cmatrix(*namestr);
    free_cmatrix(*fullname);
    initid(num, identif, namestr);
    Namelength = 0;
    for (int i = 0; i < num; i++) {
        int n = (int)strlen(names[i]);
        if (n > Namelength) Namelength = n;
        for (int j = 0; j < n && j < 10; j++) (*identif)[i][j] = names[i][j];
    }
    identif2namestr(num, *identif, *namestr);
    *fullname = new_cmatrix(num, Namelength + 1);
    for (int i = 0; i < num; i++) memcpy((*fullname)[i], names[i], strlen(names[i]) + 1);
}

// The first visible character of the stream, left in it (EOF at the end).
int peekvisible(FILE *fp) {
    int c;
    do c = getc(fp);
    while (c != EOF && isspace((unsigned char)c));
    if (c != EOF) ungetc(c, fp);
    return c;
}

} // namespace

void getseqs(FILE *infp, int maxspc, int maxseqc, cmatrix *seqchars, cmatrix identif) {
    readblocks(infp, maxspc, maxseqc, seqchars, identif, false);
}

void getseqsraw(FILE *infp, int maxspc, int maxseqc, cmatrix *seqchars, cmatrix identif) {
    readblocks(infp, maxspc, maxseqc, seqchars, identif, true);
}

int trygetseqs(FILE *infp, int maxspc, int maxseqc, cmatrix *seqchars, cmatrix identif, int raw) {
    starttrial();
    bool ok = readblocks(infp, maxspc, maxseqc, seqchars, identif, raw != 0);
    trial.on = false;
    return ok ? 1 : 0;
}

const char *strictfailure() {
    return trial.message;
}

void readsequencefile(FILE *infp, int *maxspc, int *maxseqc, cmatrix *identif, cmatrix *namestr,
                      cmatrix *fullname, cmatrix *seqchars) {
    Inputformat = FORMAT_PHYLIP;
    Inputdatatype = -1;
    int bom = refusebom(infp);
    cmatrix names = nullptr;
    int first = bom == 0 ? peekvisible(infp) : EOF;
    if (first == '>') {
        Inputformat = FORMAT_FASTA;
        readfasta(infp, maxspc, maxseqc, seqchars, &names);
    } else if (first == '#') {
        Inputformat = FORMAT_NEXUS;
        readnexus(infp, maxspc, maxseqc, seqchars, &names);
    } else {
        readheader(infp, bom, maxspc, maxseqc);
        long start = ftell(infp);
        initid(*maxspc, identif, namestr);
        trialignored = ignoredchars();
        trialskipped = 0;
        bool strict = trygetseqs(infp, *maxspc, *maxseqc, seqchars, *identif, 0);
        // Characters that strict reading left on the lines or after the last
        // sequence, or skipped on lines longer than the first sequence's, are
        // what the rows of relaxed PHYLIP with names longer than the name
        // field give as well: the relaxed forms are tried then too (first
        // the sequential, then the interleaved one), and only where the
        // stream can be read again.
        bool ignored = trialignored.online > 0 || trialignored.after > 0 || trialskipped > 0;
        if (!strict || ignored) {
            cmatrix rchars = nullptr;
            int relaxed = 0, format = FORMAT_RELAXED;
            if (start >= 0 && fseek(infp, start, SEEK_SET) == 0)
                relaxed = getseqsrelaxed(infp, *maxspc, *maxseqc, 0, &rchars, &names);
            if (relaxed != 1 && start >= 0 && fseek(infp, start, SEEK_SET) == 0) {
                int interleaved = getseqsinterleaved(infp, *maxspc, *maxseqc, &rchars, &names);
                if (interleaved == 1 || relaxed == 0) {
                    relaxed = interleaved;
                    format = FORMAT_INTERLEAVED;
                }
            }
            if (relaxed == 1) {
                free_cmatrix(*seqchars);
                *seqchars = rchars;
                Inputformat = format;
            } else if (!strict && relaxed < 0) {
                fprintf(stdout,
                        "\n\n\nUnable to proceed (the name of sequence %d is longer than %d "
                        "characters)\n\n\n",
                        -relaxed, MAXNAMELENGTH);
                stoprun();
            } else if (!strict) {
                fputs(strictfailure(), stdout);
                stoprun();
            }
        }
        if (Inputformat == FORMAT_PHYLIP) {
            warnignored(&trialignored, *maxspc, *maxseqc, *identif);
            identif2namestr(*maxspc, *identif, *namestr);
            names = copynames(*maxspc, *namestr);
        }
    }
    storenames(*maxspc, names, identif, namestr, fullname);
    free_cmatrix(names);
    checknames(*maxspc, *fullname, Inputformat != FORMAT_PHYLIP);
    labelnames(*maxspc, *fullname, *identif);
    identif2namestr(*maxspc, *identif, *namestr);
}

const char *inputformatname(int format) {
    if (format == FORMAT_RELAXED) return "relaxed PHYLIP";
    if (format == FORMAT_INTERLEAVED) return "relaxed interleaved PHYLIP";
    if (format == FORMAT_FASTA) return "FASTA";
    if (format == FORMAT_NEXUS) return "NEXUS";
    return "PHYLIP";
}

void fputid10(FILE *ofp, int t) {
    for (int j = 0; j < 10; j++) fputc(Identif[t][j], ofp);
}

const char *seqname(int t) {
    if (Fullname != nullptr && Fullname[t][0] != '\0') return Fullname[t];
    return Namestr[t];
}

int fputid(FILE *ofp, int t) {
    if (Fullname != nullptr && Fullname[t][0] != '\0') {
        fputs(Fullname[t], ofp);
        return (int)strlen(Fullname[t]);
    }
    return putname(ofp, Identif, t);
}

void fputidphylip(FILE *ofp, int t) {
    if (Fullname == nullptr || Namelength <= 10) {
        fputid10(ofp, t);
        return;
    }
    for (int n = fputid(ofp, t); n <= Namelength; n++) fputc(' ', ofp);
}

void resetalignmentcontext() {
    seqfp = nullptr;
    infilename[0] = '\0';
    Maxspc = Maxseqc = 0;
    free_cmatrix(Identif);
    free_cmatrix(Namestr);
    free_cmatrix(Fullname);
    free_cmatrix(Seqchars);
    Identif = Namestr = Fullname = Seqchars = nullptr;
    Namelength = 0;
    Inputformat = FORMAT_PHYLIP;
    Inputdatatype = -1;
    trial = readtrial();
    trialignored = ignoredchars();
    trialskipped = 0;
    readnames = nullptr;
    seqnumcheck = 0;

    SHcodon = 0;
    codon_optn = DEFAULTS.codon_optn;
    Maxsite = 0;
    free_cmatrix(Seqchar);
    free_ivector(Seqgapchar);
    free_ivector(Seqotherchar);
    Seqchar = nullptr;
    Seqgapchar = Seqotherchar = nullptr;

    savesitefreqs_optn = DEFAULTS.savesitefreqs_optn;
    sitefreqsfp = nullptr;
    outsitefreqsname[0] = '\0';
    free_imatrix(Basecomp);
    Basecomp = nullptr;
    Frequ_optn = 0;
    sym_optn = DEFAULTS.sym_optn;
    free_cmatrix(Seqpat);
    free_ivector(Weight);
    free_ivector(Alias);
    free_ivector(constpat);
    Seqpat = nullptr;
    Weight = Alias = constpat = nullptr;
    clearpatternrecord(&Runpatterns);
    Numptrn = Numconst = Numconstpat = 0;
    fracconst = fracconstpat = 0.0;
}

// The PHYLIP alignment reader (interleaved layout), the name store, and the
// reset of the alignment layer's run-wide values.
//
// The reader is strict: the first deviation from the expected layout ends the
// run with a message that names the 1-based position and the sequence.
#include "alignment/reader.h"

#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstring>

#include "alignment/coding.h"
#include "alignment/patterns.h"
#include "util/containers.h"
#include "util/exit.h"
#include "util/fileio.h"
#include "util/run.h"

FILE *seqfp = nullptr;
char infilename[FILENAMELENGTH];

int Maxspc = 0;
int Maxseqc = 0;
cmatrix Identif = nullptr;
cmatrix Namestr = nullptr;
cmatrix Seqchars = nullptr;
int seqnumcheck = 0;

namespace {

// The name matrix that the reader is filling; error messages print names
// from it (before any name has been read it still holds blanks).
cmatrix readnames = nullptr;

[[noreturn]] void stoprun() {
    vr_exit(1, nullptr, 0, __FILE__, __LINE__, exit_wait_optn);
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

// A message of the form "<text with position>" NAME "')\n\n\n", then the end of the run.
[[noreturn]] void positionerror(const char *text, int notu, int nsite) {
    fprintf(stdout, text, nsite + 1);
    putname(stdout, readnames != nullptr ? readnames : Identif, notu);
    fprintf(stdout, "')\n\n\n");
    stoprun();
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

void getsizesites(FILE *infp, int *maxspc, int *maxseqc) {
    int bom = leadingbom(infp);
    if (bom == 1) {
        fprintf(stdout, "\n\n\nUnable to proceed (the file begins with a UTF-8 byte order mark: "
                        "save it as plain text)\n\n\n");
        stoprun();
    }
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
    // Every sequence takes at least a line end (of the line before its first
    // line), its 10-character name and its characters, so a header that the
    // file cannot satisfy is refused before anything is allocated for it.
    long long left = bytesleft(infp);
    if (*maxseqc > 0 && left >= 0 && (long long)*maxspc * (11 + (long long)*maxseqc) > left) {
        fprintf(stdout,
                "\n\n\nUnable to proceed (the file is too short for %d sequences of %d "
                "characters)\n\n\n",
                *maxspc, *maxseqc);
        stoprun();
    }
    seqnumcheck = 0;
    if (*maxspc == 3) {
        fprintf(stdout, "\n\n\nLess than 4 sequences: No quartet methods possible!!!\n\n\n");
        fprintf(stdout, "Parameter estimation and tree testing is still possible.\n\n\n");
        seqnumcheck = 1;
    }
    if (*maxspc > 257) {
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
    if (*maxseqc <= 0) {
        fprintf(stdout, "\n\n\nUnable to proceed (no sequence sites)\n\n\n");
        stoprun();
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

void skipcntrl(FILE *infp, int notu, int nsite) {
    int c;
    do {
        c = getc(infp);
        if (c == EOF)
            positionerror("\n\n\nUnable to proceed (missing character at position %d in sequence '",
                          notu, nsite);
    } while (isblankorcntrl(c));
    if (ungetc(c, infp) == EOF)
        positionerror("\n\n\nUnable to proceed (positioning error at position %d in sequence '",
                      notu, nsite);
}

void skiprestofline(FILE *infp, int notu, int nsite) {
    int c;
    do {
        c = getc(infp);
        if (c == EOF)
            positionerror("Unable to proceed (missing newline at position %d in sequence '", notu,
                          nsite);
    } while (!islineend(c));
}

int readnextcharacter(FILE *infp, int notu, int nsite) {
    int c;
    for (;;) {
        c = getc(infp);
        if (c == EOF)
            positionerror("\n\n\nUnable to proceed (missing character at position %d in sequence '",
                          notu, nsite);
        if (islineend(c) || !isblankorcntrl(c)) return c;
    }
}

void readid(FILE *infp, int t, cmatrix identif) {
    for (int j = 0; j < 10; j++) {
        int c = getc(infp);
        if (c == EOF || !isprint((unsigned char)c)) {
            fprintf(stdout, "\n\n\nUnable to proceed (no name for sequence %d)\n\n\n", t + 1);
            stoprun();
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
            fprintf(stdout, "\n\n\nUnable to proceed (multiple occurence of sequence name '");
            putname(stdout, identif, t);
            fprintf(stdout, "')\n\n\n");
            stoprun();
        }
    }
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
void skipcounting(FILE *infp, int notu, int nsite, bool endok, ignoredchars *ign) {
    int c, n = 0;
    for (;;) {
        c = getc(infp);
        if (c == EOF) {
            if (endok) break;
            positionerror("Unable to proceed (missing newline at position %d in sequence '", notu,
                          nsite);
        }
        if (islineend(c)) break;
        if (!isblankorcntrl(c)) n++;
    }
    if (n > 0 && ign->firstseq < 0) {
        ign->firstseq = notu;
        ign->firstcount = n;
    }
    ign->online += n;
}

// Reads the file to its end and counts its visible characters into ign.
void countrest(FILE *infp, ignoredchars *ign) {
    int c;
    while ((c = getc(infp)) != EOF)
        if (!isblankorcntrl(c)) ign->after++;
}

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
// said about characters beyond the announced sizes.
void readblocks(FILE *infp, int maxspc, int maxseqc, cmatrix *seqchars, cmatrix identif, bool raw) {
    readnames = identif;
    *seqchars = new_cmatrix(maxspc, maxseqc);
    cmatrix sc = *seqchars;
    ignoredchars ign;
    int pos = 0;
    while (pos < maxseqc) {
        // The rest of the header line, or of the last sequence's line of the previous block.
        if (pos == 0)
            skiprestofline(infp, 0, 0);
        else
            skiprestofline(infp, maxspc - 1, pos - 1);
        skipcntrl(infp, 0, pos);
        if (pos == 0) readid(infp, 0, identif);

        // The first sequence sets the number of characters in this block.
        int linelen = 0;
        for (;;) {
            int c = readnextcharacter(infp, 0, pos + linelen);
            if (islineend(c)) break;
            if (c == '.' && !raw) {
                fprintf(stdout, "\n\n\nUnable to proceed (invalid character '.' at position ");
                fprintf(stdout, "%d in first sequence)\n\n\n", pos + linelen + 1);
                stoprun();
            }
            sc[0][pos + linelen] = raw ? (char)c : (char)toupper((unsigned char)c);
            linelen++;
            if (pos + linelen == maxseqc) {
                if (raw)
                    skiprestofline(infp, 0, pos + linelen - 1);
                else
                    skipcounting(infp, 0, pos + linelen - 1, false, &ign);
                break;
            }
        }
        if (linelen == 0)
            positionerror(
                "\n\n\nUnable to proceed (line with length 0 at position %d in sequence '", 0, pos);
        // In the last block the rest of every line lies beyond the announced length.
        bool lastblock = pos + linelen == maxseqc && !raw;

        for (int i = 1; i < maxspc; i++) {
            // The line end of sequence 0 has been consumed already.
            if (i > 1) {
                if (lastblock)
                    skipcounting(infp, i - 1, pos + linelen - 1, false, &ign);
                else
                    skiprestofline(infp, i - 1, pos + linelen - 1);
            }
            skipcntrl(infp, i, pos);
            if (pos == 0) readid(infp, i, identif);
            for (int k = 0; k < linelen; k++) {
                int c = readnextcharacter(infp, i, pos + k);
                if (islineend(c))
                    positionerror(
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
        skipcounting(infp, maxspc - 1, maxseqc - 1, true, &ign);
        countrest(infp, &ign);
        warnignored(&ign, maxspc, maxseqc, identif);
    }
    readnames = nullptr;
}

} // namespace

void getseqs(FILE *infp, int maxspc, int maxseqc, cmatrix *seqchars, cmatrix identif) {
    readblocks(infp, maxspc, maxseqc, seqchars, identif, false);
}

void getseqsraw(FILE *infp, int maxspc, int maxseqc, cmatrix *seqchars, cmatrix identif) {
    readblocks(infp, maxspc, maxseqc, seqchars, identif, true);
}

void readsequencefile(FILE *infp, int *maxspc, int *maxseqc, cmatrix *identif, cmatrix *namestr,
                      cmatrix *seqchars) {
    getsizesites(infp, maxspc, maxseqc);
    initid(*maxspc, identif, namestr);
    getseqs(infp, *maxspc, *maxseqc, seqchars, *identif);
    identif2namestr(*maxspc, *identif, *namestr);
}

void fputid10(FILE *ofp, int t) {
    for (int j = 0; j < 10; j++) fputc(Identif[t][j], ofp);
}

int fputid(FILE *ofp, int t) {
    return putname(ofp, Identif, t);
}

void resetalignmentcontext() {
    seqfp = nullptr;
    infilename[0] = '\0';
    Maxspc = Maxseqc = 0;
    free_cmatrix(Identif);
    free_cmatrix(Namestr);
    free_cmatrix(Seqchars);
    Identif = Namestr = Seqchars = nullptr;
    readnames = nullptr;
    seqnumcheck = 0;

    SHcodon = codon_optn = 0;
    Maxsite = 0;
    free_cmatrix(Seqchar);
    free_ivector(Seqgapchar);
    free_ivector(Seqotherchar);
    Seqchar = nullptr;
    Seqgapchar = Seqotherchar = nullptr;

    savesitefreqs_optn = 0;
    sitefreqsfp = nullptr;
    outsitefreqsname[0] = '\0';
    free_imatrix(Basecomp);
    Basecomp = nullptr;
    Frequ_optn = sym_optn = 0;
    free_cmatrix(Seqpat);
    free_ivector(Weight);
    free_ivector(Alias);
    free_ivector(constpat);
    Seqpat = nullptr;
    Weight = Alias = constpat = nullptr;
    Numptrn = Numconst = Numconstpat = 0;
    fracconst = fracconstpat = 0.0;
}

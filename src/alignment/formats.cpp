// The alignment layouts besides strict PHYLIP and NEXUS: relaxed sequential
// and relaxed interleaved PHYLIP (tried where strict reading fails) and
// FASTA (a file that begins with ">"), and the checks of the names that
// every layout shares.
#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "alignment/reader.h"
#include "util/containers.h"
#include "util/exit.h"
#include "util/run.h"

namespace {

[[noreturn]] void stoprun() {
    vr_exit(1, nullptr, 0, __FILE__, __LINE__, exit_wait_optn);
}

bool isblankorcntrl(int c) {
    return c == ' ' || iscntrl((unsigned char)c);
}

bool islineend(int c) {
    return c == '\n' || c == '\r';
}

// A character that ends a name in relaxed PHYLIP and FASTA.
bool endsname(int c) {
    return c == EOF || isblankorcntrl(c);
}

// A byte buffer that grows as it is filled.
struct growbuf {
    char *data = nullptr;
    size_t size = 0;
    size_t capacity = 0;
};

void push(growbuf *b, char c) {
    if (b->size == b->capacity) {
        size_t capacity = b->capacity == 0 ? 4096 : 2 * b->capacity;
        char *data = static_cast<char *>(realloc(b->data, capacity));
        if (data == nullptr) maerror("alignment buffer");
        b->data = data;
        b->capacity = capacity;
    }
    b->data[b->size++] = c;
}

void release(growbuf *b) {
    free(b->data);
    *b = growbuf();
}

// The names of a buffer of num terminated names as a num x (longest + 1) matrix.
cmatrix namematrix(const growbuf *b, int num) {
    int longest = 0;
    const char *p = b->data;
    for (int i = 0; i < num; i++) {
        int n = (int)strlen(p);
        if (n > longest) longest = n;
        p += n + 1;
    }
    cmatrix names = new_cmatrix(num, longest + 1);
    p = b->data;
    for (int i = 0; i < num; i++) {
        size_t n = strlen(p);
        memcpy(names[i], p, n + 1);
        p += n + 1;
    }
    return names;
}

// The buffers of the FASTA reader, freed before a refusal ends the run.
growbuf fastachars, fastanames;

[[noreturn]] void refusefasta() {
    release(&fastachars);
    release(&fastanames);
    stoprun();
}

// The name of sequence i in a relaxed file, from its first character c on,
// into namebuf; then at least one blank must follow on the same line (c is
// left at it). 1 when read, 0 when malformed, -1 - i when too long.
int readrelaxedname(FILE *infp, int *c, growbuf *namebuf, int i) {
    int result = 1, len = 0;
    while (!endsname(*c) && result == 1) {
        if (!isprint((unsigned char)*c))
            result = 0;
        else if (len == MAXNAMELENGTH)
            result = -1 - i;
        push(namebuf, (char)*c);
        len++;
        *c = getc(infp);
    }
    push(namebuf, '\0');
    if (result == 1 && (len == 0 || (*c != ' ' && *c != '\t'))) result = 0;
    return result;
}

// The end of a relaxed file: only white space may follow the last sequence.
// When all was read the sequences and names go to the caller, otherwise the
// sequences are freed; the name buffer is released either way.
int finishrelaxed(FILE *infp, int result, cmatrix sc, growbuf *namebuf, int maxspc,
                  cmatrix *seqchars, cmatrix *names) {
    int c;
    if (result == 1)
        while ((c = getc(infp)) != EOF)
            if (!isblankorcntrl(c)) {
                result = 0;
                break;
            }
    if (result == 1) {
        *seqchars = sc;
        *names = namematrix(namebuf, maxspc);
    } else {
        free_cmatrix(sc);
    }
    release(namebuf);
    return result;
}

} // namespace

int getseqsrelaxed(FILE *infp, int maxspc, int maxseqc, int raw, cmatrix *seqchars,
                   cmatrix *names) {
    *seqchars = *names = nullptr;
    int c;
    // The rest of the header line.
    do c = getc(infp);
    while (c != EOF && !islineend(c));
    if (c == EOF || maxspc <= 0 || maxseqc <= 0) return 0;
    cmatrix sc = new_cmatrix(maxspc, maxseqc);
    growbuf namebuf;
    int result = 1;
    for (int i = 0; i < maxspc && result == 1; i++) {
        do c = getc(infp);
        while (c != EOF && isspace((unsigned char)c));
        // The name, then at least one blank on the same line.
        result = readrelaxedname(infp, &c, &namebuf, i);
        if (result != 1) break;
        // Exactly maxseqc characters, over as many lines as they need; the
        // last one ends its line.
        int count = 0;
        for (;;) {
            c = getc(infp);
            if (c == EOF || islineend(c)) {
                if (count == maxseqc) break;
                if (c != EOF) continue;
                result = 0;
                break;
            }
            if (isblankorcntrl(c)) continue;
            if (count == maxseqc || (c == '.' && !raw && i == 0)) {
                result = 0;
                break;
            }
            if (raw)
                sc[i][count] = (char)c;
            else if (c == '.')
                sc[i][count] = sc[0][count];
            else
                sc[i][count] = (char)toupper((unsigned char)c);
            count++;
        }
    }
    return finishrelaxed(infp, result, sc, &namebuf, maxspc, seqchars, names);
}

int getseqsinterleaved(FILE *infp, int maxspc, int maxseqc, cmatrix *seqchars, cmatrix *names) {
    *seqchars = *names = nullptr;
    int c;
    // The rest of the header line.
    do c = getc(infp);
    while (c != EOF && !islineend(c));
    if (c == EOF || maxspc <= 0 || maxseqc <= 0) return 0;
    cmatrix sc = new_cmatrix(maxspc, maxseqc);
    growbuf namebuf;
    int result = 1;
    for (int pos = 0; pos < maxseqc && result == 1;) {
        int linelen = 0;
        for (int i = 0; i < maxspc && result == 1; i++) {
            // Blank lines and the blanks that indent a line are skipped.
            do c = getc(infp);
            while (c != EOF && isspace((unsigned char)c));
            if (c == EOF) {
                result = 0;
                break;
            }
            if (pos == 0) {
                // The name, then at least one blank on the same line.
                result = readrelaxedname(infp, &c, &namebuf, i);
                if (result != 1) break;
                c = getc(infp);
            }
            // The characters up to the line end: as many as the first
            // sequence has on its line of this block.
            int count = 0;
            for (; c != EOF && !islineend(c); c = getc(infp)) {
                if (isblankorcntrl(c)) continue;
                if (pos + count == maxseqc || (c == '.' && i == 0)) {
                    result = 0;
                    break;
                }
                sc[i][pos + count] =
                    c == '.' ? sc[0][pos + count] : (char)toupper((unsigned char)c);
                count++;
            }
            if (result != 1) break;
            if (i == 0) linelen = count;
            if (count == 0 || count != linelen) result = 0;
        }
        pos += linelen;
    }
    return finishrelaxed(infp, result, sc, &namebuf, maxspc, seqchars, names);
}

void readfasta(FILE *infp, int *maxspc, int *maxseqc, cmatrix *seqchars, cmatrix *names) {
    release(&fastachars);
    release(&fastanames);
    long long first = -1; // the length of the first sequence
    int n = 0;
    int c = getc(infp);
    while (c == '>') {
        if (n == INT_MAX) {
            fprintf(stdout, "\n\n\nUnable to proceed (more than %d sequences)\n\n\n", INT_MAX);
            refusefasta();
        }
        // The name: after ">" and blanks, up to the first blank; the rest of
        // the line is a description.
        do c = getc(infp);
        while (c == ' ' || c == '\t');
        size_t start = fastanames.size;
        int len = 0;
        while (!endsname(c)) {
            if (!isprint((unsigned char)c)) {
                fprintf(stdout,
                        "\n\n\nUnable to proceed (character that is not printable in the name "
                        "of sequence %d)\n\n\n",
                        n + 1);
                refusefasta();
            }
            if (len == MAXNAMELENGTH) {
                fprintf(stdout,
                        "\n\n\nUnable to proceed (the name of sequence %d is longer than %d "
                        "characters)\n\n\n",
                        n + 1, MAXNAMELENGTH);
                refusefasta();
            }
            push(&fastanames, (char)c);
            len++;
            c = getc(infp);
        }
        push(&fastanames, '\0');
        if (len == 0) {
            fprintf(stdout, "\n\n\nUnable to proceed (no name after '>' for sequence %d)\n\n\n",
                    n + 1);
            refusefasta();
        }
        while (c != EOF && !islineend(c)) c = getc(infp);

        // The characters, up to a line whose first visible character is ">".
        // Beyond the length of the first sequence they are only counted.
        long long count = 0;
        bool linestart = true;
        for (;;) {
            c = getc(infp);
            if (c == EOF) break;
            if (islineend(c)) {
                linestart = true;
                continue;
            }
            if (isblankorcntrl(c)) continue;
            if (c == '>' && linestart) break;
            linestart = false;
            if (c == '.' && n == 0) {
                fprintf(stdout, "\n\n\nUnable to proceed (invalid character '.' at position ");
                fprintf(stdout, "%lld in first sequence)\n\n\n", count + 1);
                refusefasta();
            }
            if (n == 0 && count == INT_MAX) {
                fprintf(stdout,
                        "\n\n\nUnable to proceed (sequence '%s' is longer than %d "
                        "characters)\n\n\n",
                        fastanames.data + start, INT_MAX);
                refusefasta();
            }
            if (n == 0 || count < first) {
                char ch = c == '.' ? fastachars.data[count] : (char)toupper((unsigned char)c);
                push(&fastachars, ch);
            }
            count++;
        }
        if (count == 0) {
            fprintf(stdout, "\n\n\nUnable to proceed (no characters in sequence '%s')\n\n\n",
                    fastanames.data + start);
            refusefasta();
        }
        if (n == 0) {
            first = count;
        } else if (count != first) {
            fprintf(stdout,
                    "\n\n\nUnable to proceed (sequence '%s' has %lld characters, the first "
                    "sequence %lld: all sequences must have the same length)\n\n\n",
                    fastanames.data + start, count, first);
            refusefasta();
        }
        n++;
    }
    if (n < 3) {
        fprintf(stdout, "\n\n\nUnable to proceed (less than 3 sequences - no tree possible)\n\n\n");
        refusefasta();
    }
    *maxspc = n;
    *maxseqc = (int)first;
    *seqchars = new_cmatrix(n, *maxseqc);
    for (int i = 0; i < n; i++)
        memcpy((*seqchars)[i], fastachars.data + (size_t)i * (size_t)first, (size_t)first);
    *names = namematrix(&fastanames, n);
    release(&fastachars);
    release(&fastanames);
    classifysequences(n);
}

namespace {

// The characters that a name in a tree file cannot hold.
bool notinnewick(const char *name) {
    return strpbrk(name, " \t()[],:;") != nullptr;
}

} // namespace

void checknames(int num, cmatrix names, int duplicates) {
    if (duplicates)
        for (int i = 1; i < num; i++)
            for (int j = 0; j < i; j++)
                if (strcmp(names[i], names[j]) == 0) {
                    fprintf(stdout,
                            "\n\n\nUnable to proceed (multiple occurence of sequence name "
                            "'%s')\n\n\n",
                            names[i]);
                    stoprun();
                }
    int bad = 0;
    for (int i = 0; i < num; i++) {
        if (!notinnewick(names[i])) continue;
        fprintf(stdout,
                bad == 0 ? "\n\n\nUnable to proceed (sequence names with characters that a tree "
                           "file cannot hold (blanks, parentheses, commas, colons, semicolons, "
                           "brackets): '%s'"
                         : ", '%s'",
                names[i]);
        bad++;
    }
    if (bad > 0) {
        fprintf(stdout, ")\n\n\n");
        stoprun();
    }
}

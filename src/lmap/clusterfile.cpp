// The cluster file of likelihood mapping (-lmclust=FILE): a NEXUS-like file
// whose SETS blocks define the clusters, one line each, in order:
//
//   #NEXUS
//   begin sets;
//       charset Lungfish = Lungfish_Australian Lungfish_African;
//       charset Coelacanth = Latimeria;
//       charset Frogs = Xenopus Rana;
//   end;
//
// (TAXSET works like CHARSET.) The names are the sequence names of the
// alignment, quoted where they hold blanks or punctuation; keywords may be
// in any case; comments in square brackets and every other block or command
// are skipped. Two to four clusters, a sequence in at most one of them.
#include <strings.h>

#include <cctype>
#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include "alignment/reader.h"
#include "lmap/lmap.h"
#include "quartet/quartstore.h"
#include "util/exit.h"
#include "util/run.h"

int lmclust_optn = 0;
char lmclustfilename[FILENAMELENGTH];
clusterfiledata lmclusterfile;
int clusterfilenames = 0;

namespace {

// What is held while the file is read, freed before a refusal ends the run.
struct clusterreading {
    char *text = nullptr;    // the whole file, terminated
    ivector owner = nullptr; // per sequence: the cluster it is in, or -1
};
clusterreading reading;

void freereading() {
    free(reading.text);
    free_ivector(reading.owner);
    reading = clusterreading();
}

[[noreturn]] void refuse(int line, const char *format, ...) {
    char text[1400];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (line > 0)
        fprintf(stdout, "\n\n\nUnable to proceed (cluster file '%s', line %d: %s)\n\n\n",
                lmclustfilename, line, text);
    else
        fprintf(stdout, "\n\n\nUnable to proceed (cluster file '%s': %s)\n\n\n", lmclustfilename,
                text);
    freereading();
    vr_exit(1, nullptr, 0, __FILE__, __LINE__, exit_wait_optn);
}

// The reading position and the current token (cut at MAXNAMELENGTH
// characters; toolong tells).
struct cursor {
    const char *p;
    int line;
    char token[MAXNAMELENGTH + 1];
    bool quoted, toolong, punct;
};

void addchar(cursor *c, size_t *n, char ch) {
    if (*n < (size_t)MAXNAMELENGTH)
        c->token[(*n)++] = ch;
    else
        c->toolong = true;
}

// The next token: a word, a quoted text, ";" or "="; false at the end.
bool nexttoken(cursor *c) {
    c->quoted = c->toolong = c->punct = false;
    size_t n = 0;
    for (;;) {
        while (*c->p != '\0' && isspace((unsigned char)*c->p)) {
            if (*c->p == '\n') c->line++;
            c->p++;
        }
        if (*c->p != '[') break;
        int start = c->line, depth = 0;
        do {
            if (*c->p == '\0') refuse(start, "a comment that does not end");
            if (*c->p == '[') depth++;
            if (*c->p == ']') depth--;
            if (*c->p == '\n') c->line++;
            c->p++;
        } while (depth > 0);
    }
    if (*c->p == '\0') return false;
    if (*c->p == ';' || *c->p == '=') {
        c->token[0] = *c->p++;
        c->token[1] = '\0';
        c->punct = true;
        return true;
    }
    if (*c->p == '\'' || *c->p == '"') {
        char q = *c->p++;
        int start = c->line;
        c->quoted = true;
        for (;;) {
            if (*c->p == '\0') refuse(start, "a quoted name that does not end");
            if (*c->p == q) {
                if (c->p[1] != q) {
                    c->p++;
                    break;
                }
                c->p++;
            }
            if (*c->p == '\n') c->line++;
            // As in the alignment reader, a blank inside a name is "_".
            addchar(c, &n, *c->p == ' ' ? '_' : *c->p);
            c->p++;
        }
    } else {
        while (*c->p != '\0' && !isspace((unsigned char)*c->p) &&
               strchr(";=['\"", *c->p) == nullptr)
            addchar(c, &n, *c->p++);
    }
    c->token[n] = '\0';
    return true;
}

bool is(const cursor *c, const char *keyword) {
    return !c->quoted && !c->punct && strcasecmp(c->token, keyword) == 0;
}

bool issemicolon(const cursor *c) {
    return c->punct && c->token[0] == ';';
}

// Skips the rest of a command up to and including its ";".
void skipcommand(cursor *c) {
    int start = c->line;
    while (!issemicolon(c))
        if (!nexttoken(c)) refuse(start, "a command without ';'");
}

// The sequence of the given name, or -1.
int sequencenamed(const char *name) {
    for (int t = 0; t < Maxspc; t++)
        if (strcmp(seqname(t), name) == 0) return t;
    return -1;
}

// One CHARSET or TAXSET line, its keyword read.
void readcluster(cursor *c, int *count) {
    int line = c->line;
    if (!nexttoken(c) || c->punct) refuse(line, "a cluster without name");
    // "charset * name" marks a default set in NEXUS; the star is no name.
    if (!c->quoted && strcmp(c->token, "*") == 0 && (!nexttoken(c) || c->punct))
        refuse(line, "a cluster without name");
    int k = (*count)++;
    if (k < 4) {
        if (c->toolong || strlen(c->token) > (size_t)CLUSTERNAMELENGTH)
            refuse(line, "the name of cluster %d is longer than %d characters", k + 1,
                   CLUSTERNAMELENGTH);
        for (const char *q = c->token; *q != '\0'; q++)
            if (!isprint((unsigned char)*q))
                refuse(line, "the name of cluster %d holds a character that is not printable",
                       k + 1);
        for (int j = 0; j < k; j++)
            if (strcmp(lmclusterfile.names[j], c->token) == 0)
                refuse(line, "two clusters named '%s'", c->token);
        snprintf(lmclusterfile.names[k], sizeof lmclusterfile.names[k], "%s", c->token);
        if (lmclusterfile.members[k] == nullptr) lmclusterfile.members[k] = new_ivector(Maxspc);
        lmclusterfile.sizes[k] = 0;
    }
    if (!nexttoken(c) || !(c->punct && c->token[0] == '='))
        refuse(line, "'=' expected after the name of cluster '%s'",
               k < 4 ? lmclusterfile.names[k] : c->token);
    for (;;) {
        if (!nexttoken(c)) refuse(line, "the cluster has no ';'");
        if (issemicolon(c)) break;
        if (k >= 4) continue; // counted, and refused below
        int t = c->toolong ? -1 : sequencenamed(c->token);
        if (t < 0)
            refuse(c->line, "sequence '%.100s%s' of cluster '%s' is not in the alignment", c->token,
                   c->toolong || strlen(c->token) > 100 ? "..." : "", lmclusterfile.names[k]);
        if (reading.owner[t] == k)
            refuse(c->line, "sequence '%s' is twice in cluster '%s'", seqname(t),
                   lmclusterfile.names[k]);
        if (reading.owner[t] >= 0)
            refuse(c->line, "sequence '%s' is in the clusters '%s' and '%s'", seqname(t),
                   lmclusterfile.names[reading.owner[t]], lmclusterfile.names[k]);
        reading.owner[t] = k;
        lmclusterfile.members[k][lmclusterfile.sizes[k]++] = t;
    }
}

} // namespace

void readclusterfile(const char *filename) {
    if (filename != lmclustfilename) snprintf(lmclustfilename, FILENAMELENGTH, "%s", filename);
    freereading();
    FILE *fp = fopen(filename, "r");
    if (fp == nullptr) refuse(0, "cannot be opened: %s", strerror(errno));
    // The whole file into one terminated text.
    size_t size = 0, capacity = 4096;
    reading.text = static_cast<char *>(malloc(capacity));
    if (reading.text == nullptr) maerror("cluster file");
    for (;;) {
        if (size + 1 == capacity) {
            char *text = static_cast<char *>(realloc(reading.text, 2 * capacity));
            if (text == nullptr) {
                fclose(fp);
                maerror("cluster file");
            }
            reading.text = text;
            capacity *= 2;
        }
        size_t got = fread(reading.text + size, 1, capacity - 1 - size, fp);
        size += got;
        if (got == 0) break;
    }
    bool failed = ferror(fp) != 0;
    fclose(fp);
    if (failed) refuse(0, "cannot be read");
    reading.text[size] = '\0';
    if (strlen(reading.text) != size) refuse(0, "it holds a zero byte; it is not a text file");

    reading.owner = new_ivector(Maxspc);
    for (int t = 0; t < Maxspc; t++) reading.owner[t] = -1;
    cursor c = {reading.text, 1, "", false, false, false};
    int count = 0;
    while (nexttoken(&c)) {
        if (!is(&c, "BEGIN")) continue; // "#NEXUS" and whatever stands outside a block
        int line = c.line;
        if (!nexttoken(&c) || c.punct) refuse(line, "a block without name");
        bool sets = is(&c, "SETS");
        if (!nexttoken(&c) || !issemicolon(&c)) refuse(line, "';' expected after BEGIN");
        for (;;) {
            if (!nexttoken(&c)) refuse(line, "the block has no END");
            if (is(&c, "END") || is(&c, "ENDBLOCK")) {
                skipcommand(&c);
                break;
            }
            if (issemicolon(&c)) continue;
            if (sets && (is(&c, "CHARSET") || is(&c, "TAXSET")))
                readcluster(&c, &count);
            else
                skipcommand(&c);
        }
    }
    if (count == 0) refuse(0, "no cluster (a SETS block with CHARSET lines)");
    if (count < 2 || count > 4)
        refuse(0, "%d cluster%s; likelihood mapping takes 2, 3 or 4", count, count == 1 ? "" : "s");
    for (int k = 0; k < count; k++) {
        // With two clusters both give pairs, with three the third does.
        int least = (count == 2 || (count == 3 && k == 2)) ? 2 : 1;
        if (lmclusterfile.sizes[k] < least)
            refuse(0, "cluster '%s' holds %d sequence%s; with %d clusters it needs at least %d",
                   lmclusterfile.names[k], lmclusterfile.sizes[k],
                   lmclusterfile.sizes[k] == 1 ? "" : "s", count, least);
    }
    lmclusterfile.n = count;
    freereading();
}

void useclusterfile() {
    if (lmclusterfile.n == 0) return;
    ivector lists[4] = {clusterA, clusterB, clusterC, clusterD};
    int *sizes[4] = {&clustA, &clustB, &clustC, &clustD};
    for (int k = 0; k < 4; k++) {
        *sizes[k] = k < lmclusterfile.n ? lmclusterfile.sizes[k] : 0;
        for (int i = 0; i < *sizes[k]; i++) lists[k][i] = lmclusterfile.members[k][i];
    }
    numclust = lmclusterfile.n;
    clusterfilenames = 1;
}

void resetclusterfile() {
    lmclust_optn = 0;
    lmclustfilename[0] = '\0';
    for (int k = 0; k < 4; k++) free_ivector(lmclusterfile.members[k]);
    lmclusterfile = clusterfiledata();
    clusterfilenames = 0;
    freereading();
}

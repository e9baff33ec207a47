// Reading trees in parenthesised notation into the full-shape current tree.
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <climits>
#include <cstring>

#include "alignment/patterns.h"
#include "alignment/reader.h"
#include "tree/tree.h"
#include "util/containers.h"
#include "util/exit.h"

namespace {

// The stream of the tree being read and the byte at which its text begins
// (-1 where the stream cannot tell).
FILE *treefile = nullptr;
long treestart = -1;

// The number of the tree whose text begins at byte `start` of the stream:
// one more than the trees that the reader finds before it (a ";" ends a
// tree only after its "(", outside comments; a branch length runs to the
// next "," or ")").
int treenumber(FILE *fp, long start) {
    if (fseek(fp, 0, SEEK_SET) != 0) return 0;
    int trees = 0;
    bool intree = false, incomment = false, inlength = false;
    for (long pos = 0; pos < start; pos++) {
        int c = getc(fp);
        if (c == EOF) break;
        if (incomment) {
            incomment = c != ']';
        } else if (inlength) {
            inlength = c != ',' && c != ')';
        } else if (c == '[') {
            incomment = true;
        } else if (!intree) {
            intree = c == '(';
        } else if (c == ':') {
            inlength = true;
        } else if (c == ';') {
            trees++;
            intree = false;
        }
    }
    return trees + 1;
}

// Ends the run after a message about the tree being read. For a tree of the
// user-tree file a line after the message says which tree it is, and what
// `detail` adds (such as the sequences a tree lacks).
[[noreturn]] void stoptree(const char *detail) {
    if (treefile != nullptr && treefile == utfp) {
        int number = treestart >= 0 ? treenumber(treefile, treestart) : 0;
        if (number > 0)
            fprintf(stdout, "The error is in tree %d of the tree file '%s'%s.\n", number,
                    intreename, detail != nullptr ? detail : "");
        else
            fprintf(stdout, "The error is in the tree file '%s'%s.\n", intreename,
                    detail != nullptr ? detail : "");
    }
    vr_exit(1, nullptr, 0, __FILE__, __LINE__, exit_wait_optn);
}

[[noreturn]] void treeerror(const char *reason, const char *detail = nullptr) {
    fprintf(stdout, "\n\n\nUnable to proceed (%s)\n\n\n", reason);
    stoptree(detail);
}

// Longest leaf name the reader keeps (the longest sequence name); longer
// names are reported as unknown.
const int LEAFNAMELENGTH = MAXNAMELENGTH;
const int LABELLENGTH = 20;
// Characters of a refused branch length that its message shows.
const int LENGTHTEXT = 40;

// Skips a comment whose "[" has just been read.
void skipcomment(FILE *fp) {
    int ch;
    do {
        ch = getc(fp);
        if (ch == EOF) treeerror("missing ';' or ',' in tree");
    } while (ch != ']');
}

// Index of the alignment taxon named `name`, or -1: the full name, or, for a
// name that fills the 10-character field and that no other name begins
// with, a tree name that begins with it.
int findtaxon(const char *name) {
    if (Fullname != nullptr) {
        for (int t = 0; t < Maxspc; t++)
            if (strcmp(Fullname[t], name) == 0) return t;
        for (int t = 0; t < Maxspc; t++)
            if (strlen(Fullname[t]) == 10 && strncmp(Fullname[t], name, 10) == 0 &&
                !namesharesfield(t))
                return t;
        return -1;
    }
    // Without full names (a name store built by hand): the 10-character fields.
    for (int t = 0; t < Maxspc; t++) {
        int k = 0;
        while (k < 10 && Identif[t][k] != ' ' && name[k] == Identif[t][k]) k++;
        bool taxonends = k == 10 || Identif[t][k] == ' ';
        bool nameends = k == 10 || name[k] == '\0';
        if (taxonends && nameends) return t;
    }
    return -1;
}

bool endsname(char c) {
    return c == ',' || c == ')' || c == ':' || c == '\0';
}

void setlength(Node *n, char **chpp) {
    double len = sreadedgelength(chpp);
    n->lengthext = n->kinp->lengthext = len;
    n->lengthset = n->kinp->lengthset = 1;
}

// Inserts record `p` into a ring after record `after`.
void ringinsert(Node *after, Node *p) {
    p->isop = after->isop;
    after->isop = p;
}

// Reads a vertex label (at most LABELLENGTH characters are kept) up to ":", "," or ")".
void readlabel(Node *n, char **chpp) {
    char *chp = *chpp;
    while (*chp != ':' && *chp != ',' && *chp != ')') {
        if (*chp == '\0') treeerror("unexpected end of tree");
        chp++;
    }
    char *label = static_cast<char *>(calloc(LABELLENGTH + 1, 1));
    if (label == nullptr) maerror("label in internalnode");
    for (int k = 0; k < LABELLENGTH && *chpp + k < chp; k++) label[k] = (*chpp)[k];
    free(n->label);
    n->label = label;
    *chpp = chp;
}

} // namespace

double sreadedgelength(char **chpp) {
    char *chp = *chpp;
    if (*chp == ':') chp++;
    // The length runs up to the "," or ")" that ends the element.
    char *start = chp;
    bool numeric = true;
    while (*chp != ',' && *chp != ')' && *chp != ';' && *chp != '\0') {
        if (!isdigit((unsigned char)*chp) && strchr(".+-eE", *chp) == nullptr) numeric = false;
        chp++;
    }
    // A copy of the text for the number parser and the messages.
    char text[LENGTHTEXT + 4];
    size_t n = (size_t)(chp - start);
    size_t kept = n < (size_t)LENGTHTEXT ? n : (size_t)LENGTHTEXT;
    memcpy(text, start, kept);
    strcpy(text + kept, n > kept ? "..." : "");
    double value = 0.0;
    if (numeric && n > 0) {
        // The characters that end the element cannot be part of a number.
        char *end = nullptr;
        value = 100.0 * strtod(start, &end);
        if (end != chp) numeric = false;
    }
    if (!numeric || n == 0 || !std::isfinite(value)) {
        fprintf(stdout,
                "\n\n\nUnable to proceed (branch length '%s' in tree is not a number)\n\n\n", text);
        stoptree(nullptr);
    }
    if (value < 0.0) {
        fprintf(stdout, "\n\n\nUnable to proceed (negative branch length '%s' in tree)\n\n\n",
                text);
        stoptree(nullptr);
    }
    *chpp = chp;
    return value == 0.0 ? 0.0 : value;
}

void getusertree(FILE *itfp, cvector tr, int maxlen, int usebranch) {
    int n = 0;
    auto store = [&](int ch) {
        tr[n++] = (char)ch;
        if (n >= maxlen - 2) {
            tr[n] = '\0';
            fprintf(stdout, "\n\n\nUnable to proceed (tree description too long)\n\n\n");
            fprintf(stdout, ">>%s<<\n\n\n", tr);
            fprintf(stdout, " %d(n) == %d(maxlen-2) \n", maxlen - 2, maxlen - 2);
            stoptree(nullptr);
        }
    };
    treefile = itfp;
    treestart = ftell(itfp);
    int ch;
    // Skip everything up to the first "(", removing comments on the way.
    do {
        ch = getc(itfp);
        if (ch == EOF) treeerror("missing start bracket in tree");
        if (ch == '[') skipcomment(itfp);
    } while (ch != '(');
    int depth = 1;
    store('(');
    for (;;) {
        ch = getc(itfp);
        if (ch == EOF) treeerror("no more characters in tree");
        if (isspace(ch)) continue;
        if (ch == '[') {
            skipcomment(itfp);
            continue;
        }
        if (ch == ':') {
            // A branch length runs up to the next "," or ")".
            if (usebranch) store(':');
            for (;;) {
                ch = getc(itfp);
                if (ch == EOF) treeerror("missing ';' or ',' in tree");
                if (ch == ',' || ch == ')') break;
                if (usebranch && !isspace(ch)) store(ch);
            }
        }
        if (ch == '(' && ++depth >= Maxspc) {
            // Every pair of brackets holds at least two elements, so a tree of
            // n taxa nests at most n - 1 deep; deeper nesting would only cost
            // the recursive descent its stack.
            treeerror("brackets nested deeper than the number of sequences allows in tree");
        }
        if (ch == ')') depth--;
        store(ch);
        if (ch == ';') {
            tr[n] = '\0';
            if (depth != 0) treeerror("brackets don't match in tree");
            return;
        }
    }
}

void removebasalbif(cvector strtree) {
    int depth = 0, commas = 0;
    for (char *p = strtree; *p != '\0'; p++) {
        if (*p == '(')
            depth++;
        else if (*p == ')')
            depth--;
        else if (*p == ',' && depth == 1)
            commas++;
    }
    if (commas == 0) treeerror("Only 1 OTU inside outer bracket in tree");
    if (commas > 1) return;
    // Exactly one comma: dissolve the first group at depth 2 together with its
    // label and branch length.
    char *open = nullptr;
    depth = 0;
    for (char *p = strtree; *p != '\0'; p++) {
        if (*p == '(') {
            depth++;
            if (depth == 2) {
                open = p;
                break;
            }
        } else if (*p == ')') {
            depth--;
        }
    }
    if (open == nullptr) return;
    char *close = open + 1;
    for (depth = 1; *close != '\0'; close++) {
        if (*close == '(')
            depth++;
        else if (*close == ')' && --depth == 0)
            break;
    }
    if (*close == '\0') return;
    char *rest = close + 1;
    while (*rest != '\0' && *rest != ',' && *rest != ')') rest++;
    // Remove the opening bracket, then the closing one with what follows it.
    size_t restlen = strlen(rest);
    memmove(close, rest, restlen + 1);
    memmove(open, open + 1, strlen(open + 1) + 1);
}

namespace {

// Reads the leaf at chp (its name and length) and returns the upper end of
// its external branch. Kept out of internalnode so that the name buffer is
// not part of every level of the recursion.
[[gnu::noinline]] Node *readleaf(Tree *tr, char **chpp) {
    char *chp = *chpp;
    char name[LEAFNAMELENGTH + 1];
    int k = 0;
    bool toolong = false;
    while (!endsname(*chp)) {
        if (k < LEAFNAMELENGTH)
            name[k++] = *chp;
        else
            toolong = true;
        chp++;
    }
    name[k] = '\0';
    int t = toolong ? -1 : findtaxon(name);
    if (t < 0) {
        fprintf(stdout, "\n\n\nUnable to proceed (unknown sequence '%s' in tree)\n\n\n", name);
        stoptree(nullptr);
    }
    if (usedtaxa[t]) {
        fprintf(stdout, "\n\n\nUnable to proceed (multiple occurence of sequence '");
        fprintf(stdout, "%s' in tree)\n\n\n", name);
        stoptree(nullptr);
    }
    usedtaxa[t] = 1;
    Node *leaf = tr->ebrnchp[t];
    if (*chp == ':') setlength(leaf, &chp);
    *chpp = chp;
    return leaf->kinp;
}

} // namespace

Node *internalnode(Tree *tr, char **chpp, int *ninode, int usebranch) {
    char *chp = *chpp + 1; // step over "(" or ","
    if (*chp != '(') {
        Node *leaf = readleaf(tr, &chp);
        *chpp = chp;
        return leaf;
    }
    // A group: its children form a ring with the lower end of a new internal branch.
    Node *first = internalnode(tr, &chp, ninode, usebranch);
    first->isop = first;
    Node *last = first;
    int children = 1;
    while (*chp != ')') {
        if (*chp == '\0') treeerror("unexpected end of tree");
        Node *child = internalnode(tr, &chp, ninode, usebranch);
        ringinsert(last, child);
        last = child;
        children++;
    }
    chp++; // step over ")"
    if (children < 2) {
        // A single sequence in the brackets is named.
        char detail[LEAFNAMELENGTH + 40] = "";
        if (first->number >= 0 && first->number < Maxspc &&
            first == tr->ebrnchp[first->number]->kinp)
            snprintf(detail, sizeof detail, ": the brackets hold only '%s'",
                     seqname(first->number));
        treeerror("only one OTU inside pair of brackets", detail);
    }
    if (*ninode >= Maxspc - 3) treeerror("no unrooted tree");
    Node *ib = tr->ibrnchp[*ninode];
    ringinsert(last, ib);
    for (int i = 0; i < Maxspc; i++) ib->paths[i] = 0;
    Node *p = first;
    do {
        for (int i = 0; i < Maxspc; i++)
            if (p->paths[i]) ib->paths[i] = 1;
        p = p->isop;
    } while (p != ib);
    (*ninode)++;
    if (*chp == '\0') treeerror("unexpected end of tree");
    if (*chp != ',' && *chp != ')') {
        if (*chp != ':') readlabel(ib, &chp);
        if (*chp == ':') setlength(ib, &chp);
    }
    *chpp = chp;
    return ib->kinp;
}

namespace {

// The line after the message about sequences missing in a tree: the first
// ten of them by name, and how many more, then the end of the run.
[[noreturn]] void putmissing() {
    const int shownames = 10;
    int missing = 0;
    for (int i = 0; i < Maxspc; i++)
        if (!usedtaxa[i]) missing++;
    if (treefile == nullptr || treefile != utfp) stoptree(nullptr);
    int number = treestart >= 0 ? treenumber(treefile, treestart) : 0;
    if (number > 0)
        fprintf(stdout, "The error is in tree %d of the tree file '%s': ", number, intreename);
    else
        fprintf(stdout, "The error is in the tree file '%s': ", intreename);
    fprintf(stdout, "it lacks the sequence%s ", missing > 1 ? "s" : "");
    int listed = 0;
    for (int i = 0; i < Maxspc && listed < shownames; i++) {
        if (usedtaxa[i]) continue;
        fprintf(stdout, "%s'%s'", listed > 0 ? ", " : "", seqname(i));
        listed++;
    }
    if (missing > listed) fprintf(stdout, " and %d more", missing - listed);
    fprintf(stdout, ".\n");
    treefile = nullptr; // the line is written
    stoptree(nullptr);
}

} // namespace

void constructtree(Tree *tr, cvector strtree, int usebranch) {
    // Unlink every record from a previous tree.
    for (int i = 0; i < Maxspc; i++) {
        Node *dp = tr->ebrnchp[i];
        dp->lengthset = dp->kinp->lengthset = 0;
        dp->lengthext = dp->kinp->lengthext = 0.0;
        dp->kinp->isop = nullptr;
        usedtaxa[i] = 0;
    }
    for (int i = 0; i < Maxspc - 3; i++) {
        Node *dp = tr->ibrnchp[i];
        dp->isop = dp->kinp->isop = nullptr;
        dp->lengthset = dp->kinp->lengthset = 0;
        dp->lengthext = dp->kinp->lengthext = 0.0;
        free(dp->label);
        free(dp->kinp->label);
        dp->label = dp->kinp->label = nullptr;
    }
    int ninode = 0;
    char *chp = strtree;
    Node *first = internalnode(tr, &chp, &ninode, usebranch);
    first->isop = first;
    Node *last = first;
    int children = 1;
    while (*chp != ')') {
        if (*chp == '\0') treeerror("unexpected end of tree");
        Node *child = internalnode(tr, &chp, &ninode, usebranch);
        ringinsert(last, child);
        last = child;
        children++;
    }
    for (int i = 0; i < Maxspc; i++)
        if (!usedtaxa[i]) {
            fprintf(stdout, "\n\n\nUnable to proceed (sequences missing in tree)\n\n\n");
            putmissing();
        }
    if (children < 3) treeerror("no unrooted tree");
    tr->rootp = last;
    tr->numspc = Maxspc;
    tr->numibrnch = ninode;
    // A label after the final ")" belongs to the basal vertex.
    chp++;
    if (*chp != ';' && *chp != '\0') {
        char *label = static_cast<char *>(calloc(LABELLENGTH + 1, 1));
        if (label == nullptr) maerror("label in constructtree");
        for (int k = 0; *chp != ';' && *chp != '\0'; chp++)
            if (k < LABELLENGTH) label[k++] = *chp;
        free(tr->rootp->label);
        tr->rootp->label = label;
    }
}

namespace {

// The text of the tree being read; kept here rather than in a local so that
// a run ended by a faulty tree leaves no buffer that nothing refers to.
cvector treetext = nullptr;

} // namespace

namespace {

void readinto(FILE *itfp, Tree *tr, int usebranchlen) {
    // 256 characters per sequence, and room for the names beyond 10 characters.
    long long perseq = 256 + (Namelength > 10 ? Namelength - 10 : 0);
    long long want = (long long)Maxspc * perseq;
    int maxlen = want > INT_MAX ? INT_MAX : (int)want;
    free_cvector(treetext);
    treetext = new_cvector(maxlen);
    getusertree(itfp, treetext, maxlen, usebranchlen);
    removebasalbif(treetext);
    constructtree(tr, treetext, usebranchlen);
    free_cvector(treetext);
    treetext = nullptr;
    treefile = nullptr;
    treestart = -1;
}

} // namespace

void makeusertree(FILE *itfp, int usebranchlen) {
    readinto(itfp, Ctree, usebranchlen);
    Numibrnch = Ctree->numibrnch;
    Numbrnch = Numibrnch + Numspc;
}

void readtree(FILE *ifp, Tree *tr, int usebranch) {
    if (usedtaxa == nullptr) usedtaxa = new_ivector(Maxspc);
    readinto(ifp, tr, usebranch);
}

void resettreereader() {
    free_cvector(treetext);
    treetext = nullptr;
    treefile = nullptr;
    treestart = -1;
}

void readusertree(FILE *ifp, int usebranch) {
    usefulltree(2);
    if (usedtaxa == nullptr) usedtaxa = new_ivector(Maxspc);
    makeusertree(ifp, usebranch);
}

// Canonical strings of puzzling-step trees and the list of distinct trees.
#include "consensus/treelist.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "alignment/reader.h"

namespace {

// Links two edge slots in both directions.
inline void linkslots(int *ct, int a, int b) {
    // Sorting re-enters nodes through either end of an edge, so both ends must name each other; a
    // one-sided change would lead a later walk back to the old neighbour.
    ct[a] = b;
    ct[b] = a;
}

// Allocation state shared by the whole recursion of copyedge. Leaves fill nodes from 1 up to
// numleaves - 1 and inner nodes follow from numleaves + 1, because copytree takes nodes 0 and
// numleaves itself.
struct ctreecopy {
    int *ct;
    int numleaves;
    int nextleaf;  // next free leaf node
    int nextinner; // next free inner node
};

[[noreturn]] void ctreehalt() {
    fprintf(stdout, "\n\n\nHALT: PLEASE REPORT ERROR CT1 TO DEVELOPERS\n\n\n");
    vr_exit(1, nullptr, 0, __FILE__, __LINE__, exit_wait_optn);
}

// Copies the subtree of branch e into the slot at address parentslot.
void copyedge(ctreecopy *cc, const ONEEDGE *e, int parentslot) {
    if (e->downleft != nullptr || e->downright != nullptr) {
        // Nodes stay below 2 x numleaves, which fits the array because copytree has checked
        // numleaves against Maxspc.
        if (cc->nextinner >= 2 * cc->numleaves) ctreehalt();
        int node = cc->nextinner++;
        // Slot 0 of a new node points back to its parent, leaving slots 1 and 2 for the two
        // subtrees.
        linkslots(cc->ct, parentslot, 4 * node);
        if (e->downleft != nullptr) copyedge(cc, e->downleft, 4 * node + 1);
        if (e->downright != nullptr) copyedge(cc, e->downright, 4 * node + 2);
    } else {
        if (cc->nextleaf >= cc->numleaves) ctreehalt();
        int leaf = cc->nextleaf++;
        linkslots(cc->ct, parentslot, 4 * leaf);
        cc->ct[4 * leaf + 3] = e->taxon;
    }
}

// Works only because initctree fills the array with -1 and copyedge leaves slot 1 of a leaf
// untouched.
inline bool isleaf(const int *ct, int node) {
    return ct[4 * node + 1] < 0;
}

// Sorts the node entered through address e; returns its key.
int sortnode(int *ct, int e) {
    int node = e / 4;
    if (isleaf(ct, node)) return ct[4 * node + 3];
    // Example: address 18 is node 4 entered through slot 2, so its children hang from slots 0 and
    // 1, addresses 16 and 17.
    int k = e % 4;
    int s1 = 4 * node + (k + 1) % 3, s2 = 4 * node + (k + 2) % 3;
    int key1 = sortnode(ct, ct[s1]);
    int key2 = sortnode(ct, ct[s2]);
    if (key2 < key1) {
        // Both far ends are read before relinking, since the first linkslots already overwrites
        // one of them. Only links change; the nodes and their subtrees stay where they are.
        int a1 = ct[s1], a2 = ct[s2];
        linkslots(ct, s1, a2);
        linkslots(ct, s2, a1);
        key1 = key2;
    }
    // The smaller child key becomes this node's key, so the parent can order its own children
    // without walking the subtree again.
    ct[4 * node + 3] = key1;
    return key1;
}

// Taxon 0 can be at any leaf node, since node 0 holds the root leaf of the puzzling step,
// whichever taxon that was.
int findtaxon0(const int *ct) {
    for (int n = 0; n < Maxspc; n++)
        if (isleaf(ct, n) && ct[4 * n + 3] == 0) return n;
    return -1;
}

// A bounded string under construction; characters beyond the capacity are dropped.
struct strbuf {
    char *s;
    int len, cap; // cap includes the terminator
};

// The last byte is held back and no terminator is written here: the string ends at the zeros the
// buffer was filled with.
inline void putch(strbuf *b, char c) {
    if (b->len < b->cap - 1) b->s[b->len++] = c;
}

// Digits come out lowest first and are then put in reverse: 103 is stored as 3, 0, 1. The do loop
// makes sure that 0 still gives one digit.
void putnum(strbuf *b, int v) {
    char digits[12];
    int nd = 0;
    unsigned u = (unsigned)v;
    do {
        digits[nd++] = (char)('0' + u % 10);
        u /= 10;
    } while (u > 0);
    while (nd > 0) putch(b, digits[--nd]);
}

// Prints the subtree entered through address e without changing it. The child order is the one
// sortnode left behind, and taxa are printed counting from 1.
void printnode(strbuf *b, const int *ct, int e) {
    int node = e / 4;
    if (isleaf(ct, node)) {
        putnum(b, ct[4 * node + 3] + 1);
        return;
    }
    int k = e % 4;
    putch(b, '(');
    printnode(b, ct, ct[4 * node + (k + 1) % 3]);
    putch(b, ',');
    printnode(b, ct, ct[4 * node + (k + 2) % 3]);
    putch(b, ')');
}

} // namespace

ivector initctree() {
    // Two nodes of four ints per taxon make 8. At least one taxon is assumed so that malloc is not
    // asked for zero bytes, where a null result would look like a failure.
    size_t n = 8 * (size_t)(Maxspc > 0 ? Maxspc : 1);
    ivector ct = (ivector)malloc(n * sizeof(int));
    if (ct == nullptr) maerror("snodes in copytree");
    for (size_t i = 0; i < n; i++) ct[i] = -1;
    return ct;
}

void freectree(ivector *snodes) {
    free_ivector(*snodes);
    *snodes = nullptr;
}

// The ctree must be fresh, as old links in slot 1 would make leaves look like inner nodes.
void copytree(ivector ctree, ONEEDGE *edgeset, ivector edgeofleaf, int rootleaf, int numleaves) {
    if (numleaves > Maxspc || numleaves < 3) ctreehalt();
    ctreecopy cc = {ctree, numleaves, 1, numleaves + 1};
    ctree[3] = rootleaf;
    // The root leaf and the top inner node share one edge. With 4 leaves this links address 0 with
    // address 16, slot 0 of node 4.
    linkslots(ctree, 0, 4 * numleaves);
    const ONEEDGE *root = &edgeset[edgeofleaf[rootleaf]];
    if (root->downleft != nullptr) copyedge(&cc, root->downleft, 4 * numleaves + 1);
    if (root->downright != nullptr) copyedge(&cc, root->downright, 4 * numleaves + 2);
}

// Starting at taxon 0 rather than at the root leaf makes the result independent of where the step
// was rooted, so equal topologies end up with equal strings.
int sortctree(ivector ctree) {
    int leaf = findtaxon0(ctree);
    if (leaf < 0) return -1;
    sortnode(ctree, ctree[4 * leaf]);
    return leaf;
}

// Call sortctree first; otherwise the string shows the order of copying and equal topologies may
// differ.
cvector sprintfctree(ivector ctree, int strglen) {
    cvector s = new_cvector(strglen);
    strbuf b = {s, 0, strglen};
    int leaf = findtaxon0(ctree);
    // Without taxon 0 the result is an empty string that the caller still has to free.
    if (leaf < 0) return s;
    putch(&b, '(');
    putnum(&b, 1);
    putch(&b, ',');
    printnode(&b, ctree, ctree[4 * leaf]);
    putch(&b, ')');
    putch(&b, ';');
    return s;
}

// The list is kept in strcmp order, which is not numeric: "(1,(10," comes before "(1,(2,". The
// search stops at the first item that is not smaller, which is either the same topology or the
// successor of the new item.
treelistitemtype *addtree2list(char **tree, int numtrees, treelistitemtype **list, int *numitems,
                               int *numsum) {
    treelistitemtype *pred = nullptr, *succ = *list;
    while (succ != nullptr) {
        int c = strcmp(succ->tree, *tree);
        if (c == 0) break;
        if (c > 0) break;
        pred = succ;
        succ = succ->succ;
    }
    treelistitemtype *item;
    if (succ != nullptr && strcmp(succ->tree, *tree) == 0) {
        item = succ;
        item->count += numtrees;
        // The item already owns an equal string, so the caller's copy is released; in the other
        // branch the item keeps it.
        free_cvector(*tree);
    } else {
        item = (treelistitemtype *)calloc(1, sizeof(treelistitemtype));
        if (item == nullptr) maerror("item of intermediate tree stuctures");
        item->tree = *tree;
        item->count = numtrees;
        // The number of items before this one, so identifiers follow the order of first appearance
        // and not the position in the list.
        item->id = *numitems;
        item->idx = itemcount++;
        item->pred = pred;
        item->succ = succ;
        if (pred != nullptr)
            pred->succ = item;
        else
            *list = item;
        if (succ != nullptr) succ->pred = item;
        (*numitems)++;
    }
    *numsum += numtrees;
    *tree = nullptr;
    return item;
}

void freetreelist(treelistitemtype **list, int *numitems, int *numsum) {
    treelistitemtype *item = *list;
    while (item != nullptr) {
        // The successor is read before the item holding it is freed.
        treelistitemtype *next = item->succ;
        free_cvector(item->tree);
        free(item);
        item = next;
    }
    *list = nullptr;
    *numitems = 0;
    *numsum = 0;
}

// Items are appended without comparing strings, so the input must already be sorted and free of
// duplicates for later searches by addtree2list to work. Later trees get the item count as
// identifier, so identifiers 0 to num - 1 here keep them unique.
void settreelist(char **trees, const int *counts, const int *ids, int num) {
    freetreelist(&psteptreelist, &psteptreenum, &psteptreesum);
    treelistitemtype *last = nullptr;
    for (int i = 0; i < num; i++) {
        treelistitemtype *item = (treelistitemtype *)calloc(1, sizeof(treelistitemtype));
        if (item == nullptr) maerror("item of intermediate tree stuctures");
        item->tree = trees[i];
        // Ownership moves to the item; the cleared entry keeps the caller from freeing the string
        // as well.
        trees[i] = nullptr;
        item->count = counts[i];
        item->id = ids[i];
        item->idx = itemcount++;
        item->pred = last;
        if (last != nullptr)
            last->succ = item;
        else
            psteptreelist = item;
        last = item;
        psteptreenum++;
        psteptreesum += counts[i];
    }
}

namespace {

// Reading a canonical string: the position, the sequences seen, and the
// splits found so far.
struct canonreader {
    const char *s;
    int n, outgrp, words;
    uli *patterns;
    int nsplits;
    std::vector<char> seen;
};

// A sequence number 1 .. n without leading zeros; 0 when there is none.
int readnumber(canonreader *r) {
    // A first digit of 0 is refused here, so "02" cannot pass as a second spelling of 2.
    if (*r->s < '1' || *r->s > '9') return 0;
    long v = 0;
    while (*r->s >= '0' && *r->s <= '9') {
        v = v * 10 + (*r->s++ - '0');
        // Checking after each digit also keeps v from overflowing on a long run of digits.
        if (v > r->n) return 0;
    }
    return (int)v;
}

// One subtree: its smallest sequence (0-based) into *least and its
// sequences into set (words words), or false. An inner node that is not the
// top one is a split.
bool readsubtree(canonreader *r, uli *set, int *least, bool top) {
    for (int w = 0; w < r->words; w++) set[w] = 0;
    if (*r->s != '(') {
        const int v = readnumber(r);
        // A value below 2 is either no valid number or sequence 1, which canonicalsplits has
        // already consumed; a number seen before is a duplicate.
        if (v < 2 || r->seen[(size_t)v]) return false;
        r->seen[(size_t)v] = 1;
        *least = v - 1;
        // Sequence 34 has index 33 and so sets bit 1 of word 1.
        set[(v - 1) >> 5] |= (uli)1 << ((v - 1) & 31);
        return true;
    }
    r->s++;
    std::vector<uli> child((size_t)r->words);
    int least1, least2;
    if (!readsubtree(r, child.data(), &least1, false)) return false;
    // Merged at once, because the second call clears and reuses the same child buffer.
    for (int w = 0; w < r->words; w++) set[w] |= child[(size_t)w];
    if (*r->s++ != ',') return false;
    if (!readsubtree(r, child.data(), &least2, false)) return false;
    for (int w = 0; w < r->words; w++) set[w] |= child[(size_t)w];
    // Equal topologies must have one spelling, so children in the wrong order are an error and are
    // not swapped.
    if (*r->s++ != ')' || least2 <= least1) return false;
    *least = least1;
    // The top node holds everything but sequence 1, which is a trivial split and is not recorded.
    if (!top) {
        // The caller's array has room for n - 3 rows, so a surplus node fails before anything is
        // written.
        if (r->nsplits >= r->n - 3) return false;
        uli *p = r->patterns + (size_t)r->nsplits++ * (size_t)r->words;
        // The side without the outgroup: the subtree, or the rest.
        const bool outgroupbelow = (set[r->outgrp >> 5] >> (r->outgrp & 31)) & 1u;
        for (int w = 0; w < r->words; w++) {
            // The mask covers only bits of real sequences, so the complement leaves the unused
            // high bits zero. With n = 5, outgrp = 2 and the subtree of sequences 3 and 4, set is
            // 12, the mask is 31 and the row becomes 19: sequences 1, 2 and 5.
            uli all = 0;
            for (int b = 0; b < 32 && 32 * w + b < r->n; b++) all |= (uli)1 << b;
            p[w] = outgroupbelow ? all & ~set[w] : set[w];
        }
    }
    return true;
}

} // namespace

// On false, patterns may already hold some rows and must not be used.
bool canonicalsplits(const char *tree, int n, int outgrp, int words, uli *patterns) {
    if (n < 3 || outgrp < 0 || outgrp >= n || words != (n + 31) / 32) return false;
    canonreader r = {tree, n, outgrp, words, patterns, 0, std::vector<char>((size_t)n + 1, 0)};
    if (strncmp(r.s, "(1,", 3) != 0) return false;
    r.s += 3;
    std::vector<uli> set((size_t)words);
    int least;
    // Sequence 1 hangs from the top node, which holds all the others.
    if (!readsubtree(&r, set.data(), &least, true)) return false;
    // The remaining text must match to the end, so trailing characters are refused too.
    if (strcmp(r.s, ");") != 0) return false;
    for (int v = 2; v <= n; v++)
        if (!r.seen[(size_t)v]) return false;
    // For "(1,(2,(3,4)));" only the node of 3 and 4 counts, which gives the expected 4 - 3 = 1
    // split.
    return r.nsplits == n - 3;
}

namespace {

// qsort is not stable, so the original position is carried along to decide between equal counts.
struct rankeditem {
    treelistitemtype *item;
    int pos; // position in string order
};

// Decreasing count; equal counts in string order.
int bycountdesc(const void *a, const void *b) {
    const rankeditem *x = (const rankeditem *)a, *y = (const rankeditem *)b;
    if (x->item->count != y->item->count) return x->item->count > y->item->count ? -1 : 1;
    return (x->pos > y->pos) - (x->pos < y->pos);
}

} // namespace

// The chain is the stable sort of the string order by decreasing count,
// which is what repeated exchanges of neighbours with a smaller count yield.
treelistitemtype *sortbynum(treelistitemtype *list, treelistitemtype **sortlist) {
    // An empty list is reported but does not end the run; the caller gets a null chain.
    if (list == nullptr) {
        fprintf(stderr, "Grrrrrrrrr>>>> unsorted list is not allocated in sortbynum\n");
        *sortlist = nullptr;
        return nullptr;
    }
    int n = 0;
    for (treelistitemtype *it = list; it != nullptr; it = it->succ) n++;
    rankeditem *ranks = (rankeditem *)malloc((size_t)n * sizeof(rankeditem));
    if (ranks == nullptr) maerror("sorted tree list in sortbynum");
    int i = 0;
    for (treelistitemtype *it = list; it != nullptr; it = it->succ, i++) ranks[i] = {it, i};
    qsort(ranks, (size_t)n, sizeof(rankeditem), bycountdesc);
    for (i = 0; i < n; i++) {
        // Only the sort links are rewritten, so the string order in pred and succ survives. The
        // chain goes stale once trees are added or counted again.
        ranks[i].item->sortlast = i > 0 ? ranks[i - 1].item : nullptr;
        ranks[i].item->sortnext = i + 1 < n ? ranks[i + 1].item : nullptr;
    }
    *sortlist = ranks[0].item;
    free(ranks);
    return *sortlist;
}

void fprintfsortedpstrees(FILE *output, treelistitemtype *list, int itemnum, int itemsum, int ftype,
                          float cutoff) {
    if (list == nullptr)
        fprintf(stderr, "Grrrrrrrrr>>>> usorted tree list not allocated in fprintfsortedpstrees\n");
    treelistitemtype *sorted = nullptr;
    sortbynum(list, &sorted);
    if (ftype == 4) {
        fprintf(output, "BEGIN Trees;\n");
        fprintf(output, "  TRANSLATE\n");
        for (int t = 1; t <= Maxspc; t++) {
            fprintf(output, "    [%d] %d  ", t, t);
            fputid(output, t - 1);
            if (t < Maxspc) fprintf(output, ",\n");
        }
        fprintf(output, "\n  ;\n");
    }
    int num = 0;
    for (treelistitemtype *it = sorted; it != nullptr; it = it->sortnext) {
        // With 3 of 8 trees this is 37.50 in the plain list and a weight of 0.37500 in the NEXUS
        // block.
        float percent = (float)(100.0 * it->count / itemsum);
        // Skipped before num is raised, so the printed trees are numbered without gaps.
        if (cutoff != 0.0f && percent < cutoff) continue;
        num++;
        if (ftype == 3) {
            fprintf(output, "[ %d. %d %.2f %d %d %d ]", num, it->count, percent, it->id, itemnum,
                    itemsum);
            fprintffullpstree(output, it->tree);
            fprintf(output, "\n");
        } else if (ftype == 4) {
            fprintf(output, "  TREE t_%d = [&W %.5f] %s\n", num, percent / 100.0, it->tree);
        }
    }
    if (ftype == 4) fprintf(output, "END; [Trees]\n");
}

// Each run of digits is taken as a sequence number and everything else is copied through, so the
// string must not contain branch lengths or support values.
void fprintffullpstree(FILE *outf, const char *treestr) {
    for (const char *p = treestr; *p != '\0';) {
        if (*p < '0' || *p > '9') {
            fputc(*p++, outf);
            continue;
        }
        const char *start = p;
        long n = 0;
        while (*p >= '0' && *p <= '9') {
            // The value stops growing once it is above Maxspc, which avoids overflow, while p
            // still moves past the remaining digits.
            if (n <= Maxspc) n = n * 10 + (*p - '0');
            p++;
        }
        if (n >= 1 && n <= Maxspc) {
            fputid(outf, (int)(n - 1));
        } else {
            // Not a sequence number: report it and keep the digits as they are.
            if (n < 1)
                fprintf(stderr, "ERROR: taxon 0 in conversion!!!\n");
            else
                fprintf(stderr, "ERROR: taxon %.*s out of range in conversion!!!\n",
                        (int)(p - start), start);
            fwrite(start, 1, (size_t)(p - start), outf);
        }
    }
}

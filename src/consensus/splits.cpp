// Splits of trees, their counts over all trees, and the split listings.
#include "consensus/splits.h"

#include <cstdlib>
#include <cstring>

#include "alignment/reader.h"
#include "consensus/treelist.h"
#include "util/settingdefaults.h"

namespace {

// Empties the split counts.
void freesplitcounts() {
    free(splitpatterns);
    free(splitsizes);
    free(splitfreqs);
    splitpatterns = nullptr;
    splitsizes = nullptr;
    splitfreqs = nullptr;
    // Both counters drop to 0 with the arrays, so the next new split finds no spare capacity and
    // allocates. The hash index is not touched here: its slots hold split numbers, so every caller
    // also empties it.
    numbiparts = maxbiparts = 0;
}

// Each word holds 32 sequences: sequence 37 is bit 5 of word 1, since 37 >> 5 is 1 and 37 & 31 is
// 5.
inline bool incluster(const uli *pattern, int i) {
    return (pattern[i >> 5] >> (i & 31)) & 1u;
}

inline const uli *patternof(const uli *patterns, uli n, int length) {
    return patterns + (size_t)n * (size_t)length;
}

// Marks every leaf below branch e with '*'.
void markleaves(const ONEEDGE *e, char *row) {
    // Only a branch with no children stands for a leaf, so taxon is read here and not on inner
    // branches.
    if (e->downleft == nullptr && e->downright == nullptr) {
        row[e->taxon] = '*';
        return;
    }
    if (e->downleft != nullptr) markleaves(e->downleft, row);
    if (e->downright != nullptr) markleaves(e->downright, row);
}

// Mixes the words in order, starting from a value that depends on the cluster size. The shift
// folds high bits into the low ones, which matters because the callers keep only the low bits
// through their mask. growindex and findsplit must hash alike, or stored splits would no longer be
// found.
uint64_t hashpattern(const uli *pattern, int length, int size) {
    uint64_t h = 0x9E3779B97F4A7C15ull * (uint64_t)(size + 1);
    for (int w = 0; w < length; w++) {
        h ^= pattern[w];
        h *= 0xBF58476D1CE4E5B9ull;
        h ^= h >> 31;
    }
    return h;
}

// The split with this pattern and cluster size, or numbiparts when unknown;
// *slot is where the lookup ended (the free slot for a new split).
uli findsplit(const splithash *index, const uli *pattern, int size, const uli *patterns,
              const int *sizes, int length, uli numsplits, uli *slot) {
    uli mask = index->size - 1;
    uli h = (uli)hashpattern(pattern, length, size) & mask;
    // Linear probing: a collision moves on to the next slot, wrapping at the end of the table. The
    // loop ends because the index is kept at most half full, so an empty slot exists. Comparing
    // the sizes first spares most memcmp calls on colliding entries.
    while (index->slot[h] != 0) {
        uli n = index->slot[h] - 1;
        if (sizes[n] == size &&
            memcmp(patternof(patterns, n, length), pattern, (size_t)length * sizeof(uli)) == 0) {
            *slot = h;
            return n;
        }
        h = (h + 1) & mask;
    }
    *slot = h;
    return numsplits;
}

// Keeps the index at most half full: doubles it and enters every split anew.
void growindex(splithash *index, const uli *patterns, const int *sizes, int length, uli numsplits) {
    uli newsize = index->size == 0 ? 64 : 2 * index->size;
    uli *slots = (uli *)calloc(newsize, sizeof(uli));
    if (slots == nullptr) maerror("split index in makenewsplitentries");
    free(index->slot);
    index->slot = slots;
    index->size = newsize;
    uli mask = newsize - 1;
    // The mask has changed, so old slot positions are useless and each split is placed again. No
    // patterns are compared, since the stored splits are distinct. The entry is n + 1 because 0
    // marks an empty slot.
    for (uli n = 0; n < numsplits; n++) {
        const uli *p = patternof(patterns, n, length);
        uli h = (uli)hashpattern(p, length, sizes[n]) & mask;
        while (slots[h] != 0) h = (h + 1) & mask;
        slots[h] = n + 1;
    }
}

// A null p serves as the first allocation, as in setsplitcounts. The block may move, so callers
// must store the result and drop older pointers into the array.
void *growarray(void *p, size_t bytes, const char *message) {
    void *q = myrealloc(p, bytes);
    if (q == nullptr) maerror(message);
    return q;
}

} // namespace

// Must run before trees are counted: it sets the pattern length and the scratch buffers that
// makenewsplitentries uses. Old buffers are released first, so it can be called again for another
// run. The index and the counts are emptied together, because the index refers to split numbers.
void initconsensus() {
    freesplitscratch();
    int rows = Maxspc > 3 ? Maxspc - 3 : 0;
    biparts = new_cmatrix(rows, Maxspc);
    // Rounds up to whole words: 32 sequences need 1 word, 33 need 2.
    splitlength = (Maxspc + 31) / 32;
    splitcomptemp = (ulivector)calloc((size_t)(splitlength > 0 ? splitlength : 1), sizeof(uli));
    if (splitcomptemp == nullptr) maerror("splitcomptemp in initconsensus");
    freesplitcounts();
}

// Leaves the counted splits in place, so a consensus can still be made from them. Counting more
// trees needs initconsensus first, as the pattern buffer and the index are gone.
void freesplitscratch() {
    free_cmatrix(biparts);
    biparts = nullptr;
    free(splitcomptemp);
    splitcomptemp = nullptr;
    free(splitindex.slot);
    splitindex.slot = nullptr;
    splitindex.size = 0;
}

void freeconsensus() {
    freesplitscratch();
    freesplitcounts();
    free_cmatrix(consbiparts);
    free_ivector(consconfid);
    free_ivector(conssizes);
    free(qsupportarr);
    consbiparts = nullptr;
    consconfid = nullptr;
    conssizes = nullptr;
    qsupportarr = nullptr;
    consfifty = conscongruent = consincluded = 0;
}

// Writes one row per inner branch, in edge order. An unrooted binary tree of n leaves has 2n - 3
// branches, n - 3 of them inner, which is the number of rows; with three sequences or fewer no row
// is written.
void computebiparts(ONEEDGE *edge, ivector edgeofleaf, int psteprootleaf, cmatrix bip, int outgrp,
                    int maxspc) {
    int rows = maxspc - 3;
    for (int r = 0; r < rows; r++) memset(bip[r], '.', (size_t)maxspc);
    int rootedge = edgeofleaf[psteprootleaf];
    int r = 0;
    for (int e = 0; e < 2 * maxspc - 3 && r < rows; e++) {
        // Branches ending in a leaf split off a single sequence and say nothing about the
        // topology. The root leaf's branch is such a branch too, but can have two children, so it
        // is excluded by its number.
        if (e == rootedge || edge[e].downleft == nullptr || edge[e].downright == nullptr) continue;
        char *row = bip[r++];
        markleaves(&edge[e], row);
        // Flips the row so that the outgroup is on the '*' side. The same split then gives the
        // same row however the tree was rooted: with outgroup 0 and leaves 3 and 4 below the
        // branch, "...**" becomes "***..", which is also what the opposite side would give.
        if (row[outgrp] == '.')
            for (int i = 0; i < maxspc; i++) row[i] = row[i] == '.' ? '*' : '.';
    }
}

// Packs each row, looks it up, and either raises its count or appends it as a new split. It relies
// on pair n of the frequencies belonging to split n, which holds until makeconsensus sorts the
// pairs, so all trees must be counted before that.
void makenewsplitentries(cmatrix bip, int numspl, ulivector *in_splitpatterns,
                         ivector *in_splitsizes, ulivector *in_splitfreqs, uli *in_numbiparts,
                         uli *in_maxbiparts, splithash *index, int treenum, int maxspc,
                         int savesplitoccur) {
    const int length = splitlength;
    uli *pattern = splitcomptemp;
    const bool heldopen = splitoccurfp != nullptr;
    if (savesplitoccur && !heldopen)
        openfiletoappend(&splitoccurfp, splitoccurfilename, "split occurrence file", stdinput_fp);
    for (int r = 0; r < numspl; r++) {
        const char *row = bip[r];
        int size = 0;
        for (int w = 0; w < length; w++) {
            uli word = 0;
            // The last word may be partly used: 40 sequences fill 32 bits of word 0 and 8 of word
            // 1. Its remaining bits stay 0, which the whole-word comparison in findsplit depends
            // on.
            int end = maxspc - 32 * w < 32 ? maxspc - 32 * w : 32;
            for (int b = 0; b < end; b++) word |= (uli)(row[32 * w + b] == '.') << b;
            pattern[w] = word;
            size += __builtin_popcount(word);
        }
        // Makes room before the lookup, so that the free slot it returns is still valid when the
        // new split is entered. With size 64, the table doubles once 32 splits are stored, since 2
        // * 33 exceeds 64.
        if (2 * (*in_numbiparts + 1) > index->size)
            growindex(index, *in_splitpatterns, *in_splitsizes, length, *in_numbiparts);
        uli slot;
        uli n = findsplit(index, pattern, size, *in_splitpatterns, *in_splitsizes, length,
                          *in_numbiparts, &slot);
        if (n < *in_numbiparts) {
            (*in_splitfreqs)[2 * n]++;
        } else {
            if (*in_numbiparts == *in_maxbiparts) {
                // Grow by half the capacity, at least 2 x maxspc entries.
                uli step = *in_maxbiparts / 2;
                // With 50 sequences the capacity runs 100, 200, 300, 450: the minimum step of 100
                // applies until half the capacity reaches it.
                if (step < (uli)(2 * maxspc)) step = (uli)(2 * maxspc);
                uli newmax = *in_maxbiparts + step;
                *in_splitfreqs =
                    (ulivector)growarray(*in_splitfreqs, 2 * (size_t)newmax * sizeof(uli),
                                         "splitfreqstmp in makenewsplitentries");
                *in_splitpatterns = (ulivector)growarray(
                    *in_splitpatterns, (size_t)newmax * (size_t)length * sizeof(uli),
                    "splitpatternstmp in makenewsplitentries");
                *in_splitsizes = (ivector)growarray(*in_splitsizes, (size_t)newmax * sizeof(int),
                                                    "splitsizestmp in makenewsplitentries");
                *in_maxbiparts = newmax;
            }
            memcpy(*in_splitpatterns + (size_t)n * length, pattern, (size_t)length * sizeof(uli));
            (*in_splitsizes)[n] = size;
            (*in_splitfreqs)[2 * n] = 1;
            (*in_splitfreqs)[2 * n + 1] = n;
            index->slot[slot] = n + 1;
            (*in_numbiparts)++;
        }
        // One line per split and tree: split number from 1, tree number, and the count so far
        // including this tree.
        if (savesplitoccur)
            fprintf(splitoccurfp, "%ld\t%ld\t%ld\n", (long)n + 1, (long)treenum,
                    (long)(*in_splitfreqs)[2 * n]);
    }
    if (savesplitoccur && !heldopen) {
        closefile(splitoccurfp);
        splitoccurfp = nullptr;
    }
}

// Replaces the counts with num given splits, numbered in the order given. splitlength must already
// be set, and the patterns must be distinct, since they are indexed without comparison. Neither
// input may point into the current split arrays, which are freed first.
void setsplitcounts(const uli *patterns, const uli *counts, uli num) {
    freesplitcounts();
    free(splitindex.slot);
    splitindex.slot = nullptr;
    splitindex.size = 0;
    const int length = splitlength;
    const uli cap = num > (uli)(2 * Maxspc) ? num : (uli)(2 * Maxspc);
    splitpatterns = (ulivector)growarray(nullptr, (size_t)cap * (size_t)length * sizeof(uli),
                                         "splitpatternstmp in makenewsplitentries");
    splitsizes = (ivector)growarray(nullptr, (size_t)cap * sizeof(int),
                                    "splitsizestmp in makenewsplitentries");
    splitfreqs = (ulivector)growarray(nullptr, 2 * (size_t)cap * sizeof(uli),
                                      "splitfreqstmp in makenewsplitentries");
    maxbiparts = cap;
    for (uli n = 0; n < num; n++) {
        const uli *p = patternof(patterns, n, length);
        memcpy(splitpatterns + (size_t)n * length, p, (size_t)length * sizeof(uli));
        int size = 0;
        for (int w = 0; w < length; w++) size += __builtin_popcount(p[w]);
        splitsizes[n] = size;
        splitfreqs[2 * n] = counts[n];
        splitfreqs[2 * n + 1] = n;
    }
    numbiparts = num;
    // An index at most half full, as the counting keeps it (growindex
    // doubles the size and enters every split).
    uli half = 32;
    while (2 * (num + 1) > 2 * half) half *= 2;
    // growindex doubles this size, so half the final size is set here. For num = 100, half ends at
    // 128 and the table gets 256 slots, enough for 2 * 101.
    splitindex.size = half;
    growindex(&splitindex, splitpatterns, splitsizes, length, num);
}

void fprintfsplit(FILE *fp, uli n, ulivector patterns, int plength, int maxspc, int printsep) {
    const uli *p = patternof(patterns, n, plength);
    for (int i = 0; i < maxspc; i++) {
        // The separator falls between groups of ten, never at the start: 25 sequences print as 10,
        // 10 and 5 characters.
        if (printsep && i > 0 && i % 10 == 0) fputc(' ', fp);
        fputc(incluster(p, i) ? '.' : '*', fp);
    }
}

void fprintfsplitsfile(FILE *fp, uli numsplits, uli numtrees, ulivector freqs, ulivector patterns,
                       int plength, int maxspc) {
    for (uli li = 0; li < numsplits; li++) {
        // The pattern is found through the split number in the pair, not through li, because the
        // pairs may have been sorted by count. The value printed is the fraction of trees, so 37
        // of 50 gives 0.7400.
        fprintfsplit(fp, freqs[2 * li + 1], patterns, plength, maxspc, 0);
        fprintf(fp, "\t%.4f\n", (double)freqs[2 * li] / (double)numtrees);
    }
}

void fprintfsplitblocknexus(FILE *nfp, uli numsplits, uli numtrees, float cutoff, ulivector freqs,
                            ulivector patterns, int plength, int nfifty, int ncongruent,
                            int nincluded, int maxspc) {
    // A split is written when it reaches the cutoff percentage (every split with 0).
    auto written = [&](uli li) {
        return cutoff == 0.0f || 100.0 * (double)freqs[2 * li] / (double)numtrees >= (double)cutoff;
    };
    uli numwritten = 0;
    // The splits are counted ahead because DIMENSIONS precedes the matrix. The total includes the
    // maxspc single-sequence splits written first: 10 sequences and 7 splits reaching the cutoff
    // give nsplits=17.
    for (uli li = 0; li < numsplits; li++) numwritten += written(li) ? 1 : 0;
    fprintf(nfp, "BEGIN Splits;\n");
    fprintf(nfp, "   DIMENSIONS ntax=%d nsplits=%ld;\n", maxspc, (long)maxspc + (long)numwritten);
    fprintf(nfp, "   FORMAT no labels weights no confidences;\n");
    fprintf(nfp, "   MATRIX\n");
    for (int j = 1; j <= maxspc; j++) fprintf(nfp, "\t[size=1]\t1.0\t%d,\n", j);
    for (uli li = 0; li < numsplits; li++) {
        // The boundary notes come before the cutoff test, so they appear even where the split at
        // that position is left out.
        if (li == (uli)nfifty) fprintf(nfp, "\t[end of M_50 splits]\n");
        if (li == (uli)ncongruent) fprintf(nfp, "\t[end of congruent splits]\n");
        if (li == (uli)nincluded) fprintf(nfp, "\t[end of splits included in vorran tree]\n");
        if (!written(li)) continue;
        const uli *p = patternof(patterns, freqs[2 * li + 1], plength);
        int size = 0;
        for (int i = 0; i < maxspc; i++) size += incluster(p, i) ? 1 : 0;
        // List the smaller side; the cluster when both are equal.
        bool cluster = 2 * size <= maxspc;
        for (int b = 0; b < (maxspc - 1) / 10; b++) fputc(' ', nfp);
        // Numbering continues after the single-sequence splits and follows the position in the
        // list, so splits below the cutoff leave gaps. A cluster of 6 among 9 sequences is listed
        // by the other 3, with size=3.
        fprintf(nfp, "\t[%ld, size=%d]\t", (long)li + maxspc + 1, cluster ? size : maxspc - size);
        fprintf(nfp, "%.4f", (double)freqs[2 * li] / (double)numtrees);
        for (int i = 0; i < maxspc; i++)
            if (incluster(p, i) == cluster) fprintf(nfp, " %d", i + 1);
        // Every entry of the matrix ends with a comma; the matrix with ";".
        fprintf(nfp, ",\n");
    }
    fprintf(nfp, ";\n");
    fprintf(nfp, "END; [Splits]\n");
}

void resetconsensuscontext() {
    consensus_optn = DEFAULTS.consensus_optn;
    conssub50_optn = DEFAULTS.conssub50_optn;
    qsupport_optn = DEFAULTS.qsupport_optn;
    listqptrees_optn = DEFAULTS.listqptrees_optn;
    saveptall_optn = DEFAULTS.saveptall_optn;
    saveptsplitsfile_optn = DEFAULTS.saveptsplitsfile_optn;
    savesplitoccurfile_optn = DEFAULTS.savesplitoccurfile_optn;
    psteptreestrlen = 0;
    savenexus_optn = DEFAULTS.savenexus_optn;
    savenexusptorder_optn = DEFAULTS.savenexusptorder_optn;
    savenexusptsplits_optn = DEFAULTS.savenexusptsplits_optn;
    savenexusjoin_optn = DEFAULTS.savenexusjoin_optn;
    // Only the pointers are cleared here, so open files have to be closed before this call.
    qptorder = qptlist = splitoccurfp = nullptr;
    outpstepname[0] = outptordername[0] = outptallname[0] = ptsplitsfilename[0] = '\0';
    splitoccurfilename[0] = nexallname[0] = nexptordername[0] = nexptsplitsname[0] = '\0';
    freetreelist(&psteptreelist, &psteptreenum, &psteptreesum);
    itemcount = 0;
    freeconsensus();
    // With the pattern length back at 0, initconsensus has to run again before splits are counted
    // or set.
    splitlength = 0;
}

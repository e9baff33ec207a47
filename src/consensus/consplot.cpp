// The text drawing of the consensus tree.
#include "consensus/consplot.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "alignment/reader.h"
#include "consensus/consensus.h"
#include "tree/tree.h"

namespace {

// Digit 3 counts both as child and as member, because column k of a row stands for row k and for
// sequence k at once.
inline bool ischild(char c) {
    return c == '2' || c == '3';
}
inline bool ismember(char c) {
    return c == '1' || c == '3';
}

// Both ends are included, and nothing is painted when from exceeds to, which happens for branches
// too short for any dash.
void fillrow(consplotstate *pl, int y, int from, int to, char c) {
    for (int x = from; x <= to; x++) pl->treepict[y][x] = c;
}

// A sequence line: ':' at column x, dashes up to the name column, the name.
void drawleaf(consplotstate *pl, int taxon, int x) {
    int y = pl->ycortax[taxon];
    pl->treepict[y][x] = ':';
    fillrow(pl, y, x + 1, pl->xsize - 11, '-');
    memcpy(&pl->treepict[y][pl->xsize - 10], Identif[taxon], 10);
}

} // namespace

void nodecoordinates(consplotstate *pl, int node) {
    const char *row = consbiparts[node];
    int ymax = -1, ymin = -1, xmax = -1;
    for (int k = 0; k < consincluded; k++) {
        if (!ischild(row[k])) continue;
        nodecoordinates(pl, k);
        if (ymax < 0 || pl->ycor[k] > ymax) ymax = pl->ycor[k];
        if (ymin < 0 || pl->ycor[k] < ymin) ymin = pl->ycor[k];
        if (pl->xcor[k] > xmax) xmax = pl->xcor[k];
    }
    for (int i = 0; i < Maxspc; i++) {
        if (!ismember(row[i])) continue;
        int y = pl->ytaxcounter;
        pl->ycortax[i] = y;
        // Names are handed out from the top down with one row left between two names, so the rows
        // of one cluster stay together.
        pl->ytaxcounter -= 2;
        if (ymax < 0 || y > ymax) ymax = y;
        if (ymin < 0 || y < ymin) ymin = y;
    }
    pl->ycormax[node] = ymax;
    pl->ycormin[node] = ymin;
    // The branch meets the bar halfway, rounded up: rows 5 and 8 give 6.5 and so row 7.
    pl->ycor[node] = (int)floor((ymax + ymin) / 2.0 + 0.5);
    // Counted from the right edge, 13 leaves three dashes between the bar and the ten name
    // characters; each level of nesting adds four columns, room for the bar and a three-character
    // support.
    pl->xcor[node] = xmax < 0 ? 13 : xmax + 4;
}

void drawnode(consplotstate *pl, int node, int xold) {
    const char *row = consbiparts[node];
    int x = pl->xcor[node], y = pl->ycor[node];
    // Both end rows are left out because the topmost and lowest child or member paint their own
    // colon in this column.
    for (int yy = pl->ycormin[node] + 1; yy < pl->ycormax[node]; yy++) pl->treepict[yy][x] = ':';
    for (int k = 0; k < consincluded; k++)
        if (ischild(row[k])) drawnode(pl, k, x);
    for (int i = 0; i < Maxspc; i++)
        if (ismember(row[i])) drawleaf(pl, i, x);
    pl->treepict[y][xold] = ':';
    fillrow(pl, y, xold + 1, x - 4, '-');
    pl->treepict[y][x] = ':';
    // The support in the three columns before the bar: "100", "-85", or
    // "-5-" for a single digit (the dash keeps the branch line going).
    char label[4] = {'-', '-', '-', '\0'};
    int support = consconfid[node];
    if (support >= 100)
        memcpy(label, "100", 3);
    else if (support >= 10) {
        label[1] = (char)('0' + support / 10);
        label[2] = (char)('0' + support % 10);
    } else
        label[1] = (char)('0' + (support > 0 ? support : 0));
    memcpy(&pl->treepict[y][x - 3], label, 3);
}

void plotconsensustree(FILE *plotfp) {
    int nrows = 2 * Maxspc - 1;
    int nclust = consincluded + 1;
    consplotstate pl;
    pl.xcor = new_ivector(nclust);
    pl.ycor = new_ivector(nclust);
    pl.ycormax = new_ivector(nclust);
    pl.ycormin = new_ivector(nclust);
    pl.ycortax = new_ivector(Maxspc);
    pl.ycortax[outgroup] = 0;
    // With 5 sequences the grid has rows 0 to 8: the outgroup takes row 0 and the other names rows
    // 8, 6, 4 and 2.
    pl.ytaxcounter = 2 * Maxspc - 2;

    // The whole tree: its children and direct members get their coordinates.
    int whole = consincluded;
    const char *wrow = consbiparts[whole];
    nodecoordinates(&pl, whole);
    int yroot = pl.ycormax[whole];
    int xmax = 9;
    for (int k = 0; k < consincluded; k++)
        if (ischild(wrow[k]) && pl.xcor[k] > xmax) xmax = pl.xcor[k];
    // A child at 13 gives width 19 and, after the flip below, column 5, so its label just fills
    // columns 2 to 4 next to the root bar in column 1.
    pl.xsize = xmax + 6;
    for (int k = 0; k < consincluded; k++) pl.xcor[k] = pl.xsize - pl.xcor[k] - 1;

    pl.treepict = new_cmatrix(nrows, pl.xsize);
    // One memset clears the grid, which relies on the rows being one contiguous block.
    memset(pl.treepict[0], ' ', (size_t)nrows * (size_t)pl.xsize);
    for (int y = 0; y < yroot; y++) pl.treepict[y][1] = ':';
    fillrow(&pl, 0, 2, pl.xsize - 11, '-');
    memcpy(&pl.treepict[0][pl.xsize - 10], Identif[outgroup], 10);
    for (int k = 0; k < consincluded; k++)
        if (ischild(wrow[k])) drawnode(&pl, k, 1);
    for (int i = 0; i < Maxspc; i++)
        if (ismember(wrow[i])) drawleaf(&pl, i, 1);

    for (int y = nrows - 1; y >= 0; y--) {
        fwrite(pl.treepict[y], 1, (size_t)pl.xsize, plotfp);
        fputc('\n', plotfp);
    }

    free_cmatrix(pl.treepict);
    free_ivector(pl.xcor);
    free_ivector(pl.ycor);
    free_ivector(pl.ycormax);
    free_ivector(pl.ycormin);
    free_ivector(pl.ycortax);
}

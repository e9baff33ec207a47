// Writers of the current tree: the ASCII drawing, the unrooted tree string,
// the branch-length table and the rooted tree string of a clock tree. None of
// them changes the tree. Lengths are held in units of 0.01 substitutions per
// site and printed multiplied by 0.01.
#include "tree/treewrite.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "alignment/reader.h"

namespace {

double branchlen(const Node *p, int clockmode) {
    return clockmode ? p->lengthc : p->length;
}

// The level columns left of depth `depth`: ":" where a vertical connector
// runs, a blank elsewhere, each right-aligned in its column.
void prlevels(FILE *outfp, int depth, ivector umbrella, ivector column) {
    for (int j = 0; j < depth; j++) fprintf(outfp, "%*c", column[j], umbrella[j] ? ':' : ' ');
}

void prfill(FILE *outfp, char fill, int count) {
    for (int i = 0; i < count; i++) fputc(fill, outfp);
}

// The length column of the branch above p and its S.E. (with the clock, the
// ratio of the non-clock to the clock length); true when the length lies
// close to a bound of the optimisation.
bool putbranchcolumns(FILE *outfp, const Node *p, int clockmode) {
    double blen = branchlen(p, clockmode);
    fprintf(outfp, "%9.5f", blen * 0.01);
    if (clockmode)
        fprintf(outfp, "%9.3f", p->length / p->lengthc);
    else
        fprintf(outfp, "%9.5f", sqrt(p->kinp->varlen) * 0.01);
    return blen < 0.005 || blen > 855.0;
}

} // namespace

void foldline(FILE *fp, int dofoldlines, int *col, int restart) {
    if (dofoldlines && *col > 60) {
        fputc('\n', fp);
        *col = restart;
    }
}

void getproportion(double *proportion, const double *distanvec, int numspc) {
    double maxpair = 0.0;
    int npairs = numspc * (numspc - 1) / 2;
    for (int i = 0; i < npairs; i++)
        if (distanvec[i] > maxpair) maxpair = distanvec[i];
    // With all distances 0 the quotient is infinite; the scale is capped at 1.
    if (maxpair > 0.0) {
        *proportion = 80.0 / (3.0 * maxpair);
        if (*proportion > 1.0) *proportion = 1.0;
    } else {
        *proportion = 1.0;
    }
}

void prbranch(const Node *up, int depth, int m, int maxm, ivector umbrella, ivector column,
              FILE *outfp, int clockmode, double proportion, int numspc) {
    // Width of this level from the scaled branch length, truncated; long
    // branches are drawn 30 wide with "+". A width never drops below 0, so
    // that strongly negative or undefined lengths cannot produce negative
    // field widths (or an out-of-range conversion).
    double scaled = branchlen(up, clockmode) * proportion;
    char fill;
    if (scaled >= 50.0) {
        column[depth] = 30;
        fill = '+';
    } else {
        int s = scaled > -3.0 ? (int)scaled : -3;
        column[depth] = s + 3;
        fill = '-';
    }

    if (up->isop == nullptr) {
        // A leaf.
        if (m == 1) umbrella[depth - 1] = 1;
        prlevels(outfp, depth, umbrella, column);
        if (m == maxm) umbrella[depth - 1] = 0;
        prfill(outfp, fill, column[depth] - 3);
        fprintf(outfp, "-%d ", up->number + 1);
        fputid(outfp, up->number);
        fprintf(outfp, "\n ");
        return;
    }

    // An inner vertex: its children in ring order after `up`.
    int num = up->number + numspc + 1;
    int maxn = 0;
    for (const Node *cp = up->isop; cp != up; cp = cp->isop) maxn++;
    int n = 1;
    for (const Node *cp = up->isop; cp != up; cp = cp->isop, n++) {
        prbranch(cp->kinp, depth + 1, n, maxn, umbrella, column, outfp, clockmode, proportion,
                 numspc);
        if (m == 1 && n == maxn / 2) umbrella[depth - 1] = 1;
        if (n != maxn) {
            prlevels(outfp, depth, umbrella, column);
            if (n == maxn / 2) {
                prfill(outfp, fill, column[depth] - 3);
                if (num < 10)
                    fprintf(outfp, "--%d", num);
                else if (num < 100)
                    fprintf(outfp, "-%2d", num);
                else
                    fprintf(outfp, "%3d", num);
            } else {
                fprintf(outfp, "%*c", column[depth], umbrella[depth] ? ':' : ' ');
            }
            fprintf(outfp, "\n ");
        }
        if (m == maxm) umbrella[depth - 1] = 0;
    }
}

void prtopology(FILE *outfp, const Tree *tr, const double *distanvec, int clockmode) {
    const int numspc = tr->numspc;
    ivector umbrella = new_ivector(numspc);
    ivector column = new_ivector(numspc);
    for (int i = 0; i < numspc; i++) {
        umbrella[i] = 0;
        column[i] = 3;
    }
    column[0] = 1;
    double proportion = 1.0;
    getproportion(&proportion, distanvec, numspc);

    fprintf(outfp, " ");
    // The basal children from the record two steps after rootp round to the
    // one directly after it, so that rootp's successor is drawn last.
    const Node *last = tr->rootp->isop;
    int maxm = 0;
    const Node *cp = last;
    do {
        cp = cp->isop;
        maxm++;
    } while (cp != last);
    int k = 0;
    cp = last;
    do {
        cp = cp->isop;
        k++;
        prbranch(cp->kinp, 1, k, maxm, umbrella, column, outfp, clockmode, proportion, numspc);
        if (cp != last) fprintf(outfp, "%*s\n ", column[0], ":");
    } while (cp != last);

    free_ivector(umbrella);
    free_ivector(column);
}

void fputphylogeny(FILE *fp, const Tree *tr, int clockmode, int dofoldlines) {
    const Node *rootp = tr->rootp;
    const Node *cp = rootp;
    int n = 1;
    fputc('(', fp);
    do {
        cp = cp->isop->kinp;
        if (cp->isop == nullptr) {
            // A leaf: name and length, then back across its branch.
            foldline(fp, dofoldlines, &n, 2);
            n += fputid(fp, cp->number);
            fprintf(fp, ":%.5f", branchlen(cp, clockmode) * 0.01);
            n += 7;
            cp = cp->kinp;
        } else if (cp->descen) {
            // Entering a subtree.
            foldline(fp, dofoldlines, &n, 1);
            fputc('(', fp);
            n++;
        } else {
            // Leaving a subtree: its label sits on the lower end of the branch.
            fputc(')', fp);
            n++;
            foldline(fp, dofoldlines, &n, 1);
            if (cp->kinp->label != nullptr) {
                fprintf(fp, "%s", cp->kinp->label);
                n += (int)strlen(cp->kinp->label);
            }
            fprintf(fp, ":%.5f", branchlen(cp, clockmode) * 0.01);
            n += 7;
        }
        if (!cp->descen && !cp->isop->descen && cp != rootp) {
            fputc(',', fp);
            n++;
        }
    } while (cp != rootp);
    fputc(')', fp);
    if (rootp->label != nullptr) fprintf(fp, "%s", rootp->label);
    fprintf(fp, ";\n");
}

void resulttree(FILE *outfp, const Tree *tr, int usebranch, int clockmode) {
    const int numspc = tr->numspc, numibrnch = tr->numibrnch;
    if (clockmode) {
        fprintf(outfp, "\n         branch  length     nc/c");
        fprintf(outfp, "   branch  length     nc/c (= non-clock/clock)\n");
    } else {
        fprintf(outfp, "\n         branch  length     S.E.");
        fprintf(outfp, "   branch  length     S.E.\n");
    }
    int nearboundary = 0;
    for (int i = 0; i < numspc; i++) {
        fputid10(outfp, i);
        fprintf(outfp, "  ");
        fprintf(outfp, "%3d", i + 1);
        if (putbranchcolumns(outfp, tr->ebrnchp[i], clockmode)) nearboundary = 1;

        if (i < numibrnch) {
            fprintf(outfp, "%8d", i + 1 + numspc);
            if (putbranchcolumns(outfp, tr->ibrnchp[i], clockmode)) nearboundary = 1;
            fprintf(outfp, "\n");
        } else if (i == numspc - 3) {
            fprintf(outfp, "\n");
        } else if (i == numspc - 2) {
            if (usebranch) {
                fprintf(outfp, "     Branch lengths set by user (S.E.=0.0)!\n");
            } else {
                int converged = clockmode ? tr->convergc : tr->converg;
                int iterations = clockmode ? tr->numitc : tr->numit;
                if (converged)
                    fprintf(outfp, "     %d iterations until convergence\n", iterations);
                else
                    fprintf(outfp, "     No convergence after %d iterations!\n", iterations);
            }
        } else if (i == numspc - 1) {
            fprintf(outfp, "     log L: %.2f\n", clockmode ? tr->lklhdc : tr->lklhd);
        } else {
            fprintf(outfp, "\n");
        }
    }
    if (nearboundary)
        fprintf(outfp,
                "\nWARNING --- at least one branch length is close to an internal boundary!\n");
}

void fputsubstree(FILE *fp, const Node *ip, int dofoldlines, int *col) {
    int &numtc = *col;
    if (ip->isop == nullptr) {
        numtc += fputid(fp, ip->number);
        return;
    }
    // The clock code marks the record through which a vertex is entered from
    // the root with the (positive) vertex height and the other records of the
    // ring with -1; the sign gives the direction of the walk.
    fputc('(', fp);
    numtc++;
    const Node *cp = ip;
    do {
        cp = cp->isop->kinp;
        if (cp->isop == nullptr) {
            foldline(fp, dofoldlines, &numtc, 2);
            numtc += fputid(fp, cp->number);
            fprintf(fp, ":%.5f", cp->lengthc * 0.01);
            numtc += 7;
            cp = cp->kinp;
        } else if (cp->height > 0.0) {
            foldline(fp, dofoldlines, &numtc, 1);
            fputc('(', fp);
            numtc++;
        } else {
            fputc(')', fp);
            foldline(fp, dofoldlines, &numtc, 1);
            if (cp->kinp->label != nullptr) fprintf(fp, "%s", cp->kinp->label);
            foldline(fp, dofoldlines, &numtc, 1);
            fprintf(fp, ":%.5f", cp->lengthc * 0.01);
            numtc += 6;
            foldline(fp, dofoldlines, &numtc, 1);
        }
        if (!(cp->height > 0.0) && !(cp->isop->height > 0.0) && cp->isop != ip) {
            fputc(',', fp);
            numtc++;
            foldline(fp, dofoldlines, &numtc, 1);
        }
    } while (cp->isop != ip);
    fputc(')', fp);
    numtc++;
    foldline(fp, dofoldlines, &numtc, 1);
}

int checkedge(const Tree *tr, int e) {
    return e >= 0 && e < tr->numspc + tr->numibrnch ? 1 : 0;
}

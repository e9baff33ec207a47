// One quartet of the likelihood mapping: its three topology weights, the
// region and the area of the triangle it falls into, its counts and its dot.
#include "alignment/reader.h"
#include "lmap/lmap.h"
#include "quartet/quarteval.h"

ulimatrix qcountarray = nullptr;

namespace {

// The set of topologies an area stands for (topology 1 = 1, 2 = 2, 3 = 4),
// turned into the area number.
int codetoarea(int code) {
    switch (code) {
    case 1:
        return 1;
    case 2:
        return 2;
    case 4:
        return 3;
    case 3:
        return 4;
    case 6:
        return 5;
    case 5:
        return 6;
    default:
        return 7;
    }
}

} // namespace

void lmclassify(double b1, double b2, double b3, lmpoint *p) {
    const double lkl[3] = {b1, b2, b3};
    int order[3];
    sort3doubles(lkl, order);
    // The same weights as the quartet codes of quartet puzzling.
    quartweights(b1, b2, b3, p->w);
    p->region = order[0] + 1;

    // Nearest of the best topology's corner, the midpoint of its edge with the
    // second topology, and the centre; ties favour the corner, then the edge.
    double wmax = p->w[order[0]], wmid = p->w[order[1]], wmin = p->w[order[2]];
    const double third = 1.0 / 3.0;
    double dcorner = (1.0 - wmax) * (1.0 - wmax) + wmid * wmid + wmin * wmin;
    double dedge = (0.5 - wmax) * (0.5 - wmax) + (0.5 - wmid) * (0.5 - wmid) + wmin * wmin;
    double dcentre = (third - wmax) * (third - wmax) + (third - wmid) * (third - wmid) +
                     (third - wmin) * (third - wmin);
    const int bit[3] = {1, 2, 4};
    int code;
    if (dcorner <= dedge && dcorner <= dcentre)
        code = bit[order[0]];
    else if (dedge <= dcentre)
        code = bit[order[0]] + bit[order[1]];
    else
        code = 7;
    p->area = codetoarea(code);
}

void makelmpoint(FILE *fpeps, FILE *fpsvg, double b1, double b2, double b3, int t1, int t2, int t3,
                 int t4, ulimatrix countarr, double bl1, double bl2, double bl3, double minlen,
                 int coltype) {
    lmpoint p;
    lmclassify(b1, b2, b3, &p);

    const int rows[5] = {Maxspc, t1, t2, t3, t4};
    for (int r : rows) {
        countarr[r][LMREGION1 + p.region - 1]++;
        countarr[r][p.area - 1]++;
    }

    if (coltype == 1) {
        // Colour by area: corners blue, green, red; edges cyan, yellow,
        // magenta; the centre in the default colour.
        static const int rgb[6][3] = {{0, 0, 1}, {0, 1, 0}, {1, 0, 0},
                                      {0, 1, 1}, {1, 1, 0}, {1, 0, 1}};
        if (p.area <= 6) {
            const int *c = rgb[p.area - 1];
            plotlmpointcolor(fpeps, fpsvg, p.w[0], p.w[1], c[0], c[1], c[2]);
            return;
        }
    } else if (coltype == 2) {
        // Colour by short internal branches: two short red, one short blue.
        int nshort = (bl1 <= minlen) + (bl2 <= minlen) + (bl3 <= minlen);
        if (nshort == 2) {
            plotlmpointcolor(fpeps, fpsvg, p.w[0], p.w[1], 1, 0, 0);
            return;
        }
        if (nshort == 1) {
            plotlmpointcolor(fpeps, fpsvg, p.w[0], p.w[1], 0, 0, 1);
            return;
        }
    }
    plotlmpoint(fpeps, fpsvg, p.w[0], p.w[1]);
}

// The likelihood-mapping analysis: draws the quartets (all of them or a random
// sample, from the whole set of sequences or from two to four clusters),
// evaluates the three topologies of each and maps it into the triangle.
#include <ctime>

#include "alignment/reader.h"
#include "lmap/lmap.h"
#include "quartet/quarteval.h"
#include "quartet/quartstore.h"
#include "random/rng.h"
#include "util/timing.h"

namespace {

// Internal branches up to this length count as short for the colour mode 2.
const double MINLEN = 0.001;

// How the log-likelihoods of a quartet from the complete enumeration are
// shuffled, so that the diagram does not lean towards one corner just
// because of the order in which the quartets are generated.
enum shuffle { KEEP, SWAP23, PERMUTE };

// What the pass carries from quartet to quartet.
struct lmpass {
    lkwork *ws; // the workspace of the quartet fits
    int approx;
    ulimatrix countarr;
    ivector pick; // scratch of three for chooser
    uli done;
    time_t time0, time1, time2;
    int mflag;
};

void mapquartet(lmpass *ps, int t1, int t2, int t3, int t4, shuffle how) {
    double b[3], bl[3];
    compute_quartlklhds_ws(ps->ws, t1, t2, t3, t4, &b[0], &b[1], &b[2], &bl[0], &bl[1], &bl[2],
                           ps->approx);
    if (how == SWAP23) {
        if (randominteger(2) == 1) {
            double tmp = b[1];
            b[1] = b[2];
            b[2] = tmp;
        }
    } else if (how == PERMUTE) {
        // The log-likelihoods take a random order; the branch lengths keep theirs.
        chooser(3, 3, ps->pick);
        double o[3] = {b[0], b[1], b[2]};
        for (int k = 0; k < 3; k++) b[k] = o[ps->pick[k]];
    }
    makelmpoint(triepsfp, trisvgfp, b[0], b[1], b[2], t1, t2, t3, t4, ps->countarr, bl[0], bl[1],
                bl[2], MINLEN, lmapcol_optn);
    addtimes(4, &tarr);
    ps->done++;
    checktime(&ps->time0, &ps->time1, &ps->time2, ps->done, Numquartets, &ps->mflag);
}

// A random sample of lmqts quartets; lmqts counts the drawn ones. The
// members come in random order, so no shuffling is needed.
void mapsample(lmpass *ps) {
    ivector four = new_ivector(4);
    uli todo = Numquartets;
    for (lmqts = 0; lmqts < todo; lmqts++) {
        int t[4];
        switch (numclust) {
        case 4:
            t[0] = clusterA[randominteger(clustA)];
            t[1] = clusterB[randominteger(clustB)];
            t[2] = clusterC[randominteger(clustC)];
            t[3] = clusterD[randominteger(clustD)];
            break;
        case 3:
            t[0] = clusterA[randominteger(clustA)];
            t[1] = clusterB[randominteger(clustB)];
            chooser(clustC, 2, four);
            t[2] = clusterC[four[0]];
            t[3] = clusterC[four[1]];
            break;
        case 2:
            chooser(clustA, 2, four);
            t[0] = clusterA[four[0]];
            t[1] = clusterA[four[1]];
            chooser(clustB, 2, four);
            t[2] = clusterB[four[0]];
            t[3] = clusterB[four[1]];
            break;
        default:
            chooser(Maxspc, 4, four);
            for (int k = 0; k < 4; k++) t[k] = four[k];
            break;
        }
        mapquartet(ps, t[0], t[1], t[2], t[3], KEEP);
    }
    free_ivector(four);
}

// Every quartet of the cluster mode.
void mapall(lmpass *ps) {
    switch (numclust) {
    case 4:
        for (int a = 0; a < clustA; a++)
            for (int b = 0; b < clustB; b++)
                for (int c = 0; c < clustC; c++)
                    for (int d = 0; d < clustD; d++)
                        mapquartet(ps, clusterA[a], clusterB[b], clusterC[c], clusterD[d], KEEP);
        break;
    case 3:
        for (int a = 0; a < clustA; a++)
            for (int b = 0; b < clustB; b++)
                for (int i = 0; i < clustC - 1; i++)
                    for (int j = i + 1; j < clustC; j++)
                        mapquartet(ps, clusterA[a], clusterB[b], clusterC[i], clusterC[j], SWAP23);
        break;
    case 2:
        for (int i = 0; i < clustA - 1; i++)
            for (int j = i + 1; j < clustA; j++)
                for (int k = 0; k < clustB - 1; k++)
                    for (int l = k + 1; l < clustB; l++)
                        mapquartet(ps, clusterA[i], clusterA[j], clusterB[k], clusterB[l], SWAP23);
        break;
    default:
        for (int t4 = 3; t4 < Maxspc; t4++)
            for (int t3 = 2; t3 < t4; t3++)
                for (int t2 = 1; t2 < t3; t2++)
                    for (int t1 = 0; t1 < t2; t1++) mapquartet(ps, t1, t2, t3, t4, PERMUTE);
        break;
    }
}

} // namespace

void map_lklhd(int quartcrit, ulimatrix countarr) {
    if (lmapeps_optn) {
        openfiletowrite(&triepsfp, outlmepsname, "Postscript (EPS) output", stdinput_fp);
        initeps(triepsfp);
    }
    if (lmapsvg_optn) {
        openfiletowrite(&trisvgfp, outlmsvgname, "SVG output", stdinput_fp);
        initsvg(trisvgfp);
    }
    fprintf(stdout, "Performing likelihood mapping analysis\n");
    fflush(stdout);

    lmpass ps;
    ps.ws = new_lkwork();
    ps.approx = quartcrit == 1 ? 0 : 1;
    ps.countarr = countarr;
    ps.pick = new_ivector(3);
    ps.done = 0;
    ps.time0 = ps.time1 = time(nullptr);
    ps.time2 = ps.time0;
    ps.mflag = 0;
    addtimes(1, &tarr);

    if (lmqts != 0)
        mapsample(&ps);
    else
        mapall(&ps);
    free_ivector(ps.pick);
    free_lkwork(ps.ws);

    if (lmapeps_optn) {
        finisheps(triepsfp, countarr);
        closefile(triepsfp);
        triepsfp = nullptr;
    }
    if (lmapsvg_optn) {
        finishsvg(trisvgfp, countarr);
        closefile(trisvgfp);
        trisvgfp = nullptr;
    }
}

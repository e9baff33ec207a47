// Pairwise maximum-likelihood distances under the current model.
#include "likelihood/distances.h"

#include <cmath>

#include "alignment/coding.h"
#include "alignment/patterns.h"
#include "alignment/reader.h"
#include "likelihood/lkwork.h"
#include "likelihood/minimise.h"
#include "model/eigen.h"
#include "model/rates.h"

dmatrix Distanmat = nullptr;

void initdistan() {
    for (int i = 0; i < Maxspc; i++) {
        Distanmat[i][i] = 0.0;
        for (int k = i + 1; k < Maxspc; k++) {
            const cvector seqchi = Seqpat[i], seqchj = Seqpat[k];
            int diff = 0;
            for (int p = 0; p < Numptrn; p++) {
                int ci = seqchi[p], cj = seqchj[p];
                if (ci != cj && ci != tpmradix && cj != tpmradix) diff += Weight[p];
            }
            double dist;
            if (diff == 0) {
                dist = 0.0;
            } else {
                double p = (double)diff / (double)Maxsite;
                double c = tpmradix;
                double d = 1.0 - p * c / (c - 1.0);
                bool doublets = data_optn == 0 && SH_optn;
                if (d > 0.0 && !doublets)
                    dist = -100.0 * (c - 1.0) / c * std::log(d);
                else
                    dist = 100.0 * p;
                if (dist < 0.001) dist = 0.001;
                if (dist > 900.0) dist = 900.0;
            }
            Distanmat[i][k] = Distanmat[k][i] = dist;
        }
    }
}

double pairlkl(double arc, void *ctx) {
    lkwork *w = static_cast<lkwork *>(ctx);
    const int n = tpmradix;
    const dcube prob = w->ltprobr;
    const cvector seqchi = w->seqchi, seqchj = w->seqchj;
    for (int r = 0; r < numcats; r++) tprobmtrx_ws(arc * Rates[r], prob[r], w->iexp);
    const double varpart = 1.0 - fracinv;
    double lkl = 0.0;
    for (int k = 0; k < Numptrn; k++) {
        int ci = seqchi[k], cj = seqchj[k];
        double site;
        if (ci == n || cj == n) {
            site = varpart;
        } else {
            double p;
            if (numcats == 1) {
                p = prob[0][ci][cj];
            } else {
                p = 0.0;
                for (int r = 0; r < numcats; r++) p += prob[r][ci][cj];
                p /= numcats;
            }
            site = varpart * p;
            if (ci == cj) site += Freqtpm[ci] * fracinv;
        }
        lkl += Weight[k] * std::log(site);
    }
    return -lkl;
}

double mldistance_ws(lkwork *w, int i, int j, double init) {
    if (i == j || init == 0.0) return 0.0;
    w->seqchi = Seqpat[i];
    w->seqchj = Seqpat[j];
    double start = init;
    if (start <= 0.001) start = 1.001;
    if (start >= 900.0) start = 899.0;
    double fx, f2x;
    return onedimenmin(0.001, start, 900.0, pairlkl, w, 0.0001, &fx, &f2x);
}

double mldistance(int i, int j, double init) {
    return mldistance_ws(currentwork(), i, j, init);
}

void computedistan() {
    lkwork *w = currentwork();
    for (int i = 0; i < Maxspc; i++)
        for (int j = i; j < Maxspc; j++) {
            Distanmat[i][j] = mldistance_ws(w, i, j, Distanmat[i][j]);
            Distanmat[j][i] = Distanmat[i][j];
        }
}

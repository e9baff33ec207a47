// Least-squares lengths of a large tree: the fit that keeps the factors of
// its normal equations, sums only the terms that are not 0 and shares its
// loops among the workers gives the lengths and the residual of the plain
// fit (the design matrix written out, the normal equations multiplied out,
// the solver of util/lu.h) to the last bit, on the first fit of a tree, on
// the next fit of the same tree under other distances, on one and on
// several workers, and after the tree has changed.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/runcontext.h"
#include "support/simulate.h"

using namespace testsupport;

namespace {

Node *branch(int b) {
    return b < Numspc ? Ctree->ebrnchp[b] : Ctree->ibrnchp[b - Numspc];
}

struct plainfit {
    std::vector<double> lengths;
    double rss;
};

// The fit written out: design matrix, normal equations, Crout's LU, then the
// residuals over every branch of every pair.
plainfit plainlsfit(const dvector distanvec) {
    const int nb = Numspc + Numibrnch, npairs = Numspc * (Numspc - 1) / 2;
    std::vector<std::vector<int>> design(nb, std::vector<int>(npairs));
    for (int i = 0; i < nb; i++) {
        int k = 0;
        for (int a = 1; a < Numspc; a++)
            for (int b = 0; b < a; b++, k++)
                design[i][k] = branch(i)->paths[a] != branch(i)->paths[b];
    }
    dmatrix m = new_dmatrix(nb, nb);
    dvector y = new_dvector(nb);
    for (int i = 0; i < nb; i++) {
        for (int j = 0; j < nb; j++) {
            int count = 0;
            for (int k = 0; k < npairs; k++) count += design[i][k] * design[j][k];
            m[i][j] = count;
        }
        double sum = 0.0;
        for (int k = 0; k < npairs; k++) sum += design[i][k] ? distanvec[k] : 0.0;
        y[i] = sum;
    }
    ivector indx = new_ivector(nb);
    EXPECT_EQ(ludecompose(m, nb, indx), 1);
    lusubstitute(m, nb, indx, y);
    plainfit f;
    double rss = 0.0;
    for (int k = 0; k < npairs; k++) {
        double r = distanvec[k];
        for (int i = 0; i < nb; i++) r -= design[i][k] && y[i] > 0.0 ? y[i] : 0.0;
        rss += r * r;
    }
    f.rss = std::sqrt(rss);
    for (int i = 0; i < nb; i++)
        f.lengths.push_back(y[i] < 0.001 ? 0.001 : y[i] > 900 ? 900 : y[i]);
    free_dmatrix(m);
    free_dvector(y);
    free_ivector(indx);
    return f;
}

void expectplain(lkwork *w, const char *what) {
    SCOPED_TRACE(what);
    plainfit plain = plainlsfit(w->distanvec);
    lslength(w, 0);
    EXPECT_EQ(memcmp(&Ctree->rssleast, &plain.rss, sizeof plain.rss), 0)
        << Ctree->rssleast << " " << plain.rss;
    int differ = 0;
    for (int b = 0; b < Numspc + Numibrnch; b++) {
        differ += memcmp(&w->brnlength[b], &plain.lengths[b], sizeof(double)) != 0;
        differ += memcmp(&branch(b)->length, &plain.lengths[b], sizeof(double)) != 0;
    }
    EXPECT_EQ(differ, 0);
}

} // namespace

TEST(LeastSquares, LargeTreesGetThePlainFitToTheLastBit) {
    simrng rng(31);
    simtree t = randomtree(70, 0.01, 0.4, rng);
    const double pi[4] = {0.3, 0.2, 0.25, 0.25};
    loadalignmenttext(phylip(simulatehky(t, 300, 4.0, pi, rng)));
    mlstart();
    fitdistances();
    readtreetext(simunrooted(t), 0);
    TreeWork w;
    changedistan(Distanmat, w->distanvec, w->numspc);
    parctx.nworkers = 1;
    expectplain(w, "first fit, one worker");
    // Other distances on the same tree: the kept factors serve.
    for (int k = 0; k < Numspc * (Numspc - 1) / 2; k++) w->distanvec[k] *= 1.0 + 0.01 * (k % 7);
    expectplain(w, "same tree, other distances");
    parctx.nworkers = 3;
    w->distanvec[5] = 0.0;
    expectplain(w, "same tree, three workers");
    // Another tree of the same taxa: new factors.
    simtree other = randomtree(70, 0.01, 0.4, rng);
    readtreetext(simunrooted(other), 0);
    w.bind();
    changedistan(Distanmat, w->distanvec, w->numspc);
    expectplain(w, "another tree, three workers");
    parctx.nworkers = 1;
    expectplain(w, "another tree, one worker");
}

// A matrix large enough for the rows below the diagonal to be shared among
// the workers, with row swaps: the factors and pivots of ludecompose.
TEST(LeastSquares, TheLargeFactorisationGivesThePlainFactors) {
    const int n = 960;
    simrng rng(5);
    dmatrix plain = new_dmatrix(n, n), large = new_dmatrix(n, n);
    for (int i = 0; i < n; i++)
        for (int j = 0; j < n; j++) plain[i][j] = large[i][j] = rng.uniform() - 0.3;
    ivector pi = new_ivector(n), li = new_ivector(n);
    ASSERT_EQ(ludecompose(plain, n, pi), 1);
    countedstep step;
    beginstep(&step, "factors", "columns", n);
    ASSERT_EQ(ludecomposelarge(large, n, li, 4, &step), 1);
    endstep(&step);
    EXPECT_EQ(step.done.load(), (uint64_t)n);
    int swaps = 0;
    for (int j = 0; j < n; j++) swaps += pi[j] != j;
    EXPECT_GT(swaps, 0);
    EXPECT_EQ(memcmp(pi, li, n * sizeof(int)), 0);
    EXPECT_EQ(memcmp(plain[0], large[0], (size_t)n * n * sizeof(double)), 0);
    free_dmatrix(plain);
    free_dmatrix(large);
    free_ivector(pi);
    free_ivector(li);
}

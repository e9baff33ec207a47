// Large trees: the partial likelihoods of a site fall far below the smallest
// double, so they are kept scaled. The log-likelihood is compared with an
// independent computation in logarithms.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "support/runcontext.h"
#include "support/runprog.h"

using namespace testsupport;

namespace {

// log(sum exp(v)) without overflow or underflow.
double logsumexp(const std::vector<double> &v) {
    double m = -HUGE_VAL;
    for (double x : v) m = std::max(m, x);
    if (m == -HUGE_VAL) return m;
    double s = 0.0;
    for (double x : v) s += std::exp(x - m);
    return m + std::log(s);
}

// Log conditional likelihoods, per state of the vertex of upper end u, of
// everything below u's branch, for pattern k.
std::vector<double> logbelow(Node *u, int k) {
    const int n = tpmradix;
    Node *d = u->kinp;
    std::vector<double> child(n, 0.0);
    if (d->isop == nullptr) {
        int state = d->eprob[k];
        for (int m = 0; m < n; m++) child[m] = state == n || state == m ? 0.0 : -HUGE_VAL;
    } else {
        for (Node *c = d->isop; c != d; c = c->isop) {
            std::vector<double> below = logbelow(c, k);
            for (int m = 0; m < n; m++) child[m] += below[m];
        }
    }
    dmatrix p = new_dmatrix(n, n), scratch = new_dmatrix(n, n);
    tprobmtrx(&Runmodel, u->length * Runmodel.rates[0], p, scratch);
    free_dmatrix(scratch);
    std::vector<double> out(n);
    for (int s = 0; s < n; s++) {
        std::vector<double> terms(n);
        for (int m = 0; m < n; m++) terms[m] = std::log(p[s][m]) + child[m];
        out[s] = logsumexp(terms);
    }
    free_dmatrix(p);
    return out;
}

double loglikelihood() {
    double total = 0.0;
    for (int k = 0; k < Numptrn; k++) {
        std::vector<double> sum(tpmradix, 0.0);
        Node *r = Ctree->rootp;
        Node *c = r;
        do {
            std::vector<double> below = logbelow(c, k);
            for (int s = 0; s < tpmradix; s++) sum[s] += below[s];
            c = c->isop;
        } while (c != r);
        for (int s = 0; s < tpmradix; s++) sum[s] += std::log(Freqtpm[s]);
        total += Weight[k] * logsumexp(sum);
    }
    return total;
}

} // namespace

TEST(LikelihoodScaling, LargeAminoAcidTreeStaysFinite) {
    const int n = 300, sites = 40;
    const char *aa = "ARNDCQEGHILKMFPSTWYV";
    std::mt19937 gen(5);
    std::ostringstream aln, tree;
    aln << n << " " << sites << "\n";
    for (int i = 0; i < n; i++) {
        char name[16];
        snprintf(name, sizeof name, "t%-9d", i);
        aln << name;
        for (int s = 0; s < sites; s++) aln << aa[gen() % 20];
        aln << "\n";
    }
    // A caterpillar tree with lengths between 0.05 and 0.5.
    auto len = [&] { return 0.05 + 0.45 * (gen() % 1000) / 1000.0; };
    tree << "(t0:" << len() << ",t1:" << len() << ")";
    for (int i = 2; i < n - 1; i++) tree << ":" << len() << ",t" << i << ":" << len() << ")";
    std::string t = tree.str();
    std::string text = std::string(n - 2, '(') + t + ",t" + std::to_string(n - 1) + ":0.3);";
    TempDir dir;
    writefile(dir.file("a"), aln.str());
    loadalignment(dir.file("a"));
    ASSERT_EQ(data_optn, 1);
    mlstart();
    readtreetext(text, 1);
    TreeWork w;
    double lnl = usertree_lklhd(w, 1);
    ASSERT_TRUE(std::isfinite(lnl));
    // Far below the smallest double per site, so the scaling was needed.
    EXPECT_LT(lnl / Numptrn, -800.0);
    EXPECT_NEAR(lnl, loglikelihood(), 1e-6 * std::fabs(lnl));
    // The site values agree with the total.
    dvector site = new_dvector(Numptrn);
    allsitelkl(w, Ctree->condlkl, site);
    double sum = 0.0;
    for (int k = 0; k < Numptrn; k++) sum += Weight[k] * site[k];
    EXPECT_NEAR(sum, lnl, 1e-9 * std::fabs(lnl));
    free_dvector(site);
}

// A branch of a large tree with invariable sites: its patterns are stored
// scaled, the constant ones with an invariable part, and the slope and
// curvature of its target still agree with differences of its values.
TEST(LikelihoodScaling, BranchDerivativesOfScaledPatterns) {
    const int n = 200, sites = 60;
    const char *nt = "ACGT";
    std::mt19937 gen(7);
    std::ostringstream aln, tree;
    aln << n << " " << sites << "\n";
    for (int i = 0; i < n; i++) {
        char name[16];
        snprintf(name, sizeof name, "t%-9d", i);
        aln << name;
        // Every fifth column constant.
        for (int s = 0; s < sites; s++) aln << (s % 5 == 0 ? nt[s % 4] : nt[gen() % 4]);
        aln << "\n";
    }
    // Long branches: even the constant columns fall below the scaling bound.
    auto len = [&] { return 0.5 + 1.0 * (gen() % 1000) / 1000.0; };
    tree << "(t0:" << len() << ",t1:" << len() << ")";
    for (int i = 2; i < n - 1; i++) tree << ":" << len() << ",t" << i << ":" << len() << ")";
    std::string text =
        std::string(n - 2, '(') + tree.str() + ",t" + std::to_string(n - 1) + ":0.3);";
    TempDir dir;
    writefile(dir.file("a"), aln.str());
    loadalignment(dir.file("a"));
    ASSERT_EQ(data_optn, 0);
    setrates(0.2, 0.0, 1);
    mlstart();
    readtreetext(text, 1);
    TreeWork w;
    ASSERT_TRUE(std::isfinite(usertree_lklhd(w, 1)));
    // The basal vertex: the branch of the first record, against the product
    // of the others.
    Node *op = Ctree->rootp;
    const bool leaf = op->kinp->isop == nullptr;
    optrootbranch(w, op);
    int scaled = 0, scaledconstant = 0;
    for (int k = 0; k < Numptrn; k++) {
        scaled += Ctree->condscale[k] != 0;
        scaledconstant += Ctree->condscale[k] != 0 && constpat[k];
    }
    EXPECT_GT(scaled, 0);
    EXPECT_GT(scaledconstant, 0);
    auto value = [&](double t) { return -(leaf ? extlkl(t, w) : intlkl(t, w)); };
    for (double t : {0.2, 3.0, 40.0}) {
        double g, h;
        double f = branchderivs(w, t, &g, &h);
        const double d = 1e-4 * t, e = 1e-2 * t;
        double slope = (value(t + d) - value(t - d)) / (2.0 * d);
        double curve = (value(t + e) - 2.0 * f + value(t - e)) / (e * e);
        EXPECT_NEAR(g, slope, 1e-5 * (std::fabs(g) + 1.0)) << t;
        EXPECT_NEAR(h, curve, 1e-3 * (std::fabs(h) + 1.0)) << t;
    }
}

// Category rates of the discrete Gamma model with invariable sites, and the
// special functions behind them: log-gamma, the incomplete gamma ratio, the
// Gamma quantile and the chi-square tail probability and test.
#include "model/rates.h"
#include "util/settingdefaults.h"

#include <cmath>
#include <cstdio>

#include "model/lkmodel.h"

int rhetmode = DEFAULTS.rhetmode;
int numcats = DEFAULTS.numcats;
double Geta = 1.0 / (DEFAULTS.gammashape + 1.0);
double fracinv = DEFAULTS.fracinv;
int grate_optim = DEFAULTS.grate_optim, fracinv_optim = DEFAULTS.fracinv_optim;
int chi2fail = 0;

void updaterates(lkmodel *m, const modelparams *p) {
    const int ncat = m->numcats;
    double *rates = m->rates;
    m->fracinv = p->fracinv;
    if (ncat == 1) {
        rates[0] = 1.0;
        return;
    }
    if (std::isinf(p->alpha)) {
        for (int i = 0; i < ncat; i++) rates[i] = 1.0;
        return;
    }
    YangDiscreteGamma(p->alpha, ncat, rates);
    // Mean rate 1 over all sites, the invariable ones included.
    for (int i = 0; i < ncat; i++) rates[i] /= (1.0 - p->fracinv);
    for (int i = 0; i < ncat; i++)
        if (rates[i] < 1.0e-6) rates[i] = 1.0e-6;
}

void YangDiscreteGamma(double shape, int c, double *x) {
    double mu = 0.0;
    for (int i = 0; i < c; i++) {
        x[i] = icdfGamma((2.0 * i + 1.0) / (2.0 * c), shape);
        mu += x[i];
    }
    for (int i = 0; i < c; i++) x[i] /= mu / c;
}

// Lower percentage point of the standard normal distribution (Odeh & Evans
// 1974, AS 70); -9999 when the tail probability is below 1e-20.
static double pointnormal(double prob) {
    const double a0 = -0.322232431088, a1 = -1.0, a2 = -0.342242088547, a3 = -0.0204231210245;
    const double a4 = -0.453642210148e-4, b0 = 0.0993484626060, b1 = 0.588581570495;
    const double b2 = 0.531103462366, b3 = 0.103537752850, b4 = 0.0038560700634;

    double p1 = prob < 0.5 ? prob : 1.0 - prob;
    if (p1 < 1e-20) return -9999.0;
    double y = sqrt(log(1.0 / (p1 * p1)));
    double z = y + ((((y * a4 + a3) * y + a2) * y + a1) * y + a0) /
                       ((((y * b4 + b3) * y + b2) * y + b1) * y + b0);
    return prob < 0.5 ? -z : z;
}

// Safety bound on the iterations of pointchi2; they converge in a handful of
// steps for every admissible argument.
static const int maxchi2iter = 10000;

// Percentage point of the chi-square distribution with v degrees of freedom
// (Best & Roberts 1975, AS 91); negative on error.
static double pointchi2(double prob, double v) {
    const double e = 0.5e-6, aa = 0.6931471805;
    double p = prob;
    double ch, a, q, p1, p2, t, x, b;

    if (p < 0.000002 || p > 0.999998 || v <= 0.0) return -1.0;

    double g = LnGamma(v / 2.0);
    double xx = v / 2.0;
    double c = xx - 1.0;

    if (v < -1.24 * log(p)) {
        // Small degrees of freedom.
        ch = pow(p * xx * exp(g + xx * aa), 1.0 / xx);
        if (ch - e < 0.0) return ch;
    } else if (v <= 0.32) {
        // Newton iteration from 0.4.
        ch = 0.4;
        a = log(1.0 - p);
        for (int it = 0; it < maxchi2iter; it++) {
            q = ch;
            p1 = 1.0 + ch * (4.67 + ch);
            p2 = ch * (6.73 + ch * (6.66 + ch));
            t = -0.5 + (4.67 + 2.0 * ch) / p1 - (6.73 + ch * (13.32 + 3.0 * ch)) / p2;
            ch -= (1.0 - exp(a + g + 0.5 * ch + c * aa) * p2 / p1) / t;
            if (fabs(q / ch - 1.0) - 0.01 <= 0.0) break;
        }
    } else {
        // Wilson-Hilferty approximation.
        x = pointnormal(p);
        p1 = 0.222222 / v;
        ch = v * pow(x * sqrt(p1) + 1.0 - p1, 3.0);
        if (ch > 2.2 * v + 6.0) ch = -2.0 * (log(1.0 - p) - c * log(0.5 * ch) + g);
    }

    // Seven-term Taylor series refinement.
    for (int it = 0; it < maxchi2iter; it++) {
        q = ch;
        p1 = 0.5 * ch;
        t = IncompleteGamma(p1, xx, g);
        if (t < 0.0) return -1.0;
        p2 = p - t;
        t = p2 * exp(xx * aa + g + p1 - c * log(ch));
        b = t / ch;
        a = 0.5 * t - b * c;
        double s1 =
            (210.0 + a * (140.0 + a * (105.0 + a * (84.0 + a * (70.0 + 60.0 * a))))) / 420.0;
        double s2 = (420.0 + a * (735.0 + a * (966.0 + a * (1141.0 + 1278.0 * a)))) / 2520.0;
        double s3 = (210.0 + a * (462.0 + a * (707.0 + 932.0 * a))) / 2520.0;
        double s4 =
            (252.0 + a * (672.0 + 1182.0 * a) + c * (294.0 + a * (889.0 + 1740.0 * a))) / 5040.0;
        double s5 = (84.0 + 264.0 * a + c * (175.0 + 606.0 * a)) / 2520.0;
        double s6 = (120.0 + c * (346.0 + 127.0 * c)) / 5040.0;
        ch += t * (1.0 + 0.5 * t * s1 -
                   b * c * (s1 - b * (s2 - b * (s3 - b * (s4 - b * (s5 - b * s6))))));
        if (fabs(q / ch - 1.0) <= e) break;
    }
    return ch;
}

double icdfGamma(double y, double shape) {
    double v = 2.0 * shape;
    double ch = pointchi2(y, v);
    if (ch < 0.0) return 0.0;
    return ch / v;
}

double LnGamma(double alpha) {
    double x = alpha, f = 0.0, z;
    if (x < 7.0) {
        f = 1.0;
        z = x - 1.0;
        while (++z < 7.0) f *= z;
        x = z;
        f = -log(f);
    }
    z = 1.0 / (x * x);
    return f + (x - 0.5) * log(x) - x + 0.918938533204673 +
           (((-0.000595238095238 * z + 0.000793650793651) * z - 0.002777777777778) * z +
            0.083333333333333) /
               x;
}

// Safety bound on the continued fraction (which converges long before it
// for finite arguments) so that a non-finite argument cannot hang the run.
static const int maxcfiter = 1000000;

// Regularised lower incomplete gamma ratio P(alpha, x) (Bhattacharjee 1970,
// AS 32); -1 on invalid arguments.
double IncompleteGamma(double x, double alpha, double ln_gamma_alpha) {
    const double accurate = 1e-8, overflow = 1e30;
    double p = alpha, g = ln_gamma_alpha;
    double gin, term, rn, a, b, an, dif;
    double pn[6];

    if (x == 0.0) return 0.0;
    if (x < 0.0 || p <= 0.0) return -1.0;

    double factor = exp(p * log(x) - x - g);
    if (x <= 1.0 || x < p) {
        // Series expansion.
        gin = 1.0;
        term = 1.0;
        rn = p;
        do {
            rn += 1.0;
            term *= x / rn;
            gin += term;
        } while (term > accurate);
        return gin * factor / p;
    }

    // Continued fraction.
    a = 1.0 - p;
    b = a + x + 1.0;
    term = 0.0;
    pn[0] = 1.0;
    pn[1] = x;
    pn[2] = x + 1.0;
    pn[3] = x * b;
    gin = pn[2] / pn[3];
    for (int it = 0; it < maxcfiter; it++) {
        a += 1.0;
        b += 2.0;
        term += 1.0;
        an = a * term;
        for (int i = 0; i < 2; i++) pn[i + 4] = b * pn[i + 2] - an * pn[i];
        if (pn[5] != 0.0) {
            rn = pn[4] / pn[5];
            dif = fabs(gin - rn);
            if (dif <= accurate && dif <= accurate * rn) break;
            gin = rn;
        }
        for (int i = 0; i < 4; i++) pn[i] = pn[i + 2];
        if (fabs(pn[4]) >= overflow)
            for (int i = 0; i < 4; i++) pn[i] /= overflow;
    }
    return 1.0 - factor * gin;
}

double IncompleteGammaQ(double a, double x) {
    return 1.0 - IncompleteGamma(x, a, LnGamma(a));
}

double chi2prob(int deg, double chi2) {
    return IncompleteGammaQ(0.5 * deg, 0.5 * chi2);
}

double chi2test(double *ef, int *of, int numcat, double *chi2value, int *failed) {
    int samples = 0;
    int below1 = 0, below5 = 0;
    int reduced = numcat;
    double chi2 = 0.0;

    *failed = 0;
    for (int i = 0; i < numcat; i++) samples += of[i];

    for (int i = 0; i < numcat; i++) {
        double efn = ef[i] * samples;
        if (efn < 1.0) below1++;
        if (efn < 5.0) below5++;
        if (efn != 0.0) {
            double d = of[i] - efn;
            chi2 += d * d / efn;
        } else {
            reduced--;
            fprintf(stdout, "FPE error: samples=%d, ef[%d]=%e, of[%d]=%d, efn=%e, nc=%d, rc=%d\n",
                    samples, i, ef[i], i, of[i], efn, numcat, reduced);
            fprintf(stdout, "PLEASE REPORT THIS ERROR TO DEVELOPERS !!!\n");
            fflush(stdout);
        }
    }

    *chi2value = chi2;
    double prob = chi2prob(numcat - 1, chi2);
    if (below1 > 0 || below5 > samples / 5) *failed = 1;
    return prob;
}

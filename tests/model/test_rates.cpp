// Special functions against independent values, the discrete Gamma rates,
// the category-rate update and the chi-square test.
#include <cmath>
#include <string>
#include <vector>

#include "model/modelfixture.h"

namespace {

// Regularised lower incomplete gamma P(a, x) by tanh-sinh quadrature over
// [0, x], normalised with the C library's lgamma. For a < 1 the singular part
// is integrated in closed form: the integral of t^(a-1) e^(-t) is x^a / a plus
// the integral of t^(a-1) (e^(-t) - 1), whose integrand vanishes at 0.
double gammacdf(double a, double x) {
    if (x <= 0.0) return 0.0;
    const double h = 1.0 / 64.0, halfpi = 1.5707963267948966;
    const bool split = a < 1.0;
    double half = 0.5 * x, sum = 0.0;
    for (int k = -400; k <= 400; k++) {
        double s = k * h;
        double u = halfpi * std::sinh(s);
        double w = halfpi * std::cosh(s) / (std::cosh(u) * std::cosh(u));
        // Distance of the node from the nearer endpoint, without cancellation.
        double gap = 2.0 / (std::exp(2.0 * std::fabs(u)) + 1.0); // 1 - |tanh(u)|
        double t = s < 0 ? half * gap : x - half * gap;
        if (t <= 0.0 || w == 0.0) continue;
        // t^(a-1) (e^-t - 1) written as -t^a (1 - e^-t) / t to avoid overflow.
        double f = split ? -std::exp(a * std::log(t)) * (-std::expm1(-t) / t)
                         : std::exp((a - 1.0) * std::log(t) - t);
        sum += w * f;
    }
    double integral = half * h * sum;
    if (split) integral += std::exp(a * std::log(x)) / a;
    return std::exp(std::log(integral) - std::lgamma(a));
}

// Quantile of the mean-one Gamma distribution with shape a, by bisection on
// the logarithm of the argument.
double gammaquantile(double y, double a) {
    double lo = std::log(1e-300), hi = std::log(1e3);
    for (int it = 0; it < 200; it++) {
        double mid = 0.5 * (lo + hi);
        if (gammacdf(a, a * std::exp(mid)) < y)
            lo = mid;
        else
            hi = mid;
    }
    return std::exp(0.5 * (lo + hi));
}

TEST(QuadratureCheck, ClosedForms) {
    // The oracle itself: P(1, x) = 1 - e^-x and P(0.5, x) = erf(sqrt x).
    for (double x : {0.01, 0.7, 3.0, 20.0}) {
        EXPECT_NEAR(gammacdf(1.0, x), 1.0 - std::exp(-x), 1e-12);
        EXPECT_NEAR(gammacdf(0.5, x), std::erf(std::sqrt(x)), 1e-12);
    }
}

TEST(LnGamma, AgreesWithCLibrary) {
    for (double x : {1e-4, 0.01, 0.1, 0.5, 0.9, 1.0, 1.5, 2.0, 3.7, 6.5, 6.999, 7.0, 7.25, 10.0,
                     19.0, 50.5, 123.4, 1000.0}) {
        double want = std::lgamma(x);
        EXPECT_NEAR(LnGamma(x), want, 1e-9 * std::fmax(1.0, std::fabs(want))) << x;
    }
    EXPECT_NEAR(LnGamma(1.0), 0.0, 1e-10);
    EXPECT_NEAR(LnGamma(2.0), 0.0, 1e-10);
    EXPECT_NEAR(LnGamma(0.5), 0.5 * std::log(M_PI), 1e-10);
}

TEST(IncompleteGamma, AgreesWithIntegratedCdf) {
    struct {
        double a, x;
    } cases[] = {
        {0.02, 1e-3}, {0.1, 0.05},  {0.5, 0.3},   {0.5, 2.0}, {0.9, 1.0},
        {1.0, 1.0},   {2.5, 1.0},   {2.5, 4.0},   {5.0, 3.0}, {5.0, 12.0},
        {10.0, 10.0}, {30.0, 25.0}, {30.0, 45.0}, {3.0, 0.5}, {1.5, 30.0},
    };
    for (auto &c : cases) {
        double want = gammacdf(c.a, c.x);
        EXPECT_NEAR(IncompleteGamma(c.x, c.a, LnGamma(c.a)), want, 1e-7) << c.a << " " << c.x;
        EXPECT_NEAR(IncompleteGammaQ(c.a, c.x), 1.0 - want, 1e-7) << c.a << " " << c.x;
    }
}

TEST(IncompleteGamma, InvalidArguments) {
    EXPECT_EQ(IncompleteGamma(0.0, 2.0, LnGamma(2.0)), 0.0);
    EXPECT_EQ(IncompleteGamma(-1.0, 2.0, LnGamma(2.0)), -1.0);
    EXPECT_EQ(IncompleteGamma(1.0, 0.0, 0.0), -1.0);
    EXPECT_EQ(IncompleteGamma(1.0, -0.5, 0.0), -1.0);
}

// Chi-square percentage points from published tables: icdfGamma(p, df / 2)
// is the point divided by df.
TEST(IcdfGamma, ChiSquareTable) {
    struct {
        double df, p, point;
    } cases[] = {
        {1, 0.95, 3.841459},   {2, 0.95, 5.991465}, {5, 0.99, 15.08627},   {10, 0.05, 3.940299},
        {1, 0.05, 0.00393214}, {4, 0.5, 3.356694},  {20, 0.975, 34.16961}, {3, 0.01, 0.1148318},
    };
    for (auto &c : cases)
        EXPECT_NEAR(icdfGamma(c.p, c.df / 2.0) * c.df, c.point, 1e-5 * c.point)
            << c.df << " " << c.p;
}

TEST(IcdfGamma, AgreesWithBisection) {
    // Shapes and probabilities chosen to reach every starting-value branch:
    // small-v formula, Newton start (v <= 0.32), Wilson-Hilferty and its
    // replacement for large points.
    for (double a : {0.02, 0.1, 0.3, 0.5, 1.0, 2.0, 10.0, 50.0})
        for (double y : {0.001, 0.0625, 0.125, 0.5, 0.875, 0.9, 0.999}) {
            double want = gammaquantile(y, a);
            EXPECT_NEAR(icdfGamma(y, a), want, 1e-5 * want) << a << " " << y;
        }
}

TEST(IcdfGamma, SpecialValues) {
    EXPECT_NEAR(icdfGamma(0.5, 1.0), std::log(2.0), 1e-6);
    for (double p : {0.01, 0.3, 0.99}) EXPECT_NEAR(icdfGamma(p, 1.0), -std::log(1.0 - p), 1e-6);
    EXPECT_EQ(icdfGamma(0.000001, 1.0), 0.0);
    EXPECT_EQ(icdfGamma(0.9999995, 1.0), 0.0);
    EXPECT_EQ(icdfGamma(0.5, 0.0), 0.0);
    EXPECT_EQ(icdfGamma(0.5, -1.0), 0.0);
}

TEST(Chi2prob, KnownValues) {
    EXPECT_NEAR(chi2prob(1, 3.841), 0.05, 1e-4);
    EXPECT_NEAR(chi2prob(1, 3.841459), 0.05, 1e-6);
    for (int k = 1; k <= 12; k++) EXPECT_DOUBLE_EQ(chi2prob(k, 0.0), 1.0) << k;
    for (double x : {0.2, 1.0, 4.0, 9.5, 25.0}) {
        EXPECT_NEAR(chi2prob(2, x), std::exp(-x / 2.0), 1e-9) << x;
        EXPECT_NEAR(chi2prob(1, x), std::erfc(std::sqrt(x / 2.0)), 1e-8) << x;
    }
}

TEST(YangDiscreteGamma, MediansOfEqualIntervals) {
    for (double alpha : {0.5, 2.0})
        for (int c : {4, 8}) {
            std::vector<double> want(c), got(c);
            double mean = 0.0;
            for (int i = 0; i < c; i++) {
                want[i] = gammaquantile((2.0 * i + 1.0) / (2.0 * c), alpha);
                mean += want[i] / c;
            }
            YangDiscreteGamma(alpha, c, got.data());
            double gotmean = 0.0;
            for (int i = 0; i < c; i++) {
                EXPECT_NEAR(got[i], want[i] / mean, 1e-5 * want[i] / mean) << alpha << " " << c;
                gotmean += got[i] / c;
            }
            EXPECT_NEAR(gotmean, 1.0, 1e-14);
        }
}

// The category rates of the settings numcats, Geta and fracinv, in a model
// record of their own.
class Updaterates : public ::testing::Test {
  protected:
    void use(int cats, double eta, double finv) {
        free_lkmodel(&model);
        numcats = cats;
        Geta = eta;
        fracinv = finv;
        new_lkmodel(&model, 4, cats);
        for (int i = 0; i < cats; i++) model.rates[i] = -5.0;
    }
    void rebuild() {
        modelparams p = settingsparams();
        updaterates(&model, &p);
    }
    void TearDown() override { free_lkmodel(&model); }
    lkmodel model = {0, 0, 0.0, nullptr, nullptr, nullptr, nullptr, nullptr};
};

TEST_F(Updaterates, GammaWithInvariableSites) {
    // alpha = 0.5 is Geta = 1 / 1.5.
    std::vector<double> plain(4);
    YangDiscreteGamma(0.5, 4, plain.data());
    for (double finv : {0.0, 0.2}) {
        use(4, 1.0 / 1.5, finv);
        rebuild();
        double mean = 0.0;
        for (int i = 0; i < 4; i++) {
            EXPECT_NEAR(model.rates[i], plain[i] / (1.0 - finv), 1e-14);
            mean += model.rates[i] / 4.0;
        }
        EXPECT_NEAR(mean * (1.0 - finv), 1.0, 1e-12);
    }
}

TEST_F(Updaterates, SingleCategoryIsOne) {
    use(1, 0.3, 0.3);
    rebuild();
    EXPECT_EQ(model.rates[0], 1.0);
}

TEST_F(Updaterates, ZeroEtaIsUniform) {
    use(6, 0.0, 0.4);
    rebuild();
    for (int i = 0; i < 6; i++) EXPECT_EQ(model.rates[i], 1.0);
}

TEST_F(Updaterates, SmallestRateIsFloored) {
    // Geta = 0.99: alpha = 0.0101, the lowest median lies far below 1e-6.
    use(4, 0.99, 0.0);
    EXPECT_LT(gammaquantile(1.0 / 8.0, 0.01 / 0.99), 1e-6);
    rebuild();
    EXPECT_EQ(model.rates[0], 1e-6);
    for (int i = 1; i < 4; i++) EXPECT_GE(model.rates[i], 1e-6);
    EXPECT_GT(model.rates[3], 1.0);
}

struct chi2case {
    std::vector<double> ef;
    std::vector<int> of;
    double statistic;
    int fail;
};

TEST(Chi2test, StatisticProbabilityAndReliability) {
    chi2case cases[] = {
        // 100 samples, expected 25 each: (25 + 25 + 0 + 0) / 25.
        {{0.25, 0.25, 0.25, 0.25}, {30, 20, 25, 25}, 2.0, 0},
        // 10 samples, expected 2.5 each: 4 categories below 5 > floor(10/5).
        {{0.25, 0.25, 0.25, 0.25}, {3, 2, 3, 2}, 4 * 0.25 / 2.5, 1},
        // 20 samples, expected 4 4 4 8: 3 below 5, not above floor(20/5) = 4.
        {{0.2, 0.2, 0.2, 0.4}, {4, 5, 3, 8}, 0.25 + 0.25, 0},
        // 10 samples, expected 2 2 2 4: 4 below 5 > 2.
        {{0.2, 0.2, 0.2, 0.4}, {2, 2, 2, 4}, 0.0, 1},
        // 200 samples, one expected count 0.8 (< 1).
        {{0.004, 0.996}, {1, 199}, 0.04 / 0.8 + 0.04 / 199.2, 1},
    };
    for (auto &c : cases) {
        double stat = -1.0;
        int fail = -1;
        double p = chi2test(c.ef.data(), c.of.data(), (int)c.ef.size(), &stat, &fail);
        EXPECT_NEAR(stat, c.statistic, 1e-12);
        EXPECT_NEAR(p, 1.0 - gammacdf(0.5 * (c.ef.size() - 1), 0.5 * stat), 1e-7);
        EXPECT_EQ(fail, c.fail);
    }
}

TEST(Chi2test, ZeroExpectedCountIsReportedAndSkipped) {
    std::vector<double> ef = {0.4, 0.3, 0.3, 0.0};
    std::vector<int> of = {5, 3, 2, 0};
    double stat = -1.0;
    chi2fail = 0;
    double p = 0.0;
    std::string out = testsupport::capturestdout(
        [&] { p = chi2test(ef.data(), of.data(), 4, &stat, &chi2fail); });
    EXPECT_EQ(out, "FPE error: samples=10, ef[3]=0.000000e+00, of[3]=0, efn=0.000000e+00, nc=4, "
                   "rc=3\n"
                   "PLEASE REPORT THIS ERROR TO DEVELOPERS !!!\n");
    // Expected 4 3 3: (1/4 + 0 + 1/3); three degrees of freedom remain.
    EXPECT_NEAR(stat, 0.25 + 1.0 / 3.0, 1e-12);
    EXPECT_NEAR(p, 1.0 - gammacdf(1.5, 0.5 * stat), 1e-7);
    EXPECT_EQ(chi2fail, 1);
}

} // namespace

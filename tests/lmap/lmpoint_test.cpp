// One quartet of the likelihood mapping: weights, region and area from the
// three log-likelihoods, its counts, and the dot it leaves in the diagrams.
#include <cmath>
#include <cstring>
#include <vector>

#include "lmaptest.h"

using namespace lmaptest;

namespace {

// The test's own model of the mapping. Weights: exp(b - max), 0 below a
// difference of -40, normalised. With the weights sorted a >= b >= c (ties:
// topology 2 before 1 before 3), the nearest of corner (1,0,0), edge midpoint
// (1/2,1/2,0) and centre (1/3,1/3,1/3) is, written as half-planes:
// corner when a - b >= 1/2 and a >= 2/3, else edge when c <= 1/6, else centre.
struct model {
    // Indexed by topology minus one, while region (1 to 3) and area (1 to 7) count from one. Where
    // long double is wider than double, the model is more exact than the values it checks.
    long double w[3];
    int region, area;
};

// Works on differences from the largest value, because exp of strongly negative log-likelihoods
// would underflow. The best topology then contributes exp(0) = 1, so the sum is at least 1 and the
// division is always defined for finite input.
model expected(double b1, double b2, double b3) {
    const long double b[3] = {b1, b2, b3};
    long double mx = std::max(b[0], std::max(b[1], b[2]));
    model m;
    long double sum = 0;
    for (int k = 0; k < 3; k++) {
        long double d = b[k] - mx;
        // The cut-off is strict: a difference of exactly -40 keeps its tiny weight, -40.5 becomes
        // 0.
        m.w[k] = d < -40 ? 0.0L : expl(d);
        sum += m.w[k];
    }
    for (int k = 0; k < 3; k++) m.w[k] /= sum;
    // Topologies by decreasing weight; on equal weights the preference 2, 1, 3.
    const int pref[3] = {1, 0, 2};
    // Starts in preference order, so three equal weights need no swap and topology 2 stays first.
    int ord[3] = {1, 0, 2};
    // An exchange sort: a pair is swapped when the later one is heavier, or equally heavy but
    // earlier in pref. Comparing for exact equality works because equal inputs pass through the
    // same computation and give identical weights.
    for (int i = 0; i < 3; i++)
        for (int j = i + 1; j < 3; j++)
            if (m.w[ord[j]] > m.w[ord[i]] ||
                (m.w[ord[j]] == m.w[ord[i]] &&
                 std::find(pref, pref + 3, ord[j]) < std::find(pref, pref + 3, ord[i])))
                std::swap(ord[i], ord[j]);
    m.region = ord[0] + 1;
    long double a = m.w[ord[0]], bb = m.w[ord[1]], c = m.w[ord[2]];
    int t1 = ord[0] + 1, t2 = ord[1] + 1;
    // Weights (3/4, 1/4, 0) meet both conditions and count as a corner. With (0.6, 0.1, 0.3 / 1)
    // style points the second condition decides, since a must reach 2/3 as well.
    if (a - bb >= 0.5L && a >= 2.0L / 3.0L) {
        m.area = t1; // corners 1, 2, 3
    } else if (c <= 1.0L / 6.0L) {
        // The edge is named by its two heaviest topologies regardless of which one leads: 1 and 2
        // give area 4, 2 and 3 give 5, and the remaining pair 1 and 3 gives 6.
        int lo = std::min(t1, t2), hi = std::max(t1, t2);
        m.area = (lo == 1 && hi == 2) ? 4 : (lo == 2 && hi == 3) ? 5 : 6;
    } else {
        m.area = 7;
    }
    return m;
}

struct pointcase {
    const char *what;
    double b1, b2, b3;
};

// These are log-likelihood differences to a best value of 0. Here the unnormalised weights are 1
// and 1/3, and dividing by 4/3 gives 3/4 and 1/4.
const double L3 = std::log(1.0 / 3.0); // w = (3/4, 1/4, 0): corner-edge border
// Two weights near 1 and one of 0.4 sum to 2.4, so the smallest share is 0.4 / 2.4 = 1/6.
const double L04 = std::log(0.4);      // w = (5/12, 5/12, 1/6): edge-centre border
const double L14 = std::log(0.25);     // w = (2/3, 1/6, 1/6): corner, edge, centre meet
// Exactly on a border, rounding would decide the area. This step is far above the rounding error,
// so each border case has a definite side.
const double EPS = 1e-6;

// Border cases come in pairs with the sign of EPS reversed: L3 - EPS makes the second weight
// smaller and the point a corner, L3 + EPS makes it an edge point. Where two weights would tie,
// one is lowered by EPS so that the tie rule is not involved.
const pointcase CASES[] = {
    {"all equal: centre, region a2", -100, -100, -100},
    {"clear topology 1", -100, -110, -120},
    {"clear topology 2", -120, -100, -110},
    {"clear topology 3", -110, -120, -100},
    {"edge 1-2", -10, -10.5, -60},
    {"edge 2-3", -60, -10, -10.5},
    {"edge 1-3", -10.5, -60, -10},
    {"1 = 2 tie, third far: region a2, edge 1-2", -5, -5, -90},
    {"1 = 3 tie: region a1, edge 1-3", -5, -90, -5},
    {"2 = 3 tie: region a2, edge 2-3", -90, -5, -5},
    {"1 = 2 best, third close: region a2", -5, -5, -5.5},
    {"just inside corner 1 at the corner-edge border", 0, L3 - EPS, -100},
    {"just inside edge 1-2 at the corner-edge border", 0, L3 + EPS, -100},
    {"just inside corner 3 at the corner-edge border", -100, L3 - EPS, 0},
    {"just inside edge 2-3 at the corner-edge border", -100, 0, L3 + EPS},
    {"just inside edge 1-2 at the edge-centre border", 0, -EPS, L04 - EPS},
    {"just inside the centre at the edge-centre border", 0, -EPS, L04 + EPS},
    {"just inside the centre at the edge-centre border, 2-3", L04 + EPS, 0, -EPS},
    {"just inside edge 1-3 at the edge-centre border", -EPS, L04 - EPS, 0},
    {"near the meeting point, corner side", 0, L14 - EPS, L14 - EPS},
    {"near the meeting point, centre side", 0, L14 + EPS, L14 + EPS},
    {"near the meeting point, edge side", 0, L14 + 3 * EPS, L14 - 4 * EPS},
    {"second 40 below: weight 0, corner", 0, -40.5, -41},
    {"second exactly 40 below: still weighted", 0, -40, -45},
};

// GoogleTest finds this function by argument-dependent lookup, so it must stay in the namespace of
// pointcase. Failures then show the description of the case instead of its bytes.
void PrintTo(const pointcase &c, std::ostream *os) {
    *os << c.what;
}

class LmClassify : public ::testing::TestWithParam<pointcase> {};

TEST_P(LmClassify, WeightsRegionAndAreaFollowTheGeometry) {
    const pointcase &c = GetParam();
    model m = expected(c.b1, c.b2, c.b3);
    lmpoint p;
    lmclassify(c.b1, c.b2, c.b3, &p);
    // A weight below the cut-off must be exactly 0. The others get a relative tolerance, so that a
    // weight of about 4e-18, as at a difference of -40, is really compared and not lost in an
    // absolute one.
    for (int k = 0; k < 3; k++) {
        if (m.w[k] == 0.0L)
            EXPECT_EQ(p.w[k], 0.0) << "topology " << k + 1;
        else
            EXPECT_NEAR(p.w[k], (double)m.w[k], 1e-12 * (double)m.w[k]) << "topology " << k + 1;
    }
    EXPECT_EQ(p.region, m.region);
    EXPECT_EQ(p.area, m.area);
}

INSTANTIATE_TEST_SUITE_P(Points, LmClassify, ::testing::ValuesIn(CASES));

// Checks against fixed numbers, independent of the model above.
TEST(LmClassifyEdgeCases, KnownPoints) {
    lmpoint p;
    lmclassify(-100, -100, -100, &p);
    EXPECT_DOUBLE_EQ(p.w[0], 1.0 / 3.0);
    EXPECT_EQ(p.region, 2);
    EXPECT_EQ(p.area, 7);

    // exp(-0.5) = 0.6065, so the shares are 1 / 1.6065 = 0.6225 and 0.3775; the third value is 50
    // below the best and drops to 0.
    lmclassify(-10, -10.5, -60, &p);
    EXPECT_EQ(p.w[2], 0.0);
    EXPECT_NEAR(p.w[0], 0.6225, 1e-4);
    EXPECT_NEAR(p.w[1], 0.3775, 1e-4);
    EXPECT_EQ(p.region, 1);
    EXPECT_EQ(p.area, 4);

    // The exact midpoint of an edge is an edge point.
    lmclassify(-7, -90, -7, &p);
    EXPECT_EQ(p.w[0], 0.5);
    EXPECT_EQ(p.area, 6);
}

class MakeLmPoint : public ::testing::Test {
  protected:
    // With six sequences the totals are in row 6. setsequences also zeroes the counters, so counts
    // add up over the calls within one test but not between tests.
    void SetUp() override {
        setsequences(6);
        lmapeps_optn = lmapsvg_optn = 1;
    }
    std::string eps, svg;
    // Runs makelmpoint and keeps both dot outputs.
    void point(double b1, double b2, double b3, int t1, int t2, int t3, int t4, double bl1 = 1,
               double bl2 = 1, double bl3 = 1, int coltype = 0) {
        // Fresh streams for each call, so eps and svg hold the output of the latest point alone.
        // readall closes them. The 0.001 passed below is the limit for a short branch.
        FILE *fe = tmpfile(), *fs = tmpfile();
        makelmpoint(fe, fs, b1, b2, b3, t1, t2, t3, t4, qcountarray, bl1, bl2, bl3, 0.001, coltype);
        eps = readall(fe);
        svg = readall(fs);
    }
    static std::string readall(FILE *fp) {
        fflush(fp);
        // The position is still at the end of what was written, so it equals the length; it must
        // be taken before rewind. A short read empties the result, which makes the comparisons in
        // the tests fail.
        long n = ftell(fp);
        rewind(fp);
        std::string s((size_t)n, '\0');
        if (n > 0 && fread(&s[0], 1, (size_t)n, fp) != (size_t)n) s.clear();
        fclose(fp);
        return s;
    }
};

TEST_F(MakeLmPoint, CountsTheQuartetOnceInTotalAndOnceForEachOfItsSequences) {
    struct q {
        double b1, b2, b3;
        int t[4];
    } quartets[] = {
        {-1, -9, -9, {0, 1, 2, 3}},    {-9, -1, -9, {1, 2, 4, 5}},    {-5, -5, -5, {0, 2, 3, 5}},
        {-5, -5.3, -40, {0, 1, 4, 5}}, {-50, -3, -3.2, {2, 3, 4, 5}}, {-2, -60, -2.1, {0, 1, 2, 5}},
        {-9, -9, -1, {1, 3, 4, 5}},
    };
    // Rows 0 to 5 belong to the sequences and row 6 to the totals, which is why 6 leads the list
    // of rows below.
    std::vector<std::vector<uli>> want(7, std::vector<uli>(LMCOLUMNS, 0));
    for (const q &x : quartets) {
        model m = expected(x.b1, x.b2, x.b3);
        const int rows[5] = {6, x.t[0], x.t[1], x.t[2], x.t[3]};
        for (int r : rows) {
            // The first quartet has area 1 and region 1, so it adds one to columns 0 and 7 in rows
            // 6, 0, 1, 2 and 3.
            want[r][m.area - 1]++;
            want[r][7 + m.region - 1]++;
        }
        point(x.b1, x.b2, x.b3, x.t[0], x.t[1], x.t[2], x.t[3]);
    }
    for (int r = 0; r <= 6; r++)
        for (int k = 0; k < LMCOLUMNS; k++)
            EXPECT_EQ(qcountarray[r][k], want[r][k]) << "row " << r << " column " << k;
    // every area occurs once, so the totals row has 1 in each area column
    for (int k = 0; k < 7; k++) EXPECT_EQ(qcountarray[6][k], 1u) << k;
    // four rows per quartet
    for (int k = 0; k < LMCOLUMNS; k++) {
        uli sum = 0;
        for (int r = 0; r < 6; r++) sum += qcountarray[r][k];
        EXPECT_EQ(sum, 4 * qcountarray[6][k]);
    }
}

TEST_F(MakeLmPoint, DotLiesAtTheWeightsInBothDocuments) {
    const double b[][3] = {{-3, -4, -5}, {-9, -1, -2}, {-2, -2, -2}, {0, -60, -70}};
    for (const auto &x : b) {
        model m = expected(x[0], x[1], x[2]);
        point(x[0], x[1], x[2], 0, 1, 2, 3);
        double ex, ey, cx, cy;
        // sscanf reports just the converted numbers and would not notice wrong text after the
        // second one. The exact comparisons at the end of this test cover the full lines.
        ASSERT_EQ(sscanf(eps.c_str(), "%lf tl %lf tl dot\n", &ex, &ey), 2) << eps;
        ASSERT_EQ(sscanf(svg.c_str(), "    <circle cx=\"%lf\" cy=\"%lf\" r=\"2\" />\n", &cx, &cy),
                  2)
            << svg;
        double w1 = (double)m.w[0], w2 = (double)m.w[1];
        EXPECT_NEAR(ex, w2 + w1 / 2, 1e-10);
        // The y tolerances are wider than those for x because the documents use the height
        // 0.8660254038, rounded to ten decimals, while the test uses the square root.
        EXPECT_NEAR(ey, w1 * std::sqrt(3.0) / 2, 1e-9);
        EXPECT_NEAR(cx, 1000 * (w2 + w1 / 2), 1e-7);
        EXPECT_NEAR(cy, -1000 * w1 * std::sqrt(3.0) / 2, 1e-6);
    }
    point(0, -60, -70, 0, 1, 2, 3);
    EXPECT_EQ(eps, "0.5000000000 tl 0.8660254038 tl dot\n");
    EXPECT_EQ(svg, "    <circle cx=\"500.0000000000\" cy=\"-866.0254038000\" r=\"2\" />\n");
}

TEST_F(MakeLmPoint, ColoursByAreaOrByShortInternalBranches) {
    // Mode 1 colours by area. Mode 2 counts the branches not longer than 0.001: one gives blue,
    // two give red, none or all three leave the dot plain.
    struct colourcase {
        const char *what;
        double b1, b2, b3, bl1, bl2, bl3;
        int coltype;
        const char *rgb; // null: plain dot
    } cases[] = {
        {"area 1 blue", 0, -50, -50, 1, 1, 1, 1, "0 0 1"},
        {"area 2 green", -50, 0, -50, 1, 1, 1, 1, "0 1 0"},
        {"area 3 red", -50, -50, 0, 1, 1, 1, 1, "1 0 0"},
        {"area 4 cyan", 0, 0, -50, 1, 1, 1, 1, "0 1 1"},
        {"area 5 yellow", -50, 0, 0, 1, 1, 1, 1, "1 1 0"},
        {"area 6 magenta", 0, -50, 0, 1, 1, 1, 1, "1 0 1"},
        {"area 7 plain", 0, 0, 0, 1, 1, 1, 1, nullptr},
        {"two short branches red", 0, -50, -50, 0.0005, 0.0008, 0.1, 2, "1 0 0"},
        {"one short branch (at the limit) blue", 0, -50, -50, 0.001, 0.2, 0.3, 2, "0 0 1"},
        {"no short branch plain", 0, -50, -50, 0.1, 0.2, 0.3, 2, nullptr},
        {"three short branches plain", 0, -50, -50, 0.0001, 0.0002, 0.0003, 2, nullptr},
        {"other colour mode plain", 0, -50, -50, 0.0005, 0.0008, 0.1, 0, nullptr},
    };
    for (const colourcase &c : cases) {
        SCOPED_TRACE(c.what);
        point(c.b1, c.b2, c.b3, 0, 1, 2, 3, c.bl1, c.bl2, c.bl3, c.coltype);
        if (c.rgb == nullptr) {
            EXPECT_EQ(eps.find("setrgbcolor"), std::string::npos);
            EXPECT_EQ(svg.find("fill="), std::string::npos);
            continue;
        }
        // currentrgbcolor leaves the old colour on the PostScript stack, and the setrgbcolor after
        // the dot takes it back from there. Without that pair, later plain dots would be drawn in
        // this colour.
        EXPECT_EQ(eps.rfind(std::string("currentrgbcolor ") + c.rgb + " setrgbcolor\n", 0), 0u)
            << eps;
        EXPECT_NE(eps.find(" tl dot\nsetrgbcolor\n"), std::string::npos) << eps;
        int r, g, bl;
        ASSERT_EQ(sscanf(c.rgb, "%d %d %d", &r, &g, &bl), 3);
        char fill[64];
        // The SVG colour is given in per cent, so "0 1 1" becomes rgb(0%, 100%, 100%).
        snprintf(fill, sizeof fill, "fill=\"rgb(%d%%, %d%%, %d%%)\" />\n", 100 * r, 100 * g,
                 100 * bl);
        EXPECT_NE(svg.find(fill), std::string::npos) << svg;
    }
}

TEST_F(MakeLmPoint, WritesOnlyTheEnabledDocument) {
    // The stream of the disabled document is passed as null, so the test also shows that it is not
    // needed. The options are globals and have to be switched before each call.
    lmapsvg_optn = 0;
    FILE *fe = tmpfile();
    makelmpoint(fe, nullptr, 0, -1, -2, 0, 1, 2, 3, qcountarray, 1, 1, 1, 0.001, 1);
    EXPECT_NE(readall(fe).find(" tl dot\n"), std::string::npos);
    lmapsvg_optn = 1;
    lmapeps_optn = 0;
    FILE *fs = tmpfile();
    makelmpoint(nullptr, fs, 0, -1, -2, 0, 1, 2, 3, qcountarray, 1, 1, 1, 0.001, 0);
    EXPECT_NE(readall(fs).find("<circle"), std::string::npos);
    lmapeps_optn = 1;
}

} // namespace

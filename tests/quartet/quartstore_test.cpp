// Quartet numbering, the packed 4-bit store and the number of quartets of an
// analysis.
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "control/vorran.h"
#include "support/capture.h"

namespace {

// C(n, k) by the multiplicative formula, independent of the code under test.
uint64_t binomial(int n, int k) {
    // Without this exit a negative n - k + i would turn into a huge unsigned factor: C(0, 4) would
    // start with -3.
    if (n < k) return 0;
    uint64_t r = 1;
    // After step i, r equals C(n - k + i, i), so the division leaves no remainder as long as the
    // product is formed first. For C(6, 4) r runs 3, 6, 10, 15.
    for (int i = 1; i <= k; i++) r = r * (uint64_t)(n - k + i) / (uint64_t)i;
    return r;
}

// Four taxa, counted from 0, and the number C(a,1) + C(b,2) + C(c,3) + C(d,4) they should get.
struct indexcase {
    int a, b, c, d;
    uli expected;
};

class QuartetIndex : public ::testing::TestWithParam<indexcase> {};

TEST_P(QuartetIndex, IsTheSumOfBinomials) {
    const indexcase &q = GetParam();
    EXPECT_EQ(quart2num(q.a, q.b, q.c, q.d), q.expected);
}

// Taxa 1, 2, 3, 4 give 1 + C(2,2) + C(3,3) + C(4,4) = 4. Taxa 2, 2, 2, 2 give 2 + C(2,2) + 0 + 0 =
// 3.
INSTANTIATE_TEST_SUITE_P(
    Quartets, QuartetIndex,
    ::testing::Values(indexcase{0, 1, 2, 3, 0}, indexcase{0, 1, 2, 4, 1}, indexcase{1, 2, 3, 4, 4},
                      // The last quartet of 257 taxa: one below the number of quartets.
                      indexcase{253, 254, 255, 256, 177556159u},
                      // Equal neighbours are accepted: 1 + C(1,2) + C(2,3) + C(4,4).
                      indexcase{1, 1, 2, 4, 2}, indexcase{2, 2, 2, 2, 3}));

TEST(QuartetIndex, NumbersAllQuartetsWithoutGapsInEvaluationOrder) {
    const int n = 14;
    uli expected = 0;
    // The largest taxon must be the outermost loop and the smallest the innermost: only in that
    // order does the number rise by exactly one per step.
    for (int d = 3; d < n; d++)
        for (int c = 2; c < d; c++)
            for (int b = 1; b < c; b++)
                for (int a = 0; a < b; a++) {
                    ASSERT_EQ(quart2num(a, b, c, d), expected) << a << b << c << d;
                    expected++;
                }
    EXPECT_EQ(expected, (uli)binomial(n, 4));
}

// The way back from a number to the taxa, and the step to the next number,
// over every quartet of 14 taxa and at the last quartets of 257.
TEST(QuartetIndex, NumberGivesItsTaxaAndTheNextQuartet) {
    const int n = 14;
    // This quartet is moved on by nextquart alone and num2quart works from q alone, so the two are
    // checked against each other at each number.
    int a = 0, b = 1, c = 2, d = 3;
    for (uli q = 0; q < (uli)binomial(n, 4); q++) {
        int w, x, y, z;
        num2quart(q, &w, &x, &y, &z);
        ASSERT_EQ(quart2num(w, x, y, z), q);
        ASSERT_EQ(std::vector<int>({w, x, y, z}), std::vector<int>({a, b, c, d})) << q;
        nextquart(&a, &b, &c, &d);
    }
    // nextquart knows no number of taxa: after 10, 11, 12, 13 it goes on to 0, 1, 2, 14, which is
    // number C(14,4) = 1001.
    EXPECT_EQ(std::vector<int>({a, b, c, d}), std::vector<int>({0, 1, 2, n}));
    // The smallest taxon enters the number linearly, so subtracting 252 from the last quartet of
    // 257 taxa leads from 253, 254, 255, 256 to 1, 254, 255, 256.
    for (uli q : {177556159u, 177556158u, 177556159u - 252u}) {
        int w, x, y, z;
        num2quart(q, &w, &x, &y, &z);
        EXPECT_EQ(quart2num(w, x, y, z), q);
        EXPECT_TRUE(w < x && x < y && y < z && z <= 256);
    }
}

// The first case breaks the order at a and b, the second at c and d. The call ends its process
// with status 1, so it has to run in a child.
TEST(QuartetIndex, UnsortedTaxaEndTheRun) {
    struct {
        int a, b, c, d;
        const char *message;
    } cases[] = {{2, 1, 3, 4, "Error PP5 not (2 <= 1 <= 3 <= 4) !!!\n"},
                 {0, 1, 5, 4, "Error PP5 not (0 <= 1 <= 5 <= 4) !!!\n"}};
    for (const auto &c : cases) {
        testsupport::ChildRun r = testsupport::runinchild([&] { quart2num(c.a, c.b, c.c, c.d); });
        EXPECT_EQ(r.exitcode, 1);
        EXPECT_EQ(r.err, c.message);
    }
}

class QuartetCount : public ::testing::TestWithParam<int> {};

TEST_P(QuartetCount, IsNChooseFour) {
    int n = GetParam();
    EXPECT_EQ(numquarts(n), (uli)binomial(n, 4));
}

// Fewer than four taxa give 0. The largest case, 566 taxa, gives 4230981595, just within 32 bits.
INSTANTIATE_TEST_SUITE_P(Quartets, QuartetCount,
                         ::testing::Values(0, 1, 3, 4, 5, 6, 7, 25, 100, 256, 257,
                                           // Beyond the store's limit the count stays exact
                                           // while it fits into 32 bits.
                                           258, 400, 566));

TEST(QuartetCount, ACountBeyondThirtyTwoBitsIsHeldAtTheLargestValue) {
    // Confirms the premise in 64-bit arithmetic: C(600,4) is 5346164850, above 4294967295.
    ASSERT_GT(binomial(600, 4), (uint64_t)UINT32_MAX);
    EXPECT_EQ(numquarts(600), (uli)UINT32_MAX);
}

// The store is global state, the pointer quartetinfo and the count Numquartets, so it is released
// after each test, including one stopped by a failed ASSERT.
class QuartetStore : public ::testing::Test {
  protected:
    void TearDown() override { freequartets(); }
};

TEST_F(QuartetStore, FreshStoreHoldsHalfAByteOfZeroPerQuartet) {
    quartetinfo = callocquartets(5);
    EXPECT_EQ(Numquartets, 5u);
    // Five codes of four bits need 2.5 bytes, rounded up to three.
    for (int i = 0; i < 3; i++) EXPECT_EQ(quartetinfo[i], 0) << i;
    // Assigning a new store to quartetinfo would lose the pointer to the old one, so that is freed
    // first.
    freequartets();
    quartetinfo = callocquartets(4);
    EXPECT_EQ(Numquartets, 1u);
    EXPECT_EQ(quartetinfo[0], 0);
    EXPECT_EQ(readquartet(0, 1, 2, 3), 0);
}

TEST_F(QuartetStore, TwoCodesShareOneByte) {
    quartetinfo = callocquartets(5);
    writequartet(0, 1, 2, 3, 5);  // quartet 0: low nibble
    writequartet(0, 1, 2, 4, 10); // quartet 1: high nibble
    EXPECT_EQ(quartetinfo[0], 0xA5);
    EXPECT_EQ(readquartet(0, 1, 2, 3), 5);
    EXPECT_EQ(readquartet(0, 1, 2, 4), 10);
    // Overwriting one code leaves its neighbour alone.
    writequartet(0, 1, 2, 3, 7);
    EXPECT_EQ(quartetinfo[0], 0xA7);
    // Code 0 has to clear the old bits; merely or-ing it in would leave 0xA7.
    writequartet(0, 1, 2, 4, 0);
    EXPECT_EQ(quartetinfo[0], 0x07);
}

TEST_F(QuartetStore, OnlyTheLowFourBitsAreStored) {
    quartetinfo = callocquartets(5);
    // The upper half of 0xF3 is dropped, and quartet 0 in the same byte stays 0.
    writequartet(0, 1, 2, 4, 0xF3);
    EXPECT_EQ(readquartet(0, 1, 2, 4), 3);
    EXPECT_EQ(readquartet(0, 1, 2, 3), 0);
}

TEST_F(QuartetStore, EveryQuartetKeepsItsOwnCode) {
    const int n = 11;
    quartetinfo = callocquartets(n);
    ASSERT_EQ(Numquartets, (uli)binomial(n, 4));
    // The multipliers are odd, so moving a single taxon by one always changes the code: 0, 1, 2, 3
    // gives 52 % 16 = 4 and 0, 1, 2, 4 gives 63 % 16 = 15.
    auto codeof = [](int a, int b, int c, int d) {
        return (unsigned char)((a * 3 + b * 5 + c * 7 + d * 11) % 16);
    };
    for (int a = 0; a < n; a++)
        for (int b = a + 1; b < n; b++)
            for (int c = b + 1; c < n; c++)
                for (int d = c + 1; d < n; d++) writequartet(a, b, c, d, codeof(a, b, c, d));
    // Reading starts only after all 330 codes are written, so a write that damaged another
    // quartet's half byte would show here.
    for (int a = 0; a < n; a++)
        for (int b = a + 1; b < n; b++)
            for (int c = b + 1; c < n; c++)
                for (int d = c + 1; d < n; d++)
                    ASSERT_EQ(readquartet(a, b, c, d), codeof(a, b, c, d)) << a << b << c << d;
}

TEST_F(QuartetStore, ReadingAQuartetWithEqualTaxaIsFatal) {
    // Six taxa cover every index used below, so the order of the taxa is the only reason to stop.
    // Unlike quart2num, readquartet also refuses equal neighbours.
    quartetinfo = callocquartets(6);
    // 999 reaches the parent as its low eight bits.
    struct {
        int a, b, c, d;
        const char *message;
    } cases[] = {{0, 1, 1, 2, "\n\n\nHALT: PLEASE REPORT ERROR HS2 TO DEVELOPERS! (0,1,1,2)\n"},
                 {3, 2, 4, 5, "\n\n\nHALT: PLEASE REPORT ERROR HS2 TO DEVELOPERS! (3,2,4,5)\n"}};
    for (const auto &c : cases) {
        testsupport::ChildRun r = testsupport::runinchild([&] { readquartet(c.a, c.b, c.c, c.d); });
        EXPECT_EQ(r.exitcode, 999 & 0xFF);
        EXPECT_EQ(r.err, c.message);
    }
}

TEST_F(QuartetStore, FreeingTwiceIsHarmless) {
    quartetinfo = callocquartets(7);
    freequartets();
    EXPECT_EQ(quartetinfo, nullptr);
    freequartets();
    EXPECT_EQ(quartetinfo, nullptr);
}

// Inputs of compnumqts: a sample size, where 0 asks for all quartets, the number of clusters and
// their sizes.
struct countcase {
    uli lmq;
    int clusters, a, b, c, d;
    uli expected;
};

class AnalysedQuartets : public ::testing::TestWithParam<countcase> {};

TEST_P(AnalysedQuartets, FollowSampleSizeAndClusters) {
    const countcase &k = GetParam();
    // compnumqts takes its input from these globals and leaves its result in Numquartets. All of
    // them are set for each case, so no value carries over from the one before.
    Maxspc = 9;
    lmqts = k.lmq;
    numclust = k.clusters;
    clustA = k.a;
    clustB = k.b;
    clustC = k.c;
    clustD = k.d;
    compnumqts();
    EXPECT_EQ(Numquartets, k.expected);
}

// A sample size above 0 decides first, then the number of clusters picks the formula: 2*3*1*3 =
// 18, 2*3*C(4,2) = 36, C(4,2)*C(5,2) = 6*10 = 60.
INSTANTIATE_TEST_SUITE_P(Quartets, AnalysedQuartets,
                         ::testing::Values(countcase{0, 1, 0, 0, 0, 0, 126},   // C(9,4)
                                           countcase{500, 1, 0, 0, 0, 0, 500}, // random sample
                                           countcase{500, 4, 2, 2, 2, 2,
                                                     500}, // the sample wins over clusters
                                           countcase{0, 4, 2, 3, 1, 3, 18}, // a*b*c*d
                                           countcase{0, 3, 2, 3, 4, 0, 36}, // a*b*C(c,2)
                                           countcase{0, 3, 1, 1, 1, 0, 0},  // C(1,2) = 0
                                           countcase{0, 2, 4, 5, 0, 0, 60}, // C(a,2)*C(b,2)
                                           countcase{0, 2, 2, 2, 0, 0, 1}));

} // namespace

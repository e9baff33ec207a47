// Tests of the random stream: reproducibility, seed masking, the lagged
// Fibonacci recurrence, the range of the uniform and integer draws, and the
// subset choosers.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <ctime>
#include <set>
#include <vector>

#include "random/rng.h"
#include "support/capture.h"

namespace {

// Advances gen by n steps, so a second call continues the sequence instead of repeating it.
std::vector<double> draws(rngen *gen, int n) {
    std::vector<double> v;
    for (int i = 0; i < n; i++) v.push_back(get_rn_dbl(gen));
    return v;
}

// Draws from the run's global stream, so the result is repeatable only after quietinit.
std::vector<int> integers(int n, int range) {
    std::vector<int> v;
    for (int i = 0; i < n; i++) v.push_back(randominteger(range));
    return v;
}

// Seeds the run's stream without the announcement line on stdout.
void quietinit(int seed) {
    testsupport::capturestdout([&] { initrandom(seed); });
}

} // namespace

TEST(RandomSeeding, SameSeedGivesSameSequenceInTwoStreams) {
    for (int seed : {0, 1, 4711, 0x372f05ac, INT_MAX}) {
        rngen a{}, b{};
        seedstream(&a, seed);
        seedstream(&b, seed);
        // Doubles are compared exactly on purpose: equal seeds must go through identical
        // arithmetic.
        EXPECT_EQ(draws(&a, 500), draws(&b, 500)) << "seed " << seed;
    }
}

TEST(RandomSeeding, ReseedingTheRunStreamRestartsIt) {
    quietinit(12345);
    std::vector<int> first = integers(200, 1000);
    quietinit(12345);
    EXPECT_EQ(integers(200, 1000), first);
}

TEST(RandomSeeding, DifferentSeedsGiveDifferentSequences) {
    // (0x372f05ac is left out: it scrambles to 0, which is replaced by the
    // scrambling constant itself and so repeats seed 0.)
    std::set<std::vector<double>> seen;
    // Each seed contributes one vector to the set; two seeds with the same first 20 values would
    // collapse into one entry and leave fewer than seven.
    for (int seed : {0, 1, 2, 3, 1000, 0x372f05ad, INT_MAX}) {
        rngen g{};
        seedstream(&g, seed);
        seen.insert(draws(&g, 20));
    }
    EXPECT_EQ(seen.size(), 7u);
}

TEST(RandomSeeding, BitsAboveBit30AreIgnored) {
    for (int seed : {0, 1, 99, 0x3fffffff, INT_MAX}) {
        rngen low{}, high{};
        seedstream(&low, seed);
        // Sets bit 31, which makes the int negative. The stream must drop that bit, so 99 with it
        // set is stored as 99 again.
        seedstream(&high, (int)((uint32_t)seed | 0x80000000u));
        EXPECT_EQ(low.init_seed, seed);
        EXPECT_EQ(high.init_seed, seed);
        EXPECT_EQ(draws(&low, 100), draws(&high, 100)) << "seed " << seed;
    }
}

TEST(RandomSeeding, SeedStateFields) {
    rngen g{};
    seedstream(&g, 7);
    EXPECT_EQ(g.lval, 17);
    EXPECT_EQ(g.kval, 5);
    EXPECT_EQ(g.init_seed, 7);
    // The scrambled seed is kept beside the plain one in init_seed.
    EXPECT_EQ(g.seed, 7 ^ 0x372f05ac);
    EXPECT_EQ(g.stream_number, 0);
    EXPECT_EQ(g.nstreams, 1);
    // 68 discarded steps from hptr 0 leave hptr at (0 - 68) mod 17 = 0.
    EXPECT_EQ(g.hptr, 0);
    // Products of odd numbers stay odd. An even entry would pass its zero low bits on to later
    // products, and the stream could run down to 0.
    for (int i = 0; i < 17; i++) EXPECT_EQ(g.lags[i] & 1u, 1u) << "lag entry " << i;
}

TEST(RandomSeeding, InitrandomAnnouncesAndReturnsAReproducibleSeed) {
    int seed = -1;
    // A seed of -1 asks initrandom to make one itself; the returned value is what a user needs to
    // repeat the run.
    std::string out = testsupport::capturestdout([&] { seed = initrandom(-1); });
    EXPECT_GE(seed, 0);
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(out.back(), '\n');
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1);

    // These draws continue the stream started above, before quietinit restarts it with the
    // returned seed.
    std::vector<int> fromclock = integers(50, 1 << 30);
    quietinit(seed);
    EXPECT_EQ(integers(50, 1 << 30), fromclock);

    int again = -1;
    testsupport::capturestdout([&] { again = initrandom(321); });
    // A given seed that is not negative comes back unchanged.
    EXPECT_EQ(again, 321);
}

TEST(RandomGenerator, FollowsTheMultiplicativeLagRecurrence) {
    // Every new entry is the product of the entries 17 and 5 steps back.
    rngen g{};
    seedstream(&g, 2024);
    std::vector<uint64_t> x;
    for (int i = 0; i < 300; i++) {
        get_rn_dbl(&g);
        // After a draw hptr points at the entry just written, so x collects the raw 64-bit values
        // in order.
        x.push_back(g.lags[g.hptr]);
    }
    // The first 17 values depend on entries from before the recording, so the check starts at 17.
    // The product wraps modulo 2^64.
    for (size_t n = 17; n < x.size(); n++) EXPECT_EQ(x[n], x[n - 17] * x[n - 5]) << "step " << n;
}

TEST(RandomGenerator, UniformIsTheEntryScaledByTwoToTheMinus64) {
    rngen g{};
    seedstream(&g, 99);
    for (int i = 0; i < 1000; i++) {
        double u = get_rn_dbl(&g);
        uint64_t x = g.lags[g.hptr];
        // Dropping 11 bits leaves 53, which a double holds exactly. The tolerance allows for a
        // different rounding of the low bits.
        double expected = (double)(x >> 11) / 9007199254740992.0; // top 53 bits / 2^53
        EXPECT_NEAR(u, expected, 1e-15);
        EXPECT_GT(u, 0.0);
        EXPECT_LT(u, 1.0);
    }
}

TEST(RandomGenerator, LargestEntryStillGivesAValueBelowOne) {
    // Entry 0 is replaced by lags[0] * lags[5]; make that product 2^64 - 1.
    rngen g{};
    g.lval = 17;
    g.kval = 5;
    // A draw first moves hptr down by one, from 1 to 0, and then multiplies entry 0 by the entry
    // kval places further on.
    g.hptr = 1;
    for (auto &l : g.lags) l = 1;
    g.lags[0] = UINT64_MAX;
    double u = get_rn_dbl(&g);
    EXPECT_EQ(g.lags[0], UINT64_MAX);
    // Converting 2^64 - 1 to double rounds it up to 2^64, which would scale to exactly 1.0,
    // outside the half-open range.
    EXPECT_LT(u, 1.0);
    EXPECT_GT(u, 0.999999);
}

TEST(RandomInteger, OneAlwaysGivesZero) {
    quietinit(5);
    for (int i = 0; i < 10000; i++) ASSERT_EQ(randominteger(1), 0);
}

TEST(RandomInteger, ValuesStayInRangeAndCoverSmallRanges) {
    quietinit(77);
    for (int n : {2, 3, 7, 10, 257, 1000, 1 << 20, INT_MAX}) {
        std::set<int> hit;
        for (int i = 0; i < 20000; i++) {
            int k = randominteger(n);
            ASSERT_GE(k, 0) << "n " << n;
            ASSERT_LT(k, n) << "n " << n;
            hit.insert(k);
        }
        // Full coverage is asked only of small ranges: 20000 draws over 257 values hit each about
        // 78 times, while 1 << 20 values could not all be reached.
        if (n <= 257) {
            EXPECT_EQ((int)hit.size(), n) << "n " << n;
        }
    }
}

TEST(RandomInteger, RoughlyUniform) {
    // Chi-square with 9 degrees of freedom; 30 lies far in the upper tail.
    quietinit(31337);
    const int n = 100000;
    std::vector<int> count(10, 0);
    for (int i = 0; i < n; i++) count[randominteger(10)]++;
    // Each of the ten values is expected 10000 times; a count of 10100 adds 100 * 100 / 10000 = 1.
    // The fixed seed makes the outcome repeatable.
    double chi2 = 0;
    for (int c : count) chi2 += (c - n / 10.0) * (c - n / 10.0) / (n / 10.0);
    EXPECT_LT(chi2, 30.0);
}

TEST(RandomSeeds, TwoSeedsInTheSameSecondDiffer) {
    bool compared = false;
    for (int attempt = 0; attempt < 100 && !compared; attempt++) {
        time_t before = time(nullptr);
        int s1 = make_new_seed();
        int s2 = make_new_seed();
        // If the second changed during the attempt, different seeds would prove nothing, so the
        // attempt is dropped and repeated.
        if (time(nullptr) != before) continue;
        compared = true;
        EXPECT_NE(s1, s2);
        EXPECT_GE(s1, 0);
        EXPECT_GE(s2, 0);
    }
    // Fails if none of the 100 attempts fell within one second, so the test cannot pass without a
    // comparison.
    EXPECT_TRUE(compared);
}

TEST(RandomChooser, FullChoiceIsAPermutation) {
    quietinit(8);
    for (int t : {1, 2, 5, 17, 100}) {
        std::set<std::vector<int>> orders;
        for (int rep = 0; rep < 20; rep++) {
            ivector slist = new_ivector(t);
            chooser(t, t, slist);
            std::vector<int> v(slist, slist + t);
            // Sorting works on a copy because the drawn order is still needed below.
            std::vector<int> sorted = v;
            std::sort(sorted.begin(), sorted.end());
            for (int i = 0; i < t; i++) ASSERT_EQ(sorted[i], i) << "t " << t;
            orders.insert(v);
            free_ivector(slist);
        }
        // With one or two values, 20 repetitions may well give a single order; five values already
        // have 120.
        if (t >= 5) {
            EXPECT_GT(orders.size(), 1u) << "t " << t;
        }
    }
}

TEST(RandomChooser, WritesExactlySDistinctValues) {
    quietinit(9);
    struct {
        int t, s;
    } cases[] = {{5, 0}, {1, 0}, {10, 3}, {10, 1}, {257, 4}};
    for (auto c : cases) {
        // One element more than t leaves a place behind the largest possible choice, and -7 can
        // never be a chosen value, so any write past the first s shows.
        ivector slist = new_ivector(c.t + 1);
        for (int i = 0; i <= c.t; i++) slist[i] = -7;
        chooser(c.t, c.s, slist);
        // A value chosen twice would make the set smaller than s. With s = 0 the range is empty
        // and nothing may be written.
        std::set<int> values(slist, slist + c.s);
        EXPECT_EQ((int)values.size(), c.s) << "t " << c.t << " s " << c.s;
        for (int v : values) {
            EXPECT_GE(v, 0);
            EXPECT_LT(v, c.t);
        }
        for (int i = c.s; i <= c.t; i++) EXPECT_EQ(slist[i], -7) << "t " << c.t << " s " << c.s;
        free_ivector(slist);
    }
}

TEST(RandomChooser, DrawsOneIntegerPerChosenValue) {
    // chooser must consume exactly s draws of randominteger(t), (t-1), ...
    quietinit(10);
    ivector slist = new_ivector(6);
    chooser(6, 3, slist);
    // The next five integers reveal the stream's position: one draw more or less in chooser would
    // shift them all against the sequence below.
    std::vector<int> afterchooser = integers(5, 1000);
    quietinit(10);
    randominteger(6);
    randominteger(5);
    randominteger(4);
    EXPECT_EQ(integers(5, 1000), afterchooser);
    free_ivector(slist);
}

TEST(RandomChooser, FixedChooserIsTheIdentityPrefix) {
    ivector slist = new_ivector(8);
    for (int i = 0; i < 8; i++) slist[i] = -1;
    fixedchooser(5, slist);
    for (int i = 0; i < 5; i++) EXPECT_EQ(slist[i], i);
    for (int i = 5; i < 8; i++) EXPECT_EQ(slist[i], -1);
    free_ivector(slist);
}

// Values drawn ahead are the stream's next values: integers, choices and
// taken values come out exactly as without them, and a new seed discards them.
TEST(RandomAhead, DrawingAheadChangesNoDraw) {
    quietinit(99);
    std::vector<double> plain;
    // The reference: the first 300 values of seed 99, drawn one at a time from the run's stream.
    for (int i = 0; i < 300; i++) plain.push_back(get_rn_dbl(randstream));
    quietinit(99);
    std::vector<double> ahead;
    drawahead(40);
    EXPECT_EQ(drawnahead(), 40u);
    for (int i = 0; i < 10; i++) ahead.push_back(*takerandom(1));
    // Drawing ahead adds to what is waiting: 40 - 10 = 30 values remain, 200 more make 230, and
    // taking 150 leaves 80.
    drawahead(200);
    const double *v = takerandom(150);
    ahead.insert(ahead.end(), v, v + 150);
    EXPECT_EQ(drawnahead(), 80u);
    // Beyond what was drawn ahead the stream goes on by itself.
    v = takerandom(140);
    ahead.insert(ahead.end(), v, v + 140);
    EXPECT_EQ(drawnahead(), 0u);
    EXPECT_EQ(ahead, plain);

    quietinit(99);
    std::vector<int> integersplain = integers(50, 7);
    quietinit(99);
    // The first 20 integers use up the values drawn ahead, the other 30 come straight from the
    // stream.
    drawahead(20);
    EXPECT_EQ(integers(50, 7), integersplain);
    // plain and integersplain start from the same seed, so value i is the one behind integer i.
    for (int i = 0; i < 50; i++) EXPECT_EQ(scaledrandom(plain[i], 7), integersplain[i]);

    quietinit(99);
    drawahead(5);
    quietinit(99);
    EXPECT_EQ(drawnahead(), 0u);
    EXPECT_EQ(get_rn_dbl(randstream), plain[0]);
}

// Many values at once (several blocks of the generator), looked at before
// they are consumed: the same values, and the stream goes on after them as
// after the same number of single draws.
TEST(RandomAhead, PeekedValuesAreTheStreamsNextOnes) {
    quietinit(7);
    std::vector<double> plain;
    for (int i = 0; i < 2000; i++) plain.push_back(get_rn_dbl(randstream));
    quietinit(7);
    const double *v = peekrandom(1500);
    EXPECT_EQ(std::vector<double>(v, v + 1500),
              std::vector<double>(plain.begin(), plain.begin() + 1500));
    droprandom(1000);
    EXPECT_EQ(*takerandom(1), plain[1000]);
    droprandom(499);
    EXPECT_EQ(drawnahead(), 0u);
    for (int i = 1500; i < 2000; i++) ASSERT_EQ(get_rn_dbl(randstream), plain[(size_t)i]) << i;
}

// The consumed state of a stream with values waiting ahead (as a checkpoint
// of the puzzling steps keeps it): a stream continued from it gives the
// values still to come, whatever was drawn ahead; it is a state the
// generator can be in, and with nothing ahead it is the stream itself.
TEST(RandomAhead, TheConsumedStateContinuesWithTheValuesStillToCome) {
    quietinit(31);
    std::vector<double> plain;
    for (int i = 0; i < 1200; i++) plain.push_back(get_rn_dbl(randstream));
    for (size_t ahead : {0u, 1u, 16u, 17u, 300u, 1000u}) {
        SCOPED_TRACE(ahead);
        quietinit(31);
        for (int i = 0; i < 100; i++) randominteger(5);
        drawahead(ahead);
        rngen consumed;
        consumedstream(&consumed);
        EXPECT_TRUE(validstream(&consumed));
        if (ahead == 0) {
            EXPECT_TRUE(samestream(&consumed, randstream));
        }
        // A fresh run (another seed drawn meanwhile) set to the state.
        quietinit(5);
        drawahead(3);
        setrunstream(&consumed);
        EXPECT_EQ(drawnahead(), 0u);
        for (int i = 100; i < 1200; i++) ASSERT_EQ(*takerandom(1), plain[(size_t)i]) << i;
    }
}

namespace {

// A jump of count values leaves the generator where count single values
// leave it, for jumps of every size and from any position in the table.
TEST(RandomJump, AJumpEqualsSingleSteps) {
    for (uint64_t count :
         {0ull, 1ull, 16ull, 17ull, 4095ull, 4096ull, 4097ull, 100003ull, 1234567ull}) {
        SCOPED_TRACE(count);
        rngen a, b;
        seedstream(&a, 4711);
        for (int i = 0; i < 7; i++) get_rn_dbl(&a);
        b = a;
        for (uint64_t i = 0; i < count; i++) get_rn_dbl(&a);
        jumpstream(&b, count);
        EXPECT_TRUE(samestream(&a, &b));
        EXPECT_EQ(draws(&a, 40), draws(&b, 40));
    }
}

// The thread's count of consumed values: every draw, taken and dropped value,
// also from values drawn ahead, and nothing for values only drawn ahead or
// looked at.
TEST(RandomJump, TheThreadCountsTheValuesItConsumes) {
    quietinit(3);
    const uint64_t before = valuestaken();
    randominteger(5);
    drawahead(50);
    randominteger(5);
    takerandom(10);
    peekrandom(100);
    droprandom(30);
    EXPECT_EQ(valuestaken() - before, 42u);
}

// The run's stream set to a state with values before it goes on with those
// values and then with the state's own.
TEST(RandomJump, TheRunsStreamTakesAStateAndItsValues) {
    rngen g;
    seedstream(&g, 99);
    rngen copy = g;
    const std::vector<double> next = draws(&copy, 5);
    quietinit(1);
    const double ahead[2] = {0.25, 0.75};
    setrunstream(&g, ahead, 2);
    EXPECT_EQ(randominteger(4), 1);
    EXPECT_EQ(*takerandom(1), 0.75);
    for (int i = 0; i < 5; i++) EXPECT_EQ(*takerandom(1), next[(size_t)i]);
}

} // namespace

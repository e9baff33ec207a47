// The support code of three log-likelihoods, the ranking of three values and
// the pairing question with its random draws.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "control/vorran.h"
#include "support/capture.h"

using namespace testsupport;

namespace {

// ---- Codes from log-likelihoods ---------------------------------------------

// The classification written out independently: weights relative to the best
// (zero below 40 log units), the squared distances to the three ideal points,
// the nearest one with fully before partly before unresolved on equal
// distances.
unsigned char referencecode(const double *l, bool bestq) {
    const unsigned char bit[3] = {1, 2, 4};
    double best = std::max({l[0], l[1], l[2]});
    if (bestq) {
        unsigned char code = 0;
        for (int k = 0; k < 3; k++)
            if (l[k] == best) code |= bit[k];
        return code;
    }
    double w[3], sum = 0;
    for (int k = 0; k < 3; k++) {
        w[k] = (l[k] - best < -40.0) ? 0.0 : std::exp(l[k] - best);
        sum += w[k];
    }
    for (double &x : w) x /= sum;
    int idx[3] = {0, 1, 2};
    std::sort(idx, idx + 3, [&](int i, int j) { return w[i] > w[j]; });
    double hi = w[idx[0]], mid = w[idx[1]], lo = w[idx[2]];
    double full = (1 - hi) * (1 - hi) + mid * mid + lo * lo;
    double part = (0.5 - hi) * (0.5 - hi) + (0.5 - mid) * (0.5 - mid) + lo * lo;
    double t = 1.0 / 3.0;
    double unres = (t - hi) * (t - hi) + (t - mid) * (t - mid) + (t - lo) * (t - lo);
    if (full <= part && full <= unres) return bit[idx[0]];
    if (part <= unres) return (unsigned char)(bit[idx[0]] | bit[idx[1]]);
    return 7;
}

struct codecase {
    double l1, l2, l3;
    int bestq;
    unsigned char expected;
};

class CodeFromLogLikelihoods : public ::testing::TestWithParam<codecase> {};

TEST_P(CodeFromLogLikelihoods, IsTheNearestClassOrTheBestTopology) {
    const codecase &k = GetParam();
    const double l[3] = {k.l1, k.l2, k.l3};
    EXPECT_EQ(loglkl2weight(k.l1, k.l2, k.l3, k.bestq), k.expected);
    EXPECT_EQ(referencecode(l, k.bestq != 0), k.expected);
}

INSTANTIATE_TEST_SUITE_P(Quartets, CodeFromLogLikelihoods,
                         ::testing::Values(
                             // Three equal values: a third each, unresolved in both modes.
                             codecase{-100, -100, -100, 0, 7}, codecase{-100, -100, -100, 1, 7},
                             // A clear winner, wherever it stands.
                             codecase{-100, -110, -120, 0, 1}, codecase{-110, -100, -120, 0, 2},
                             codecase{-120, -110, -100, 0, 4}, codecase{-100, -110, -120, 1, 1},
                             // Weights about 0.525 and 0.475: the two best topologies.
                             codecase{-100, -100.1, -130, 0, 3}, codecase{-130, -100.1, -100, 0, 6},
                             codecase{-100.1, -130, -100, 0, 5},
                             // Three close values: unresolved; the best alone in best-quartet mode.
                             codecase{-100, -100.2, -100.4, 0, 7},
                             codecase{-100, -100.2, -100.4, 1, 1},
                             // Best-quartet ties: both tied topologies.
                             codecase{-100, -100, -120, 1, 3}, codecase{-120, -100, -100, 1, 6},
                             codecase{-100, -120, -100, 1, 5},
                             // A tie below the best does not count.
                             codecase{-100, -120, -120, 1, 1}));

TEST(CodeFromLogLikelihoods, AgreesWithTheClassificationOverManyTriples) {
    std::mt19937 gen(20240517);
    std::uniform_real_distribution<double> spread(0.0, 3.0);
    int classes[8] = {0};
    for (int i = 0; i < 20000; i++) {
        double l[3];
        for (double &x : l) x = -1000.0 - spread(gen) * spread(gen);
        for (int bestq = 0; bestq < 2; bestq++) {
            unsigned char code = loglkl2weight(l[0], l[1], l[2], bestq);
            ASSERT_EQ(code, referencecode(l, bestq != 0)) << l[0] << " " << l[1] << " " << l[2];
            if (!bestq) classes[code]++;
        }
    }
    // Every code but 0 occurs, so each branch of the classification was met.
    for (int c = 1; c < 8; c++) EXPECT_GT(classes[c], 100) << c;
}

TEST(QuartetWeights, AreRelativeToTheBestAndZeroFortyUnitsBelow) {
    double w[3];
    quartweights(-100, -141, -100, w);
    EXPECT_EQ(w[1], 0.0);
    EXPECT_EQ(w[0], 0.5);
    EXPECT_EQ(w[2], 0.5);
    quartweights(-100, -139, -100, w);
    double e = std::exp(-39.0);
    EXPECT_GT(w[1], 0.0);
    EXPECT_NEAR(w[1], e / (2 + e), 1e-30);
    quartweights(-120, -100, -110, w);
    double s = 1 + std::exp(-10.0) + std::exp(-20.0);
    EXPECT_NEAR(w[1], 1 / s, 1e-15);
    EXPECT_NEAR(w[2], std::exp(-10.0) / s, 1e-18);
    EXPECT_NEAR(w[2], 4.54e-5, 1e-7);
    EXPECT_NEAR(w[0], std::exp(-20.0) / s, 1e-22);
    quartweights(-100, -100.1, -130, w);
    EXPECT_NEAR(w[0], 0.525, 1e-3);
    EXPECT_NEAR(w[1], 0.475, 1e-3);
}

// ---- Ranking three values -----------------------------------------------------

TEST(SortThreeDoubles, DistinctValuesAreRankedLargestFirst) {
    double v[3];
    int perm[3] = {0, 1, 2};
    do {
        for (int i = 0; i < 3; i++) v[perm[i]] = 10.0 * (i + 1); // perm[2] holds the largest
        int order[3];
        sort3doubles(v, order);
        EXPECT_EQ(order[0], perm[2]);
        EXPECT_EQ(order[1], perm[1]);
        EXPECT_EQ(order[2], perm[0]);
    } while (std::next_permutation(perm, perm + 3));
}

struct tiecase {
    double x, y, z;
    int o0, o1, o2;
};

class SortThreeDoublesTies : public ::testing::TestWithParam<tiecase> {};

TEST_P(SortThreeDoublesTies, FollowTheDecisionTree) {
    const tiecase &k = GetParam();
    const double v[3] = {k.x, k.y, k.z};
    int order[3];
    sort3doubles(v, order);
    EXPECT_EQ(order[0], k.o0);
    EXPECT_EQ(order[1], k.o1);
    EXPECT_EQ(order[2], k.o2);
}

INSTANTIATE_TEST_SUITE_P(Quartets, SortThreeDoublesTies,
                         ::testing::Values(tiecase{1, 1, 1, 1, 2, 0}, // all equal
                                           tiecase{2, 2, 1, 1, 0, 2}, // x = y above z
                                           tiecase{1, 1, 2, 2, 1, 0}, // x = y below z
                                           tiecase{2, 1, 2, 0, 2, 1}, // x = z above y
                                           tiecase{1, 2, 1, 1, 2, 0}, // x = z below y
                                           tiecase{1, 2, 2, 1, 2, 0}, // y = z above x
                                           tiecase{2, 1, 1, 0, 2, 1}  // y = z below x
                                           ));

// ---- The pairing question -------------------------------------------------------

const int NTAXA = 7;

uint64_t binomial(int n, int k) {
    if (n < k) return 0;
    uint64_t r = 1;
    for (int i = 1; i <= k; i++) r = r * (uint64_t)(n - k + i) / (uint64_t)i;
    return r;
}

// Partner of taxon i in topology t (1..3) of the sorted quartet s: topology t
// joins s[0] with s[t].
int partner(const int *s, int t, int i) {
    if (i == s[0]) return s[t];
    if (i == s[t]) return s[0];
    for (int k = 1; k < 4; k++)
        if (k != t && s[k] != i) return s[k];
    return -1;
}

struct answer {
    unsigned char code;
    int x, y, neighb, status;
    int draws;   // draws taken from the random stream
    double u[3]; // the first draws the call could have taken
};

rngen stream;

class PairingQuestion : public ::testing::Test {
  protected:
    void SetUp() override {
        randstream = &stream;
        quartetinfo = callocquartets(NTAXA);
        outgroup = 0;
    }
    void TearDown() override {
        freequartets();
        randstream = nullptr;
    }

    // Asks checkquartet on a stream seeded with seed and counts the draws by
    // stepping a second stream with the same seed until it reaches the same state.
    answer ask(int A, int B, int C, int I, int seed, int rootonly = 0, int subsets = 0) {
        seedstream(randstream, seed);
        rngen before = *randstream;
        answer r{};
        rngen peek = before;
        for (double &u : r.u) u = get_rn_dbl(&peek);
        r.x = r.y = r.neighb = r.status = -1;
        r.code = checkquartet(A, B, C, I, &r.x, &r.y, &r.neighb, &r.status, rootonly, subsets);
        rngen probe = before;
        r.draws = -1;
        for (int k = 0; k <= 4; k++) {
            if (memcmp(&probe, randstream, sizeof probe) == 0) {
                r.draws = k;
                break;
            }
            get_rn_dbl(&probe);
        }
        return r;
    }
};

// The other two taxa, as a set, are returned besides the partner.
void expectothers(const answer &r, int A, int B, int C) {
    std::set<int> rest = {A, B, C};
    rest.erase(r.neighb);
    EXPECT_EQ(std::set<int>({r.x, r.y}), rest);
}

// Every arrangement of a quartet into A, B, C and the inserted taxon I.
std::vector<std::vector<int>> arrangements(const int *s) {
    std::vector<std::vector<int>> out;
    std::vector<int> v(s, s + 4);
    std::sort(v.begin(), v.end());
    do out.push_back(v);
    while (std::next_permutation(v.begin(), v.end()));
    return out;
}

const int QUARTET[4] = {1, 2, 4, 6};

void storequartet(unsigned char code) {
    writequartet(QUARTET[0], QUARTET[1], QUARTET[2], QUARTET[3], code);
}

// The number the fatal messages give QUARTET.
std::string quartetnumber() {
    return std::to_string(1 + binomial(2, 2) + binomial(4, 3) + binomial(6, 4));
}

// Asks checkquartet in a child process, for the questions that end the run.
ChildRun askfatal(int A, int B, int C, int I, int subsets) {
    return runinchild([=] {
        int x, y, n, s;
        checkquartet(A, B, C, I, &x, &y, &n, &s, 0, subsets);
    });
}

TEST_F(PairingQuestion, FullyResolvedPairsWithThePartnerWithoutDrawing) {
    for (int t = 1; t <= 3; t++) {
        unsigned char code = (unsigned char)(1 << (t - 1));
        storequartet(code);
        for (const auto &v : arrangements(QUARTET)) {
            answer r = ask(v[0], v[1], v[2], v[3], 11);
            EXPECT_EQ(r.code, code);
            EXPECT_EQ(r.status, 3);
            EXPECT_EQ(r.draws, 0);
            EXPECT_EQ(r.neighb, partner(QUARTET, t, v[3]));
            expectothers(r, v[0], v[1], v[2]);
        }
    }
}

TEST_F(PairingQuestion, PartlyResolvedDrawsTwiceAndTheSecondDrawPicksThePartner) {
    const int tops[3][2] = {{1, 2}, {1, 3}, {2, 3}};
    const unsigned char codes[3] = {3, 5, 6};
    for (int k = 0; k < 3; k++) {
        storequartet(codes[k]);
        for (const auto &v : arrangements(QUARTET)) {
            int c1 = partner(QUARTET, tops[k][0], v[3]), c2 = partner(QUARTET, tops[k][1], v[3]);
            bool seen[2] = {false, false};
            for (int seed = 1; seed <= 12; seed++) {
                answer r = ask(v[0], v[1], v[2], v[3], seed);
                EXPECT_EQ(r.code, codes[k]);
                EXPECT_EQ(r.status, 2);
                EXPECT_EQ(r.draws, 2);
                int second = (int)std::floor(r.u[1] * 2);
                EXPECT_EQ(r.neighb, second != 0 ? std::min(c1, c2) : std::max(c1, c2));
                expectothers(r, v[0], v[1], v[2]);
                seen[second != 0] = true;
            }
            EXPECT_TRUE(seen[0] && seen[1]);
        }
    }
}

TEST_F(PairingQuestion, CodeThreeWithTheSecondTaxonInsertedPairsItWithFirstOrLast) {
    writequartet(0, 1, 2, 3, 3);
    bool seen[2] = {false, false};
    for (int seed = 1; seed <= 12; seed++) {
        answer r = ask(0, 2, 3, 1, seed);
        bool nonzero = std::floor(r.u[1] * 2) != 0;
        EXPECT_EQ(r.neighb, nonzero ? 0 : 3);
        seen[nonzero] = true;
    }
    EXPECT_TRUE(seen[0] && seen[1]);
}

// The pairing of one draw r over the argument order: A, B or C with the next two.
void expectrandompairing(const answer &r, int A, int B, int C) {
    const int arg[3] = {A, B, C};
    int k = (int)std::floor(r.u[0] * 3);
    EXPECT_EQ(r.neighb, arg[k]);
    EXPECT_EQ(r.x, arg[(k + 1) % 3]);
    EXPECT_EQ(r.y, arg[(k + 2) % 3]);
}

TEST_F(PairingQuestion, UnresolvedDrawsOnceOverTheArgumentOrder) {
    storequartet(7);
    std::set<int> partners;
    for (int seed = 1; seed <= 20; seed++) {
        answer r = ask(6, 1, 4, 2, seed);
        EXPECT_EQ(r.code, 7);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.draws, 1);
        expectrandompairing(r, 6, 1, 4);
        partners.insert(r.neighb);
    }
    EXPECT_EQ(partners.size(), 3u);
}

TEST_F(PairingQuestion, MissingQuartetsArePairedAtRandomWithSubsets) {
    for (unsigned char code : {0, 8, 15}) {
        storequartet(code);
        for (int seed = 1; seed <= 6; seed++) {
            answer r = ask(4, 6, 2, 1, seed, 0, 1);
            EXPECT_EQ(r.code, code);
            EXPECT_EQ(r.status, 0);
            EXPECT_EQ(r.draws, 1);
            expectrandompairing(r, 4, 6, 2);
        }
    }
}

TEST_F(PairingQuestion, MissingQuartetsWithoutSubsetsAreFatal) {
    for (unsigned char code : {0, 8, 15}) {
        storequartet(code);
        ChildRun c = askfatal(4, 6, 2, 1, 0);
        EXPECT_EQ(c.exitcode, 999 & 0xFF);
        EXPECT_EQ(c.out, "\n\n\nHALT: PLEASE REPORT ERROR K1 TO DEVELOPERS: empty (1,2,4,6) = " +
                             quartetnumber() + " (missing quartets are not expected here)\n\n\n");
    }
}

TEST_F(PairingQuestion, CodesThatAreNeverStoredAreFatal) {
    for (int code = 9; code <= 14; code++) {
        storequartet((unsigned char)code);
        ChildRun c = askfatal(6, 4, 2, 1, 1);
        EXPECT_EQ(c.exitcode, 999 & 0xFF);
        EXPECT_EQ(c.out, "\n\n\nHALT: PLEASE REPORT ERROR K2 TO DEVELOPERS (1,2,4,6) = " +
                             quartetnumber() + " (" + std::to_string(code) + ")\n\n\n");
    }
}

TEST_F(PairingQuestion, RootQuartetsOnlyIgnoresQuartetsWithoutTheOutgroup) {
    // Code 9 would be fatal if it were read.
    storequartet(9);
    outgroup = 0;
    for (int seed = 1; seed <= 6; seed++) {
        answer r = ask(2, 6, 4, 1, seed, 1);
        EXPECT_EQ(r.code, 0);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.draws, 1);
        expectrandompairing(r, 2, 6, 4);
    }
    // A quartet with the outgroup is read as usual.
    writequartet(0, 2, 4, 6, 2);
    answer r = ask(2, 6, 0, 4, 3, 1);
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.draws, 0);
    EXPECT_EQ(r.neighb, 0); // topology 2 of 0, 2, 4, 6 is 04|26
}

} // namespace

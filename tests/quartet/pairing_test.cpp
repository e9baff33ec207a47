// The answer of the pairing question without its draws (quartetpairing)
// against the question itself (checkquartet): the same partner and the same
// use of the random stream for every code, every order of the taxa, with and
// without the restriction to quartets of the outgroup.
#include <random>

#include <gtest/gtest.h>

#include "quartet/quarteval.h"
#include "quartet/quartstore.h"
#include "random/rng.h"
#include "support/capture.h"
#include "tree/tree.h"

namespace {

void seed_quietly(int seed) {
    testsupport::capturestdout([seed] { initrandom(seed); });
}

// The pairing without draws against the pairing question with its draws.
TEST(QuartetPairing, PairingWithoutDrawsMatchesTheQuestion) {
    const int n = 7;
    quartetinfo = callocquartets(n);
    std::mt19937 gen(5);
    std::uniform_int_distribution<int> code(0, 7);
    for (int d = 3; d < n; d++)
        for (int c = 2; c < d; c++)
            for (int b = 1; b < c; b++)
                for (int a = 0; a < b; a++) writequartet(a, b, c, d, (unsigned char)code(gen));
    outgroup = 3;
    int seed = 1;
    for (int rootonly = 0; rootonly < 2; rootonly++)
        for (int A = 0; A < n; A++)
            for (int B = 0; B < n; B++)
                for (int C = 0; C < n; C++)
                    for (int I = 0; I < n; I++) {
                        if (A == B || A == C || A == I || B == C || B == I || C == I) continue;
                        seed_quietly(seed);
                        int x, y, neighb, status;
                        unsigned char answer =
                            checkquartet(A, B, C, I, &x, &y, &neighb, &status, rootonly, 1);
                        const int next = randominteger(1 << 30);
                        seed_quietly(seed++);
                        unsigned char p = quartetpairing(A, B, C, I, rootonly, 1);
                        const double *v = takerandom((size_t)pairdraws(p));
                        int partner = pairkind(p) == PAIRFIXED ? (p & 3)
                                      : pairkind(p) == PAIRCHOICE
                                          ? (scaledrandom(v[1], 2) != 0 ? (p & 3) : ((p >> 2) & 3))
                                          : scaledrandom(v[0], 3);
                        const int taxa[3] = {A, B, C};
                        ASSERT_EQ(taxa[partner], neighb) << A << B << C << I;
                        ASSERT_EQ(pairkind(p) <= PAIRCHOICE, answer >= 1 && answer <= 6);
                        ASSERT_EQ(randominteger(1 << 30), next);
                    }
    freequartets();
    outgroup = 0;
}

} // namespace

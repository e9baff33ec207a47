// Writes a simulated alignment for the benchmark of several ranks: a random
// tree of N taxa, HKY evolution of S sites (tests/support/simulate.h).
// Usage: simulate N S SEED > alignment.phy
#include <cstdio>
#include <cstdlib>

#include "support/simulate.h"

int main(int argc, char **argv) {
    if (argc != 4) {
        fprintf(stderr, "usage: simulate taxa sites seed\n");
        return 1;
    }
    testsupport::simrng rng((uint64_t)atoll(argv[3]));
    testsupport::simtree t = testsupport::randomtree(atoi(argv[1]), 0.02, 0.3, rng);
    const double pi[4] = {0.3, 0.2, 0.25, 0.25};
    fputs(testsupport::phylip(testsupport::simulatehky(t, atoi(argv[2]), 4.0, pi, rng)).c_str(),
          stdout);
    return 0;
}

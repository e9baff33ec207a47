// A program of two or more ranks of which rank 1 fails while the others wait
// for it in a collective operation: the run must end with the failing rank's
// message and its exit code instead of waiting for ever.
#include <cstdio>

#include "util/exit.h"
#include "util/ranks.h"

int main(int argc, char **argv) {
    ranksinit(&argc, &argv);
    if (rankid() == 1) {
        fprintf(stdout, "Unable to proceed (failure on rank 1 alone)\n");
        vr_exit(1, nullptr, 0, __FILE__, __LINE__, 0);
    }
    rankbarrier();
    fprintf(stdout, "the barrier was passed\n");
    vr_exit(0, nullptr, 0, __FILE__, __LINE__, 0);
}

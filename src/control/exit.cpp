// The single exit point of the process and the two library-sort orderings.
#include <cstdio>
#include <cstdlib>

#include "control/driver.h"

// With a null exitstr nothing goes to stderr, and fname and fline stay unused.
void vr_exit(int exitcode, const char *exitstr, int printline, const char *fname, int fline,
             int dowait) {
    if (exitstr != nullptr) {
        fprintf(stderr, "%s", exitstr);
        if (printline) fprintf(stderr, " (%s:%d)", fname, fline);
        fprintf(stderr, "\n");
    }
    if (dowait) {
        fprintf(stdout, "\npress [return] to finish: ");
        fflush(stdout);
        // An int keeps EOF distinct from every character, so ended input also stops the wait.
        int c;
        do c = getchar();
        while (c != '\n' && c != EOF);
    }
    fflush(stdout);
    fflush(stderr);
    exit(exitcode);
}

// Descending order: 5 sorts before 3. Comparing avoids the wraparound of an unsigned difference.
int ulicmp(const void *a, const void *b) {
    uli x = *(const uli *)a, y = *(const uli *)b;
    if (x > y) return -1;
    if (x < y) return 1;
    return 0;
}

// Ascending order; a subtraction could overflow for operands of opposite sign.
int intcmp(const void *a, const void *b) {
    int x = *(const int *)a, y = *(const int *)b;
    if (x < y) return -1;
    if (x > y) return 1;
    return 0;
}

// The site log-likelihood file.
#include "report/sitelkl.h"

#include <cstdio>

#include "alignment/patterns.h"
#include "util/exit.h"

void writesitelklvectorphy(FILE *outf, const char *name, int numsite, double *aslkl) {
    fprintf(outf, "%s", name);
    for (int s = 0; s < numsite; s++) {
        // Sites with the same pattern share one value, so aslkl is indexed by pattern and not by
        // site.
        if (fprintf(outf, " %.5f", aslkl[Alias[s]]) < 0) {
            fprintf(stderr, "ERROR writing log-likelihood of site %d for '%s' to file!!!\n",
                    Alias[s], name);
            vr_exit(1, nullptr, 0, __FILE__, __LINE__, exit_wait_optn);
        }
    }
    fprintf(outf, "\n");
}

void writesitelklmatrixphy(FILE *outf, int numut, int numsite, dmatrix allslkl, dmatrix allslklc,
                           int clock) {
    // The row count must match the rows written below: 3 trees with clock give 6.
    fprintf(outf, " %d %d \n", clock ? 2 * numut : numut, numsite);
    char name[32];
    for (int t = 0; t < numut; t++) {
        // Both name formats give 11 characters for up to seven digits, which keeps the columns
        // aligned.
        snprintf(name, sizeof name, "tr%-7d  ", t + 1);
        writesitelklvectorphy(outf, name, numsite, allslkl[t]);
    }
    // allslklc is read only with clock.
    if (clock)
        for (int t = 0; t < numut; t++) {
            snprintf(name, sizeof name, "ctr%-7d ", t + 1);
            writesitelklvectorphy(outf, name, numsite, allslklc[t]);
        }
}

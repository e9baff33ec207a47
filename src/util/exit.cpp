// The out-of-memory stop and the single exit point of the process.
#include "util/exit.h"

#include <cstdio>
#include <cstdlib>

#include "util/fileio.h"
#include "util/ranks.h"
#include "util/runlock.h"
#include "util/settingdefaults.h"

int exit_wait_optn = DEFAULTS.exit_wait_optn;
void (*vr_exithook)(int exitcode) = nullptr;

namespace {

// What both ends do before the process ends.
void endrun(int exitcode) {
    // A run that succeeded puts its results in place; any other leaves the
    // files of the prefix as they were.
    if (exitcode == 0)
        commitresultfiles();
    else
        removeresultfiles();
    unlockprefix();
    if (vr_exithook != nullptr) vr_exithook(exitcode);
}

} // namespace

void maerror(const char *message) {
    fprintf(stdout, "\n\n\nUnable to proceed (lack of memory: %s)\n\n", message);
    fprintf(stdout, "Hint for Macintosh users:\n");
    fprintf(stdout,
            "Use the <Get Info> command of the Finder to increase the memory partition!\n\n");
    fflush(stdout);
    endrun(1);
    ranksabort(1);
    exit(1);
}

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
        int c;
        do c = getchar();
        while (c != '\n' && c != EOF);
    }
    fflush(stdout);
    fflush(stderr);
    endrun(exitcode);
    // A failure on any rank ends every rank; a normal end is reached by all.
    if (exitcode != 0) ranksabort(exitcode);
    ranksfinish();
    exit(exitcode);
}

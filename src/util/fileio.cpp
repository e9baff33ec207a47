#include "util/fileio.h"

#include <cstring>

#include "util/containers.h"
#include "util/exit.h"
#include "util/ranks.h"

FILE *stdinput_fp = stdin;

namespace {

cvector readline(FILE *infp) {
    cvector line = new_cvector(100);
    int n = 0;
    for (;;) {
        int c = getc(infp);
        if (c == EOF) {
            line[0] = '\0';
            return line;
        }
        if (c == '\r') {
            // A carriage return and newline pair ends one line, as in text mode.
            int next = getc(infp);
            if (next != '\n' && next != EOF) ungetc(next, infp);
            break;
        }
        if (c == '\n') break;
        if (n == 99) break; // the 100th character is consumed and dropped
        line[n++] = (char)c;
    }
    line[n] = '\0';
    return line;
}

// Opens a file. With several ranks they all agree: a file to write is
// opened on rank 0 alone (the null device elsewhere); a file to read is
// opened on every rank once all have come here, so that a file rank 0 has
// just written is complete. When rank 0 cannot open it, no rank has it (all
// then go through the same dialogue); when only another rank cannot, the
// run ends.
FILE *openagreed(const char *name, const char *mode, const char *descr) {
    if (rankcount() == 1) return fopen(name, mode);
    const bool reading = mode[0] == 'r';
    if (reading) rankbarrier();
    FILE *fp = reading || rankroot() ? fopen(name, mode) : fopen("/dev/null", mode);
    const int atroot = rankbcastint(fp != nullptr);
    const int everywhere = rankallmin(fp != nullptr);
    if (atroot && !everywhere) {
        fprintf(stdout, "\n\n\nUnable to proceed (%s '%s' cannot be read by every process)\n\n",
                descr, name);
        vr_exit(1, nullptr, 0, __FILE__, __LINE__, exit_wait_optn);
    }
    if (!atroot && fp != nullptr) {
        fclose(fp);
        fp = nullptr;
    }
    return fp;
}

// The renaming dialogue shared by the three opening functions. Returns 1 when
// another name than the given one was opened.
int openwithdialogue(FILE **fp, char *name, const char *descr, FILE *infp, const char *mode) {
    *fp = openagreed(name, mode, descr);
    if (*fp != nullptr) return 0;
    bool reading = mode[0] == 'r';
    fprintf(stdout, "\n\n\nPlease enter a file name for the %s: ", descr);
    fflush(stdout);
    cvector entered = myfgets(infp);
    int failures = 0;
    for (;;) {
        *fp = openagreed(entered, mode, descr);
        if (*fp != nullptr) {
            fprintf(stdout, "\n");
            snprintf(name, FILENAMELENGTH, "%s", entered);
            free_cvector(entered);
            return 1;
        }
        failures++;
        if (failures >= 11) {
            free_cvector(entered);
            fprintf(stdout, "\n\n\nToo many trials - quitting ...\n");
            vr_exit(1, nullptr, 0, __FILE__, __LINE__, exit_wait_optn);
        }
        if (reading)
            fprintf(stdout, "File '%s' not found, please enter alternative name: ", entered);
        else
            fprintf(stdout, "File '%s' not created, please enter other name: ", entered);
        free_cvector(entered);
        fflush(stdout);
        entered = myfgets(infp);
    }
}

} // namespace

cvector myfgets(FILE *infp) {
    return readline(infp);
}

cvector mygets() {
    return readline(stdin);
}

int openfiletoread(FILE **fp, char *name, const char *descr, FILE *infp) {
    return openwithdialogue(fp, name, descr, infp, "r");
}

void openfiletowrite(FILE **fp, char *name, const char *descr, FILE *infp) {
    openwithdialogue(fp, name, descr, infp, "w");
}

void openfiletoappend(FILE **fp, char *name, const char *descr, FILE *infp) {
    openwithdialogue(fp, name, descr, infp, "a");
}

void closefile(FILE *fp) {
    if (fp != nullptr) fclose(fp);
}

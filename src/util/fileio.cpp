#include "util/fileio.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "util/containers.h"
#include "util/exit.h"
#include "util/ranks.h"

FILE *stdinput_fp = stdin;

namespace {

// The output files of the run: the name, the open stream (null once closed)
// and whether this run created the file (then it is a result file that an
// error exit removes).
struct outputfile {
    char *name;
    FILE *fp;
    int created;
};
outputfile *outputfiles = nullptr;
int numoutputfiles = 0, maxoutputfiles = 0;

// The streams opened for reading that are not closed yet.
FILE **inputstreams = nullptr;
int numinputstreams = 0, maxinputstreams = 0;

void addinputstream(FILE *fp) {
    if (numinputstreams == maxinputstreams) {
        int more = maxinputstreams == 0 ? 8 : 2 * maxinputstreams;
        void *grown = myrealloc(inputstreams, (size_t)more * sizeof(FILE *));
        if (grown == nullptr) maerror("list of input files");
        inputstreams = static_cast<FILE **>(grown);
        maxinputstreams = more;
    }
    inputstreams[numinputstreams++] = fp;
}

// Takes fp off the list of input streams; false when it is not there.
bool dropinputstream(FILE *fp) {
    for (int i = 0; i < numinputstreams; i++)
        if (inputstreams[i] == fp) {
            inputstreams[i] = inputstreams[--numinputstreams];
            return true;
        }
    return false;
}

// A stream closed without closefile leaves its address in the lists, and a
// new stream may get that address: the old entry is forgotten.
void forgetstream(FILE *fp) {
    for (int i = 0; i < numoutputfiles; i++)
        if (outputfiles[i].fp == fp) outputfiles[i].fp = nullptr;
    dropinputstream(fp);
}

void addoutputfile(const char *name, FILE *fp, int created) {
    if (fp != nullptr) forgetstream(fp);
    for (int i = 0; i < numoutputfiles; i++)
        if (strcmp(outputfiles[i].name, name) == 0) {
            if (fp != nullptr) outputfiles[i].fp = fp;
            outputfiles[i].created |= created;
            return;
        }
    if (numoutputfiles == maxoutputfiles) {
        int more = maxoutputfiles == 0 ? 16 : 2 * maxoutputfiles;
        void *grown = myrealloc(outputfiles, (size_t)more * sizeof(outputfile));
        if (grown == nullptr) maerror("list of output files");
        outputfiles = static_cast<outputfile *>(grown);
        maxoutputfiles = more;
    }
    char *copy = strdup(name);
    if (copy == nullptr) maerror("name of an output file");
    outputfiles[numoutputfiles++] = {copy, fp, created};
}

bool fileexists(const char *name) {
    struct stat st;
    return stat(name, &st) == 0;
}

bool isdirectory(FILE *fp) {
    struct stat st;
    return fstat(fileno(fp), &st) == 0 && S_ISDIR(st.st_mode);
}

// fopen, noting a stream opened for writing or appending. A directory opens
// for reading but holds no data: it counts as a file that cannot be opened.
FILE *openandnote(const char *name, const char *mode) {
    if (mode[0] == 'r') {
        FILE *fp = fopen(name, mode);
        if (fp != nullptr && isdirectory(fp)) {
            fclose(fp);
            return nullptr;
        }
        if (fp != nullptr) {
            forgetstream(fp);
            addinputstream(fp);
        }
        return fp;
    }
    bool existed = mode[0] == 'a' && fileexists(name);
    FILE *fp = fopen(name, mode);
    if (fp != nullptr) addoutputfile(name, fp, !existed);
    return fp;
}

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
    if (rankcount() == 1) return openandnote(name, mode);
    const bool reading = mode[0] == 'r';
    if (reading) rankbarrier();
    FILE *fp = reading || rankroot() ? openandnote(name, mode) : fopen("/dev/null", mode);
    const int atroot = rankbcastint(fp != nullptr);
    const int everywhere = rankallmin(fp != nullptr);
    if (atroot && !everywhere) {
        fprintf(stdout, "\n\n\nUnable to proceed (%s '%s' cannot be read by every process)\n\n",
                descr, name);
        vr_exit(1, nullptr, 0, __FILE__, __LINE__, exit_wait_optn);
    }
    if (!atroot && fp != nullptr) {
        closefile(fp);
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
    if (fp == nullptr) return;
    if (dropinputstream(fp)) {
        fclose(fp);
        return;
    }
    for (int i = 0; i < numoutputfiles; i++) {
        if (outputfiles[i].fp != fp) continue;
        outputfiles[i].fp = nullptr;
        bool failed = ferror(fp) != 0;
        errno = 0;
        if (fclose(fp) != 0) failed = true;
        if (!failed) return;
        int reason = errno;
        if (reason != 0)
            fprintf(stdout, "\n\n\nUnable to proceed (cannot write file '%s': %s)\n\n\n",
                    outputfiles[i].name, strerror(reason));
        else
            fprintf(stdout, "\n\n\nUnable to proceed (cannot write file '%s')\n\n\n",
                    outputfiles[i].name);
        vr_exit(1, nullptr, 0, __FILE__, __LINE__, exit_wait_optn);
    }
    fclose(fp);
}

void noteresultfile(const char *name) {
    addoutputfile(name, nullptr, 1);
}

void removeresultfiles() {
    // The streams stay known (closeopenfiles may still close them); only the
    // files are gone.
    for (int i = 0; i < numoutputfiles; i++)
        if (outputfiles[i].created) {
            unlink(outputfiles[i].name);
            outputfiles[i].created = 0;
        }
}

void forgetresultfiles() {
    for (int i = 0; i < numoutputfiles; i++) free(outputfiles[i].name);
    free(outputfiles);
    outputfiles = nullptr;
    numoutputfiles = maxoutputfiles = 0;
    free(inputstreams);
    inputstreams = nullptr;
    numinputstreams = maxinputstreams = 0;
}

void closeopenfiles() {
    while (numinputstreams > 0) fclose(inputstreams[--numinputstreams]);
    for (int i = 0; i < numoutputfiles; i++)
        if (outputfiles[i].fp != nullptr) {
            fclose(outputfiles[i].fp);
            outputfiles[i].fp = nullptr;
        }
}

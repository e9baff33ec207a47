// The answer-line reader, the opening functions with their renaming
// dialogue, and the inputs and result files of the run: results written
// under temporary names and renamed into place when the run succeeds.
#include "util/fileio.h"

#include <fcntl.h>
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

// The descriptor under the stream of a result file, and the first error of
// a write to it: the reason that the close reports (stdio keeps only that
// some write failed).
struct outcookie {
    int fd;
    int error;
};

ssize_t cookiewrite(void *c, const char *buf, size_t size) {
    outcookie *k = static_cast<outcookie *>(c);
    size_t done = 0;
    while (done < size) {
        const ssize_t n = write(k->fd, buf + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (k->error == 0) k->error = n < 0 ? errno : EIO;
            break;
        }
        done += (size_t)n;
    }
    // Fewer bytes than given (0 for none) tell stdio that the write failed.
    return (ssize_t)done;
}

int cookieseek(void *c, off64_t *pos, int whence) {
    outcookie *k = static_cast<outcookie *>(c);
    const off_t at = lseek(k->fd, (off_t)*pos, whence);
    if (at < 0) return -1;
    *pos = at;
    return 0;
}

int cookieclose(void *c) {
    outcookie *k = static_cast<outcookie *>(c);
    if (close(k->fd) == 0) return 0;
    if (k->error == 0) k->error = errno;
    return -1;
}

// A result file of the run: the name it gets, the temporary name it is
// written under until then, its open stream (null once closed) with the
// cookie under it, whether a checkpoint names it, and whether it has been
// renamed into place.
struct outputfile {
    char *name, *temp;
    FILE *fp;
    outcookie *cookie;
    int resumable, committed;
};
outputfile *outputfiles = nullptr;
int numoutputfiles = 0, maxoutputfiles = 0;

// The inputs of the run, by device and inode. Each is held open (a path
// descriptor) while the run lasts, so that its inode cannot be given to a
// file the run creates when the input is removed or replaced meanwhile (the
// run replaces the checkpoint it read).
struct inputfile {
    char *name;
    dev_t dev;
    ino_t ino;
    int fd;
};
inputfile *inputfiles = nullptr;
int numinputfiles = 0, maxinputfiles = 0;

// The streams opened for reading that are not closed yet.
FILE **inputstreams = nullptr;
int numinputstreams = 0, maxinputstreams = 0;

// Room for one more entry of a list.
template <typename T> void grow(T **list, int *num, int *max, const char *what) {
    if (*num < *max) return;
    const int more = *max == 0 ? 16 : 2 * *max;
    void *grown = myrealloc(*list, (size_t)more * sizeof(T));
    if (grown == nullptr) maerror(what);
    *list = static_cast<T *>(grown);
    *max = more;
}

char *copyof(const char *text) {
    char *copy = strdup(text);
    if (copy == nullptr) maerror("name of a file");
    return copy;
}

void addinputstream(FILE *fp) {
    grow(&inputstreams, &numinputstreams, &maxinputstreams, "list of input files");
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
        if (outputfiles[i].fp == fp) {
            outputfiles[i].fp = nullptr;
            free(outputfiles[i].cookie);
            outputfiles[i].cookie = nullptr;
        }
    dropinputstream(fp);
}

outputfile *findoutput(const char *name) {
    for (int i = 0; i < numoutputfiles; i++)
        if (strcmp(outputfiles[i].name, name) == 0) return &outputfiles[i];
    return nullptr;
}

// The result file name, noted when it is new.
outputfile *noteoutput(const char *name) {
    outputfile *o = findoutput(name);
    if (o != nullptr) return o;
    grow(&outputfiles, &numoutputfiles, &maxoutputfiles, "list of output files");
    char temp[TEMPNAMELENGTH];
    temporaryname(name, temp, sizeof temp);
    outputfiles[numoutputfiles] = {copyof(name), copyof(temp), nullptr, nullptr, 0, 0};
    return &outputfiles[numoutputfiles++];
}

void noteinput(const char *name) {
    const int fd = open(name, O_PATH | O_CLOEXEC);
    struct stat st;
    if (fd < 0) return;
    if (fstat(fd, &st) != 0) {
        close(fd);
        return;
    }
    for (int i = 0; i < numinputfiles; i++)
        if (inputfiles[i].dev == st.st_dev && inputfiles[i].ino == st.st_ino) {
            close(fd);
            return;
        }
    grow(&inputfiles, &numinputfiles, &maxinputfiles, "list of input files");
    inputfiles[numinputfiles++] = {copyof(name), st.st_dev, st.st_ino, fd};
}

// The input that the file name is, or null.
const inputfile *inputat(const char *name) {
    struct stat st;
    if (stat(name, &st) != 0) return nullptr;
    for (int i = 0; i < numinputfiles; i++)
        if (inputfiles[i].dev == st.st_dev && inputfiles[i].ino == st.st_ino) return &inputfiles[i];
    return nullptr;
}

[[noreturn]] void stop() {
    vr_exit(1, nullptr, 0, __FILE__, __LINE__, exit_wait_optn);
}

// "cannot write file" with the reason, and the end of the run.
[[noreturn]] void writefailed(const char *name, int reason) {
    if (reason != 0)
        fprintf(stdout, "\n\n\nUnable to proceed (cannot write file '%s': %s)\n\n\n", name,
                strerror(reason));
    else
        fprintf(stdout, "\n\n\nUnable to proceed (cannot write file '%s')\n\n\n", name);
    stop();
}

// Copies the file `from` to the descriptor; the copy of a missing file is
// empty. False (errno set) when it cannot be read or written.
bool copyinto(const char *from, int fd) {
    const int in = open(from, O_RDONLY | O_CLOEXEC);
    if (in < 0) return errno == ENOENT;
    char buf[65536];
    for (;;) {
        const ssize_t n = read(in, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            const int reason = errno;
            close(in);
            errno = reason;
            return n == 0;
        }
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = write(fd, buf + done, (size_t)(n - done));
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) {
                const int reason = w < 0 ? errno : EIO;
                close(in);
                errno = reason;
                return false;
            }
            done += w;
        }
    }
}

// A stream over the descriptor of the result file o; null (errno set) when
// none can be made.
FILE *resultstream(outputfile *o, int fd) {
    outcookie *cookie = static_cast<outcookie *>(malloc(sizeof(outcookie)));
    if (cookie == nullptr) maerror("stream of an output file");
    *cookie = {fd, 0};
    cookie_io_functions_t io = {nullptr, cookiewrite, cookieseek, cookieclose};
    FILE *fp = fopencookie(cookie, "w", io);
    if (fp == nullptr) {
        const int reason = errno;
        close(fd);
        free(cookie);
        errno = reason;
        return nullptr;
    }
    forgetstream(fp);
    o->fp = fp;
    o->cookie = cookie;
    return fp;
}

// Opens the result file name for writing (mode 'w') or appending ('a')
// under its temporary name. Null with errno set when it cannot be created;
// only a file that was created is noted.
FILE *openresult(const char *name, char mode) {
    // No name, or the name of a folder, names no file to put a result in.
    struct stat st;
    const size_t len = strlen(name);
    if (len == 0) {
        errno = ENOENT;
        return nullptr;
    }
    if (name[len - 1] == '/' || (stat(name, &st) == 0 && S_ISDIR(st.st_mode))) {
        errno = EISDIR;
        return nullptr;
    }
    checkoutputname(name);
    outputfile *o = findoutput(name);
    if (o != nullptr && o->fp != nullptr) {
        // Still open: a second stream on it would reorder what both write.
        errno = EBUSY;
        return nullptr;
    }
    char temp[TEMPNAMELENGTH];
    temporaryname(name, temp, sizeof temp);
    int fd;
    if (mode == 'a' && o != nullptr && !o->committed && access(temp, F_OK) == 0) {
        // Written by this run before: appended to.
        fd = open(temp, O_WRONLY | O_APPEND | O_CLOEXEC);
    } else {
        // A new file, never through a link that stands at the temporary name.
        if (unlink(temp) != 0 && errno != ENOENT) return nullptr;
        fd = open(temp, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 && mode == 'a' && !copyinto(name, fd)) {
            const int reason = errno;
            close(fd);
            unlink(temp);
            errno = reason;
            return nullptr;
        }
    }
    if (fd < 0) return nullptr;
    o = noteoutput(name);
    o->committed = 0;
    return resultstream(o, fd);
}

// Opens name for reading: the run's own result from its temporary name,
// any other file as an input of the run. A directory opens but holds no
// data: it cannot be read (EISDIR).
FILE *openinput(const char *name, bool ownresult) {
    char temp[TEMPNAMELENGTH];
    if (ownresult) temporaryname(name, temp, sizeof temp);
    FILE *fp = fopen(ownresult ? temp : name, "r");
    if (fp == nullptr) return nullptr;
    struct stat st;
    if (fstat(fileno(fp), &st) != 0 || S_ISDIR(st.st_mode)) {
        const int reason = S_ISDIR(st.st_mode) ? EISDIR : errno;
        fclose(fp);
        errno = reason;
        return nullptr;
    }
    forgetstream(fp);
    addinputstream(fp);
    if (!ownresult) noteinput(name);
    return fp;
}

// True when name is a result file of this run not yet renamed into place.
bool pendingresult(const char *name) {
    const outputfile *o = findoutput(name);
    return o != nullptr && !o->committed;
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

// Opens a file; *reason is the system's reason when it cannot be opened.
// With several ranks they all agree: a file to write is opened on rank 0
// alone (the null device elsewhere); a file to read is opened on every rank
// once all have come here, so that a file rank 0 has just written is
// complete (a result of this run is read from its temporary name on every
// rank). When rank 0 cannot open it, no rank has it (all then stop or go
// through the same dialogue); when only another rank cannot, the run ends.
FILE *openagreed(const char *name, const char *mode, const char *descr, int *reason) {
    const bool reading = mode[0] == 'r';
    FILE *fp;
    if (rankcount() == 1) {
        fp = reading ? openinput(name, pendingresult(name)) : openresult(name, mode[0]);
        *reason = fp == nullptr ? errno : 0;
        return fp;
    }
    if (reading) rankbarrier();
    if (reading)
        fp = openinput(name, rankbcastint(rankroot() && pendingresult(name)) != 0);
    else
        fp = rankroot() ? openresult(name, mode[0]) : fopen("/dev/null", mode);
    *reason = rankbcastint(fp == nullptr ? errno : 0);
    const int atroot = rankbcastint(fp != nullptr);
    const int everywhere = rankallmin(fp != nullptr);
    if (atroot && !everywhere) {
        fprintf(stdout, "\n\n\nUnable to proceed (%s '%s' cannot be read by every process)\n\n",
                descr, name);
        stop();
    }
    if (!atroot && fp != nullptr) {
        closefile(fp);
        fp = nullptr;
    }
    return fp;
}

// The end of the run when a file cannot be opened and nobody can be asked
// for another name.
[[noreturn]] void cannotopen(const char *name, const char *descr, bool reading, int reason) {
    fprintf(stdout, "\n\n\nUnable to proceed (cannot %s the %s file '%s': %s)\n\n\n",
            reading ? "read" : "create", descr, name,
            reason != 0 ? strerror(reason) : "unknown reason");
    stop();
}

// An entered name: the end of the input stops the dialogue at once.
cvector askname(FILE *infp, const char *descr) {
    cvector entered = myfgets(infp);
    if (entered[0] == '\0' && (feof(infp) || ferror(infp))) {
        free_cvector(entered);
        fprintf(stdout,
                "\n\n\nUnable to proceed (end of input while asking for a file name for the "
                "%s)\n\n\n",
                descr);
        stop();
    }
    return entered;
}

// The renaming dialogue shared by the three opening functions, when the
// names can be asked for at a terminal. Returns 1 when another name than the
// given one was opened.
int openwithdialogue(FILE **fp, char *name, const char *descr, FILE *infp, const char *mode) {
    int reason = 0;
    *fp = openagreed(name, mode, descr, &reason);
    if (*fp != nullptr) return 0;
    bool reading = mode[0] == 'r';
    // A parameter file, a pipe or a closed input cannot answer: the run
    // names the file and the reason instead of taking the next lines for
    // file names.
    const int interactive =
        rankbcastint(infp != nullptr && fileno(infp) >= 0 && isatty(fileno(infp)));
    if (!interactive) cannotopen(name, descr, reading, reason);
    fprintf(stdout, "\n\n\nPlease enter a file name for the %s: ", descr);
    fflush(stdout);
    cvector entered = askname(infp, descr);
    int failures = 0;
    for (;;) {
        *fp = openagreed(entered, mode, descr, &reason);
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
            stop();
        }
        if (reading)
            fprintf(stdout, "File '%s' not found, please enter alternative name: ", entered);
        else
            fprintf(stdout, "File '%s' not created, please enter other name: ", entered);
        free_cvector(entered);
        fflush(stdout);
        entered = askname(infp, descr);
    }
}

} // namespace

cvector myfgets(FILE *infp) {
    return readline(infp);
}

cvector mygets() {
    return readline(stdin);
}

void temporaryname(const char *name, char *buf, size_t size) {
    snprintf(buf, size, "%s%s", name, TEMPSUFFIX);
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

bool openfiletocontinue(FILE **fp, const char *name, uint64_t length) {
    checkoutputname(name);
    outputfile *o = findoutput(name);
    if (o != nullptr && o->fp != nullptr) return false;
    char temp[TEMPNAMELENGTH];
    temporaryname(name, temp, sizeof temp);
    const int fd = open(temp, O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    if (ftruncate(fd, (off_t)length) != 0 || lseek(fd, 0, SEEK_END) != (off_t)length) {
        close(fd);
        return false;
    }
    o = noteoutput(name);
    o->committed = 0;
    o->resumable = 1;
    *fp = resultstream(o, fd);
    return *fp != nullptr;
}

void closefile(FILE *fp) {
    if (fp == nullptr) return;
    if (dropinputstream(fp)) {
        fclose(fp);
        return;
    }
    for (int i = 0; i < numoutputfiles; i++) {
        outputfile *o = &outputfiles[i];
        if (o->fp != fp) continue;
        o->fp = nullptr;
        bool failed = fflush(fp) != 0 || ferror(fp) != 0;
        if (fclose(fp) != 0) failed = true;
        const int reason = o->cookie->error;
        free(o->cookie);
        o->cookie = nullptr;
        if (failed) writefailed(o->name, reason);
        return;
    }
    fclose(fp);
}

void noteinputfile(const char *name) {
    noteinput(name);
}

bool isinputfile(const char *name) {
    return inputat(name) != nullptr;
}

void checkoutputname(const char *name) {
    char temp[TEMPNAMELENGTH];
    temporaryname(name, temp, sizeof temp);
    const char *outputs[2] = {name, temp};
    for (const char *output : outputs) {
        const inputfile *in = inputat(output);
        if (in == nullptr) continue;
        fprintf(stdout,
                "\n\n\nUnable to proceed (output file '%s' is the input file '%s': give the "
                "results another prefix with -prefix=)\n\n\n",
                output, in->name);
        stop();
    }
}

void commitresultfiles() {
    for (int i = 0; i < numoutputfiles; i++)
        if (!outputfiles[i].committed && outputfiles[i].fp != nullptr) closefile(outputfiles[i].fp);
    for (int i = 0; i < numoutputfiles; i++) {
        outputfile *o = &outputfiles[i];
        if (o->committed) continue;
        // An input that took the result's name meanwhile stays.
        checkoutputname(o->name);
        const int fd = open(o->temp, O_RDONLY | O_CLOEXEC);
        if (fd < 0 || fsync(fd) != 0) {
            const int reason = errno;
            if (fd >= 0) close(fd);
            writefailed(o->name, reason);
        }
        close(fd);
        if (rename(o->temp, o->name) != 0) writefailed(o->name, errno);
        o->committed = 1;
        o->resumable = 0;
    }
}

void removeresultfiles() {
    // The streams stay known (closeopenfiles may still close them); only the
    // temporary files are gone.
    for (int i = 0; i < numoutputfiles; i++) {
        outputfile *o = &outputfiles[i];
        if (o->committed || o->resumable) continue;
        unlink(o->temp);
    }
}

void setresumable(const char *name, int on) {
    outputfile *o = findoutput(name);
    if (o != nullptr && !o->committed) o->resumable = on != 0;
}

bool resultfilewritten(const char *name) {
    return findoutput(name) != nullptr;
}

int resultfilecount() {
    return numoutputfiles;
}

const char *resultfilename(int i) {
    return i >= 0 && i < numoutputfiles ? outputfiles[i].name : nullptr;
}

void forgetresultfiles() {
    for (int i = 0; i < numoutputfiles; i++) {
        free(outputfiles[i].name);
        free(outputfiles[i].temp);
        free(outputfiles[i].cookie);
    }
    free(outputfiles);
    outputfiles = nullptr;
    numoutputfiles = maxoutputfiles = 0;
    for (int i = 0; i < numinputfiles; i++) {
        free(inputfiles[i].name);
        close(inputfiles[i].fd);
    }
    free(inputfiles);
    inputfiles = nullptr;
    numinputfiles = maxinputfiles = 0;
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
            free(outputfiles[i].cookie);
            outputfiles[i].cookie = nullptr;
        }
}

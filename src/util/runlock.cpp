// The lock of the run's prefix.
#include "util/runlock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "util/exit.h"
#include "util/ranks.h"

// Guards an output prefix with an flock on the file outlockname. lockprefix releases any earlier
// lock, lets rank 0 call takelock, and shares the outcome so that all ranks continue or exit
// together. The open descriptor carries the lock until unlockprefix removes the file and closes
// it.
char outlockname[FILENAMELENGTH];

namespace {

int lockfd = -1;
// The name the held lock was taken under, kept apart because outlockname may change before the
// release.
char lockedname[FILENAMELENGTH];

enum { LOCKED = 0, CANNOTCREATE = 1, HELD = 2 };

// Takes the lock on rank 0. A run that ends removes the lock file while it
// holds the lock; one that waited for it then holds a removed file, so the
// lock counts only when the name still leads to the file locked.
int takelock(int *reason) {
    for (int tries = 0; tries < 100; tries++) {
        // Without O_TRUNC an existing file keeps its content, which the size test in unlockprefix
        // relies on. O_NOFOLLOW makes a symbolic link fail here, and O_CLOEXEC keeps an executed
        // program from inheriting the lock.
        const int fd = open(outlockname, O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0) {
            *reason = errno;
            return CANNOTCREATE;
        }
        if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
            *reason = errno;
            // The reason is saved before close, which may change errno.
            close(fd);
            return *reason == EWOULDBLOCK ? HELD : CANNOTCREATE;
        }
        struct stat held, named;
        if (fstat(fd, &held) == 0 && stat(outlockname, &named) == 0 &&
            held.st_dev == named.st_dev && held.st_ino == named.st_ino) {
            lockfd = fd;
            return LOCKED;
        }
        // The name now leads to another file or to none, so the next try opens it afresh.
        close(fd);
    }
    *reason = EAGAIN;
    return CANNOTCREATE;
}

} // namespace

void lockprefix(const char *prefix) {
    if (lockfd >= 0 && strcmp(lockedname, outlockname) == 0) return;
    unlockprefix();
    int reason = 0, outcome = LOCKED;
    if (rankroot()) outcome = takelock(&reason);
    outcome = rankbcastint(outcome);
    reason = rankbcastint(reason);
    if (outcome == HELD) {
        if (prefix[0] != '\0')
            fprintf(stdout,
                    "\n\n\nUnable to proceed (another run with the prefix '%s' is running (lock "
                    "file %s): wait until it has ended or give this run another prefix with "
                    "-prefix=)\n\n\n",
                    prefix, outlockname);
        else
            fprintf(stdout,
                    "\n\n\nUnable to proceed (another run with the default output names is "
                    "running in this folder (lock file %s): wait until it has ended or give this "
                    "run a prefix with -prefix=)\n\n\n",
                    outlockname);
        vr_exit(1, nullptr, 0, __FILE__, __LINE__, exit_wait_optn);
    }
    if (outcome == CANNOTCREATE) {
        fprintf(stdout, "\n\n\nUnable to proceed (cannot create the lock file '%s': %s)\n\n\n",
                outlockname, strerror(reason));
        vr_exit(1, nullptr, 0, __FILE__, __LINE__, exit_wait_optn);
    }
    snprintf(lockedname, sizeof lockedname, "%s", outlockname);
}

void unlockprefix() {
    if (lockfd < 0) return;
    struct stat held, named;
    // Unlinking must come before close: once the lock is free, another run could lock this same
    // file and then lose its name.
    if (fstat(lockfd, &held) == 0 && stat(lockedname, &named) == 0 && held.st_dev == named.st_dev &&
        held.st_ino == named.st_ino && held.st_size == 0 && !isinputfile(lockedname))
        unlink(lockedname);
    close(lockfd);
    lockfd = -1;
}

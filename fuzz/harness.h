// What the fuzzing harnesses share: the way back from a run that the input
// ended (vr_exit and maerror call vr_exithook, which jumps back into the
// harness instead of ending the process), a scratch file for readers that
// read a file by name or measure it, and the set-up of a small alignment.
//
// An orderly end of the run ("Unable to proceed", a quit) is not a finding;
// a crash, a sanitizer report, a leak, a hang or a trap of a harness is.
#pragma once

#include <unistd.h>

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "control/vorran.h"

namespace fuzzharness {

// Where the jump of the exit hook lands: the setjmp of runinput.
inline jmp_buf runend;

[[noreturn]] inline void backtoharness(int) {
    longjmp(runend, 1);
}

// Streams the harness opened for the run; closed when the run ends, however
// it ended.
inline FILE *opened[4] = {nullptr, nullptr, nullptr, nullptr};

inline FILE *keep(FILE *fp) {
    for (FILE *&slot : opened)
        if (slot == nullptr) {
            slot = fp;
            return fp;
        }
    abort();
}

// The name of this process's scratch file of the given kind.
inline const char *scratchname(const char *kind) {
    static char names[4][256];
    static int next = 0;
    char *name = names[next++ % 4];
    const char *dir = getenv("TMPDIR");
    snprintf(name, 256, "%s/vorran-fuzz-%s-%d", dir != nullptr ? dir : "/tmp", kind, (int)getpid());
    return name;
}

// Writes the bytes into the scratch file of the kind and returns its name.
inline const char *scratchfile(const char *kind, const uint8_t *data, size_t size) {
    const char *name = scratchname(kind);
    FILE *fp = fopen(name, "wb");
    if (fp == nullptr) abort();
    if (size > 0 && fwrite(data, 1, size, fp) != size) abort();
    fclose(fp);
    return name;
}

// A stream over the bytes (for the menu answers).
inline FILE *streamof(const char *kind, const uint8_t *data, size_t size) {
    FILE *fp = fopen(scratchfile(kind, data, size), "r");
    if (fp == nullptr) abort();
    return keep(fp);
}

// One of the shipped alignments, read and prepared as the driver does before
// the menu (names, coding, frequencies, the model guess, the menu defaults).
inline void loadfixture(const char *name) {
    char path[1024];
    snprintf(path, sizeof path, "%s/fixtures/alignments/%s", VORRAN_TESTDATA, name);
    setdefaults();
    FILE *fp = fopen(path, "r");
    if (fp == nullptr) abort();
    keep(fp);
    readsequencefile(fp, &Maxspc, &Maxseqc, &Identif, &Namestr, &Fullname, &Seqchars);
    preparealignment();
    setmenudefaults();
    clusterA = new_ivector(Maxspc);
    clusterB = new_ivector(Maxspc);
    clusterC = new_ivector(Maxspc);
    clusterD = new_ivector(Maxspc);
}

// The clean state before and after every input: no stream of the harness
// open, the whole run context reset, the exit hook in place.
inline void cleanup() {
    closeopenfiles();
    for (FILE *&slot : opened)
        if (slot != nullptr) {
            fclose(slot);
            slot = nullptr;
        }
    resetruncontext();
    vr_exithook = backtoharness;
}

} // namespace fuzzharness

// Runs the statement on one input: it may end the run as the program would;
// the harness then cleans up and goes on with the next input.
#define RUNINPUT(statement)                                                                        \
    do {                                                                                           \
        fuzzharness::cleanup();                                                                    \
        if (setjmp(fuzzharness::runend) == 0) {                                                    \
            statement;                                                                             \
        }                                                                                          \
        fuzzharness::cleanup();                                                                    \
    } while (0)

// Bounded line reader, the file-opening helpers with their renaming
// dialogue, and the record of the files a run reads and writes.
#pragma once

#include <cstdint>
#include <cstdio>

#include "util/containers.h"

// Where every interactive answer comes from: standard input or the parameter file.
extern FILE *stdinput_fp;

// Length of every file-name buffer of the run (2047 characters and the terminator).
#define FILENAMELENGTH 2048
// Length of the name under which a result file is written until the run has
// succeeded: the name with TEMPSUFFIX appended.
#define TEMPSUFFIX ".tmp"
#define TEMPNAMELENGTH (FILENAMELENGTH + 8)

// Reads one answer line of at most 99 characters into a new 100-character
// buffer (freed with free_cvector). A line cut short by end of input is empty.
cvector myfgets(FILE *infp);
cvector mygets();

// Open `name` in the given mode. When it cannot be opened and `infp` (where
// replacement names come from) is a terminal, the renaming dialogue asks
// for other names, at most 11 times; the end of that input stops it at once
// ("Unable to proceed (end of input while asking for a file name for the
// <descr>)"). Otherwise the run ends with the file named and the system's
// reason: "Unable to proceed (cannot read the <descr> file '<name>':
// <reason>)" or "(cannot create the <descr> file '<name>': <reason>)".
// openfiletoread returns 1 when a replacement name was used (it is then
// copied into `name`), 0 otherwise.
//
// A file opened for reading is an input of the run (unless it is one of the
// run's own results, which is then read from where the run wrote it). A file
// opened for writing or appending is a result of the run: it is written
// under its name with TEMPSUFFIX in the same folder (appending starts from a
// copy of the file as it was) and takes its name only when the run has
// succeeded (commitresultfiles); an input of the run is never opened for
// writing: "Unable to proceed (output file '<name>' is the input file
// '<input>': give the results another prefix with -prefix=)".
int openfiletoread(FILE **fp, char *name, const char *descr, FILE *infp);
void openfiletowrite(FILE **fp, char *name, const char *descr, FILE *infp);
void openfiletoappend(FILE **fp, char *name, const char *descr, FILE *infp);
// Continues the result file `name` that an interrupted run of the same
// prefix left under its temporary name, cut to `length` bytes and positioned
// at its end; it stays after a failed run (see setresumable). False when it
// cannot be opened or cut.
bool openfiletocontinue(FILE **fp, const char *name, uint64_t length);
// Closes the stream. For a stream that the opening functions opened for
// writing, a failed write (a full disk, for instance) ends the run:
// "Unable to proceed (cannot write file '<name>': <reason>)".
void closefile(FILE *fp);

// The temporary name of a result file (name and TEMPSUFFIX) into buf.
void temporaryname(const char *name, char *buf, size_t size);

// Notes the file `name`, when it exists, as an input of the run (compared by
// device and inode); for the inputs that are not opened with openfiletoread
// before the outputs are checked (a tree file only probed, a checkpoint).
void noteinputfile(const char *name);
// Ends the run when the output file `name` (or its temporary name) is one of
// the run's inputs; see openfiletowrite for the message.
void checkoutputname(const char *name);
// True when the file `name` is one of the run's inputs.
bool isinputfile(const char *name);

// The result files of this run: what the opening functions opened for
// writing or appending. A run that ends with an error (vr_exit with a code
// other than 0, maerror) removes their temporary files, so that the files
// of an earlier run of the prefix stay as they were and nothing half-written
// is left, except the files that a checkpoint names (setresumable), which a
// resumed run continues. commitresultfiles, at the successful end (also
// vr_exit with code 0), closes what is still open, flushes each file to the
// disk and renames it to its name; a failure there ends the run as above.
void commitresultfiles();
void removeresultfiles();
// on: the result file `name` is named by the checkpoint of a pass and stays
// under its temporary name when the run fails; off: an ordinary result again.
void setresumable(const char *name, int on);
// True when this run wrote the result file `name` (whether or not it has
// been renamed into place yet).
bool resultfilewritten(const char *name);
// The result files in the order they were first opened: count and names.
int resultfilecount();
const char *resultfilename(int i);
// Forgets the notes and the open streams without removing or closing
// anything (a reset of the run context).
void forgetresultfiles();
// Closes every stream that the opening functions opened and that is still
// open, as the end of the process would (for a harness that goes on after a
// run ended by its input; every stream must have been closed by closefile).
void closeopenfiles();

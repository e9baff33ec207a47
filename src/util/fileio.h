// Bounded line reader and the file-opening helpers with their renaming dialogue.
#pragma once

#include <cstdio>

#include "util/containers.h"

// Where every interactive answer comes from: standard input or the parameter file.
extern FILE *stdinput_fp;

// Length of every file-name buffer of the run (2047 characters and the terminator).
#define FILENAMELENGTH 2048

// Reads one answer line of at most 99 characters into a new 100-character
// buffer (freed with free_cvector). A line cut short by end of input is empty.
cvector myfgets(FILE *infp);
cvector mygets();

// Open `name` in the given mode; on failure ask for other names (read from
// `infp`), at most 11 times. openfiletoread returns 1 when a replacement name
// was used (it is then copied into `name`), 0 otherwise.
int openfiletoread(FILE **fp, char *name, const char *descr, FILE *infp);
void openfiletowrite(FILE **fp, char *name, const char *descr, FILE *infp);
void openfiletoappend(FILE **fp, char *name, const char *descr, FILE *infp);
// Closes the stream. For a stream that openfiletowrite or openfiletoappend
// opened, a failed write (a full disk, for instance) ends the run:
// "Unable to proceed (cannot write file '<name>': <reason>)".
void closefile(FILE *fp);

// The result files of the run: every file that openfiletowrite created and
// every file that openfiletoappend created because it did not exist yet. A
// run that ends with an error (vr_exit with a code other than 0, maerror)
// removes them all, the report included, so that no half-written result can
// be taken for a complete one; files that existed before the run and were
// only appended to are left alone.
void noteresultfile(const char *name);
// Removes every noted file.
void removeresultfiles();
// Forgets the notes and the open streams without removing or closing
// anything (a reset of the run context).
void forgetresultfiles();
// Closes every stream that the opening functions opened and that is still
// open, as the end of the process would (for a harness that goes on after a
// run ended by its input; every stream must have been closed by closefile).
void closeopenfiles();

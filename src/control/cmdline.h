// Command line, click-start dialogue, usage texts and output-file names.
#pragma once

#include "util/fileio.h"

extern char fileprefixname[FILENAMELENGTH];
extern char paramfilename[FILENAMELENGTH], outparamname[FILENAMELENGTH];

// Reads the command line. An argument that matches no switch, no named
// option and no file name ends the run before anything is read or written.
void scancmdline(int *extargc, char ***extargv);
// The output prefix from a named option (as -prefix= does).
void takeprefixvalue(const char *value);
void getintargv(int *argc, char ***argv);
// Rebuilds every output name as PREFIX.extension. rank is the
// prefix source: 1 the alignment name, 2 the user-tree name (fname when given,
// else infilename / intreename), other positive ranks keep fileprefixname, 0
// leaves the fixed names. Ends the run when the names would not fit.
void setfilenames(int rank, int nexusjoin, const char *fname);
// The fixed default names used while no prefix is known.
void setdefaultfilenames();
// The buffers of every file name derived from the prefix (those of the
// inputs read from there too, such as the quartet file and the subset
// matrix): their number and buffer i.
int outputnamecount();
char *outputnamebuffer(int i);
[[noreturn]] void printusage(const char *fname);
[[noreturn]] void printusagehhh(const char *fname);
[[noreturn]] void printversion();

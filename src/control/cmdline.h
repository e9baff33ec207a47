// Command line, click-start dialogue, usage texts and output-file names.
#pragma once

#include "util/fileio.h"

extern char fileprefixname[FILENAMELENGTH];
extern char infilename[FILENAMELENGTH], intreename[FILENAMELENGTH];
extern char paramfilename[FILENAMELENGTH], insubsetmatrname[FILENAMELENGTH];
extern char outfilename[FILENAMELENGTH], outtreename[FILENAMELENGTH];
extern char outdistname[FILENAMELENGTH], outtstvname[FILENAMELENGTH];
extern char outeditdistname[FILENAMELENGTH], outsitefreqsname[FILENAMELENGTH];
extern char outlmepsname[FILENAMELENGTH], outlmsvgname[FILENAMELENGTH];
extern char outqlistname[FILENAMELENGTH], outlmaptabname[FILENAMELENGTH];
extern char outallquartname[FILENAMELENGTH], outallquartlhname[FILENAMELENGTH];
extern char outsitelhname[FILENAMELENGTH], outsitelhbname[FILENAMELENGTH];
extern char outsiteratename[FILENAMELENGTH], outsiteratebname[FILENAMELENGTH];
extern char outparamname[FILENAMELENGTH], outpstepname[FILENAMELENGTH];
extern char outptordername[FILENAMELENGTH], outptallname[FILENAMELENGTH];
extern char nexallname[FILENAMELENGTH], nexptordername[FILENAMELENGTH];
extern char nexptsplitsname[FILENAMELENGTH], ptsplitsfilename[FILENAMELENGTH];
extern char tvstatsfilename[FILENAMELENGTH], splitoccurfilename[FILENAMELENGTH];
extern char aliinfofilename[FILENAMELENGTH], aliinfonumfilename[FILENAMELENGTH];

void scancmdline(int *extargc, char ***extargv);
void getintargv(int *argc, char ***argv);
// Rebuilds every output name as PREFIX.extension. setprefix_optn is the
// prefix source: 1 the alignment name, 2 the user-tree name (fname when given,
// else infilename / intreename), other positive ranks keep fileprefixname, 0
// leaves the fixed names. Ends the run when the names would not fit.
void setfilenames(int setprefix_optn, int savenexusjoin_optn, int infiletype, const char *fname);
// The fixed default names used while no prefix is known.
void setdefaultfilenames();
[[noreturn]] void printusage(const char *fname);
[[noreturn]] void printusagehhh(const char *fname);
[[noreturn]] void printversion(const char *fname);

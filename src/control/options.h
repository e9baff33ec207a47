// The run's settings that belong to run control alone. Every other setting is
// declared by the subsystem that acts on it. Defaults come in two sets
// (setdefaults before the command line, setmenudefaults when the menu starts).
#pragma once

// Where the output-file prefix came from: 0 none, 1 input file, 2 user-tree
// file, 4 the -prefix= switch.
extern int setprefix_optn;
extern int paramfile_optn;
// -threads=N: the number of worker threads asked for (0: not given, all the
// cores the process may use).
extern int threads_optn;
// The largest number of threads -threads= accepts.
#define MAXTHREADS 1024

void setdefaults();
// The start-of-menu defaults, including the sequence-number rule.
void setmenudefaults();

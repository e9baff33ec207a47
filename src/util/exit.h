// The ends of a run: the out-of-memory stop and the single exit point, with
// the exit setting they share. Every layer may stop the run through these;
// the top only decides when.
#pragma once

// 1: the user must press return before the process ends (set for a start
// by double-click, where the console window would close at once).
extern int exit_wait_optn;

// Prints "Unable to proceed (lack of memory: <message>)" and ends with exit code 1.
// Both ends put the run's result files in place when the code is 0 and
// remove them when it is not (see commitresultfiles in util/fileio.h).
[[noreturn]] void maerror(const char *message);

// Ends the process. exitstr (if given) goes to the error stream, followed by
// " (file:line)" when printline is set; with dowait the user must press return.
[[noreturn]] void vr_exit(int exitcode, const char *exitstr, int printline, const char *fname,
                          int fline, int dowait);

// Null in the program. A fuzzing harness sets it so that a run ended by bad
// input returns to the harness instead of ending the process: vr_exit and
// maerror call it with the exit code after their messages (and after the
// removal of the result files). It must not return (the harnesses jump back
// to their loop); if it does, the process ends as usual.
extern void (*vr_exithook)(int exitcode);

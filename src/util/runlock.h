// One run per prefix: a run holds a lock on its output prefix for its whole
// life, so that a second run with the same prefix in the same folder is
// refused at once instead of mixing its files with the first one's.
#pragma once

#include "util/fileio.h"

// PREFIX.lock (without a prefix "outlock"): the file the lock is taken on.
extern char outlockname[FILENAMELENGTH];

// Takes the lock (flock on outlockname, created when missing) for the rest
// of the run; a lock the run holds under another name is released first.
// When another run holds it: "Unable to proceed (another run with the
// prefix '<prefix>' is running (lock file <name>): wait until it has ended or
// give this run another prefix with -prefix=)"; when the file cannot be
// created: "Unable to proceed (cannot create the lock file '<name>':
// <reason>)"; exit code 1. The lock of a run that died is free again (the
// system releases it with the process). With several ranks rank 0 takes it
// and every rank learns the outcome (a collective call). prefix is what the
// message shows (empty: the fixed default names).
void lockprefix(const char *prefix);
// Releases the lock and removes its file when it is still the file that was
// locked, empty and no input of the run. The ends of the run (vr_exit,
// maerror) call it.
void unlockprefix();

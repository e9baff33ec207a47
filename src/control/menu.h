// The interactive settings menu, read from standard input or the parameter file.
#pragma once

#include <cstdio>

// Start-of-menu defaults, menu loop and final check. Returns when the user
// confirms with "y"; ends the run on "q" or when the input ends.
void setoptions(FILE *param_in);

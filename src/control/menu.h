// The interactive settings menu, read from standard input or the parameter file.
#pragma once

#include <cstdio>

// Start-of-menu defaults, menu loop and final check. Returns when the user
// confirms with "y"; ends the run on "q" or when the input ends.
void setoptions(FILE *param_in);

// Data-type and amino-acid model guesses, remembered so the menu can return to them.
extern int auto_datatype, guessdata_optn, auto_aamodel, guessauto_aamodel;
extern int guessaamodel_optn; // the guessed amino-acid model, a row of aamodels

// Remembers the guessed data type and amino-acid model (auto_datatype,
// auto_aamodel, guessaamodel_optn) so that the menu can return to them.
void rememberguesses();

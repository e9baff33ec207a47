// Names of the twelve voting schemes of the puzzling step.
#pragma once

// The voting scheme of the puzzling steps (1 to NUMVOTINGSCHEMES).
extern int pstep_voting_optn;

#define NUMVOTINGSCHEMES 12

const char *voting_string(int scheme);

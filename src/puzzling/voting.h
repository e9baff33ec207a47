// Names of the twelve voting schemes of the puzzling step.
#pragma once

#define NUMVOTINGSCHEMES 12

const char *voting_string(int scheme);

// NEXUS taxa block shared by every NEXUS output file.
#pragma once

#include <cstdio>

void fprintfnexustaxablock(FILE *nexusfp, int maxspc);

// Quartet numbering and the packed store of 4-bit quartet codes.
#pragma once

#include "util/containers.h"

extern uli Numquartets;
extern unsigned char *quartetinfo;
// Topology weights and orders of the quartet under evaluation.
extern dvector qweight, sqdiff;
extern ivector qworder, sqorder;

uli quart2num(int a, int b, int c, int d);
uli numquarts(int maxspc);
unsigned char *callocquartets(int taxa);
void freequartets();
unsigned char readquartet(int a, int b, int c, int d);
void writequartet(int a, int b, int c, int d, unsigned char info);
void compnumqts();

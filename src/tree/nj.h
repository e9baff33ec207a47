// Neighbour joining and the most probable rate category of each site.
#pragma once

#include <cstdio>

#include "tree/tree.h"

extern ivector bestrate; // per pattern: 0 invariable, k = Gamma category k
extern int bestratefound;

void njtree(FILE *fp, int clockmode);
void njdistantree(Tree *tr);
void findbestratecombination();
void printbestratecombination(FILE *fp);
void printbestratecombinationtofile(FILE *fp, int rhettype);

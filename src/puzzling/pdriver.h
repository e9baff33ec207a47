// Tree reconstruction by quartet puzzling: the quartet phase, the puzzling
// steps and the consensus tree.
#pragma once

#include <cstdio>

#include "util/containers.h"

// The whole reconstruction: all quartets evaluated (or read from the quartet
// file, with -rssm together with the subset file), the puzzling steps, and
// the majority-rule consensus with its support values (makeconsensus), ready
// to be written by writeconsensustree.
void recon_tree();

// numtrial puzzling steps: each with its taxon order (fixed; subset-aware
// when a subset file has been read; or random; the outgroup first with
// rootstart for fixed and random orders), one step tree, its splits into the
// split counts and its canonical string into the list of distinct trees, and
// the optional per-step files.
void allpstep(uli numtrial, int fixedorder, int rootstart, int rootquartsonly);

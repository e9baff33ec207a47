// Likelihood mapping: taxon clusters.
#pragma once

#include "util/containers.h"

extern ivector clusterA, clusterB, clusterC, clusterD; // members, 0-based
extern int clustA, clustB, clustC, clustD;             // cluster sizes

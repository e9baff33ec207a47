// Counts of the quartets by class, filled by the all-quartet pass.
#pragma once

#include "util/containers.h"

extern uli fullresqs, partresqs, unresqs, missingqs, badqs;

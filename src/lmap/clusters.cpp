// The taxon clusters of likelihood mapping, filled by the settings menu.
#include "lmap/lmap.h"

ivector clusterA = nullptr, clusterB = nullptr, clusterC = nullptr, clusterD = nullptr;
int clustA = 0, clustB = 0, clustC = 0, clustD = 0;

// The run context owned by the driver.
#include "control/driver.h"

FILE *tmpfp = nullptr;
int Maxbrnch = 0;

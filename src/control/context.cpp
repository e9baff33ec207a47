// The run context owned by the driver: the analysis selection, the open
// streams and the counts shared by the analyses.
#include <cstdio>

#include "control/driver.h"

const char *const VORRAN_VERSION = "1.0";

int typ_optn = 0;
int vorranmode = 0;
int Maxbrnch = 0;

FILE *seqfp = nullptr, *utfp = nullptr, *ofp = nullptr, *tfp = nullptr, *dfp = nullptr;
FILE *tmpfp = nullptr, *qptorder = nullptr, *qptlist = nullptr, *stdinput_fp = nullptr;
FILE *tstvfp = nullptr, *editdistfp = nullptr, *sitefreqsfp = nullptr, *triepsfp = nullptr;
FILE *trisvgfp = nullptr, *lmaptabfp = nullptr, *unresfp = nullptr, *aliinfofp = nullptr;
FILE *aliinfonumfp = nullptr, *splitoccurfp = nullptr;

int numutrees = 0;
int psteptreestrlen = 0;

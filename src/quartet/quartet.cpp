// The quartet settings and class counts of the run.
#include "quartet/quartet.h"

int quartcrit_optn = 0, approxqp_optn = 0;
int show_optn = 0;
int savequart_optn = 0, readquart_optn = 0;
int savequartlh_optn = 0, saveqlhblen_optn = 0, saveqlhbin_optn = 0;
FILE *unresfp = nullptr;
char outqlistname[FILENAMELENGTH], outallquartname[FILENAMELENGTH];
char outallquartlhname[FILENAMELENGTH];

uli fullresqs = 0, partresqs = 0, unresqs = 0, missingqs = 0, badqs = 0;
ulimatrix qinfomatr = nullptr;
ulivector badtaxon = nullptr;

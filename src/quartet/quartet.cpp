// The quartet settings and class counts of the run.
#include "quartet/quartet.h"

#include "quartet/checkpoint.h"
#include "quartet/quartpass.h"
#include "quartet/quartstore.h"

int quartcrit_optn = 0, approxqp_optn = 0;
int show_optn = 0;
int savequart_optn = 0, readquart_optn = 0;
int savequartlh_optn = 0, saveqlhblen_optn = 0, saveqlhbin_optn = 0;
FILE *unresfp = nullptr;
char outqlistname[FILENAMELENGTH], outallquartname[FILENAMELENGTH];
char outallquartlhname[FILENAMELENGTH];

uli fullresqs = 0, partresqs = 0, unresqs = 0, missingqs = 0, badqs = 0;
// Both tables start out null, so their memory has to be allocated before a pass counts into them.
ulimatrix qinfomatr = nullptr;
ulivector badtaxon = nullptr;

void resetquartetcontext() {
    quartcrit_optn = approxqp_optn = 0;
    show_optn = 0;
    savequart_optn = readquart_optn = 0;
    savequartlh_optn = saveqlhblen_optn = saveqlhbin_optn = 0;
    unresfp = nullptr;
    // Only the first byte is cleared, which is enough to make each name an empty string.
    outqlistname[0] = outallquartname[0] = outallquartlhname[0] = '\0';
    fullresqs = partresqs = unresqs = missingqs = badqs = 0;
    resetcheckpointcontext();
    freequartettables();
    freequartets();
    Numquartets = 0;
    // The weight and order arrays are released first and their pointers nulled afterwards, so that
    // no later code can reach freed memory through them. unresfp, in contrast, is only set to null
    // above, without being closed here.
    free_dvector(qweight);
    free_dvector(sqdiff);
    free_ivector(qworder);
    free_ivector(sqorder);
    qweight = sqdiff = nullptr;
    qworder = sqorder = nullptr;
}

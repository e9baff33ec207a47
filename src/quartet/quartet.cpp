// The quartet settings and class counts of the run.
#include "quartet/quartet.h"

#include "quartet/checkpoint.h"
#include "quartet/quartpass.h"
#include "quartet/quartstore.h"
#include "util/settingdefaults.h"

// Holds the quartet analyses' shared state as plain globals, which start from constants or
// DEFAULTS, and has one reset that restores those values and also clears the checkpoint settings,
// the quartet store and the puzzling weight and order vectors.
int quartcrit_optn = 0, approxqp_optn = 0;
int show_optn = DEFAULTS.show_optn;
int savequart_optn = DEFAULTS.savequart_optn, readquart_optn = DEFAULTS.readquart_optn;
int savequartlh_optn = DEFAULTS.savequartlh_optn, saveqlhblen_optn = DEFAULTS.saveqlhblen_optn;
int saveqlhbin_optn = 0;
FILE *unresfp = nullptr;
char outqlistname[FILENAMELENGTH], outallquartname[FILENAMELENGTH];
char outallquartlhname[FILENAMELENGTH];

uli fullresqs = 0, partresqs = 0, unresqs = 0, missingqs = 0, badqs = 0;
ulimatrix qinfomatr = nullptr;
ulivector badtaxon = nullptr;

// Repeats the initial values given at the definitions above, so a changed default or a new setting
// has to be entered in both places.
void resetquartetcontext() {
    quartcrit_optn = approxqp_optn = 0;
    show_optn = DEFAULTS.show_optn;
    savequart_optn = DEFAULTS.savequart_optn;
    readquart_optn = DEFAULTS.readquart_optn;
    savequartlh_optn = DEFAULTS.savequartlh_optn;
    saveqlhblen_optn = DEFAULTS.saveqlhblen_optn;
    saveqlhbin_optn = 0;
    unresfp = nullptr;
    outqlistname[0] = outallquartname[0] = outallquartlhname[0] = '\0';
    fullresqs = partresqs = unresqs = missingqs = badqs = 0;
    resetcheckpointcontext();
    freequartettables();
    freequartets();
    Numquartets = 0;
    free_dvector(qweight);
    free_dvector(sqdiff);
    free_ivector(qworder);
    free_ivector(sqorder);
    // The pointers still hold the freed addresses unless cleared, and a second reset would then
    // free the same vectors again.
    qweight = sqdiff = nullptr;
    qworder = sqorder = nullptr;
}

// The settings and files of the tree lists, splits and consensus, and their run-wide state.
#include "consensus/consensus.h"

int consensus_optn = 0;
int conssub50_optn = 0;
int qsupport_optn = 0;
int listqptrees_optn = 0;
int saveptall_optn = 0;
int saveptsplitsfile_optn = 0, savesplitoccurfile_optn = 0;
int psteptreestrlen = 0;
int savenexus_optn = 0, savenexusjoin_optn = 1, savenexusptorder_optn = 0,
    savenexusptsplits_optn = 0;

FILE *qptorder = nullptr, *qptlist = nullptr, *splitoccurfp = nullptr;
char outpstepname[FILENAMELENGTH], outptordername[FILENAMELENGTH];
char outptallname[FILENAMELENGTH], ptsplitsfilename[FILENAMELENGTH];
char splitoccurfilename[FILENAMELENGTH];
char nexallname[FILENAMELENGTH], nexptordername[FILENAMELENGTH];
char nexptsplitsname[FILENAMELENGTH];

treelistitemtype *psteptreelist = nullptr;
int psteptreenum = 0, psteptreesum = 0;
int itemcount = 0;

cmatrix biparts = nullptr;
int splitlength = 0;
ulivector splitcomptemp = nullptr;
// Size 0 means no table yet; the fill test in makenewsplitentries then has growindex allocate the
// first one before any lookup.
splithash splitindex = {nullptr, 0};
ulivector splitpatterns = nullptr;
ivector splitsizes = nullptr;
ulivector splitfreqs = nullptr;
// numbiparts counts the entries in use and maxbiparts the entries allocated; the three arrays
// above grow together, so one capacity serves them all.
uli numbiparts = 0, maxbiparts = 0;

cmatrix consbiparts = nullptr;
ivector consconfid = nullptr;
ivector conssizes = nullptr;
// Set by makeconsensus; consincluded equals consfifty or, with conssub50_optn, conscongruent.
int consfifty = 0, conscongruent = 0, consincluded = 0;
qsupportarr_t *qsupportarr = nullptr;

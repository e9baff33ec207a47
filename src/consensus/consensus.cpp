// The settings and files of the tree lists, splits and consensus, and their run-wide state.
#include "consensus/consensus.h"
#include "util/settingdefaults.h"

// Starts the settings at their DEFAULTS entries and the run state empty. resetconsensuscontext
// assigns the same starting values again, so a variable added here usually needs a line there as
// well.
int consensus_optn = DEFAULTS.consensus_optn;
int conssub50_optn = DEFAULTS.conssub50_optn;
int qsupport_optn = DEFAULTS.qsupport_optn;
int listqptrees_optn = DEFAULTS.listqptrees_optn;
int saveptall_optn = DEFAULTS.saveptall_optn;
int saveptsplitsfile_optn = DEFAULTS.saveptsplitsfile_optn;
int savesplitoccurfile_optn = DEFAULTS.savesplitoccurfile_optn;
int psteptreestrlen = 0;
int savenexus_optn = DEFAULTS.savenexus_optn, savenexusjoin_optn = DEFAULTS.savenexusjoin_optn;
int savenexusptorder_optn = DEFAULTS.savenexusptorder_optn;
int savenexusptsplits_optn = DEFAULTS.savenexusptsplits_optn;

// While splitoccurfp is null, makenewsplitentries opens and closes the occurrence file itself;
// when it is already open, it stays open.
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
// Size 0 makes the first counted split build a table through growindex before any lookup masks
// with size - 1.
splithash splitindex = {nullptr, 0};
ulivector splitpatterns = nullptr;
ivector splitsizes = nullptr;
ulivector splitfreqs = nullptr;
// Entries in use and entries allocated; the split arrays grow when the two are equal.
uli numbiparts = 0, maxbiparts = 0;

cmatrix consbiparts = nullptr;
ivector consconfid = nullptr;
ivector conssizes = nullptr;
int consfifty = 0, conscongruent = 0, consincluded = 0;
qsupportarr_t *qsupportarr = nullptr;

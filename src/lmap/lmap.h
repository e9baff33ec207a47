// Likelihood mapping: settings, taxon clusters, output files, the counters,
// the classification of one quartet, the diagrams and the table file.
#pragma once

#include <cstdint>
#include <cstdio>

#include "util/containers.h"
#include "util/fileio.h"

extern int numclust; // likelihood-mapping clusters (1 = none)
extern uli lmqts;    // random quartets for likelihood mapping (0 = all)

extern ivector clusterA, clusterB, clusterC, clusterD; // members, 0-based
extern int clustA, clustB, clustC, clustD;             // cluster sizes

// The diagrams (EPS, SVG) and the table file (-wlmaptab).
extern int lmapeps_optn, lmapsvg_optn, lmapcol_optn, savelmaptab_optn;
extern FILE *triepsfp, *trisvgfp, *lmaptabfp;
extern char outlmepsname[FILENAMELENGTH], outlmsvgname[FILENAMELENGTH];
extern char outlmaptabname[FILENAMELENGTH];

// Counters: Maxspc + 1 rows of LMCOLUMNS. Row i < Maxspc counts the quartets
// that contain sequence i, row Maxspc counts every quartet once. Columns 0..6
// are the areas 1..7, columns 7..9 the regions a1, a2, a3. Allocated by the
// driver before the analysis.
#define LMCOLUMNS 10
#define LMREGION1 7
extern ulimatrix qcountarray;

// Returns the settings, clusters and file values of likelihood mapping to
// their initial values and frees the cluster tables.
void resetlmapcontext();

// The cluster file (-lmclust=FILE): its name, and the clusters read from it
// (n = 0 before it is read): their names, in the order of the file, and
// members (0-based sequence numbers).
extern int lmclust_optn;
extern char lmclustfilename[FILENAMELENGTH];
const int CLUSTERNAMELENGTH = 100;
struct clusterfiledata {
    int n = 0;
    char names[4][CLUSTERNAMELENGTH + 1] = {};
    ivector members[4] = {};
    int sizes[4] = {};
};
extern clusterfiledata lmclusterfile;
// 1 while the clusters of the analysis are those of the cluster file: the
// diagrams then show their names at the corners and the report names them.
extern int clusterfilenames;
// Reads the clusters of the cluster file (see clusterfile.cpp) into
// lmclusterfile, checking every name against the alignment; a file that
// cannot be read or holds anything else than 2, 3 or 4 clusters of the
// alignment's sequences (each in one at most, and as many as the mapping
// needs: two in each of two clusters, two in the third of three) ends the
// run with a message that names the file and what is wrong.
void readclusterfile(const char *filename);
// Makes the clusters of the file those of the analysis (clusterA ...,
// numclust) and sets clusterfilenames; nothing when no file has been read.
void useclusterfile();
// Forgets the cluster file and its clusters (part of resetlmapcontext).
void resetclusterfile();

// Sets Numquartets to the number of quartets the analysis uses: the sample
// size lmqts when set, else all quartets of the clusters, else of all taxa.
void compnumqts();

// The classification of one quartet. For the quartet (t1, t2, t3, t4)
// topology 1 is t1t2|t3t4, topology 2 t1t3|t2t4 and topology 3 t1t4|t2t3.
typedef struct {
    double w[3]; // normalised likelihood weights of topologies 1..3
    int region;  // 1..3: the topology with the largest weight
    int area;    // 1..7: corner (1..3), edge (4: 1-2, 5: 2-3, 6: 1-3), centre (7)
} lmpoint;

void lmclassify(double b1, double b2, double b3, lmpoint *p);

// Classifies the quartet with log-likelihoods b1..b3, counts its region and
// area in the totals row and the rows of t1..t4, and plots it. bl1..bl3 are
// the internal branch lengths (coltype 2 colours by the number at most
// minlen); coltype 1 colours by area, any other value draws plain dots.
void makelmpoint(FILE *fpeps, FILE *fpsvg, double b1, double b2, double b3, int t1, int t2, int t3,
                 int t4, ulimatrix countarr, double bl1, double bl2, double bl3, double minlen,
                 int coltype);

// The whole analysis: quartets drawn by the cluster mode and the sample size,
// evaluated exactly when quartcrit is 1 (else approximately), counted in
// countarr and drawn into the enabled diagrams.
void map_lklhd(int quartcrit, ulimatrix countarr);
// The hash of what changes the mapping or its diagrams besides the alignment
// and the model (approx: approximate likelihoods; the clusters, the sample
// size, the diagrams and their colours): the settings fingerprint of its
// checkpoints.
uint64_t mappingsettings(int approx);

// The diagrams: head, dots given by the weights (w1, w2) of topologies 1 and
// 2, and the tail with the region and area percentages of the totals row.
// The dot writers write to each document enabled by lmapeps_optn and
// lmapsvg_optn.
void initeps(FILE *ofp);
void initsvg(FILE *ofp);
void plotlmpoint(FILE *epsofp, FILE *svgofp, double w1, double w2);
void plotlmpointcolor(FILE *epsofp, FILE *svgofp, double w1, double w2, int red, int green,
                      int blue);
void finisheps(FILE *ofp, ulimatrix countarr);
void finishsvg(FILE *ofp, ulimatrix countarr);

// The likelihood-mapping table (tab-separated, one line per sequence and an
// "Overall" line without line end). The likelihood-mapping form comes from
// the counters; the quartet-puzzling form from the per-sequence quartet
// counters qinfo (rows indexed by quartet code, row 8 all quartets of a
// sequence) and the numbers of quartets by class. The put functions create
// the file outlmaptabname and write it.
void writelmaptab(FILE *fp, ulimatrix countarr);
void writelmaptabqp(FILE *fp, ulimatrix qinfo, uli fullres, uli partres, uli unres, uli missing);
void putlmaptab(ulimatrix countarr);
void putlmaptabqp(ulimatrix qinfo, uli fullres, uli partres, uli unres, uli missing);

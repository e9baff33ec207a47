#include "alignment/reader.h"
// The NEXUS taxa block written at the head of every NEXUS output file.

void fprintfnexustaxablock(FILE *nexusfp, int maxspc) {
    fprintf(nexusfp, "BEGIN Taxa;\n");
    fprintf(nexusfp, "  DIMENSIONS NTAX=%d;\n", maxspc);
    fprintf(nexusfp, "  TAXLABELS\n");
    for (int i = 0; i < maxspc; i++) {
        fprintf(nexusfp, "    [%d] ", i + 1);
        fputid(nexusfp, i);
        fprintf(nexusfp, "\n");
    }
    fprintf(nexusfp, "  ;\n");
    fprintf(nexusfp, "END; [Taxa]\n");
}

// The likelihood-mapping table file: per sequence the number of its quartets
// and the percentages of resolved, partly resolved and unresolved ones, then
// an "Overall" line. Tab-separated, the last line without line end.
#include "alignment/reader.h"
#include "lmap/lmap.h"

namespace {

// A share in per cent; a sequence in no quartet (excluded from every
// cluster) gets 0 instead of a division by zero.
double share(double part, double whole) {
    return whole > 0.0 ? part * 100.0 / whole : 0.0;
}

void putshares(FILE *fp, double res, double part, double unres, double whole) {
    fprintf(fp, "\t%.4f", share(res, whole));
    fprintf(fp, "\t%.4f", share(part, whole));
    fprintf(fp, "\t%.4f", share(unres, whole));
}

} // namespace

void writelmaptab(FILE *fp, ulimatrix countarr) {
    double grand = 0.0, res = 0.0, part = 0.0, unres = 0.0;
    for (int i = 0; i < Maxspc; i++) {
        const uli *c = countarr[i];
        double r = (double)c[0] + c[1] + c[2];
        double p = (double)c[3] + c[4] + c[5];
        double u = c[6];
        double sum = r + p + u;
        fprintf(fp, "%s", seqname(i));
        fprintf(fp, "\t%lu", (unsigned long)sum);
        putshares(fp, r, p, u, sum);
        fprintf(fp, "\n");
        grand += sum;
        res += r;
        part += p;
        unres += u;
    }
    // Every quartet is counted once for each of its four sequences.
    fprintf(fp, "Overall");
    fprintf(fp, "\t%lu", (unsigned long)(grand / 4.0));
    putshares(fp, res, part, unres, grand);
}

void writelmaptabqp(FILE *fp, ulimatrix qinfo, uli fullres, uli partres, uli unres, uli missing) {
    for (int i = 0; i < Maxspc; i++) {
        double r = (double)qinfo[1][i] + qinfo[2][i] + qinfo[4][i];
        double p = (double)qinfo[3][i] + qinfo[5][i] + qinfo[6][i];
        double u = qinfo[7][i];
        double all = qinfo[8][i];
        fprintf(fp, "%s\t%ld", seqname(i), (long)qinfo[8][i]);
        putshares(fp, r, p, u, all);
        fprintf(fp, "\n");
    }
    double sum = (double)fullres + partres + unres + missing;
    fprintf(fp, "Overall");
    fprintf(fp, "\t%ld", (long)sum);
    putshares(fp, fullres, partres, unres, sum);
}

void putlmaptab(ulimatrix countarr) {
    openfiletowrite(&lmaptabfp, outlmaptabname, "likelihood mapping table", stdinput_fp);
    writelmaptab(lmaptabfp, countarr);
    closefile(lmaptabfp);
    lmaptabfp = nullptr;
}

void putlmaptabqp(ulimatrix qinfo, uli fullres, uli partres, uli unres, uli missing) {
    openfiletowrite(&lmaptabfp, outlmaptabname, "likelihood mapping table", stdinput_fp);
    writelmaptabqp(lmaptabfp, qinfo, fullres, partres, unres, missing);
    closefile(lmaptabfp);
    lmaptabfp = nullptr;
}

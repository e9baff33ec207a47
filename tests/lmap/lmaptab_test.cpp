// The likelihood-mapping table file in its two forms: from the mapping
// counters and from the quartet counters of a reconstruction.
#include <vector>

#include "lmaptest.h"
#include "support/runprog.h"
#include "support/text.h"

using namespace lmaptest;
using testsupport::fmt;

namespace {

// Name, number, and three shares of `all` ("%.4f" per cent).
std::string line(const std::string &name, unsigned long n, double r, double p, double u,
                 double all) {
    return name + "\t" + std::to_string(n) + "\t" + fmt("%.4f", all ? 100 * r / all : 0) + "\t" +
           fmt("%.4f", all ? 100 * p / all : 0) + "\t" + fmt("%.4f", all ? 100 * u / all : 0);
}

std::string line(const std::string &name, unsigned long n, double r, double p, double u) {
    return line(name, n, r, p, u, (double)n);
}

TEST(LmapTable, MappingFormFromTheAreaCountsOfEachSequence) {
    setsequences(5);
    // Quartets of 5 sequences with their areas; sequence 5 (index 4) is in
    // none of them, as when it is excluded from the clusters.
    struct q {
        int t[4];
        int area;
    } quartets[] = {{{0, 1, 2, 3}, 1}, {{0, 1, 2, 3}, 4}, {{0, 1, 2, 3}, 7},
                    {{0, 1, 2, 3}, 3}, {{0, 1, 2, 3}, 6}, {{0, 1, 2, 3}, 2}};
    std::vector<std::vector<double>> cls(5, std::vector<double>(3, 0.0));
    for (const q &x : quartets)
        for (int r : x.t) {
            qcountarray[r][x.area - 1]++;
            // regions must not enter the table
            qcountarray[r][7]++;
            cls[r][x.area <= 3 ? 0 : x.area <= 6 ? 1 : 2] += 1;
        }
    std::string want;
    double all[3] = {0, 0, 0};
    unsigned long grand = 0;
    for (int i = 0; i < 5; i++) {
        unsigned long n = (unsigned long)(cls[i][0] + cls[i][1] + cls[i][2]);
        want += line(Namestr[i], n, cls[i][0], cls[i][1], cls[i][2]) + "\n";
        for (int k = 0; k < 3; k++) all[k] += cls[i][k];
        grand += n;
    }
    // Overall: every quartet once, shares of all counts; no line end.
    EXPECT_EQ(grand, 24u);
    want += line("Overall", grand / 4, all[0], all[1], all[2], grand);
    EXPECT_EQ(capturewriter([](FILE *f) { writelmaptab(f, qcountarray); }), want);
    EXPECT_NE(want.find("s5\t0\t0.0000\t0.0000\t0.0000\n"), std::string::npos);
    EXPECT_NE(want.find("Overall\t6\t50.0000\t33.3333\t16.6667"), std::string::npos);
}

TEST(LmapTable, PuzzlingFormFromTheQuartetCodesOfEachSequence) {
    setsequences(4);
    ulimatrix qinfo = new_ulimatrix(9, 4);
    // Per sequence: counts by quartet code 0..7 and the total in row 8.
    const uli codes[4][8] = {{0, 3, 1, 0, 2, 1, 0, 1},
                             {1, 0, 0, 2, 0, 0, 1, 0},
                             {0, 1, 1, 1, 1, 1, 1, 1},
                             {0, 0, 0, 0, 0, 0, 0, 0}};
    for (int i = 0; i < 4; i++) {
        uli n = 0;
        for (int c = 0; c < 8; c++) {
            qinfo[c][i] = codes[i][c];
            n += codes[i][c];
        }
        qinfo[8][i] = n;
    }
    std::string want;
    for (int i = 0; i < 4; i++) {
        const uli *c = codes[i];
        want += line(Namestr[i], qinfo[8][i], c[1] + c[2] + c[4], c[3] + c[5] + c[6], c[7]) + "\n";
    }
    // Overall over all quartets including the missing ones; shares of
    // fully, partly and unresolved.
    want += line("Overall", 10 + 6 + 3 + 1, 10, 6, 3);
    EXPECT_EQ(capturewriter([&](FILE *f) { writelmaptabqp(f, qinfo, 10, 6, 3, 1); }), want);
    EXPECT_NE(want.find("Overall\t20\t50.0000\t30.0000\t15.0000"), std::string::npos);
    free_ulimatrix(qinfo);
}

TEST(LmapTable, PutCreatesTheNamedFile) {
    setsequences(4);
    testsupport::TempDir dir;
    snprintf(outlmaptabname, FILENAMELENGTH, "%s", dir.file("x.lmaptab").c_str());
    qcountarray[0][6] = qcountarray[1][6] = qcountarray[2][6] = qcountarray[3][6] = 1;
    putlmaptab(qcountarray);
    // The end of a run that succeeded puts the file in place.
    commitresultfiles();
    std::string text = testsupport::readfile(outlmaptabname);
    EXPECT_EQ(text.substr(text.rfind('\n') + 1), "Overall\t1\t0.0000\t0.0000\t100.0000");
    EXPECT_EQ(lmaptabfp, nullptr);
}

} // namespace

// TEST-ONLY STAND-IN for the quartet layer's checkquartet (see standin.h):
// reads the stored code of {A, B, C, I} and answers with which of A, B, C the
// taxon I pairs, with the random draws of the quartet layer's rules.
#include "puzzling/standin.h"

#include <algorithm>
#include <cstdio>

#include "quartet/quartstore.h"
#include "random/rng.h"
#include "subsets/subsets.h"
#include "tree/tree.h"
#include "util/exit.h"

std::vector<quartetcall> *quartetcalllog = nullptr;

namespace {

// Pairing by a draw r in argument order: I with A, B or C.
void pairbydraw(int r, int A, int B, int C, int *chooseX, int *chooseY, int *neighb) {
    const int nb[3] = {A, B, C}, x[3] = {B, C, A}, y[3] = {C, A, B};
    *neighb = nb[r];
    *chooseX = x[r];
    *chooseY = y[r];
}

// In the sorted quartet s0 < s1 < s2 < s3, the partner of position p under
// topology t (0: s0s1|s2s3, 1: s0s2|s1s3, 2: s0s3|s1s2).
int partnerpos(int t, int p) {
    static const int partner[3][4] = {{1, 0, 3, 2}, {2, 3, 0, 1}, {3, 2, 1, 0}};
    return partner[t][p];
}

// I (at position pos) pairs with position q: the other two go to chooseX/Y.
void pairsorted(const int *s, int pos, int q, int *chooseX, int *chooseY, int *neighb) {
    *neighb = s[q];
    int k = 0, rest[2] = {0, 0};
    for (int p = 0; p < 4; p++)
        if (p != pos && p != q) rest[k++] = s[p];
    *chooseX = rest[0];
    *chooseY = rest[1];
}

unsigned char answer(int A, int B, int C, int I, int *chooseX, int *chooseY, int *neighb,
                     int *status, int rootquartsonly) {
    if (rootquartsonly && A != outgroup && B != outgroup && C != outgroup && I != outgroup) {
        *status = 0;
        pairbydraw(randominteger(3), A, B, C, chooseX, chooseY, neighb);
        return 0;
    }
    int s[4] = {A, B, C, I};
    std::sort(s, s + 4);
    const int pos = (int)(std::find(s, s + 4, I) - s);
    const unsigned char code = readquartet(s[0], s[1], s[2], s[3]);
    switch (code) {
    case 1:
    case 2:
    case 4: {
        const int t = code == 1 ? 0 : (code == 2 ? 1 : 2);
        pairsorted(s, pos, partnerpos(t, pos), chooseX, chooseY, neighb);
        *status = 3;
        break;
    }
    case 3:
    case 5:
    case 6: {
        randominteger(2);
        const int r = randominteger(2);
        int t[2], k = 0;
        for (int b = 0; b < 3; b++)
            if (code & (1 << b)) t[k++] = b;
        const int c0 = partnerpos(t[0], pos), c1 = partnerpos(t[1], pos);
        // Positions follow taxon order: the smaller position is the smaller taxon.
        const int q = r != 0 ? std::min(c0, c1) : std::max(c0, c1);
        pairsorted(s, pos, q, chooseX, chooseY, neighb);
        *status = 2;
        break;
    }
    case 7:
        pairbydraw(randominteger(3), A, B, C, chooseX, chooseY, neighb);
        *status = 1;
        break;
    case 0:
    case 8:
    case 15:
        *status = 0;
        if (readsubset_optn) {
            pairbydraw(randominteger(3), A, B, C, chooseX, chooseY, neighb);
        } else {
            fprintf(stdout,
                    "\n\n\nHALT: PLEASE REPORT ERROR K1 TO DEVELOPERS: empty (%d,%d,%d,%d) = %ld "
                    "(missing quartets are not expected here)\n\n\n",
                    s[0], s[1], s[2], s[3], (long)quart2num(s[0], s[1], s[2], s[3]));
            vr_exit(999, nullptr, 0, __FILE__, __LINE__, exit_wait_optn);
        }
        break;
    default:
        fprintf(stdout,
                "\n\n\nHALT: PLEASE REPORT ERROR K2 TO DEVELOPERS (%d,%d,%d,%d) = %ld (%d)\n\n\n",
                s[0], s[1], s[2], s[3], (long)quart2num(s[0], s[1], s[2], s[3]), code);
        vr_exit(999, nullptr, 0, __FILE__, __LINE__, exit_wait_optn);
    }
    return code;
}

} // namespace

unsigned char checkquartet(int A, int B, int C, int I, int *chooseX, int *chooseY, int *neighb,
                           int *status, int rootquartsonly) {
    unsigned char code = answer(A, B, C, I, chooseX, chooseY, neighb, status, rootquartsonly);
    if (quartetcalllog != nullptr)
        quartetcalllog->push_back({A, B, C, I, *chooseX, *chooseY, *neighb, *status, code});
    return code;
}

// Names of the voting schemes by which a puzzling step chooses the branch
// for the next taxon.
#include "puzzling/voting.h"

#include <cstdio>

#include "util/exit.h"
#include "util/settingdefaults.h"

// Scheme 1 is the classic path-penalty vote; 0 would name no scheme at all.
int pstep_voting_optn = DEFAULTS.pstep_voting_optn;

const char *voting_string(int scheme) {
    static const char *const names[NUMVOTINGSCHEMES] = {
        "absolute (path-penalty) = QP",
        "absolute (path-bonus)",
        "absolute (path-bonus - path-penalty)",
        "normalized (path-penalty)",
        "normalized (path-bonus)",
        "normalized (path-bonus - path-penalty) = SQP",
        "absolute (subtree-penalty)",
        "absolute (subtree-bonus)",
        "absolute (subtree-bonus - subtree-penalty)",
        "normalized (subtree-penalty)",
        "normalized (subtree-bonus)",
        "normalized (subtree-bonus - subtree-penalty)",
    };
    if (scheme < 1 || scheme > NUMVOTINGSCHEMES) {
        fprintf(stdout, "\n\n\nHALT: PLEASE REPORT ERROR VOT1 TO DEVELOPERS\n\n\n");
        vr_exit(1, nullptr, 0, __FILE__, __LINE__, exit_wait_optn);
    }
    return names[scheme - 1];
}

// The alignment reader on arbitrary bytes, followed by what the driver does
// with an alignment up to the likelihood set-up: coding, frequencies, the
// model guess, the menu confirmed at once, the site patterns and the model.
#include "harness.h"

namespace {

void readalignment(const uint8_t *data, size_t size) {
    FILE *fp = fuzzharness::keep(fopen(fuzzharness::scratchfile("alignment", data, size), "r"));
    setdefaults();
    readsequencefile(fp, &Maxspc, &Maxseqc, &Identif, &Namestr, &Fullname, &Seqchars);
    preparealignment();
    clusterA = new_ivector(Maxspc);
    clusterB = new_ivector(Maxspc);
    clusterC = new_ivector(Maxspc);
    clusterD = new_ivector(Maxspc);
    static const uint8_t yes[] = {'y', '\n'};
    stdinput_fp = fuzzharness::streamof("answers", yes, sizeof yes);
    setoptions(stdinput_fp);
    symdoublets();
    mlstart();
    mlfinish();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    RUNINPUT(readalignment(data, size));
    return 0;
}

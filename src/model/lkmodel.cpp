// The model records: allocation, copies, and the parameters of the settings.
#include "model/lkmodel.h"

#include <cmath>
#include <cstring>

#include "model/models.h"
#include "model/rates.h"
#include "util/datatype.h"

// Manages the storage of built models and carries the program's settings into them.
// modelfromsettings gathers the settings into a local modelparams, has buildmodel fill the
// matrices and category rates, and then stores the resulting exchangeabilities back in the
// settings. The record starts with null arrays, which marks it as not yet allocated.
lkmodel Runmodel = {0, 0, 0.0, nullptr, nullptr, nullptr, nullptr, nullptr};

void new_lkmodel(lkmodel *m, int states, int ncat) {
    m->tpmradix = states;
    m->numcats = ncat;
    m->fracinv = 0.0;
    m->freqs = new_dvector(states);
    m->rates = new_dvector(ncat);
    m->eval = new_dvector(states);
    m->evec = new_dmatrix(states, states);
    m->ievc = new_dmatrix(states, states);
}

void free_lkmodel(lkmodel *m) {
    free_dvector(m->freqs);
    free_dvector(m->rates);
    free_dvector(m->eval);
    free_dmatrix(m->evec);
    free_dmatrix(m->ievc);
    memset(m, 0, sizeof *m);
}

// The sizes in dst are not touched, and the loops run to those of src, so dst must be allocated to
// match.
void copylkmodel(lkmodel *dst, const lkmodel *src) {
    const int n = src->tpmradix;
    dst->fracinv = src->fracinv;
    for (int i = 0; i < n; i++) {
        dst->freqs[i] = src->freqs[i];
        dst->eval[i] = src->eval[i];
        for (int j = 0; j < n; j++) {
            dst->evec[i][j] = src->evec[i][j];
            dst->ievc[i][j] = src->ievc[i][j];
        }
    }
    for (int r = 0; r < src->numcats; r++) dst->rates[r] = src->rates[r];
}

modelparams settingsparams() {
    modelparams p = {};
    p.states = tpmradix;
    p.datatype = data_optn;
    p.nucleotides = nuc_optn;
    p.doublets = SH_optn;
    p.gtr = GTR_optn;
    p.aamodel = aamodel_optn;
    p.tsparam = TSparam;
    p.yrparam = YRparam;
    p.gtrrates[0] = GTR_ACrate;
    p.gtrrates[1] = GTR_AGrate;
    p.gtrrates[2] = GTR_ATrate;
    p.gtrrates[3] = GTR_CGrate;
    p.gtrrates[4] = GTR_CTrate;
    p.gtrrates[5] = GTR_GTrate;
    // Entries beyond the states in use stay 0 from the initialisation.
    for (int i = 0; i < tpmradix && i < MODELMAXSTATES; i++)
        p.freqs[i] = Freqtpm != nullptr ? Freqtpm[i] : 0.0;
    p.numcats = numcats;
    p.fracinv = fracinv;
    // Geta = 0.2 gives alpha = 4; Geta = 0 would divide by zero and stands for equal rates, hence
    // the infinite shape.
    p.alpha = Geta == 0.0 ? HUGE_VAL : (1.0 - Geta) / Geta;
    return p;
}

void buildmodel(lkmodel *m, modelparams *p) {
    tranprobmat(m, p);
    updaterates(m, p);
}

void setgtrrates(const modelparams *p) {
    GTR_ACrate = p->gtrrates[0];
    GTR_AGrate = p->gtrrates[1];
    GTR_ATrate = p->gtrrates[2];
    GTR_CGrate = p->gtrrates[3];
    GTR_CTrate = p->gtrrates[4];
    GTR_GTrate = p->gtrrates[5];
}

void modelfromsettings(lkmodel *m) {
    // Arrays of matching size are reused, so pointers to them stay valid across such a rebuild.
    if (m->freqs == nullptr || m->tpmradix != tpmradix || m->numcats != numcats) {
        free_lkmodel(m);
        new_lkmodel(m, tpmradix, numcats);
    }
    modelparams p = settingsparams();
    buildmodel(m, &p);
    // Has to follow buildmodel, which may rewrite the rates in p.
    setgtrrates(&p);
}

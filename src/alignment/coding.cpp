// Character coding per data type, the data-type guess, the selection of codon
// positions or doublets, and the guess of the amino-acid model.
#include "alignment/coding.h"

#include <cstdio>

#include "alignment/patterns.h"
#include "model/aamodels.h"
#include "model/models.h"

int data_optn = 0;
int nuc_optn = 0;
int SH_optn = 0;
int SHcodon = 0;
int codon_optn = 0;
int tpmradix = 0;
int Maxsite = 0;
cmatrix Seqchar = nullptr;
ivector Seqgapchar = nullptr;
ivector Seqotherchar = nullptr;

int auto_datatype = 0, guessdata_optn = 0, auto_aamodel = 0, guessauto_aamodel = 0;
int guessDayhf_optn = 0, guessJtt_optn = 0, guessmtrev_optn = 0, guesscprev_optn = 0;
int guessblosum62_optn = 0, guessvtmv_optn = 0, guesswag_optn = 0, guesslg_optn = 0;

namespace {

const char aminoacids[] = "ARNDCQEGHILKMFPSTWYV";

const char *const doublettexts[17] = {"AA", "AC", "AG", "AT", "CA", "CC", "CG", "CT", "GA",
                                      "GC", "GG", "GT", "TA", "TC", "TG", "TT", "??"};
const char *const nucleotidetexts[5] = {"A", "C", "G", "T", "?"};
const char *const aminoacidtexts[21] = {"A", "R", "N", "D", "C", "Q", "E", "G", "H", "I", "L",
                                        "K", "M", "F", "P", "S", "T", "W", "Y", "V", "?"};
const char *const binarytexts[3] = {"0", "1", "?"};

bool doublets() {
    return data_optn == 0 && SH_optn;
}

// Nucleotide code 0..3 of a base ("U" reads as "T"), or -1.
int nucleotidecode(char c) {
    switch (c) {
    case 'A':
        return 0;
    case 'C':
        return 1;
    case 'G':
        return 2;
    case 'T':
    case 'U':
        return 3;
    default:
        return -1;
    }
}

int aminoacidcode(char c) {
    for (int i = 0; i < 20; i++)
        if (aminoacids[i] == c) return i;
    return -1;
}

// Counts a character that is not a state: a gap or something else.
void countnonstate(char c, int *numgaps, int *others) {
    if (c == '-')
        (*numgaps)++;
    else
        (*others)++;
}

int doubletcode(char first, char second, int *numgaps, int *others) {
    int a = nucleotidecode(first), b = nucleotidecode(second);
    if (a >= 0 && b >= 0) return 4 * a + b;
    if (a >= 0) {
        countnonstate(second, numgaps, others);
    } else {
        countnonstate(first, numgaps, others);
        // After a non-base first character, a second "T" or "U" adds nothing.
        if (second == '-')
            (*numgaps)++;
        else if (second != 'T' && second != 'U')
            (*others)++;
    }
    return 16;
}

// Sum of squared differences between the empirical frequencies and a model's.
typedef void (*aamodeldata)(dmatrix q, double *f);
double aadistance(aamodeldata model, dmatrix scratch, dvector modelfreqs) {
    model(scratch, modelfreqs);
    double d = 0.0;
    for (int i = 0; i < 20; i++) {
        double diff = Freqtpm[i] - modelfreqs[i];
        d += diff * diff;
    }
    return d;
}

} // namespace

int code2int(cvector c, int *numgaps, int *others) {
    if (doublets()) return doubletcode(c[0], c[1], numgaps, others);
    int code = -1, unknown = 0;
    switch (data_optn) {
    case 0:
        code = nucleotidecode(c[0]);
        unknown = 4;
        break;
    case 1:
        code = aminoacidcode(c[0]);
        unknown = 20;
        break;
    default:
        code = c[0] == '0' ? 0 : (c[0] == '1' ? 1 : -1);
        unknown = 2;
        break;
    }
    if (code >= 0) return code;
    countnonstate(c[0], numgaps, others);
    return unknown;
}

const char *int2code(int s) {
    if (doublets()) return (s >= 0 && s < 16) ? doublettexts[s] : doublettexts[16];
    switch (data_optn) {
    case 0:
        return (s >= 0 && s < 4) ? nucleotidetexts[s] : nucleotidetexts[4];
    case 1:
        return (s >= 0 && s < 20) ? aminoacidtexts[s] : aminoacidtexts[20];
    default:
        return (s >= 0 && s < 2) ? binarytexts[s] : binarytexts[2];
    }
}

int guessdatatype(cmatrix seqchars, int maxspc, int maxseqc) {
    long long nucleotides = 0, characters = 0, binaries = 0;
    for (int i = 0; i < maxspc; i++) {
        for (int j = 0; j < maxseqc; j++) {
            char c = seqchars[i][j];
            if (c == 'A' || c == 'C' || c == 'G' || c == 'T' || c == 'U' || c == 'N') nucleotides++;
            if (c != '-' && c != '?') {
                characters++;
                if (c == '0' || c == '1') binaries++;
            }
        }
    }
    if (characters == 0) characters = 1;
    if ((double)nucleotides / (double)characters > 0.85) return 0;
    if ((double)binaries / (double)characters > 0.2) return 2;
    return 1;
}

void translatedataset(int maxspc, int maxseqc, int *maxsite, cmatrix seqchars, cmatrix *seqchar,
                      ivector *seqgapchar, ivector *seqotherchar) {
    if (*seqgapchar != nullptr) free_ivector(*seqgapchar);
    if (*seqotherchar != nullptr) free_ivector(*seqotherchar);
    if (*seqchar != nullptr) free_cmatrix(*seqchar);
    *seqgapchar = new_ivector(maxspc);
    *seqotherchar = new_ivector(maxspc);

    bool pairs = doublets();
    // Codon positions apply to single-site nucleotides of whole codons only.
    int codon = 0;
    if (pairs) {
        *maxsite = SHcodon ? maxseqc / 3 : maxseqc / 2;
    } else {
        *maxsite = maxseqc;
        if (data_optn == 0 && maxseqc % 3 == 0 && codon_optn >= 1 && codon_optn <= 4) {
            codon = codon_optn;
            *maxsite = codon == 4 ? (maxseqc / 3) * 2 : maxseqc / 3;
        }
    }
    *seqchar = new_cmatrix(maxspc, *maxsite);

    char c[2] = {0, 0};
    for (int i = 0; i < maxspc; i++) {
        int *gaps = &(*seqgapchar)[i], *others = &(*seqotherchar)[i];
        for (int j = 0; j < *maxsite; j++) {
            if (pairs) {
                int first = SHcodon ? 3 * j : 2 * j;
                c[0] = seqchars[i][first];
                c[1] = seqchars[i][first + 1];
            } else if (codon >= 1 && codon <= 3) {
                c[0] = seqchars[i][3 * j + codon - 1];
            } else if (codon == 4) {
                c[0] = seqchars[i][j % 2 == 0 ? 3 * (j / 2) : 3 * ((j - 1) / 2) + 1];
            } else {
                c[0] = seqchars[i][j];
            }
            (*seqchar)[i][j] = (char)code2int(c, gaps, others);
        }
    }
}

void guessmodel() {
    Dayhf_optn = 0;
    Jtt_optn = 1;
    mtrev_optn = 0;
    cprev_optn = 0;
    blosum62_optn = 0;
    vtmv_optn = 0;
    wag_optn = 0;
    lg_optn = 0;
    TSparam = 2.0;
    YRparam = 1.0;
    optim_optn = 1;
    HKY_optn = 1;
    print_GTR_optn = 1;
    GTR_optn = 0;
    TN_optn = 0;

    if (data_optn == 0) {
        fprintf(stdout, "(consists very likely of nucleotides)\n");
        return;
    }
    if (data_optn == 2) {
        fprintf(stdout, "(consists very likely of binary state data)\n");
        return;
    }

    dmatrix scratch = new_dmatrix(20, 20);
    dvector modelfreqs = new_dvector(20);
    double dd = aadistance(dyhfdata, scratch, modelfreqs);
    double dj = aadistance(jttdata, scratch, modelfreqs);
    double dm = aadistance(mtrevdata, scratch, modelfreqs);
    double dv = aadistance(vtmvdata, scratch, modelfreqs);
    double dw = aadistance(wagdata, scratch, modelfreqs);
    double dl = aadistance(lgdata, scratch, modelfreqs);
    free_dvector(modelfreqs);
    free_dmatrix(scratch);

    Jtt_optn = 0;
    if (dd < dj && dd < dm && dd < dv && dd < dw)
        Dayhf_optn = 1;
    else if (dj < dm && dj < dv && dj < dw)
        Jtt_optn = 1;
    else if (dm < dv && dm < dw)
        mtrev_optn = 1;
    else if (dv < dw)
        vtmv_optn = 1;
    else if (dw < dl)
        wag_optn = 1;
    else
        lg_optn = 1;

    if (mtrev_optn)
        fprintf(stdout, "(consists very likely of amino acids encoded on mtDNA)\n");
    else
        fprintf(stdout, "(consists very likely of amino acids encoded on nuclear DNA)\n");
}

void rememberguesses() {
    auto_datatype = 1;
    auto_aamodel = data_optn == 1 ? 1 : 2;
    guessDayhf_optn = Dayhf_optn;
    guessJtt_optn = Jtt_optn;
    guessmtrev_optn = mtrev_optn;
    guesscprev_optn = cprev_optn;
    guessblosum62_optn = blosum62_optn;
    guessvtmv_optn = vtmv_optn;
    guesswag_optn = wag_optn;
    guesslg_optn = lg_optn;
    guessauto_aamodel = auto_aamodel;
}

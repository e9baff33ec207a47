// Character coding per data type, the data-type guess and the selection of
// codon positions or doublets.
#include "alignment/coding.h"

#include <cstdio>

#include "alignment/reader.h"

#include "util/datatype.h"
#include "util/settingdefaults.h"

// Turns the characters of an alignment into small integer state codes and, for files that do not
// give their data type, guesses it from character shares. guessdatatype only returns its answer;
// the coding follows data_optn, so that must be set before translatedataset runs. translatedataset
// picks the characters of each coded site and passes them to code2int, which returns the code and
// adds non-states to the sequence's gap or other counter.
int SHcodon = 0;
int codon_optn = DEFAULTS.codon_optn;
int Maxsite = 0;
cmatrix Seqchar = nullptr;
ivector Seqgapchar = nullptr;
ivector Seqotherchar = nullptr;

namespace {

// The position of a letter in this string is its state code, so reordering it renumbers the amino
// acid states.
const char aminoacids[] = "ARNDCQEGHILKMFPSTWYV";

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

// Two bases give 4 * a + b, so "GT" becomes 4 * 2 + 3 = 11. A pair with any non-base becomes 16,
// one past the last doublet.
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

} // namespace

int code2int(cvector c, int *numgaps, int *others) {
    if (doublets()) return doubletcode(c[0], c[1], numgaps, others);
    // The unknown code is one past the last state of the type; gaps and other characters share it
    // and differ only in the counters.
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

int guessdatatype(cmatrix seqchars, int maxspc, int maxseqc) {
    // The data type the file gives, where it gives one.
    if (Inputdatatype >= 0) return Inputdatatype;
    // N counts as a nucleotide, while gaps and "?" stay out of the total.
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
    // With only gaps and "?" this avoids 0/0; both shares are then 0 and the result is 1.
    if (characters == 0) characters = 1;
    if ((double)nucleotides / (double)characters > 0.85) return 0;
    if ((double)binaries / (double)characters > 0.2) return 2;
    return 1;
}

void translatedataset(int maxspc, int maxseqc, int *maxsite, cmatrix seqchars, cmatrix *seqchar,
                      ivector *seqgapchar, ivector *seqotherchar) {
    // Results of an earlier call are freed here, so the pointers must be null or hold matrices and
    // vectors that may be released.
    if (*seqgapchar != nullptr) free_ivector(*seqgapchar);
    if (*seqotherchar != nullptr) free_ivector(*seqotherchar);
    if (*seqchar != nullptr) free_cmatrix(*seqchar);
    *seqgapchar = new_ivector(maxspc);
    *seqotherchar = new_ivector(maxspc);

    // code2int asks the same question, so c[1] is filled whenever it is read.
    bool pairs = doublets();
    // Codon positions apply to single-site nucleotides of whole codons only.
    int codon = 0;
    if (pairs) {
        *maxsite = SHcodon ? maxseqc / 3 : maxseqc / 2;
    } else {
        *maxsite = maxseqc;
        // If the length is not a multiple of 3, codon_optn is ignored and every site is kept.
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
                // Integer division drops leftovers: 7 characters give 3 consecutive pairs, or 2
                // codon pairs starting at 0 and 3.
                int first = SHcodon ? 3 * j : 2 * j;
                c[0] = seqchars[i][first];
                c[1] = seqchars[i][first + 1];
            } else if (codon >= 1 && codon <= 3) {
                c[0] = seqchars[i][3 * j + codon - 1];
            } else if (codon == 4) {
                // Sites j = 0, 1, 2, 3 read columns 0, 1, 3, 4, skipping each third position.
                c[0] = seqchars[i][j % 2 == 0 ? 3 * (j / 2) : 3 * ((j - 1) / 2) + 1];
            } else {
                c[0] = seqchars[i][j];
            }
            (*seqchar)[i][j] = (char)code2int(c, gaps, others);
        }
    }
}

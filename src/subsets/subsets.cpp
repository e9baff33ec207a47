// The subset matrix file, its checks, the overlap graph of the subsets and
// the subset-aware taxon orders.
#include "subsets/subsets.h"

#include <cstring>

#include "alignment/reader.h"
#include "random/rng.h"
#include "util/exit.h"
#include "util/settingdefaults.h"

int readsubset_optn = DEFAULTS.readsubset_optn;
char insubsetmatrname[FILENAMELENGTH];

int Maxsubset = 0;
imatrix ss_matrix = nullptr, ss_list = nullptr, ss_setoverlaps = nullptr;
imatrix ss_setovlgraph = nullptr, ss_setovllist = nullptr;
ivector ss_listsize = nullptr, ss_setovllistsize = nullptr;

namespace {

[[noreturn]] void stoprun() {
    vr_exit(1, nullptr, 0, __FILE__, __LINE__, exit_wait_optn);
}

// What readsubsetfile has read so far: the names and characters of the file,
// the tables being filled and the member list of the current taxon.
struct subsetreading {
    cmatrix identif, namestr, chars;
    imatrix matrix, list, overlaps;
    ivector listsize, member;
};
subsetreading reading = {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};

void freereading() {
    free_cmatrix(reading.identif);
    free_cmatrix(reading.namestr);
    free_cmatrix(reading.chars);
    free_imatrix(reading.matrix);
    free_imatrix(reading.list);
    free_imatrix(reading.overlaps);
    free_ivector(reading.listsize);
    free_ivector(reading.member);
    reading = {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
}

// Whether the two lists of num names are the same.
bool samenames(int num, cmatrix a, cmatrix b) {
    for (int i = 0; i < num; i++)
        if (strcmp(a[i], b[i]) != 0) return false;
    return true;
}

// Prints the subset numbers (0-based) whose mark equals `mark`.
void listsubsets(const int *marks, int maxsubset, int mark) {
    for (int s = 0; s < maxsubset; s++)
        if (marks[s] == mark) fprintf(stderr, "%d, ", s);
}

} // namespace

void readsubsetfile(FILE *fp, int maxspc, cmatrix namestr, int *maxsubset, imatrix *setovlgraph,
                    imatrix *setoverlaps, imatrix *setovllist, ivector *setovllistsize,
                    imatrix *matrix, imatrix *list, ivector *listsize) {
    int ntaxa = 0, nsubsets = 0;
    getsizesites(fp, &ntaxa, &nsubsets);
    if (ntaxa != maxspc) {
        fprintf(stdout, "ERROR: Number of taxa in subsetfile does not match!!! (%d != %d)\n", ntaxa,
                maxspc);
        stoprun();
    }
    fprintf(stdout, "   %d species, %d subsets or genes\n", ntaxa, nsubsets);

    // What is read of the file lives in `reading` until the tables are
    // complete, so that a refused file (here or in the alignment reader)
    // leaves nothing behind that no one can free.
    freereading();
    cmatrix &ssidentif = reading.identif, &ssnamestr = reading.namestr, &chars = reading.chars;
    imatrix &m = reading.matrix, &l = reading.list, &ovl = reading.overlaps;
    ivector &lsize = reading.listsize, &member = reading.member;
    auto refuse = []() {
        freereading();
        stoprun();
    };
    // The file is read as strict PHYLIP; where that fails, or gives other
    // names than the alignment's (longer names do not fit the 10-character
    // field), as relaxed PHYLIP if it has that form and the stream can be
    // read again.
    long start = ftell(fp);
    initid(ntaxa, &ssidentif, &ssnamestr);
    bool strict = trygetseqs(fp, ntaxa, nsubsets, &chars, ssidentif, 1);
    if (strict) identif2namestr(ntaxa, ssidentif, ssnamestr);
    if (!strict || !samenames(ntaxa, namestr, ssnamestr)) {
        cmatrix rchars = nullptr, rnames = nullptr;
        int relaxed = 0;
        if (start >= 0 && fseek(fp, start, SEEK_SET) == 0)
            relaxed = getseqsrelaxed(fp, ntaxa, nsubsets, 1, &rchars, &rnames);
        // The relaxed reading stands wherever the file has that form, also
        // for the message about names that differ.
        if (relaxed == 1) {
            free_cmatrix(chars);
            free_cmatrix(ssnamestr);
            chars = rchars;
            ssnamestr = rnames;
        } else {
            free_cmatrix(rchars);
            free_cmatrix(rnames);
            if (!strict) {
                fputs(strictfailure(), stdout);
                refuse();
            }
        }
    }
    for (int i = 0; i < ntaxa; i++) {
        if (strcmp(namestr[i], ssnamestr[i]) != 0) {
            fprintf(stdout,
                    "ERROR: Taxon names or order in subset file do not match!!!\n       (%d "
                    "\"%s\" != \"%s\")\n",
                    i + 1, namestr[i], ssnamestr[i]);
            refuse();
        }
        fprintf(stdout, "   %3d. %s\n", i + 1, ssnamestr[i]);
    }
    fprintf(stdout, "\n");

    m = new_imatrix(nsubsets, ntaxa);
    l = new_imatrix(nsubsets, ntaxa);
    lsize = new_ivector(nsubsets);
    ovl = new_imatrix(nsubsets, nsubsets);
    member = new_ivector(nsubsets); // the subsets of the current taxon
    for (int t = 0; t < ntaxa; t++) {
        int nmember = 0;
        for (int s = 0; s < nsubsets; s++) {
            char c = chars[t][s];
            if (c == '1' || c == 'X') {
                m[s][t] = 1;
                l[s][lsize[s]++] = t;
                member[nmember++] = s;
            } else if (c != '0' && c != '-') {
                fprintf(stdout,
                        "ERROR: Unknown character in subset file!!! (\"%c\", taxon %d, site %d)\n",
                        c, t + 1, s + 1);
                refuse();
            }
        }
        // A taxon of no subset could never be placed in a subset-aware order.
        if (nmember == 0) {
            fprintf(stdout, "ERROR: Taxon in no subset of subset file!!! (%d \"%s\")\n", t + 1,
                    ssnamestr[t]);
            refuse();
        }
        // The overlaps in the lower triangle; member lists ascend.
        for (int i = 1; i < nmember; i++)
            for (int j = 0; j < i; j++) ovl[member[i]][member[j]]++;
    }
    // Nothing can be refused from here on: the tables leave `reading`, the
    // rest of it is freed.
    imatrix tm = m, tl = l, tovl = ovl;
    ivector tlsize = lsize;
    m = l = ovl = nullptr;
    lsize = nullptr;
    freereading();

    imatrix graph = new_imatrix(nsubsets, nsubsets);
    imatrix nlist = new_imatrix(nsubsets, nsubsets);
    ivector nsize = new_ivector(nsubsets);
    for (int a = 0; a < nsubsets; a++) tovl[a][a] = tlsize[a];
    for (int a = 1; a < nsubsets; a++)
        for (int b = 0; b < a; b++) {
            tovl[b][a] = tovl[a][b];
            if (tovl[a][b] >= 3) {
                graph[a][b] = graph[b][a] = tovl[a][b];
                nlist[a][nsize[a]++] = b;
                nlist[b][nsize[b]++] = a;
            }
        }

    *maxsubset = nsubsets;
    *matrix = tm;
    *list = tl;
    *listsize = tlsize;
    *setoverlaps = tovl;
    *setovlgraph = graph;
    *setovllist = nlist;
    *setovllistsize = nsize;
}

void checkss(int maxsubset, imatrix setoverlaps) {
    // 0 unreached, 1 seen, 2 visited.
    ivector mark = new_ivector(maxsubset);
    int visited = 0;
    int current = 0;
    while (current >= 0) {
        mark[current] = 2;
        visited++;
        for (int s = 0; s < maxsubset; s++)
            if (mark[s] == 0 && setoverlaps[current][s] > 2) mark[s] = 1;
        current = -1;
        for (int s = 0; s < maxsubset && current < 0; s++)
            if (mark[s] == 1) current = s;
    }
    if (visited < maxsubset) {
        fprintf(stderr, "Unable to proceed. More than one connected component! (%d != %d)\n",
                maxsubset, visited);
        fprintf(stderr, "visited: \n  ");
        listsubsets(mark, maxsubset, 2);
        fprintf(stderr, "\nseen: \n  ");
        listsubsets(mark, maxsubset, 1);
        fprintf(stderr, "\nlost: \n  ");
        listsubsets(mark, maxsubset, 0);
        fprintf(stderr, "\n");
        free_ivector(mark);
        stoprun();
    }
    free_ivector(mark);
}

sspermwork newsspermwork(int maxspc, int maxsubset) {
    sspermwork w;
    w.subsetstatus = new_ivector(maxsubset);
    w.taxonstatus = new_ivector(maxspc);
    w.candsubsets = new_ivector(maxsubset);
    w.candtaxa = new_ivector(maxspc);
    return w;
}

void freesspermwork(sspermwork *work) {
    free_ivector(work->subsetstatus);
    free_ivector(work->taxonstatus);
    free_ivector(work->candsubsets);
    free_ivector(work->candtaxa);
    work->subsetstatus = work->taxonstatus = work->candsubsets = work->candtaxa = nullptr;
}

void permutetaxa_ss(int maxspc, ivector permutation, int maxsubset, imatrix setovllist,
                    ivector setovllistsize, imatrix list, ivector listsize, sspermwork *work) {
    int *sstatus = work->subsetstatus, *tstatus = work->taxonstatus;
    int *csub = work->candsubsets, *ctax = work->candtaxa;
    for (int s = 0; s < maxsubset; s++) sstatus[s] = 0;
    for (int t = 0; t < maxspc; t++) tstatus[t] = 0;
    int ncsub = 0, nctax = 0;

    // Uses subset s: its new neighbours become candidate subsets and its new
    // taxa candidate taxa.
    auto usesubset = [&](int s) {
        sstatus[s] = 2;
        for (int k = 0; k < setovllistsize[s]; k++) {
            int b = setovllist[s][k];
            if (sstatus[b] == 0) {
                sstatus[b] = 1;
                csub[ncsub++] = b;
            }
        }
        for (int k = 0; k < listsize[s]; k++) {
            int t = list[s][k];
            if (tstatus[t] == 0) {
                tstatus[t] = 1;
                ctax[nctax++] = t;
            }
        }
    };

    usesubset(randominteger(maxsubset));
    for (int i = 0; i < maxspc; i++) {
        while (nctax == 0) {
            // Only a disconnected graph or a taxon of no subset could leave
            // no candidate; the file checks refuse both.
            if (ncsub == 0) {
                fprintf(stdout, "\n\n\nHALT: PLEASE REPORT ERROR SS1 TO DEVELOPERS\n\n\n");
                stoprun();
            }
            int k = randominteger(ncsub);
            int s = csub[k];
            csub[k] = csub[--ncsub];
            usesubset(s);
        }
        int k = randominteger(nctax);
        int t = ctax[k];
        ctax[k] = ctax[--nctax];
        permutation[i] = t;
        tstatus[t] = 2;
    }
}

void freesubsets() {
    free_imatrix(ss_setovlgraph);
    free_imatrix(ss_setoverlaps);
    free_imatrix(ss_setovllist);
    free_ivector(ss_setovllistsize);
    free_imatrix(ss_matrix);
    free_imatrix(ss_list);
    free_ivector(ss_listsize);
    ss_setovlgraph = ss_setoverlaps = ss_setovllist = ss_matrix = ss_list = nullptr;
    ss_setovllistsize = ss_listsize = nullptr;
    Maxsubset = 0;
}

void resetsubsetscontext() {
    readsubset_optn = DEFAULTS.readsubset_optn;
    insubsetmatrname[0] = '\0';
    freesubsets();
    freereading();
}

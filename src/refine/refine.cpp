// The refinement of a quartet-puzzling run: the start tree from the
// consensus and the splits of the steps, the search, the refined tree's
// file and its section of the report.
#include "refine/refine.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <unordered_map>
#include <vector>

#include "alignment/coding.h"
#include "alignment/patterns.h"
#include "alignment/reader.h"
#include "consensus/consensus.h"
#include "consensus/splits.h"
#include "likelihood/lkcheck.h"
#include "likelihood/treelkl.h"
#include "model/lkmodel.h"
#include "puzzling/puzzling.h"
#include "refine/nni.h"
#include "refine/spr.h"
#include "refine/rtree.h"
#include "tree/tree.h"
#include "treetest/treestats.h"
#include "treetest/usertree.h"
#include "util/fileio.h"
#include "util/parallel.h"
#include "util/settingdefaults.h"

int mlrefine_optn = DEFAULTS.mlrefine_optn;
char outmltreename[FILENAMELENGTH];
int mlrefined = 0;
double refineseconds = 0.0;

namespace {

const uli *sortedsplit(uli entry) {
    return splitpatterns + (size_t)splitfreqs[2 * entry + 1] * (size_t)splitlength;
}

bool samecluster(const uli *a, const uli *b, int words) {
    for (int k = 0; k < words; k++)
        if (a[k] != b[k]) return false;
    return true;
}

// Clusters that both leave out the outgroup fit one tree when they are
// disjoint or one holds the other.
bool compatible(const uli *a, const uli *b, int words) {
    bool disjoint = true, ainb = true, bina = true;
    for (int k = 0; k < words; k++) {
        disjoint = disjoint && (a[k] & b[k]) == 0;
        ainb = ainb && (a[k] & b[k]) == a[k];
        bina = bina && (a[k] & b[k]) == b[k];
    }
    return disjoint || ainb || bina;
}

bool among(const uli *c, const std::vector<uli> &set, int words) {
    for (size_t i = 0; i < set.size(); i += (size_t)words)
        if (samecluster(c, set.data() + i, words)) return true;
    return false;
}

// The step counts of the clusters (0 for one no step produced), in one pass
// over the distinct splits of the steps.
std::vector<uli> stepcounts(const std::vector<uli> &clusters, int words) {
    const size_t n = clusters.size() / (size_t)words;
    const size_t bytes = (size_t)words * sizeof(uli);
    std::unordered_map<std::string, size_t> place;
    for (size_t i = 0; i < n; i++)
        place[std::string((const char *)(clusters.data() + i * (size_t)words), bytes)] = i;
    std::vector<uli> count(n, 0);
    for (uli s = 0; s < numbiparts; s++) {
        auto it = place.find(std::string((const char *)sortedsplit(s), bytes));
        if (it != place.end()) count[it->second] = splitfreqs[2 * s];
    }
    return count;
}

// Percent of the steps, rounded as the consensus rounds its support.
int stepshare(uli count) {
    return (int)floor((double)count * 100.0 / (double)Numtrial + 0.5);
}

void putsection(FILE *ofp, const rtree *t, const refinestats &st, double conslkl, int rf,
                const std::vector<uli> &refined, const std::vector<uli> &counts,
                const std::vector<uli> &consensus, const int *labels) {
    const int words = splitlength;
    fprintf(ofp, "\n\nMAXIMUM LIKELIHOOD REFINEMENT OF THE QUARTET PUZZLING TREE\n\n");
    fprintf(ofp, "The multifurcations of the quartet puzzling tree were resolved by the\n");
    fprintf(ofp, "most frequent compatible splits of the puzzling steps (%d branches)\n",
            st.bysplits);
    fprintf(ofp, "and by likelihood (%d branches). Nearest neighbour interchanges and\n",
            st.bylikelihood);
    fprintf(ofp, "moves of subtrees to branches up to %d steps away (subtree prune and\n",
            SPRRADIUS);
    fprintf(ofp, "regraft), each with the branch lengths around it optimised, were then\n");
    fprintf(ofp, "made while they increased the log-likelihood (%d interchanges in %d\n", st.moves,
            st.rounds);
    fprintf(ofp, "rounds, %d subtree moves), and all branch lengths were optimised, using\n",
            st.sprmoves);
    fprintf(ofp, "the selected model of substitution and rate heterogeneity.\n\n");
    fprintf(ofp, "log L of the refined tree:                 %.2f\n", st.lnl);
    fprintf(ofp, "log L of the quartet puzzling tree:        %.2f\n", conslkl);
    // Differences below 0.005 count as none, as in the tree tests.
    const double difference = std::fabs(st.lnl - conslkl) < 0.005 ? 0.0 : st.lnl - conslkl;
    fprintf(ofp, "Difference:                                %.2f\n", difference);
    fprintf(ofp, "Robinson-Foulds distance between the two:  %d\n", rf);
    fprintf(ofp, "\n\nSplits of the refined tree that the quartet puzzling tree lacks\n");
    fprintf(ofp, "(bipartition with sequences in input order : number of times seen in\n");
    fprintf(ofp, "the %lu puzzling steps (and ratio)):\n\n", (unsigned long)Numtrial);
    int listed = 0;
    for (int i = 0; i < t->numibrnch; i++) {
        const uli *c = refined.data() + (size_t)i * words;
        if (among(c, consensus, words)) continue;
        fprintf(ofp, " ");
        fprintfsplit(ofp, (uli)i, const_cast<uli *>(refined.data()), words, Maxspc, 1);
        fprintf(ofp, " : %5lu (%.3f)\n", (unsigned long)counts[(size_t)i],
                (double)counts[(size_t)i] / (double)Numtrial);
        listed++;
    }
    if (listed == 0) fprintf(ofp, " None\n");
    fprintf(ofp, "\n\nRefined tree with maximum likelihood branch lengths, its internal\n");
    fprintf(ofp, "branches labelled with the percentage of puzzling steps that contained\n");
    fprintf(ofp, "their split (in CLUSTAL W notation):\n\n");
    fputrtree(ofp, t, labels);
}

} // namespace

double refinetree(rtree *t, const uli *clusters, int ncl, int words, refinestats *st) {
    buildrtree(t, clusters, ncl, words);
    startlengths(t);
    setdirections(t);
    st->bylikelihood = resolvebylikelihood(t);
    st->moves = nnisearch(t, &st->rounds);
    // Moves of subtrees, each followed by interchanges, while one pays.
    double lkl = rtreelkl(t);
    st->sprmoves = 0;
    while (sprround(t, &lkl)) {
        st->sprmoves++;
        int rounds = 0;
        st->moves += nnisearch(t, &rounds);
        st->rounds += rounds;
        lkl = rtreelkl(t);
    }
    st->lnl = fitallbranches(t);
    return st->lnl;
}

void mlrefinement(FILE *ofp) {
    if (!dotreelh_optn) {
        fprintf(stdout, "WARNING: -mlrefine needs the maximum likelihood branch lengths of the "
                        "quartet puzzling tree; no refinement with -notreelh\n");
        return;
    }
    fprintf(stdout, "Refining the quartet puzzling tree by maximum likelihood\n");
    fflush(stdout);
    const auto began = std::chrono::steady_clock::now();
    const int words = splitlength;
    // The consensus splits, then the most frequent splits of the steps that
    // fit them, until the tree is resolved.
    std::vector<uli> consensus, start;
    for (int i = 0; i < consincluded; i++)
        consensus.insert(consensus.end(), sortedsplit((uli)i), sortedsplit((uli)i) + words);
    start = consensus;
    refinestats st = {0, 0, 0, 0, 0, 0.0};
    for (uli s = (uli)consincluded; s < numbiparts && (int)(start.size() / words) < Maxspc - 3;
         s++) {
        const uli *c = sortedsplit(s);
        bool fits = true;
        for (size_t i = 0; fits && i < start.size(); i += (size_t)words)
            fits = compatible(c, start.data() + i, words);
        if (!fits) continue;
        start.insert(start.end(), c, c + words);
        st.bysplits++;
    }

    rtree *t = newrtree(&Runmodel, &Runpatterns, outgroup, parctx.nworkers);
    refinetree(t, start.data(), (int)(start.size() / words), words, &st);
    checkfinitelkl(st.lnl, "the refined tree");

    std::vector<uli> refined((size_t)t->numibrnch * words);
    rtreeclusters(t, refined.data(), words);
    const std::vector<uli> counts = stepcounts(refined, words);
    std::vector<int> labels((size_t)t->numibrnch);
    for (int i = 0; i < t->numibrnch; i++) labels[(size_t)i] = stepshare(counts[(size_t)i]);
    int rf = 0;
    for (size_t i = 0; i < refined.size(); i += (size_t)words)
        rf += among(refined.data() + i, consensus, words) ? 0 : 1;
    for (size_t i = 0; i < consensus.size(); i += (size_t)words)
        rf += among(consensus.data() + i, refined, words) ? 0 : 1;

    FILE *fp = nullptr;
    openfiletowrite(&fp, outmltreename, "ML refined tree", stdinput_fp);
    fprintf(fp, "[ lh=%.6f ]", st.lnl);
    fputrtree(fp, t, labels.data());
    closefile(fp);

    const double conslkl = Ctree->lklhd;
    putsection(ofp, t, st, conslkl, rf, refined, counts, consensus, labels.data());

    // The two trees' tests, on their per-pattern log-likelihoods.
    dmatrix sites = new_dmatrix(2, Numptrn);
    for (int k = 0; k < Numptrn; k++) sites[0][k] = allsites[0][k];
    allsitelkl(t->fitw, t->tree->condlkl, sites[1]);
    dvector lkl = new_dvector(2);
    lkl[0] = conslkl;
    lkl[1] = st.lnl;
    printtreecomparison(
        ofp, "\n\nCOMPARISON OF THE QUARTET PUZZLING TREE (1) AND THE REFINED TREE (2)\n\n", lkl,
        sites, 2, Alias, Maxsite, Numptrn, Weight);
    free_dvector(lkl);
    free_dmatrix(sites);
    freertree(t);
    mlrefined = 1;
    refineseconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
}

void resetrefinecontext() {
    mlrefine_optn = DEFAULTS.mlrefine_optn;
    outmltreename[0] = '\0';
    mlrefined = 0;
    refineseconds = 0.0;
}

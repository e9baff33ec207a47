// The refinement of a quartet-puzzling run: the start tree from the
// consensus and the splits of the steps, the search, the refined tree's
// file and its section of the report.
#include "refine/refine.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "alignment/coding.h"
#include "alignment/patterns.h"
#include "alignment/reader.h"
#include "consensus/consensus.h"
#include "consensus/splits.h"
#include "likelihood/distances.h"
#include "likelihood/lkcheck.h"
#include "likelihood/treelkl.h"
#include "model/lkmodel.h"
#include "puzzling/puzzling.h"
#include "refine/nni.h"
#include "refine/spr.h"
#include "refine/rtree.h"
#include "tree/nj.h"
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

const char *startname(int kind) {
    switch (kind) {
    case STARTSTEPS:
        return "the quartet puzzling tree resolved by the splits of the steps";
    case STARTLIKELIHOOD:
        return "the quartet puzzling tree resolved by likelihood alone";
    default:
        return "the neighbour-joining tree";
    }
}

void putsection(FILE *ofp, const rtree *t, const std::vector<refinestart> &starts,
                const std::vector<refinestats> &perstart, int kept, double conslkl, int rf,
                const std::vector<uli> &refined, const std::vector<uli> &counts,
                const std::vector<uli> &consensus, const int *labels) {
    const int words = splitlength;
    const refinestats &st = perstart[(size_t)kept];
    int stopped = 0;
    for (const refinestats &s : perstart) stopped += s.climbed ? 0 : 1;
    fprintf(ofp, "\n\nMAXIMUM LIKELIHOOD REFINEMENT OF THE QUARTET PUZZLING TREE\n\n");
    fprintf(ofp, "The refinement climbed from up to three start trees: the quartet\n");
    fprintf(ofp, "puzzling tree with its multifurcations resolved by the most frequent\n");
    fprintf(ofp, "compatible splits of the puzzling steps (%d branches) and by likelihood\n",
            perstart[0].bysplits);
    fprintf(ofp, "(%d branches), the quartet puzzling tree resolved by likelihood alone,\n",
            perstart[0].bylikelihood);
    fprintf(ofp, "and the neighbour-joining tree (%d distinct). From each, nearest\n",
            (int)starts.size());
    fprintf(ofp, "neighbour interchanges and moves of subtrees to branches up to %d steps\n",
            SPRRADIUS);
    fprintf(ofp, "away (subtree prune and regraft), each with the branch lengths around it\n");
    fprintf(ofp, "optimised, were made while they increased the log-likelihood, and all\n");
    fprintf(ofp, "branch lengths were optimised, using the selected model of substitution\n");
    fprintf(ofp, "and rate heterogeneity; a climb that reached the tree of an earlier one\n");
    fprintf(ofp, "stopped there (%d of them). The tree of highest log-likelihood was kept,\n",
            stopped);
    fprintf(ofp, "the earlier one on a tie within %.3f; it was climbed from\n", STARTTOLERANCE);
    fprintf(ofp, "%s\n", startname(starts[(size_t)kept].kind));
    fprintf(ofp, "(%d interchanges in %d rounds, %d subtree moves).\n\n", st.moves, st.rounds,
            st.sprmoves);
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

bool fitsall(const uli *c, const std::vector<uli> &set, int words) {
    for (size_t i = 0; i < set.size(); i += (size_t)words)
        if (!compatible(c, set.data() + i, words)) return false;
    return true;
}

// Adds to set the splits of the steps beyond the consensus, in their order
// (by decreasing count, equal counts in order of first appearance), that
// fit all in it, until the tree is resolved; returns how many.
int addfitting(std::vector<uli> *set, int words) {
    int added = 0;
    for (uli s = (uli)consincluded; s < numbiparts && (int)(set->size() / words) < Maxspc - 3;
         s++) {
        const uli *c = sortedsplit(s);
        if (among(c, *set, words) || !fitsall(c, *set, words)) continue;
        set->insert(set->end(), c, c + words);
        added++;
    }
    return added;
}

bool samestart(const refinestart &a, const refinestart &b, int words) {
    if (a.clusters.size() != b.clusters.size()) return false;
    for (size_t i = 0; i < a.clusters.size(); i += (size_t)words)
        if (!among(a.clusters.data() + i, b.clusters, words)) return false;
    return true;
}

// Appends s unless an earlier start has the same clusters.
void addstart(std::vector<refinestart> *starts, const refinestart &s, int words) {
    for (const refinestart &o : *starts)
        if (samestart(o, s, words)) return;
    starts->push_back(s);
}

// The starts from the consensus: resolved by the most frequent splits of
// the steps that fit, and the consensus alone.
void startsfromsteps(std::vector<refinestart> *starts, const std::vector<uli> &consensus,
                     int words) {
    refinestart first;
    first.kind = STARTSTEPS;
    first.clusters = consensus;
    first.bysplits = addfitting(&first.clusters, words);
    addstart(starts, first, words);
    refinestart alone;
    alone.kind = STARTLIKELIHOOD;
    alone.clusters = consensus;
    alone.bysplits = 0;
    addstart(starts, alone, words);
}

// The clusters of the neighbour-joining tree of the run's distances, built
// on the records of t (which buildrtree links anew).
std::vector<uli> njclusters(rtree *t, int words) {
    Tree *tr = t->tree;
    const int n = t->numspc;
    for (int s = 0; s < n; s++) {
        ivector p = tr->ebrnchp[s]->paths;
        for (int i = 0; i < n; i++) p[i] = i == s;
    }
    njdistantree(tr, Distanmat);
    std::vector<uli> out;
    for (int k = 0; k < n - 3; k++) {
        const ivector p = tr->ibrnchp[k]->paths;
        // The side without the outgroup.
        const bool flip = p[t->outgroup] != 0;
        std::vector<uli> c((size_t)words, 0);
        for (int s = 0; s < n; s++)
            if ((p[s] != 0) != flip) c[(size_t)s / 32] |= (uli)1 << (s % 32);
        out.insert(out.end(), c.begin(), c.end());
    }
    return out;
}

// The tree of t as a key: its clusters in increasing order of their bytes.
std::string topologykey(const rtree *t, int words) {
    std::vector<uli> c((size_t)t->numibrnch * words);
    rtreeclusters(t, c.data(), words);
    const size_t bytes = (size_t)words * sizeof(uli);
    std::vector<std::string> parts;
    for (int i = 0; i < t->numibrnch; i++)
        parts.emplace_back((const char *)(c.data() + (size_t)i * words), bytes);
    std::sort(parts.begin(), parts.end());
    std::string key;
    for (const std::string &part : parts) key += part;
    return key;
}

// The climb's first part: the tree of the clusters, its lengths, its
// multifurcations resolved by likelihood, the interchanges.
void climbinterchanges(rtree *t, const uli *clusters, int ncl, int words, refinestats *st) {
    buildrtree(t, clusters, ncl, words);
    startlengths(t);
    setdirections(t);
    st->bylikelihood = resolvebylikelihood(t);
    st->moves = nnisearch(t, &st->rounds);
    st->sprmoves = 0;
}

// The rest: subtree moves, each followed by interchanges, while one pays,
// every tree reached after a move put into seen (when given); then every
// length fitted by the engine.
double climbsubtrees(rtree *t, int words, refinestats *st, std::set<std::string> *seen) {
    double lkl = rtreelkl(t);
    while (sprround(t, &lkl)) {
        st->sprmoves++;
        int rounds = 0;
        st->moves += nnisearch(t, &rounds);
        st->rounds += rounds;
        lkl = rtreelkl(t);
        if (seen != nullptr) seen->insert(topologykey(t, words));
    }
    st->lnl = fitallbranches(t);
    return st->lnl;
}

} // namespace

int refinebest(rtree *t, const std::vector<refinestart> &starts, int words,
               std::vector<refinestats> *perstart) {
    Tree *tr = t->tree;
    const int n = t->numspc;
    perstart->assign(starts.size(), refinestats{0, 0, 0, 0, 0, 0, 0.0});
    int kept = -1;
    std::vector<uli> clusters;
    std::vector<double> extlen((size_t)n), intlen((size_t)(n > 3 ? n - 3 : 1));
    // The trees after the interchanges of every climb and after each of its
    // subtree moves.
    std::set<std::string> seen;
    int last = -1; // the start whose climbed tree t holds
    for (size_t i = 0; i < starts.size(); i++) {
        refinestats &s = (*perstart)[i];
        s.bysplits = starts[i].bysplits;
        climbinterchanges(t, starts[i].clusters.data(), (int)(starts[i].clusters.size() / words),
                          words, &s);
        if (!seen.insert(topologykey(t, words)).second) {
            last = -1;
            continue;
        }
        climbsubtrees(t, words, &s, &seen);
        s.climbed = 1;
        last = (int)i;
        if (kept >= 0 && !(s.lnl > (*perstart)[(size_t)kept].lnl + STARTTOLERANCE)) continue;
        kept = (int)i;
        clusters.resize((size_t)t->numibrnch * words);
        rtreeclusters(t, clusters.data(), words);
        for (int k = 0; k < n; k++) extlen[(size_t)k] = tr->ebrnchp[k]->length;
        for (int k = 0; k < t->numibrnch; k++) intlen[(size_t)k] = tr->ibrnchp[k]->length;
    }
    if (kept != last) {
        // The tree kept again, with its lengths, and every length fitted.
        buildrtree(t, clusters.data(), (int)(clusters.size() / words), words);
        for (int k = 0; k < n; k++)
            tr->ebrnchp[k]->length = tr->ebrnchp[k]->kinp->length = extlen[(size_t)k];
        for (int k = 0; k < t->numibrnch; k++)
            tr->ibrnchp[k]->length = tr->ibrnchp[k]->kinp->length = intlen[(size_t)k];
        (*perstart)[(size_t)kept].lnl = fitallbranches(t);
    }
    return kept;
}

double refinetree(rtree *t, const uli *clusters, int ncl, int words, refinestats *st) {
    climbinterchanges(t, clusters, ncl, words, st);
    return climbsubtrees(t, words, st, nullptr);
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
    std::vector<uli> consensus;
    for (int i = 0; i < consincluded; i++)
        consensus.insert(consensus.end(), sortedsplit((uli)i), sortedsplit((uli)i) + words);

    // The consensus tree's per-pattern log-likelihoods are in row 0 of
    // allsites. The refinement has records of its own: the current tree's
    // hold no partial likelihoods at the ends of its branches.
    const double conslkl = Ctree->lklhd;
    rtree *t = newrtree(&Runmodel, &Runpatterns, outgroup, parctx.nworkers);
    std::vector<refinestart> starts;
    startsfromsteps(&starts, consensus, words);
    refinestart nj;
    nj.kind = STARTNJ;
    nj.bysplits = 0;
    nj.clusters = njclusters(t, words);
    addstart(&starts, nj, words);
    std::vector<refinestats> perstart;
    const int kept = refinebest(t, starts, words, &perstart);
    const refinestats &st = perstart[(size_t)kept];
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

    putsection(ofp, t, starts, perstart, kept, conslkl, rf, refined, counts, consensus,
               labels.data());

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

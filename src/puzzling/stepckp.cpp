// Checkpoints of the puzzling steps: the data of a checkpoint, their checks
// on a resume, and the state of the steps set from them.
//
// The data, in the machine's byte order: the hash of the quartet codes (64
// bits); the number of distinct splits (64 bits), then per split in order of
// first appearance its packed pattern (splitlength words of 32 bits) and its
// count (32 bits); the number of distinct trees (64 bits), then per tree in
// string order its count, its identifier and the length of its canonical
// string (32 bits each) and the string.
#include "puzzling/stepckp.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "alignment/reader.h"
#include "consensus/consensus.h"
#include "consensus/splits.h"
#include "consensus/treelist.h"
#include "puzzling/puzzling.h"
#include "puzzling/voting.h"
#include "quartet/quartstore.h"
#include "subsets/subsets.h"
#include "tree/tree.h"
#include "util/ranks.h"

void (*stepcheckpointhook)(uli done) = nullptr;

namespace {

void put32(std::vector<unsigned char> *b, uint32_t v) {
    const unsigned char *p = reinterpret_cast<const unsigned char *>(&v);
    b->insert(b->end(), p, p + sizeof v);
}

void put64(std::vector<unsigned char> *b, uint64_t v) {
    const unsigned char *p = reinterpret_cast<const unsigned char *>(&v);
    b->insert(b->end(), p, p + sizeof v);
}

// Reading the data: every read past the end fails.
struct reader {
    const unsigned char *data;
    size_t size, pos;
    bool ok;
};

bool getbytes(reader *r, void *p, size_t n) {
    if (!r->ok || r->size - r->pos < n) {
        r->ok = false;
        return false;
    }
    memcpy(p, r->data + r->pos, n);
    r->pos += n;
    return true;
}

uint32_t get32(reader *r) {
    uint32_t v = 0;
    getbytes(r, &v, sizeof v);
    return v;
}

uint64_t get64(reader *r) {
    uint64_t v = 0;
    getbytes(r, &v, sizeof v);
    return v;
}

uint64_t storefingerprint() {
    if (quartetinfo == nullptr) return CKPHASHSTART;
    return ckphash(CKPHASHSTART, quartetinfo, ((size_t)numquarts(Maxspc) + 1) / 2);
}

// What changes the steps or the files they write, besides the alignment,
// the model and the quartet codes.
uint64_t stepsettings() {
    const int values[] = {Maxspc,
                          pstep_voting_optn,
                          fixedorder_optn,
                          rootstart_optn,
                          rootquartsonly_optn,
                          outgroup,
                          parallelsteps_optn,
                          readsubset_optn,
                          Maxsubset,
                          listqptrees_optn == 2 || listqptrees_optn == 3,
                          saveptall_optn == 1,
                          savesplitoccurfile_optn,
                          psteptreestrlen};
    uint64_t h = CKPHASHSTART;
    for (int v : values) h = ckphashint(h, v);
    if (readsubset_optn && ss_matrix != nullptr)
        for (int s = 0; s < Maxsubset; s++)
            h = ckphash(h, ss_matrix[s], (size_t)Maxspc * sizeof(int));
    return h;
}

// The data of a checkpoint, read.
struct stepdata {
    uint64_t storehash = 0;
    std::vector<uli> patterns, counts; // per split
    std::vector<std::string> trees;    // per tree, in string order
    std::vector<int> treecounts, ids;
};

// Reads the data of a checkpoint after done steps into d and checks them
// against each other and against the run: null when all fits, else what
// does not.
const char *readstepdata(const unsigned char *data, size_t size, uint64_t done, uint64_t storehash,
                         stepdata *d, char *why, size_t whysize) {
    const int n = Maxspc, words = splitlength;
    const uint64_t perstep = n > 3 ? (uint64_t)(n - 3) : 0;
    reader r = {data, size, 0, true};
    d->storehash = get64(&r);
    if (!r.ok) return "holds puzzling-step data that end before their counts do";
    if (d->storehash != storehash) return "was written with other quartet codes than the run's";
    const uint64_t nsplits = get64(&r);
    if (nsplits > done * perstep) {
        snprintf(why, whysize, "holds %llu splits, more than %llu steps of %d sequences have",
                 (unsigned long long)nsplits, (unsigned long long)done, n);
        return why;
    }
    if (size < nsplits * ((uint64_t)words + 1) * 4)
        return "holds puzzling-step data that end before their counts do";
    d->patterns.resize((size_t)nsplits * (size_t)words);
    d->counts.resize((size_t)nsplits);
    for (uint64_t k = 0; k < nsplits; k++) {
        uli *p = d->patterns.data() + (size_t)k * (size_t)words;
        int members = 0;
        bool inside = true;
        for (int w = 0; w < words; w++) {
            p[w] = get32(&r);
            members += __builtin_popcount(p[w]);
            const int bits = n - 32 * w < 32 ? n - 32 * w : 32;
            if (bits < 32 && (p[w] >> bits) != 0) inside = false;
        }
        d->counts[(size_t)k] = get32(&r);
        if (!r.ok) return "holds puzzling-step data that end before their counts do";
        // The cluster of an inner branch: at least two sequences on each
        // side, the outgroup on the other.
        if (!inside || ((p[outgroup >> 5] >> (outgroup & 31)) & 1u) != 0 || members < 2 ||
            members > n - 2) {
            snprintf(why, whysize, "holds split %llu, which no inner branch of %d sequences has",
                     (unsigned long long)k + 1, n);
            return why;
        }
        if (d->counts[(size_t)k] < 1 || d->counts[(size_t)k] > done) {
            snprintf(why, whysize, "counts split %llu in %llu of %llu steps",
                     (unsigned long long)k + 1, (unsigned long long)d->counts[(size_t)k],
                     (unsigned long long)done);
            return why;
        }
    }
    // Each split once: in the order of their patterns, neighbours differ.
    std::vector<uint64_t> order((size_t)nsplits);
    for (uint64_t k = 0; k < nsplits; k++) order[(size_t)k] = k;
    auto pattern = [&](uint64_t k) { return d->patterns.data() + (size_t)k * (size_t)words; };
    auto less = [&](uint64_t a, uint64_t b) {
        return std::lexicographical_compare(pattern(a), pattern(a) + words, pattern(b),
                                            pattern(b) + words);
    };
    std::sort(order.begin(), order.end(), less);
    for (size_t i = 1; i < order.size(); i++)
        if (!less(order[i - 1], order[i])) {
            const uint64_t k = std::max(order[i - 1], order[i]);
            snprintf(why, whysize, "holds split %llu twice", (unsigned long long)k + 1);
            return why;
        }

    const uint64_t ntrees = get64(&r);
    if (!r.ok) return "holds puzzling-step data that end before their counts do";
    if (ntrees > done || (done > 0 && ntrees == 0)) {
        snprintf(why, whysize, "holds %llu distinct trees for %llu steps",
                 (unsigned long long)ntrees, (unsigned long long)done);
        return why;
    }
    std::vector<uli> treesplits((size_t)(perstep > 0 ? perstep : 1) * (size_t)words);
    std::vector<uli> seen((size_t)nsplits, 0);
    // Per tree (by identifier): its splits, for the order of first appearance.
    std::vector<std::vector<uint64_t>> splitsbyid((size_t)ntrees);
    std::vector<char> idtaken((size_t)ntrees, 0);
    uint64_t trees = 0;
    for (uint64_t t = 0; t < ntrees; t++) {
        const uint32_t count = get32(&r), id = get32(&r), length = get32(&r);
        if (!r.ok || r.size - r.pos < length)
            return "holds puzzling-step data that end before their counts do";
        std::string tree((const char *)r.data + r.pos, length);
        r.pos += length;
        if (count < 1 || count > done) {
            snprintf(why, whysize, "counts tree %llu %llu times in %llu steps",
                     (unsigned long long)t + 1, (unsigned long long)count,
                     (unsigned long long)done);
            return why;
        }
        if (length + 1 > (uint64_t)psteptreestrlen || strlen(tree.c_str()) != length ||
            !canonicalsplits(tree.c_str(), n, outgroup, words, treesplits.data())) {
            snprintf(why, whysize, "holds tree %llu, which is not a tree of the %d sequences",
                     (unsigned long long)t + 1, n);
            return why;
        }
        if (t > 0 && strcmp(d->trees.back().c_str(), tree.c_str()) >= 0)
            return "holds its trees out of string order";
        if (id >= ntrees || idtaken[id]) {
            snprintf(why, whysize, "holds tree identifiers other than 0 to %llu",
                     (unsigned long long)ntrees - 1);
            return why;
        }
        idtaken[id] = 1;
        trees += count;
        // Its splits among those counted, each as often as the tree.
        for (uint64_t s = 0; s < perstep; s++) {
            const uli *p = treesplits.data() + (size_t)s * (size_t)words;
            auto at =
                std::lower_bound(order.begin(), order.end(), p, [&](uint64_t k, const uli *q) {
                    return std::lexicographical_compare(pattern(k), pattern(k) + words, q,
                                                        q + words);
                });
            if (at == order.end() || !std::equal(p, p + words, pattern(*at)))
                return "holds split counts that do not fit its trees";
            seen[(size_t)*at] += count;
            splitsbyid[id].push_back(*at);
        }
        d->trees.push_back(tree);
        d->treecounts.push_back((int)count);
        d->ids.push_back((int)id);
    }
    if (r.pos != r.size) return "holds puzzling-step data beyond their counts";
    if (trees != done) {
        snprintf(why, whysize, "counts %llu trees for %llu steps", (unsigned long long)trees,
                 (unsigned long long)done);
        return why;
    }
    for (uint64_t k = 0; k < nsplits; k++)
        if (seen[(size_t)k] != d->counts[(size_t)k])
            return "holds split counts that do not fit its trees";
    // A split first appears with a tree not seen before, and takes the next
    // number: the trees in the order of their identifiers bring the splits
    // in the order of their numbers.
    uint64_t next = 0;
    std::vector<char> met((size_t)nsplits, 0);
    for (uint64_t id = 0; id < ntrees; id++) {
        std::vector<uint64_t> fresh;
        for (uint64_t k : splitsbyid[(size_t)id])
            if (!met[(size_t)k]) {
                met[(size_t)k] = 1;
                fresh.push_back(k);
            }
        std::sort(fresh.begin(), fresh.end());
        for (uint64_t k : fresh)
            if (k != next++) return "holds splits in another order than its trees bring them";
    }
    return nullptr;
}

// The step files as far as the checkpoint counts them: one line per step in
// the chronological list and in the file of all trees, the heading and one
// line per split of each step in the split occurrences.
const char *checkstepfiles(const passcheckpoint *ck, uint64_t done, char *why, size_t whysize) {
    const uint64_t perstep = Maxspc > 3 ? (uint64_t)(Maxspc - 3) : 0;
    int k = 0;
    const uint64_t expected[3] = {done, done, 1 + done * perstep};
    const bool written[3] = {listqptrees_optn == 2 || listqptrees_optn == 3, saveptall_optn == 1,
                             savesplitoccurfile_optn != 0};
    for (int f = 0; f < 3; f++) {
        if (!written[f]) continue;
        const ckpstream *s = &ck->streams[k++];
        if (s->lines != expected[f] || (s->lines > 0 && s->lastbyte != '\n')) {
            snprintf(why, whysize, "counts %llu steps done, file %s holds another number",
                     (unsigned long long)done, s->name);
            return why;
        }
    }
    return nullptr;
}

// The check of a step checkpoint's contents (ckpcheck).
const char *checkstepckp(const passcheckpoint *ck, uint64_t done, const unsigned char *payload,
                         size_t length, const rngen *rng, char *why, size_t whysize) {
    const stepcheckpoint *sc = reinterpret_cast<const stepcheckpoint *>(ck);
    if (randstream == nullptr || rng->init_seed != randstream->init_seed)
        return "holds a random stream of another seed";
    // The steps of their own streams leave the run's stream as it was.
    if (sc->wholesteps && !samestream(rng, &sc->stream))
        return "holds another state of the random stream than the run's";
    stepdata d;
    const char *wrong = readstepdata(payload, length, done, sc->storehash, &d, why, whysize);
    if (wrong != nullptr) return wrong;
    return checkstepfiles(ck, done, why, whysize);
}

std::vector<unsigned char> stepdatabytes(const stepcheckpoint *sc) {
    std::vector<unsigned char> b;
    put64(&b, sc->storehash);
    put64(&b, numbiparts);
    for (uli k = 0; k < numbiparts; k++) {
        for (int w = 0; w < splitlength; w++) put32(&b, splitpatterns[(size_t)k * splitlength + w]);
        put32(&b, splitfreqs[2 * k]);
    }
    put64(&b, (uint64_t)psteptreenum);
    for (const treelistitemtype *it = psteptreelist; it != nullptr; it = it->succ) {
        const uint32_t length = (uint32_t)strlen(it->tree);
        put32(&b, (uint32_t)it->count);
        put32(&b, (uint32_t)it->id);
        put32(&b, length);
        b.insert(b.end(), it->tree, it->tree + length);
    }
    return b;
}

} // namespace

void beginstepcheckpoint(stepcheckpoint *sc, uli numtrial, int on, FILE **ptallfp) {
    sc->on = on && outstepckpname[0] != '\0';
    sc->wholesteps = parallelsteps_optn != 0;
    consumedstream(&sc->stream);
    startcheckpoint(&sc->ck, CKPSTEPS, numtrial, stepsettings(), checkstepckp);
    // Hashed once: the codes do not change while the steps run.
    sc->storehash = sc->on || resume_optn ? storefingerprint() : 0;
    if (listqptrees_optn == 2 || listqptrees_optn == 3)
        addcheckpointstream(&sc->ck, &qptlist, outpstepname);
    if (saveptall_optn == 1) addcheckpointstream(&sc->ck, ptallfp, outptallname);
    if (savesplitoccurfile_optn) addcheckpointstream(&sc->ck, &splitoccurfp, splitoccurfilename);
}

uli resumestepcheckpoint(stepcheckpoint *sc) {
    size_t length = 0;
    rngen after;
    uint64_t done = 0;
    const unsigned char *data = resumecheckpointdata(&sc->ck, &length, &after, &done);
    // Checked (on rank 0, which sent them to every rank): now used.
    stepdata d;
    char why[256];
    const char *wrong = readstepdata(data, length, done, sc->storehash, &d, why, sizeof why);
    releasecheckpointdata();
    if (wrong != nullptr) refusecheckpoint(wrong);
    setsplitcounts(d.patterns.data(), d.counts.data(), (uli)d.counts.size());
    std::vector<char *> trees(d.trees.size());
    for (size_t t = 0; t < d.trees.size(); t++) {
        trees[t] = new_cvector(psteptreestrlen);
        memcpy(trees[t], d.trees[t].data(), d.trees[t].size());
    }
    settreelist(trees.data(), d.treecounts.data(), d.ids.data(), (int)trees.size());
    if (!sc->wholesteps) setrunstream(&after);
    return (uli)done;
}

void writestepcheckpoint(stepcheckpoint *sc, uli done, bool now) {
    if (!sc->on || !rankroot() || (!now && !checkpointdue(&sc->ck))) return;
    const std::vector<unsigned char> data = stepdatabytes(sc);
    rngen state;
    if (sc->wholesteps)
        state = sc->stream;
    else
        consumedstream(&state);
    writecheckpoint(&sc->ck, done, data.data(), data.size(), &state);
    if (stepcheckpointhook != nullptr) stepcheckpointhook(done);
}

void finishstepcheckpoint(stepcheckpoint *sc) {
    if (sc->on || sc->ck.resumed) finishcheckpoint(&sc->ck);
}

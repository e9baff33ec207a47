// The puzzling steps of the run's single stream on several threads.
//
// The steps follow one another on the stream: a step starts where the one
// before it stopped drawing. But what a step draws hardly depends on its
// tree: its order takes a fixed number of values (n for a random order),
// every quartet is asked once in every step and takes the values of its
// code (two when partly resolved, one when unresolved or not read), and
// only the draws among equal branches (ties) depend on the tree. Ties come
// mostly in the first insertions, which cost next to nothing. So once
// a step has made its first insertions (kstart of them), the next step can
// start where the step would end without further ties, on a stream of its
// own jumped there (jumpstream), while the first goes on. A step runs on one
// thread; the steps are taken in order, and a step is taken only when it
// started exactly where the step before it ended: one that started on a
// wrong guess (a later tie, a restarted predecessor) is run again from the
// right place, and one that notices its guess is wrong stops at once.
// Since about half the steps tie again late, idle workers also begin spare
// candidates of a step where it starts if the step before ties once or
// twice more; a spare gives way to a leading candidate that waits. The
// taken step's order and chosen branches give its tree again
// (replaystep_tripl), and the run's stream is set to where the step ended,
// so that everything after the steps (and between them) sees the stream of
// the steps run one after the other.
#include "puzzling/pstepahead.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "quartet/quartstore.h"
#include "random/rng.h"
#include "subsets/subsets.h"
#include "tree/tree.h"
#include "util/exit.h"
#include "util/ranks.h"

uli aheadbegun = 0, aheadtaken = 0;

namespace {

enum { IDLE, RUNNING, DONE };

// Candidates of one step at most: the one begun where its predecessor ends
// if it ties no more, and those in case it ties once or twice more.
constexpr int VARIANTS = 3;

// A state of a stream: the generator, and values drawn ahead before it.
struct streamstate {
    rngen gen;
    std::vector<double> ahead;
};

// The state count values after s.
streamstate jumped(const streamstate &s, uint64_t count) {
    streamstate r;
    r.gen = s.gen;
    if (count < s.ahead.size()) {
        r.ahead.assign(s.ahead.begin() + (ptrdiff_t)count, s.ahead.end());
    } else {
        jumpstream(&r.gen, count - s.ahead.size());
    }
    return r;
}

// One step computed ahead. The fields without atomics change under the
// engine's lock only.
struct aheadtask {
    std::atomic<uli> step{0};
    int state = IDLE;
    uint64_t start = 0; // its first value, counted from the engine's start
    streamstate from;   // the stream there
    // Started on the guess of a running predecessor: which of the
    // predecessor step's candidates (its variant), that one's epoch (number
    // of starts) and the ties it assumed of it (its ties so far, or one or
    // two more for a step begun in case the predecessor ties again).
    std::atomic<int> guessed{0};
    std::atomic<int> predvariant{0};
    std::atomic<uint64_t> predepoch{0};
    std::atomic<int> predties{0};
    // Begun in case its predecessor ties again, and not (yet) the leading
    // candidate of its step: it gives way when a leading one waits.
    std::atomic<int> spare{0};
    std::atomic<uint64_t> epoch{0};
    std::atomic<int> valid{0}; // cleared once its start is known wrong
    std::atomic<int> ties{0};
    int lasttie = 0;              // the insertion of its last tie (written by its worker)
    std::atomic<int> inserted{0}; // taxa in its tree so far
    std::atomic<uint64_t> orderdraws{UINT64_MAX}; // values its order took
    uint64_t consumed = 0;                        // values the step took (DONE)
    streamstate to;                               // the stream after it (DONE)
    std::vector<int> record;                      // its order, then its chosen branches
};

struct aheadworker {
    stepahead *engine = nullptr;
    int index = 0;
    pstepwork work;
    randomstream stream = {nullptr, nullptr, 0, 0, 0};
    aheadtask *task = nullptr;
    bool stopped = false;
    bool announced = false; // the next step was told it may start
};

} // namespace

struct stepahead {
    int nworkers = 1, n = 0, rootquartsonly = 0;
    uli numtrial = 0;
    void (*order)(void *, int, int *) = nullptr;
    void *orderarg = nullptr;
    uint64_t quartetdraws = 0;
    std::atomic<int> kstart{0};
    std::vector<uli> lastties;       // taken steps by the insertion of their last tie
    uli window = 0;                  // steps computed ahead at most
    std::atomic<uli> committedat{0}; // committed, for the workers' watch
    uli begun = 0, taken = 0;        // starts and steps taken (for the benchmarks)
    int idle = 0;                    // workers waiting for a step
    std::atomic<int> starved{0};     // a leading candidate may begin, no worker idle
    std::mutex lock;
    std::condition_variable changed;
    bool stop = false;
    uli committed = 0;      // steps taken
    uint64_t truestart = 0; // where step committed + 1 starts
    streamstate truestate;
    // Step s in tasks[(s % window) * VARIANTS + v]: up to VARIANTS candidates
    // of one step, each begun at another place.
    aheadtask *tasks = nullptr;
    aheadtask **leads = nullptr; // the leading candidates (scratch of pick)
    aheadworker *workers = nullptr;
    std::vector<std::thread> threads;
    std::vector<int> takenrecord; // the record of the step taken (the driver's)
};

namespace {

aheadtask *slot(stepahead *a, uli step, int v) {
    return &a->tasks[(step % a->window) * VARIANTS + (uli)v];
}

void begin(stepahead *a, aheadtask *t, uli step, uint64_t start, const streamstate &from) {
    t->step.store(step);
    t->state = RUNNING;
    t->start = start;
    t->from = from;
    t->guessed.store(0);
    t->spare.store(0);
    t->epoch.fetch_add(1);
    t->ties.store(0);
    t->lasttie = 0;
    t->inserted.store(0);
    t->orderdraws.store(UINT64_MAX);
    t->valid.store(1);
    a->begun++;
}

// Whether candidate t of a step begun on a guess still rests on its
// predecessor candidate p (its epoch unchanged, not known wrong, and not more
// ties than t assumed); p null for a step begun at a known place.
bool holds(const aheadtask *t, const aheadtask *p) {
    if (t->valid.load() == 0) return false;
    if (t->guessed.load() == 0 || p == nullptr) return true;
    return p->epoch.load() == t->predepoch.load() && p->valid.load() != 0 &&
           p->ties.load() <= t->predties.load();
}

// The candidate of step s begun at start (running or done), or null.
aheadtask *candidate(stepahead *a, uli s, uint64_t start) {
    for (int v = 0; v < VARIANTS; v++) {
        aheadtask *t = slot(a, s, v);
        if (t->step.load() == s && t->state != IDLE && t->start == start && t->valid.load() != 0)
            return t;
    }
    return nullptr;
}

// A candidate of step s that may be begun again (not running), preferring
// one never begun or stopped; keep is one not to take (the step's leading
// candidate). Null when all are running.
aheadtask *freecandidate(stepahead *a, uli s, const aheadtask *keep) {
    aheadtask *wrong = nullptr, *done = nullptr;
    for (int v = 0; v < VARIANTS; v++) {
        aheadtask *t = slot(a, s, v);
        if (t->state == IDLE) return t;
        if (t->state != DONE || t == keep) continue;
        if (t->valid.load() == 0) {
            if (wrong == nullptr) wrong = t;
        } else if (done == nullptr) {
            done = t;
        }
    }
    return wrong != nullptr ? wrong : done;
}

int variantof(stepahead *a, const aheadtask *t) {
    return (int)((t - a->tasks) % VARIANTS);
}

// Begins candidate t of step s on the guess that predecessor p (running)
// makes extra more ties than so far.
void beginguess(stepahead *a, aheadtask *t, uli s, aheadtask *p, int ties, uint64_t guess,
                bool spare) {
    begin(a, t, s, guess, jumped(p->from, guess - p->start));
    t->spare.store(spare ? 1 : 0);
    t->predvariant.store(variantof(a, p));
    t->predepoch.store(p->epoch.load());
    t->predties.store(ties);
    t->guessed.store(1);
}

// The next step to compute (under the lock), its start set, or null. The
// leading candidates are followed from the first step not taken: the one
// begun where that step starts, then for each the candidate of the next
// step begun where the leading one ends (known when it is done, otherwise
// guessed from its ties so far once it has made kstart insertions); the
// first of these not yet begun is begun. When all are running, a worker
// begins a candidate of a next step in case a leading candidate ties once
// (then twice) more, the earliest step first, so that a step that ties
// after its successor began still finds one begun at the right place.
aheadtask *pick(stepahead *a) {
    const uli last =
        a->committed + a->window < a->numtrial ? a->committed + a->window : a->numtrial;
    for (uli s = a->committed + 1; s <= last; s++)
        for (int v = 0; v < VARIANTS; v++) {
            aheadtask *t = slot(a, s, v);
            if (t->step.load() != s && t->state != RUNNING) {
                t->step.store(s);
                t->state = IDLE;
                t->valid.store(0);
            }
        }
    aheadtask **lead = a->leads;
    uli chain = 0;
    for (uli s = a->committed + 1; s <= last; s++) {
        aheadtask *p = chain > 0 ? lead[chain - 1] : nullptr;
        aheadtask *t = nullptr;
        if (p == nullptr || p->state == DONE) {
            const uint64_t exact = p == nullptr ? a->truestart : p->start + p->consumed;
            t = candidate(a, s, exact);
            if (t == nullptr) {
                t = freecandidate(a, s, nullptr);
                if (t == nullptr) break;
                begin(a, t, s, exact, p == nullptr ? a->truestate : p->to);
                return t;
            }
            t->spare.store(0);
            if (p != nullptr && t->state == RUNNING && t->guessed.load() != 0) {
                // Begun on a guess that held: it rests on p now.
                t->predvariant.store(variantof(a, p));
                t->predepoch.store(p->epoch.load());
                t->predties.store(p->ties.load());
            }
        } else {
            if (p->valid.load() == 0) break;
            const uint64_t drawn = p->orderdraws.load();
            if (drawn == UINT64_MAX || p->inserted.load() < a->kstart.load()) break;
            const int ties = p->ties.load();
            const uint64_t guess = p->start + drawn + a->quartetdraws + (uint64_t)ties;
            t = candidate(a, s, guess);
            if (t == nullptr) {
                t = freecandidate(a, s, nullptr);
                if (t == nullptr) break;
                beginguess(a, t, s, p, ties, guess, false);
                return t;
            }
            t->spare.store(0);
            if (t->guessed.load() != 0 && t->state == RUNNING) {
                t->predvariant.store(variantof(a, p));
                t->predepoch.store(p->epoch.load());
                t->predties.store(ties > t->predties.load() ? ties : t->predties.load());
            }
        }
        lead[chain++] = t;
    }
    // Candidates in case a running leading candidate ties again.
    a->starved.store(0);
    for (int extra = 1; extra < VARIANTS; extra++)
        for (uli c = 0; c < chain; c++) {
            aheadtask *p = lead[c];
            const uli s = a->committed + 1 + c + 1;
            if (s > last || p->state != RUNNING || p->valid.load() == 0) continue;
            const uint64_t drawn = p->orderdraws.load();
            if (drawn == UINT64_MAX || p->inserted.load() < a->kstart.load()) continue;
            const int ties = p->ties.load() + extra;
            const uint64_t guess = p->start + drawn + a->quartetdraws + (uint64_t)ties;
            if (candidate(a, s, guess) != nullptr) continue;
            aheadtask *t = freecandidate(a, s, c + 1 < chain ? lead[c + 1] : nullptr);
            if (t == nullptr) continue;
            beginguess(a, t, s, p, ties, guess, true);
            return t;
        }
    return nullptr;
}

// After every insertion of a step: its progress and ties, and whether it
// still starts where it may be taken.
int watchstep(void *arg, int k, int tie) {
    aheadworker *w = static_cast<aheadworker *>(arg);
    aheadtask *t = w->task;
    stepahead *a = w->engine;
    if (tie) {
        t->ties.fetch_add(1);
        t->lasttie = k;
    }
    t->inserted.store(k + 1);
    if (k + 1 >= a->kstart.load() && !w->announced) {
        w->announced = true;
        // The next step may start now; with no worker waiting, one that runs
        // a spare candidate gives way.
        std::lock_guard<std::mutex> g(a->lock);
        if (a->idle == 0 && t->spare.load() == 0) a->starved.store(1);
        a->changed.notify_all();
    }
    if (tie && w->announced) {
        // The leading successor may change to one begun for this tie.
        std::lock_guard<std::mutex> g(a->lock);
        a->changed.notify_all();
    }
    const uli step = t->step.load();
    bool good = step > a->committedat.load() && !(t->spare.load() && a->starved.load());
    if (good) {
        aheadtask *p = slot(a, step - 1, t->predvariant.load());
        good = holds(t, p->step.load() == step - 1 ? p : nullptr);
    }
    if (!good) {
        t->valid.store(0);
        w->stopped = true;
        return 0;
    }
    return 1;
}

// Runs task t on worker w (without the lock) and books its end.
void runtask(aheadworker *w, aheadtask *t) {
    stepahead *a = w->engine;
    randomstream *rs = &w->stream;
    *rs->gen = t->from.gen;
    rs->first = rs->last = 0;
    if (!t->from.ahead.empty()) {
        // (The buffer is the stream's own, grown with realloc.)
        if (rs->cap < t->from.ahead.size()) {
            double *grown =
                static_cast<double *>(realloc(rs->ahead, t->from.ahead.size() * sizeof(double)));
            if (grown == nullptr) maerror("random values of a step computed ahead");
            rs->ahead = grown;
            rs->cap = t->from.ahead.size();
        }
        memcpy(rs->ahead, t->from.ahead.data(), t->from.ahead.size() * sizeof(double));
        rs->last = t->from.ahead.size();
    }
    usestream(rs);
    const uint64_t first = valuestaken();
    a->order(a->orderarg, w->index, t->record.data());
    t->orderdraws.store(valuestaken() - first);
    w->task = t;
    w->stopped = false;
    w->announced = false;
    w->work.docks = t->record.data() + a->n;
    ONEEDGE *edge = nullptr;
    ivector leaf = nullptr;
    int root = -1;
    onepstep_ws(&edge, &leaf, &root, a->n, t->record.data(), a->rootquartsonly, &w->work);
    freetree_tripl(edge, leaf);
    const uint64_t consumed = valuestaken() - first;
    usestream(nullptr);
    std::lock_guard<std::mutex> g(a->lock);
    if (w->stopped) {
        t->state = IDLE;
    } else {
        t->consumed = consumed;
        t->to.gen = *rs->gen;
        t->to.ahead.assign(rs->ahead + rs->first, rs->ahead + rs->last);
        t->state = DONE;
        // The successors begun on a guess of it learn now whether it holds.
        const uli step = t->step.load();
        const int v = variantof(a, t);
        for (int u = 0; u < VARIANTS; u++) {
            aheadtask *nx = slot(a, step + 1, u);
            if (nx->step.load() == step + 1 && nx->state != IDLE && nx->guessed.load() != 0 &&
                nx->predvariant.load() == v && nx->predepoch.load() == t->epoch.load() &&
                nx->start != t->start + consumed)
                nx->valid.store(0);
        }
    }
    a->changed.notify_all();
}

void workermain(aheadworker *w) {
    stepahead *a = w->engine;
    std::unique_lock<std::mutex> g(a->lock);
    while (!a->stop) {
        aheadtask *t = pick(a);
        if (t == nullptr) {
            a->idle++;
            a->changed.wait(g);
            a->idle--;
            continue;
        }
        g.unlock();
        runtask(w, t);
        g.lock();
    }
}

// Where the next step starts on a guess (under the lock): after the
// insertion that gives the most steps at a time, as far as the steps taken
// so far tell. Starting after insertion k, about 1 / (k / n)^4 steps can run
// at once (the work before k is that share of a step); half of that leaves
// room for steps that are slower than others; at most the workers. Each step
// that ties later stops the steps started after it, about half of each of
// the workers' steps lost.
void choosekstart(stepahead *a) {
    const int n = a->n;
    uli taken = 0;
    for (uli c : a->lastties) taken += c;
    if (taken == 0) return;
    double best = -1.0;
    int kbest = a->kstart.load();
    uli before = 0;
    for (int k = 0; k <= n; k++) {
        if (k > 0) before += a->lastties[(size_t)k - 1];
        if (k < n / 2) continue;
        const double share = (double)k / n, f = share * share * share * share;
        const double atonce = f > 0 && 0.5 / f < a->nworkers ? 0.5 / f : a->nworkers;
        const double late = 1.0 - (double)before / (double)taken;
        const double value = atonce / (1.0 + late * (a->nworkers - 1) / 2.0);
        if (value > best) {
            best = value;
            kbest = k;
        }
    }
    a->kstart.store(kbest);
}

// The values a stored code takes: partly resolved two, unresolved one,
// missing one in subset mode; -1 for a code the pairing question refuses.
int codedraws(unsigned code) {
    switch (code) {
    case 1:
    case 2:
    case 4:
        return 0;
    case 3:
    case 5:
    case 6:
        return 2;
    case 7:
        return 1;
    case 0:
    case 8:
    case 15:
        return readsubset_optn ? 1 : -1;
    default:
        return -1;
    }
}

} // namespace

uint64_t stepquartetdraws(int maxspc, int rootquartsonly, bool *refused) {
    *refused = false;
    const int n = maxspc;
    if (n < 4) return 0;
    const uint64_t quartets =
        (uint64_t)n * (uint64_t)(n - 1) * (uint64_t)(n - 2) * (uint64_t)(n - 3) / 24;
    uint64_t draws = 0;
    if (rootquartsonly && outgroup >= 0 && outgroup < n) {
        // Only the quartets with the outgroup are read; the others take one
        // value each.
        uint64_t with = 0;
        int t[3];
        for (t[2] = 2; t[2] < n - 1; t[2]++)
            for (t[1] = 1; t[1] < t[2]; t[1]++)
                for (t[0] = 0; t[0] < t[1]; t[0]++) {
                    // Three of the other taxa and the outgroup, sorted.
                    int q[4], j = 0;
                    bool placed = false;
                    for (int i = 0; i < 3; i++) {
                        const int v = t[i] < outgroup ? t[i] : t[i] + 1;
                        if (!placed && outgroup < v) {
                            q[j++] = outgroup;
                            placed = true;
                        }
                        q[j++] = v;
                    }
                    if (!placed) q[j++] = outgroup;
                    const int d = codedraws(storedcode(q[0], q[1], q[2], q[3]));
                    if (d < 0) *refused = true;
                    draws += (uint64_t)(d > 0 ? d : 0);
                    with++;
                }
        return draws + (quartets - with);
    }
    int pair[256];
    for (int b = 0; b < 256; b++) {
        const int lo = codedraws((unsigned)b & 15), hi = codedraws((unsigned)b >> 4);
        pair[b] = lo < 0 || hi < 0 ? -1 : lo + hi;
    }
    const uint64_t whole = quartets / 2;
    for (uint64_t i = 0; i < whole; i++) {
        const int d = pair[quartetinfo[i]];
        if (d < 0) {
            const int lo = codedraws(quartetinfo[i] & 15u), hi = codedraws(quartetinfo[i] >> 4);
            *refused = true;
            draws += (uint64_t)(lo > 0 ? lo : 0) + (uint64_t)(hi > 0 ? hi : 0);
            continue;
        }
        draws += (uint64_t)d;
    }
    if (quartets % 2 != 0) {
        const int d = codedraws(quartetinfo[whole] & 15u);
        if (d < 0) *refused = true;
        draws += (uint64_t)(d > 0 ? d : 0);
    }
    return draws;
}

bool stepsahead(int nworkers, int maxspc, int rootquartsonly) {
    if (nworkers <= 1 || rankcount() > 1 || maxspc < 4) return false;
    bool refused = false;
    stepquartetdraws(maxspc, rootquartsonly, &refused);
    return !refused;
}

stepahead *newstepahead(int nworkers, int maxspc, uli numtrial, int rootquartsonly,
                        void (*order)(void *, int, int *), void *orderarg) {
    stepahead *a = new stepahead;
    a->nworkers = nworkers;
    a->n = maxspc;
    a->rootquartsonly = rootquartsonly;
    a->numtrial = numtrial;
    a->order = order;
    a->orderarg = orderarg;
    bool refused = false;
    a->quartetdraws = stepquartetdraws(maxspc, rootquartsonly, &refused);
    // Ties come mostly in the first insertions: the next step starts after
    // half of the taxa (a sixteenth of a step's work) until the steps taken
    // tell more (choosekstart).
    a->kstart.store(maxspc / 2 > 3 ? maxspc / 2 : 3);
    a->lastties.assign((size_t)maxspc + 1, 0);
    a->window = 2 * (uli)nworkers + 2;
    a->tasks = new aheadtask[a->window * VARIANTS];
    for (uli i = 0; i < a->window * VARIANTS; i++)
        a->tasks[i].record.assign((size_t)(2 * maxspc - 3), 0);
    a->takenrecord.assign((size_t)(2 * maxspc - 3), 0);
    a->leads = new aheadtask *[a->window];
    // The run's stream now: its generator and the values drawn ahead.
    a->truestate.gen = *randstream;
    const size_t ahead = drawnahead();
    const double *values = peekrandom(ahead);
    a->truestate.ahead.assign(values, values + ahead);
    a->workers = new aheadworker[(size_t)nworkers];
    for (int i = 0; i < nworkers; i++) {
        aheadworker *w = &a->workers[i];
        w->engine = a;
        w->index = i;
        newpstepwork(&w->work, maxspc);
        w->work.shareranks = 0;
        w->work.watch = watchstep;
        w->work.watcharg = w;
        w->stream.gen = static_cast<rngen *>(calloc(1, sizeof(rngen)));
        if (w->stream.gen == nullptr) maerror("random number generator of a step");
    }
    for (int i = 0; i < nworkers; i++) a->threads.emplace_back(workermain, &a->workers[i]);
    return a;
}

void takestep(stepahead *a, uli step, int *permut, ONEEDGE **edge, ivector *edgeofleaf,
              int *rootleaf) {
    // Copied into the buffer made for it: nothing is allocated per step.
    std::vector<int> &record = a->takenrecord;
    {
        std::unique_lock<std::mutex> g(a->lock);
        for (;;) {
            aheadtask *t = nullptr;
            for (int v = 0; v < VARIANTS && t == nullptr; v++) {
                aheadtask *c = slot(a, step, v);
                if (c->step.load() == step && c->state == DONE && c->start == a->truestart) t = c;
            }
            if (t != nullptr) {
                record = t->record;
                a->lastties[(size_t)t->lasttie]++;
                if (step % 32 == 0) choosekstart(a);
                a->truestart += t->consumed;
                a->truestate = t->to;
                a->committed = step;
                a->committedat.store(step);
                a->taken++;
                setrunstream(&a->truestate.gen, a->truestate.ahead.data(),
                             a->truestate.ahead.size());
                a->changed.notify_all();
                break;
            }
            a->changed.wait(g);
        }
    }
    for (int i = 0; i < a->n; i++) permut[i] = record[(size_t)i];
    replaystep_tripl(edge, edgeofleaf, rootleaf, a->n, permut, record.data() + a->n);
}

void freestepahead(stepahead *a) {
    {
        std::lock_guard<std::mutex> g(a->lock);
        a->stop = true;
        a->changed.notify_all();
    }
    for (std::thread &t : a->threads) t.join();
    for (int i = 0; i < a->nworkers; i++) {
        freepstepwork(&a->workers[i].work);
        freestream(&a->workers[i].stream);
    }
    delete[] a->workers;
    delete[] a->tasks;
    delete[] a->leads;
    aheadbegun += a->begun;
    aheadtaken += a->taken;
    delete a;
}

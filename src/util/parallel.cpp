// The parallel context, the pool of worker threads behind parrun and the
// ordered block loop.
#include "util/parallel.h"

#include <pthread.h>
#include <sched.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

parcontext parctx = {1, 0, 0, 0};

namespace {

// A waiting thread first spins for a short while (during the puzzling steps
// a new section usually follows within microseconds), with the processor's
// pause between two looks, and then sleeps on the futex until it is woken. It
// never yields in a loop: a spinning thread that the system wants to
// preempt is preempted, and a sleeping one costs nothing.
const std::chrono::microseconds SPINTIME(50);

template <typename T> void waitwhile(const std::atomic<T> &v, T old, bool spin = true) {
    if (spin) {
        const auto start = std::chrono::steady_clock::now();
        for (unsigned i = 1;; i++) {
            if (v.load(std::memory_order_acquire) != old) return;
            cpupause();
            if ((i & 63) == 0 && std::chrono::steady_clock::now() - start > SPINTIME) break;
        }
    }
    while (v.load(std::memory_order_acquire) == old) v.wait(old, std::memory_order_acquire);
}

// The section being run. A section is open for threads to join until its
// caller has done its own part; a thread that comes too late leaves it to
// the others, so that a section never waits for a thread that the system
// has not run yet. The pool is never freed: its threads wait for work until
// the process ends or stopthreads ends them.
struct workerpool {
    std::atomic<unsigned> section{0}; // number of the latest section
    std::atomic<uint64_t> ticket{0};  // section << 32 | CLOSED | number of threads joined
    std::atomic<int> finished{0};     // joined threads that have returned
    void (*work)(void *, int) = nullptr;
    void *arg = nullptr;
    std::atomic<int> nworkers{1};   // read by threads that may be late for a section
    int nthreads = 0;               // started threads
    std::atomic<bool> quit{false};  // set by stopthreads
    std::vector<pthread_t> threads; // the started threads, to be joined
};

const uint64_t CLOSED = (uint64_t)1 << 31;
const uint64_t JOINED = CLOSED - 1;

workerpool *pool = nullptr;

// Set while a thread runs the work of a section: a section started from
// there runs on that thread alone.
thread_local bool insection = false;

// Thread number `self` (1, 2, ...) is not needed while sections have no more
// than self workers: it then sleeps without spinning.
void workerloop(int self, unsigned seen) {
    for (;;) {
        waitwhile(pool->section, seen, self < pool->nworkers.load(std::memory_order_relaxed));
        if (pool->quit.load(std::memory_order_acquire)) return;
        seen = pool->section.load(std::memory_order_acquire);
        uint64_t t = pool->ticket.load(std::memory_order_acquire);
        while ((unsigned)(t >> 32) == seen && (t & CLOSED) == 0 &&
               (int)(t & JOINED) < pool->nworkers.load(std::memory_order_relaxed) - 1) {
            if (pool->ticket.compare_exchange_weak(t, t + 1, std::memory_order_acq_rel)) {
                insection = true;
                pool->work(pool->arg, (int)(t & JOINED) + 1);
                insection = false;
                pool->finished.fetch_add(1, std::memory_order_release);
                pool->finished.notify_one();
                break;
            }
        }
    }
}

// A child made by fork has none of the threads: its copy of the pool starts
// empty again and gets threads of its own when it needs them.
void forgetpool() {
    if (pool == nullptr) return;
    pool->section.store(0);
    pool->ticket.store(0);
    pool->finished.store(0);
    pool->work = nullptr;
    pool->arg = nullptr;
    pool->nworkers.store(1);
    pool->nthreads = 0;
    pool->quit.store(false);
    pool->threads.clear();
}

struct threadstart {
    int self;
    unsigned seen;
};

void *threadmain(void *arg) {
    const threadstart start = *static_cast<threadstart *>(arg);
    delete static_cast<threadstart *>(arg);
    workerloop(start.self, start.seen);
    return nullptr;
}

void startthreads(int nthreads) {
    static bool forkhandled = false;
    if (!forkhandled) {
        pthread_atfork(nullptr, nullptr, forgetpool);
        forkhandled = true;
    }
    if (pool == nullptr) pool = new workerpool;
    const unsigned now = pool->section.load(std::memory_order_acquire);
    while (pool->nthreads < nthreads) {
        pthread_t tid;
        threadstart *start = new threadstart{pool->nthreads + 1, now};
        if (pthread_create(&tid, nullptr, threadmain, start) != 0) {
            // Without another thread the section's caller does the work alone.
            delete start;
            return;
        }
        pool->nthreads++;
        pool->threads.push_back(tid);
    }
}

// The ordered loop: blocks are taken in order, evaluated anywhere and
// committed in order by whichever worker finds the next one ready.
struct orderedrun {
    const parorderedloop *loop;
    std::mutex takelock, commitlock;
    uint64_t next = 0;                  // next block to take (under takelock)
    std::atomic<uint64_t> committed{0}; // blocks committed so far
    std::atomic<uint64_t> *ready;       // per slot: 1 + the block evaluated in it
};

void orderedworker(void *arg, int worker) {
    orderedrun *run = static_cast<orderedrun *>(arg);
    const parorderedloop *loop = run->loop;
    const uint64_t ring = (uint64_t)loop->ringsize;
    for (;;) {
        uint64_t block;
        {
            std::lock_guard<std::mutex> take(run->takelock);
            block = run->next;
            if (block >= loop->nblocks) return;
            run->next++;
            // The slot is free once the block ringsize before has been committed.
            for (uint64_t c; (c = run->committed.load(std::memory_order_acquire)) + ring <= block;)
                waitwhile(run->committed, c);
            if (loop->prepare != nullptr) loop->prepare(loop->arg, block);
        }
        loop->evaluate(loop->arg, worker, block);
        run->ready[block % ring].store(block + 1, std::memory_order_release);
        std::lock_guard<std::mutex> commit(run->commitlock);
        for (uint64_t c = run->committed.load(std::memory_order_relaxed);
             c < loop->nblocks && run->ready[c % ring].load(std::memory_order_acquire) == c + 1;
             c++) {
            loop->commit(loop->arg, c);
            run->committed.store(c + 1, std::memory_order_release);
            run->committed.notify_all();
        }
    }
}

} // namespace

void resetparcontext() {
    parctx.nworkers = 1;
    parctx.passblock = 0;
    parctx.stepchunk = 0;
    parctx.minstepquartets = 0;
}

int availablecores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        int n = CPU_COUNT(&set);
        if (n > 0) return n;
    }
    unsigned int hw = std::thread::hardware_concurrency();
    return hw > 0 ? (int)hw : 1;
}

void putthreadsline(FILE *fp) {
    fprintf(fp, "Number of threads: %d\n", parctx.nworkers);
}

int parrun(int nworkers, void (*work)(void *arg, int worker), void *arg) {
    if (nworkers <= 1 || insection) {
        work(arg, 0);
        return 1;
    }
    startthreads(nworkers - 1);
    const unsigned section = pool->section.load(std::memory_order_relaxed) + 1;
    pool->work = work;
    pool->arg = arg;
    pool->nworkers.store(nworkers, std::memory_order_relaxed);
    pool->finished.store(0, std::memory_order_relaxed);
    pool->ticket.store((uint64_t)section << 32, std::memory_order_release);
    pool->section.store(section, std::memory_order_release);
    pool->section.notify_all();
    insection = true;
    work(arg, 0);
    insection = false;
    const int joined = (int)(pool->ticket.fetch_or(CLOSED, std::memory_order_acq_rel) & JOINED);
    for (int f; (f = pool->finished.load(std::memory_order_acquire)) != joined;)
        waitwhile(pool->finished, f);
    return joined + 1;
}

bool parinside() {
    return insection;
}

int parworkers(int nworkers) {
    return insection || nworkers < 1 ? 1 : nworkers;
}

void stopthreads() {
    if (pool == nullptr || pool->nthreads == 0) return;
    pool->quit.store(true, std::memory_order_release);
    pool->section.fetch_add(1, std::memory_order_acq_rel);
    pool->section.notify_all();
    for (pthread_t tid : pool->threads) pthread_join(tid, nullptr);
    pool->threads.clear();
    pool->nthreads = 0;
    pool->quit.store(false, std::memory_order_release);
}

void parordered(int nworkers, const parorderedloop *loop) {
    if (loop->nblocks == 0) return;
    orderedrun run;
    run.loop = loop;
    const int ring = loop->ringsize > 0 ? loop->ringsize : 1;
    run.ready = new std::atomic<uint64_t>[(size_t)ring];
    for (int i = 0; i < ring; i++) run.ready[i].store(0, std::memory_order_relaxed);
    parorderedloop fixed = *loop;
    fixed.ringsize = ring;
    run.loop = &fixed;
    parrun(nworkers, orderedworker, &run);
    delete[] run.ready;
}

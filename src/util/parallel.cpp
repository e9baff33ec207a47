// The parallel context, the pool of worker threads behind parrun and the
// ordered block loop.
#include "util/parallel.h"

#include <pthread.h>
#include <sched.h>

#include <atomic>
#include <mutex>
#include <thread>

parcontext parctx = {1, 0, 0, 0};

namespace {

// A waiting thread first polls (a new section usually follows within
// microseconds during the puzzling steps), giving way to other threads of the
// machine, and only then sleeps until it is woken.
const int POLLROUNDS = 4000;

template <typename T> void waitwhile(const std::atomic<T> &v, T old) {
    for (int i = 0; i < POLLROUNDS; i++) {
        if (v.load(std::memory_order_acquire) != old) return;
        std::this_thread::yield();
    }
    while (v.load(std::memory_order_acquire) == old) v.wait(old, std::memory_order_acquire);
}

// The section being run. The pool is never freed: its threads are detached
// and wait for work until the process ends.
struct workerpool {
    std::atomic<uint64_t> generation{0};
    std::atomic<int> remaining{0};
    void (*work)(void *, int) = nullptr;
    void *arg = nullptr;
    int nworkers = 1;
    int nthreads = 0; // started threads: workers 1 .. nthreads
};

workerpool *pool = nullptr;

void workerloop(int index, uint64_t seen) {
    for (;;) {
        waitwhile(pool->generation, seen);
        seen = pool->generation.load(std::memory_order_acquire);
        if (index < pool->nworkers) pool->work(pool->arg, index);
        if (pool->remaining.fetch_sub(1, std::memory_order_acq_rel) == 1)
            pool->remaining.notify_one();
    }
}

// A child made by fork has none of the threads: it starts a pool of its own
// when it needs one.
void forgetpool() {
    pool = nullptr;
}

void startthreads(int nthreads) {
    static bool forkhandled = false;
    if (!forkhandled) {
        pthread_atfork(nullptr, nullptr, forgetpool);
        forkhandled = true;
    }
    if (pool == nullptr) pool = new workerpool;
    const uint64_t now = pool->generation.load(std::memory_order_acquire);
    while (pool->nthreads < nthreads) {
        pool->nthreads++;
        std::thread(workerloop, pool->nthreads, now).detach();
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

void parrun(int nworkers, void (*work)(void *arg, int worker), void *arg) {
    if (nworkers <= 1) {
        work(arg, 0);
        return;
    }
    startthreads(nworkers - 1);
    pool->work = work;
    pool->arg = arg;
    pool->nworkers = nworkers;
    pool->remaining.store(pool->nthreads, std::memory_order_relaxed);
    pool->generation.fetch_add(1, std::memory_order_release);
    pool->generation.notify_all();
    work(arg, 0);
    for (int r; (r = pool->remaining.load(std::memory_order_acquire)) != 0;)
        waitwhile(pool->remaining, r);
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

// The parallel context of the run and the two ways the long loops share work
// among threads.
//
// The context says how many workers a loop uses and how large the pieces are
// that they take; it holds nothing of the model, the alignment or the trees.
// A loop gives every worker its index, and each worker computes in records of
// its own (likelihood workspace, statistics, counters); what the workers found
// is added up in worker order or written out in the loop's own order, so that
// the results never depend on the number of workers or on which one finished
// first.
#pragma once

#include <cstdint>
#include <cstdio>

typedef struct {
    int nworkers; // workers of the parallel loops (1: all on the calling thread)
    // Sizes of the pieces; 0 lets the loop choose from the size of its work.
    uint64_t passblock; // quartets per block of the all-quartet pass and of likelihood mapping
    uint64_t stepchunk; // quartets per piece of a puzzling insertion's vote loop
    uint64_t minstepquartets; // a puzzling insertion with fewer quartets runs on one thread
} parcontext;

extern parcontext parctx;

// The processor's hint inside a spinning wait.
inline void cpupause() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}

// One worker, fixed, and the default sizes.
void resetparcontext();

// The number of cores this process may run on (at least 1).
int availablecores();

// The one line of the console and of the report that says how many workers
// the run uses: "Number of threads: N".
void putthreadsline(FILE *fp);

// Runs work(arg, w) on the calling thread with w = 0 and, at the same time,
// on the pool's threads that join before the caller's own part is done, with
// w = 1, 2, ...; returns the number m <= nworkers of calls made (w = 0 .. m-1)
// once all of them have returned. The work shares itself out dynamically, so
// that it does not matter how many join; a thread the system does not run
// in time is not waited for. The threads are started once and kept. Only the
// calling thread of the run starts parallel sections: a section started by
// the work of another (a loop inside a loop) runs work(arg, 0) alone, on
// the thread that starts it.
int parrun(int nworkers, void (*work)(void *arg, int worker), void *arg);

// The number of workers that parrun(nworkers, ...) started here would run
// (1 inside the work of a section).
int parworkers(int nworkers);
// Whether the calling thread runs the work of a parallel section.
bool parinside();

// Ends the pool's threads and waits for them (the next section starts them
// again). A process that forks calls it first, so that the child's copy of
// the process holds no threads it does not have.
void stopthreads();

// A loop over blocks 0 .. nblocks - 1 whose results are used in block order:
// prepare(block) runs in block order, one call at a time, before the block is
// evaluated; evaluate(worker, block) runs on all workers at once, at most
// ringsize blocks ahead of the last committed one, so that a block's data can
// live in slot block % ringsize; commit(block) runs in block order, one call
// at a time, after the block has been evaluated. prepare may be null.
typedef struct {
    uint64_t nblocks;
    int ringsize;
    void *arg;
    void (*prepare)(void *arg, uint64_t block);
    void (*evaluate)(void *arg, int worker, uint64_t block);
    void (*commit)(void *arg, uint64_t block);
} parorderedloop;

void parordered(int nworkers, const parorderedloop *loop);

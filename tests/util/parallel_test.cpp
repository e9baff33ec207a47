// The parallel context: sections of worker calls with indices 0 .. m-1, and
// the ordered block loop that prepares and commits in block order and never
// reuses a slot before its block is committed, for several numbers of
// workers and ring sizes.
#include <dirent.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "util/parallel.h"

namespace {

struct sectiontally {
    std::atomic<int> calls{0};
    std::atomic<unsigned> seen{0}; // bit w: index w called
    std::atomic<int> done{0};
    int items = 0;
    std::atomic<int> next{0};
};

void tallywork(void *arg, int worker) {
    sectiontally *t = static_cast<sectiontally *>(arg);
    t->calls++;
    t->seen |= 1u << worker;
    for (int i; (i = t->next.fetch_add(1)) < t->items;) t->done++;
}

TEST(Parallel, ASectionCallsDistinctWorkersAndDoesAllWork) {
    for (int workers : {1, 2, 3, 8}) {
        for (int round = 0; round < 50; round++) {
            sectiontally t;
            t.items = 1000;
            const int m = parrun(workers, tallywork, &t);
            ASSERT_GE(m, 1);
            ASSERT_LE(m, workers);
            EXPECT_EQ(t.calls.load(), m);
            EXPECT_EQ(t.seen.load(), (1u << m) - 1) << "indices 0 .. m-1";
            EXPECT_EQ(t.done.load(), t.items);
        }
    }
}

// The number of threads of this process.
int threadcount() {
    int n = 0;
    if (DIR *d = opendir("/proc/self/task")) {
        while (dirent *e = readdir(d))
            if (e->d_name[0] != '.') n++;
        closedir(d);
    }
    return n;
}

// The number of threads once it has come down to want, or after a second: a
// joined thread has ended, but the system may list it for a moment longer.
int threadcountsettled(int want) {
    int n = threadcount();
    for (int i = 0; i < 1000 && n > want; i++) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        n = threadcount();
    }
    return n;
}

TEST(Parallel, StoppedThreadsAreGoneAndComeBackForTheNextSection) {
    stopthreads(); // the threads of earlier sections
    const int before = threadcountsettled(1);
    sectiontally t;
    t.items = 1000;
    parrun(4, tallywork, &t);
    EXPECT_EQ(threadcount(), before + 3) << "the pool keeps its threads";
    stopthreads();
    EXPECT_EQ(threadcountsettled(before), before);
    sectiontally again;
    again.items = 1000;
    const int m = parrun(4, tallywork, &again);
    EXPECT_EQ(again.done.load(), again.items);
    EXPECT_EQ(again.seen.load(), (1u << m) - 1);
    stopthreads();
    EXPECT_EQ(threadcountsettled(before), before);
}

struct orderedtally {
    int ring;
    std::vector<int> slot; // the block whose data the slot holds
    std::vector<uint64_t> prepared, committed;
    std::atomic<int> evaluated{0};
    std::mutex m;
    bool overwritten = false, unprepared = false;
};

void prepareblock(void *arg, uint64_t block) {
    orderedtally *t = static_cast<orderedtally *>(arg);
    t->prepared.push_back(block);
    int &s = t->slot[block % (uint64_t)t->ring];
    if (s >= 0) t->overwritten = true; // the block before was not committed yet
    s = (int)block;
}

void evaluateblock(void *arg, int, uint64_t block) {
    orderedtally *t = static_cast<orderedtally *>(arg);
    if (t->slot[block % (uint64_t)t->ring] != (int)block) t->unprepared = true;
    t->evaluated++;
}

void commitblock(void *arg, uint64_t block) {
    orderedtally *t = static_cast<orderedtally *>(arg);
    t->committed.push_back(block);
    t->slot[block % (uint64_t)t->ring] = -1;
}

TEST(Parallel, OrderedLoopPreparesAndCommitsInOrder) {
    for (int workers : {1, 2, 3, 8})
        for (int ring : {1, 2, 5, 40}) {
            SCOPED_TRACE(std::to_string(workers) + " workers, ring " + std::to_string(ring));
            orderedtally t;
            t.ring = ring;
            t.slot.assign((size_t)ring, -1);
            parorderedloop loop = {500, ring, &t, prepareblock, evaluateblock, commitblock};
            parordered(workers, &loop);
            std::vector<uint64_t> all;
            for (uint64_t b = 0; b < 500; b++) all.push_back(b);
            EXPECT_EQ(t.prepared, all);
            EXPECT_EQ(t.committed, all);
            EXPECT_EQ(t.evaluated.load(), 500);
            EXPECT_FALSE(t.overwritten);
            EXPECT_FALSE(t.unprepared);
        }
}

TEST(Parallel, TheThreadLineNamesTheWorkers) {
    parctx.nworkers = 6;
    char buf[64] = {0};
    FILE *fp = fmemopen(buf, sizeof buf, "w");
    putthreadsline(fp);
    fclose(fp);
    EXPECT_STREQ(buf, "Number of threads: 6\n");
    resetparcontext();
    EXPECT_EQ(parctx.nworkers, 1);
    EXPECT_GE(availablecores(), 1);
}

} // namespace

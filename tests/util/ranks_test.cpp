// The rank layer of a run of one process: rank 0 of 1, collective operations
// that leave every value as it is, and the block pass of the ranks, which
// then prepares, evaluates and commits every block in block order.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "util/ranks.h"

namespace {

TEST(Ranks, OneProcessIsRankZeroOfOne) {
    EXPECT_EQ(rankid(), 0);
    EXPECT_EQ(rankcount(), 1);
    EXPECT_TRUE(rankroot());
    EXPECT_EQ(rankbcastint(-17), -17);
    EXPECT_EQ(rankbcastu64(UINT64_MAX - 3), UINT64_MAX - 3);
    EXPECT_EQ(rankallmin(5), 5);
    uint64_t all[1] = {0};
    rankallgather(42, all);
    EXPECT_EQ(all[0], 42u);
    uint64_t counts[3] = {1, 2, 3};
    rankallsum(counts, 3);
    ranksumtoroot(counts, 3);
    EXPECT_EQ(counts[0] + counts[1] + counts[2], 6u);
}

// The blocks carry their number from prepare through evaluate to commit.
struct trace {
    std::string events;
    std::vector<uint64_t> committed;
};

void note(trace *t, char what, uint64_t block) {
    t->events.push_back(what);
    t->events.append(std::to_string(block));
}

void prepare(void *arg, uint64_t block, rankbuffer *work) {
    note(static_cast<trace *>(arg), 'p', block);
    rankbufferappend(work, &block, sizeof block);
}

void evaluate(void *arg, uint64_t block, const rankbuffer *work, rankbuffer *result) {
    note(static_cast<trace *>(arg), 'e', block);
    uint64_t got = 0;
    ASSERT_EQ(work->size, sizeof got);
    memcpy(&got, work->data, sizeof got);
    EXPECT_EQ(got, block);
    const uint64_t squared = got * got;
    rankbufferappend(result, &squared, sizeof squared);
}

void commit(void *arg, uint64_t block, const rankbuffer *result) {
    trace *t = static_cast<trace *>(arg);
    note(t, 'c', block);
    uint64_t value = 0;
    ASSERT_EQ(result->size, sizeof value);
    memcpy(&value, result->data, sizeof value);
    t->committed.push_back(value);
}

TEST(Ranks, OrderedPassOnOneProcess) {
    trace t;
    rankorderedloop loop = {4, 2, &t, prepare, evaluate, commit};
    EXPECT_EQ(rankordered(&loop), 0u);
    EXPECT_EQ(t.events, "p0e0c0p1e1c1p2e2c2p3e3c3");
    EXPECT_EQ(t.committed, (std::vector<uint64_t>{0, 1, 4, 9}));
    // Without prepare the work is empty.
    loop.prepare = nullptr;
    loop.nblocks = 0;
    t.events.clear();
    rankordered(&loop);
    EXPECT_EQ(t.events, "");
}

TEST(Ranks, BufferGrowsAndKeepsItsBytes) {
    rankbuffer b = {nullptr, 0, 0};
    for (int i = 0; i < 1000; i++) rankbufferappend(&b, &i, sizeof i);
    ASSERT_EQ(b.size, 1000 * sizeof(int));
    int last = 0;
    memcpy(&last, b.data + 999 * sizeof(int), sizeof last);
    EXPECT_EQ(last, 999);
    rankbufferfree(&b);
    EXPECT_EQ(b.data, nullptr);
    EXPECT_EQ(b.size, 0u);
}

} // namespace

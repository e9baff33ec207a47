// The processes of one run (MPI ranks) and the messages between them.
//
// A build with VORRAN_MPI runs as several processes started by mpirun; every
// other build, and a run with one process, is rank 0 of 1, and every call
// here is then a no-op or the one-process answer, so that the callers need
// no build switch of their own.
//
// All ranks run the same program on the same input and take the same
// decisions. Rank 0 alone talks to the user and writes files: the console of
// every other rank goes to a scratch file (its tail is shown when that rank
// fails), its output files are opened on the null device, and its standard
// input is what rank 0 reads from its own, passed on as rank 0 reads it.
// Only the long passes share their work among the ranks (rankordered, and
// the puzzling insertions); everything else is computed on every rank.
#pragma once

#include <cstddef>
#include <cstdint>

// Starts the ranks (MPI_Init) and sets up the console and standard input of
// this rank as described above. Called once, first thing of the run.
void ranksinit(int *argc, char ***argv);
int rankid();
int rankcount();
inline bool rankroot() {
    return rankid() == 0;
}

// The normal end of a rank (MPI_Finalize; every rank calls it at the same point).
void ranksfinish();
// The end of the whole run after a failure on this rank: on a rank other than
// 0 the tail of its console goes to the error stream of the run (after a
// short wait, so that a failure that every rank meets is reported by rank 0
// alone); then all ranks end with exit code `code`. Without several ranks
// it returns and the caller exits.
void ranksabort(int code);

// Collective operations: every rank calls them at the same point.
void rankbarrier();
// Rank 0's bytes (value) on every rank.
void rankbcast(void *buf, size_t bytes);
int rankbcastint(int value);
uint64_t rankbcastu64(uint64_t value);
// The smallest of the values of all ranks, on every rank.
int rankallmin(int value);
// all[r] = the value of rank r, on every rank (all has rankcount() entries).
void rankallgather(uint64_t value, uint64_t *all);
// The sums over all ranks of n counts, on every rank (in place).
void rankallsum(uint64_t *counts, size_t n);
// The sums over all ranks of n counts, on rank 0 (in place; the other ranks'
// buffers are left as they were).
void ranksumtoroot(uint64_t *counts, size_t n);

// Every rank's part of buf on every rank: rank r holds the bytes
// [offsets[r], offsets[r + 1]) (offsets has rankcount() + 1 entries, in
// increasing order) and receives the others'.
void rankallgatherparts(void *buf, const uint64_t *offsets);

// A growable byte buffer for the messages of the block passes.
typedef struct {
    char *data;
    size_t size, cap;
} rankbuffer;
void rankbufferreserve(rankbuffer *b, size_t size); // size bytes, contents kept
void rankbufferappend(rankbuffer *b, const void *data, size_t bytes);
void rankbufferfree(rankbuffer *b);

// A pass over blocks 0 .. nblocks - 1 shared out among the ranks: a rank that
// is free asks rank 0 for the next block, so that a slow rank holds no
// other back. On rank 0, in block order, one call at a time: prepare(block,
// work) writes what the block's evaluation needs besides the run's state
// (prepare may be null: no description), and commit(block, result) uses the
// block's result; evaluate(block, work, result) runs on the rank that got
// the block, may use all its threads, and writes the result. On rank 0
// prepare and commit run on the calling thread while evaluate runs on
// another: evaluate must not touch what prepare and commit change (the
// random stream, the output files). At most `window` blocks beyond the last
// committed one are out at a time. With one rank the blocks are prepared,
// evaluated and committed one after the other on the calling thread.
typedef struct {
    uint64_t nblocks;
    int window;
    void *arg;
    void (*prepare)(void *arg, uint64_t block, rankbuffer *work);
    void (*evaluate)(void *arg, uint64_t block, const rankbuffer *work, rankbuffer *result);
    void (*commit)(void *arg, uint64_t block, const rankbuffer *result);
} rankorderedloop;

// Runs the loop; every rank calls it at the same point. Returns the bytes
// sent and received by rank 0 (the communication of the pass).
uint64_t rankordered(const rankorderedloop *loop);

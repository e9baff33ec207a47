// The ranks of a run: start and end, the console and standard input of the
// ranks other than 0, the collective operations and the block pass shared
// among the ranks. Without VORRAN_MPI there is one rank and the operations
// are no-ops.
#include "util/ranks.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "util/exit.h"
#include "util/fileio.h"

#ifdef VORRAN_MPI
#include <mpi.h>
#endif

namespace {

// These defaults stand until ranksinit asks MPI, and they hold throughout in a build without it.
// Nearly every operation below tests nranks == 1 to take its one-process path.
int myrank = 0, nranks = 1;

} // namespace

// Capacity at least doubles when it must grow, so that many small appends cost few reallocations:
// from a capacity of 100, a request for 120 gives 200 and a request for 500 gives 500. A smaller
// size keeps the allocation. Bytes added beyond the old size are not initialized.
void rankbufferreserve(rankbuffer *b, size_t size) {
    if (size > b->cap) {
        size_t cap = b->cap * 2 > size ? b->cap * 2 : size;
        char *grown = static_cast<char *>(realloc(b->data, cap));
        if (grown == nullptr) maerror("message buffer");
        b->data = grown;
        b->cap = cap;
    }
    b->size = size;
}

void rankbufferappend(rankbuffer *b, const void *data, size_t bytes) {
    // The old end is taken first because rankbufferreserve moves size. The data must not lie
    // inside b itself, since growing may move the block.
    const size_t at = b->size;
    rankbufferreserve(b, at + bytes);
    if (bytes > 0) memcpy(b->data + at, data, bytes);
}

// Leaves the same empty state that the loops start from, so the buffer can be filled again or
// freed twice.
void rankbufferfree(rankbuffer *b) {
    free(b->data);
    b->data = nullptr;
    b->size = b->cap = 0;
}

int rankid() {
    return myrank;
}

int rankcount() {
    return nranks;
}

namespace {

// The one-rank loop.
uint64_t orderedhere(const rankorderedloop *loop) {
    rankbuffer work = {nullptr, 0, 0}, result = {nullptr, 0, 0};
    for (uint64_t b = 0; b < loop->nblocks; b++) {
        // Only the sizes are reset; the allocations carry over from block to block.
        work.size = result.size = 0;
        if (loop->prepare != nullptr) loop->prepare(loop->arg, b, &work);
        loop->evaluate(loop->arg, b, &work, &result);
        loop->commit(loop->arg, b, &result);
    }
    rankbufferfree(&work);
    rankbufferfree(&result);
    // Nothing passed between ranks, so the communication volume is zero.
    return 0;
}

} // namespace

#ifndef VORRAN_MPI

void ranksinit(int *, char ***) {}
void ranksfinish() {}
void ranksabort(int) {}
void rankbarrier() {}
void rankbcast(void *, size_t) {}
int rankbcastint(int value) {
    return value;
}
uint64_t rankbcastu64(uint64_t value) {
    return value;
}
int rankallmin(int value) {
    return value;
}
void rankallgather(uint64_t value, uint64_t *all) {
    all[0] = value;
}
void ranksumtoroot(uint64_t *, size_t) {}
void rankallsum(uint64_t *, size_t) {}
void rankallgatherparts(void *, const uint64_t *) {}
uint64_t rankordered(const rankorderedloop *loop) {
    return orderedhere(loop);
}

#else

namespace {

// Tags of the messages of the block pass and of standard input.
const int TAGASK = 1;  // to rank 0: the result of a block (or none) and a request
const int TAGWORK = 2; // from rank 0: a block and its description, or the end
const int TAGSTDIN = 3;
// As the head of a TAGASK message this means a request without a result, as the head of TAGWORK
// the end of the pass. No real block can have this number, because blocks stay below nblocks.
const uint64_t NOBLOCK = UINT64_MAX;

// A communicator of its own keeps these messages apart from the traffic on MPI_COMM_WORLD,
// whatever pass is running when input is read.
MPI_Comm inputcomm = MPI_COMM_NULL; // standard input passed on from rank 0
int realstderr = -1;                // the error stream of the run, on ranks > 0
FILE *console = nullptr;            // the scratch file of the console, on ranks > 0

// Rank 0: what it reads from standard input goes to every other rank as well.
struct pendingsend {
    // MPI reads from this copy until the request completes, so it is freed only by reapinputsends.
    char *data;
    MPI_Request req;
};
std::vector<pendingsend> inputsends;

// Frees the copies whose sends have completed; with wait set it blocks until all have. The last
// entry fills the gap and i stays put, so that the moved entry is examined next: with three sends
// and the first complete, the third moves to index 0 and is tested there.
void reapinputsends(bool wait) {
    for (size_t i = 0; i < inputsends.size();) {
        int done = 0;
        if (wait)
            MPI_Wait(&inputsends[i].req, MPI_STATUS_IGNORE), done = 1;
        else
            MPI_Test(&inputsends[i].req, &done, MPI_STATUS_IGNORE);
        if (done) {
            free(inputsends[i].data);
            inputsends[i] = inputsends.back();
            inputsends.pop_back();
        } else {
            i++;
        }
    }
}

ssize_t readrootinput(void *, char *buf, size_t size) {
    ssize_t n;
    do n = read(0, buf, size);
    while (n < 0 && errno == EINTR);
    // A read error is treated as end of input, so that all ranks see the same end.
    if (n < 0) n = 0;
    reapinputsends(false);
    for (int r = 1; r < nranks; r++) {
        pendingsend s;
        // At least one byte is requested, so that a null pointer can only mean failure. At end of
        // input the empty message is still sent: it is how the other ranks learn of the end.
        s.data = static_cast<char *>(malloc(n > 0 ? (size_t)n : 1));
        if (s.data == nullptr) maerror("standard input of the ranks");
        if (n > 0) memcpy(s.data, buf, (size_t)n);
        // The send does not block, because the receiving rank may come to read its input much
        // later than rank 0.
        MPI_Isend(s.data, (int)n, MPI_CHAR, r, TAGSTDIN, inputcomm, &s.req);
        inputsends.push_back(s);
    }
    return n;
}

// A rank other than 0 reads what rank 0 has read, piece by piece.
std::vector<char> inputrest;
size_t inputat = 0;

// Hands out the current piece until it is used up and then waits for the next message. A piece of
// 2500 bytes read with size 1000 comes back as 1000, 1000 and 500. An empty message returns 0,
// which stdio takes as end of file.
ssize_t readrankinput(void *, char *buf, size_t size) {
    if (inputat == inputrest.size()) {
        MPI_Status st;
        MPI_Probe(0, TAGSTDIN, inputcomm, &st);
        int count = 0;
        MPI_Get_count(&st, MPI_CHAR, &count);
        // The vector has at least one byte during the receive so that data() is a usable pointer
        // even for an empty message; the true length is set afterwards.
        inputrest.resize((size_t)count > 0 ? (size_t)count : 1);
        MPI_Recv(inputrest.data(), count, MPI_CHAR, 0, TAGSTDIN, inputcomm, MPI_STATUS_IGNORE);
        inputrest.resize((size_t)count);
        inputat = 0;
        if (count == 0) return 0;
    }
    size_t n = inputrest.size() - inputat;
    if (n > size) n = size;
    memcpy(buf, inputrest.data() + inputat, n);
    inputat += n;
    return (ssize_t)n;
}

// Puts a stream in place of stdin whose reads call the reader, so that code using stdio needs no
// change. Descriptor 0 is untouched, and readrootinput still reads from it directly.
void replacestdin(ssize_t (*reader)(void *, char *, size_t)) {
    cookie_io_functions_t io = {reader, nullptr, nullptr, nullptr};
    FILE *fp = fopencookie(nullptr, "r", io);
    if (fp == nullptr) maerror("standard input of the ranks");
    stdin = fp;
    stdinput_fp = fp;
}

// The last lines of this rank's console, to the error stream of the run.
void showconsoletail() {
    if (console == nullptr || realstderr < 0) return;
    // The tail is read through the descriptor, so text still in the stdio buffers must reach the
    // scratch file first.
    fflush(stdout);
    fflush(stderr);
    const long TAIL = 4000;
    long end = lseek(fileno(console), 0, SEEK_END);
    // With 10000 bytes in the file the tail starts at 6000; a file of up to 4000 bytes is shown
    // whole.
    long from = end > TAIL ? end - TAIL : 0;
    std::vector<char> text((size_t)(end - from) + 1);
    ssize_t got = pread(fileno(console), text.data(), (size_t)(end - from), from);
    if (got < 0) got = 0;
    char head[64];
    int len = snprintf(head, sizeof head, "\nvorran rank %d of %d failed:\n", myrank, nranks);
    if (write(realstderr, head, (size_t)len) < 0) return;
    if (got > 0 && write(realstderr, text.data(), (size_t)got) < 0) return;
    if (write(realstderr, "\n", 1) < 0) return;
}

// MPI_Get_count can report an undefined count as a negative number, which must not turn into a
// huge size.
size_t tosize(int n) {
    return n > 0 ? (size_t)n : 0;
}

// Receives a message of unknown length into b: its 8-byte head into *head.
void receivemessage(int source, int tag, int *from, uint64_t *head, rankbuffer *b) {
    MPI_Status st;
    // The probe supplies the length for the buffer and the actual sender. The receive then names
    // that sender, so that with MPI_ANY_SOURCE it takes the very message that was measured.
    MPI_Probe(source, tag, MPI_COMM_WORLD, &st);
    int count = 0;
    MPI_Get_count(&st, MPI_BYTE, &count);
    rankbufferreserve(b, tosize(count));
    MPI_Recv(b->data, count, MPI_BYTE, st.MPI_SOURCE, tag, MPI_COMM_WORLD, MPI_STATUS_IGNORE);
    *from = st.MPI_SOURCE;
    memcpy(head, b->data, sizeof *head);
    // The ranges overlap, hence memmove. The subtraction relies on sendmessage putting the head on
    // every message, even one without a payload.
    memmove(b->data, b->data + sizeof *head, tosize(count) - sizeof *head);
    b->size = tosize(count) - sizeof *head;
}

// Head and payload travel as one message, so a block number can never be separated from its data.
// The scratch buffer must not be b, as it is emptied first.
void sendmessage(int dest, int tag, uint64_t head, const rankbuffer *b, rankbuffer *scratch) {
    scratch->size = 0;
    rankbufferappend(scratch, &head, sizeof head);
    if (b != nullptr) rankbufferappend(scratch, b->data, b->size);
    MPI_Send(scratch->data, (int)scratch->size, MPI_BYTE, dest, tag, MPI_COMM_WORLD);
}

// Rank 0's own evaluations run on a thread of their own while the calling
// thread serves the other ranks.
struct localevaluator {
    // The calling thread fills work and sets block; the helper then owns work and result until it
    // sets done. Block and stop are guarded by the lock, while done is atomic so that the serving
    // loop can poll it without locking.
    const rankorderedloop *loop;
    std::mutex lock;
    std::condition_variable wake;
    uint64_t block = NOBLOCK;
    bool stop = false;
    std::atomic<bool> done{false};
    rankbuffer work = {nullptr, 0, 0}, result = {nullptr, 0, 0};
};

void evaluatorloop(localevaluator *ev) {
    for (;;) {
        uint64_t b;
        {
            std::unique_lock<std::mutex> hold(ev->lock);
            // The condition is tested under the lock, so a block placed before the helper starts
            // to wait is not missed.
            ev->wake.wait(hold, [ev] { return ev->stop || ev->block != NOBLOCK; });
            if (ev->stop) return;
            b = ev->block;
        }
        ev->result.size = 0;
        ev->loop->evaluate(ev->loop->arg, b, &ev->work, &ev->result);
        {
            std::lock_guard<std::mutex> hold(ev->lock);
            // The block is cleared before done is set. In the other order the calling thread could
            // see done and place a new block, which this line would then erase.
            ev->block = NOBLOCK;
        }
        // The release pairs with the acquire in orderedroot, so that the finished result is
        // visible there before it is swapped out.
        ev->done.store(true, std::memory_order_release);
    }
}

// Each round collects finished results, commits those next in order, serves waiting ranks and then
// feeds the local helper. All MPI calls, prepare and commit stay on this thread. Blocks handed out
// but not committed lie in [committed, committed + window), so block % window gives each its own
// slot: with window 4 and committed 5, blocks 5 to 8 use slots 1, 2, 3 and 0, and block 9 must
// wait until 5 frees slot 1.
uint64_t orderedroot(const rankorderedloop *loop) {
    const uint64_t window = loop->window > 0 ? (uint64_t)loop->window : 1;
    std::vector<rankbuffer> slots((size_t)window, rankbuffer{nullptr, 0, 0});
    std::vector<char> ready((size_t)window, 0);
    std::vector<int> waiting;
    rankbuffer work = {nullptr, 0, 0}, message = {nullptr, 0, 0}, scratch = {nullptr, 0, 0};
    uint64_t next = 0, committed = 0, volume = 0, localblock = NOBLOCK;
    int finished = 0; // ranks told that the pass has ended
    localevaluator ev;
    ev.loop = loop;
    std::thread helper(evaluatorloop, &ev);
    auto handout = [&]() -> bool { return next < loop->nblocks && next < committed + window; };
    // Committing the last block is not enough: each other rank still waits for an answer to its
    // last request and must be told the end.
    while (committed < loop->nblocks || finished < nranks - 1) {
        bool progress = false;
        if (localblock != NOBLOCK && ev.done.load(std::memory_order_acquire)) {
            ev.done.store(false, std::memory_order_relaxed);
            // Swapping moves the result without a copy and gives the helper the slot's old
            // allocation. The helper is idle here, so ev.result may be touched.
            std::swap(slots[(size_t)(localblock % window)], ev.result);
            ready[(size_t)(localblock % window)] = 1;
            localblock = NOBLOCK;
            progress = true;
        }
        for (;;) {
            int flag = 0;
            // A probe that does not block lets this thread return to its own helper's results when
            // no rank has written.
            MPI_Iprobe(MPI_ANY_SOURCE, TAGASK, MPI_COMM_WORLD, &flag, MPI_STATUS_IGNORE);
            if (!flag) break;
            int from = 0;
            uint64_t block = NOBLOCK;
            receivemessage(MPI_ANY_SOURCE, TAGASK, &from, &block, &message);
            volume += message.size + sizeof block;
            if (block != NOBLOCK) {
                std::swap(slots[(size_t)(block % window)], message);
                ready[(size_t)(block % window)] = 1;
            }
            // A message that brings a result is also a request, so the sender is queued in either
            // case.
            waiting.push_back(from);
            progress = true;
        }
        // A result that arrives early stays in its slot: if block 3 comes before block 2, nothing
        // is committed until 2 is there, and then both are in one go.
        while (committed < loop->nblocks && ready[(size_t)(committed % window)]) {
            ready[(size_t)(committed % window)] = 0;
            loop->commit(loop->arg, committed, &slots[(size_t)(committed % window)]);
            committed++;
            progress = true;
        }
        // When the window is full but blocks remain, the ranks stay queued until a commit makes
        // room. Once all blocks are handed out, each request is answered with the end.
        while (!waiting.empty() && (handout() || next == loop->nblocks)) {
            const int to = waiting.front();
            waiting.erase(waiting.begin());
            if (next == loop->nblocks) {
                sendmessage(to, TAGWORK, NOBLOCK, nullptr, &scratch);
                volume += sizeof(uint64_t);
                finished++;
                continue;
            }
            work.size = 0;
            if (loop->prepare != nullptr) loop->prepare(loop->arg, next, &work);
            sendmessage(to, TAGWORK, next, &work, &scratch);
            volume += work.size + sizeof(uint64_t);
            next++;
            progress = true;
        }
        // The local helper comes after the waiting ranks, and gets at most one block at a time.
        if (localblock == NOBLOCK && handout()) {
            ev.work.size = 0;
            if (loop->prepare != nullptr) loop->prepare(loop->arg, next, &ev.work);
            localblock = next++;
            {
                std::lock_guard<std::mutex> hold(ev.lock);
                ev.block = localblock;
            }
            ev.wake.notify_one();
            progress = true;
        }
        // Sleeps briefly only when a round found nothing to do, so that waiting does not occupy a
        // core.
        if (!progress) std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
    {
        std::lock_guard<std::mutex> hold(ev.lock);
        // All blocks are committed by now, so the helper is idle and no evaluation is cut off. It
        // must be joined before its buffers are freed.
        ev.stop = true;
    }
    ev.wake.notify_one();
    helper.join();
    for (rankbuffer &s : slots) rankbufferfree(&s);
    rankbufferfree(&ev.work);
    rankbufferfree(&ev.result);
    rankbufferfree(&work);
    rankbufferfree(&message);
    rankbufferfree(&scratch);
    return volume;
}

void orderedrank(const rankorderedloop *loop) {
    rankbuffer work = {nullptr, 0, 0}, result = {nullptr, 0, 0}, scratch = {nullptr, 0, 0};
    // The first request has no result to deliver. After that, each result sent serves as the
    // request for the next block, so a rank is told the end only after its last result has reached
    // rank 0.
    sendmessage(0, TAGASK, NOBLOCK, nullptr, &scratch);
    for (;;) {
        int from = 0;
        uint64_t block = NOBLOCK;
        receivemessage(0, TAGWORK, &from, &block, &work);
        if (block == NOBLOCK) break;
        result.size = 0;
        loop->evaluate(loop->arg, block, &work, &result);
        sendmessage(0, TAGASK, block, &result, &scratch);
    }
    rankbufferfree(&work);
    rankbufferfree(&result);
    rankbufferfree(&scratch);
}

} // namespace

void ranksinit(int *argc, char ***argv) {
    int provided = 0;
    // Funneled support suffices because MPI is called only from the main thread; the helper thread
    // of orderedroot makes no MPI calls.
    MPI_Init_thread(argc, argv, MPI_THREAD_FUNNELED, &provided);
    MPI_Comm_rank(MPI_COMM_WORLD, &myrank);
    MPI_Comm_size(MPI_COMM_WORLD, &nranks);
    if (nranks == 1) return;
    // Duplicating a communicator is collective, so it must come before the ranks take different
    // branches.
    MPI_Comm_dup(MPI_COMM_WORLD, &inputcomm);
    if (myrank == 0) {
        replacestdin(readrootinput);
        return;
    }
    // The console of this rank goes to a scratch file.
    fflush(stdout);
    // Text buffered so far must go to the old descriptors before they are redirected.
    fflush(stderr);
    // Keeps the original error stream open under another descriptor; showconsoletail needs it
    // after descriptor 2 points to the scratch file.
    realstderr = dup(2);
    console = tmpfile();
    if (console == nullptr || realstderr < 0) maerror("console of the ranks");
    dup2(fileno(console), 1);
    dup2(fileno(console), 2);
    replacestdin(readrankinput);
}

void ranksfinish() {
    if (nranks == 1) {
        // The rank count is also 1 before ranksinit has run, and ranksabort may come here as well,
        // so MPI is ended only if it was started and not yet ended.
        int started = 0, ended = 0;
        MPI_Initialized(&started);
        MPI_Finalized(&ended);
        if (started && !ended) MPI_Finalize();
        return;
    }
    fflush(stdout);
    fflush(stderr);
    // Pending sends must be complete before MPI_Finalize. On ranks other than 0 the list is empty.
    reapinputsends(true);
    MPI_Finalize();
}

void ranksabort(int code) {
    if (nranks == 1) {
        // One process ends as without MPI.
        ranksfinish();
        return;
    }
    fflush(stdout);
    fflush(stderr);
    if (myrank != 0) {
        // A failure that every rank meets is reported by rank 0, whose end
        // ends this rank during the wait.
        std::this_thread::sleep_for(std::chrono::seconds(1));
        showconsoletail();
    }
    MPI_Abort(MPI_COMM_WORLD, code);
    // Reached only if MPI_Abort returns. It skips the exit handlers; the output streams were
    // flushed above.
    _exit(code);
}

void rankbarrier() {
    if (nranks > 1) MPI_Barrier(MPI_COMM_WORLD);
}

void rankbcast(void *buf, size_t bytes) {
    if (nranks == 1) return;
    // In pieces that fit an int count.
    const size_t PIECE = (size_t)1 << 30;
    char *p = static_cast<char *>(buf);
    // All ranks must pass the same byte count, since it fixes the number of broadcasts: 2.5 GiB
    // takes three, and zero bytes none.
    for (size_t at = 0; at < bytes; at += PIECE) {
        size_t n = bytes - at < PIECE ? bytes - at : PIECE;
        MPI_Bcast(p + at, (int)n, MPI_BYTE, 0, MPI_COMM_WORLD);
    }
}

int rankbcastint(int value) {
    // On ranks other than 0 the broadcast overwrites the local copy of the argument, so what they
    // passed in does not matter.
    rankbcast(&value, sizeof value);
    return value;
}

uint64_t rankbcastu64(uint64_t value) {
    rankbcast(&value, sizeof value);
    return value;
}

// One low value decides for all: 1, 1 and 0 on three ranks give 0 everywhere.
int rankallmin(int value) {
    if (nranks == 1) return value;
    int out = value;
    MPI_Allreduce(&value, &out, 1, MPI_INT, MPI_MIN, MPI_COMM_WORLD);
    return out;
}

void rankallgather(uint64_t value, uint64_t *all) {
    if (nranks == 1) {
        all[0] = value;
        return;
    }
    MPI_Allgather(&value, 1, MPI_UINT64_T, all, 1, MPI_UINT64_T, MPI_COMM_WORLD);
}

void ranksumtoroot(uint64_t *counts, size_t n) {
    if (nranks == 1 || n == 0) return;
    // Counts go in pieces of 67108864, or 512 MiB: 100000000 counts take one full piece and one of
    // 32891136. Every rank must pass the same n.
    const size_t PIECE = (size_t)1 << 26;
    for (size_t at = 0; at < n; at += PIECE) {
        int m = (int)(n - at < PIECE ? n - at : PIECE);
        // MPI accepts MPI_IN_PLACE in a reduce only at the root; the other ranks pass their counts
        // as the send buffer and need no receive buffer.
        if (myrank == 0)
            MPI_Reduce(MPI_IN_PLACE, counts + at, m, MPI_UINT64_T, MPI_SUM, 0, MPI_COMM_WORLD);
        else
            MPI_Reduce(counts + at, nullptr, m, MPI_UINT64_T, MPI_SUM, 0, MPI_COMM_WORLD);
    }
}

void rankallsum(uint64_t *counts, size_t n) {
    if (nranks == 1 || n == 0) return;
    const size_t PIECE = (size_t)1 << 26;
    for (size_t at = 0; at < n; at += PIECE) {
        int m = (int)(n - at < PIECE ? n - at : PIECE);
        // Here every rank receives the sums, so all of them may work in place.
        MPI_Allreduce(MPI_IN_PLACE, counts + at, m, MPI_UINT64_T, MPI_SUM, MPI_COMM_WORLD);
    }
}

void rankallgatherparts(void *buf, const uint64_t *offsets) {
    if (nranks == 1) return;
    // Each part from its rank, in pieces that fit an int count.
    const uint64_t PIECE = (uint64_t)1 << 30;
    char *p = static_cast<char *>(buf);
    // Each rank in turn is the root for its own part. The offsets must be equal on all ranks so
    // that the broadcasts match; with offsets 0, 5, 5, 9 rank 1 has an empty part and all ranks
    // skip it.
    for (int r = 0; r < nranks; r++)
        for (uint64_t at = offsets[r]; at < offsets[r + 1]; at += PIECE) {
            uint64_t n = offsets[r + 1] - at < PIECE ? offsets[r + 1] - at : PIECE;
            MPI_Bcast(p + at, (int)n, MPI_BYTE, r, MPI_COMM_WORLD);
        }
}

// Only rank 0 returns a volume; the other ranks serve until told the end and return 0.
uint64_t rankordered(const rankorderedloop *loop) {
    if (nranks == 1) return orderedhere(loop);
    if (myrank == 0) return orderedroot(loop);
    orderedrank(loop);
    return 0;
}

#endif

// The live progress line: the loops of the long steps store their count in
// one atomic (no clock is read there); a thread started with the first step
// draws the line from it once a second, with a carriage return before and
// after it, so that the cursor stays at the start of the line and other
// output on the terminal overwrites it.
#include "util/progress.h"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include "util/ranks.h"

namespace {

typedef std::chrono::steady_clock progressclock;

struct liveline {
    std::mutex mu;
    std::condition_variable wake;
    std::thread *ticker = nullptr;
    bool stop = false;
    bool active = false; // a step runs
    const char *what = "";
    const char *unit = "";
    uint64_t total = 0, first = 0;
    progressclock::time_point start, lastdrawn;
    size_t shown = 0; // characters of the line now on the terminal
    int enabled = -1; // -1 not decided yet
    // The steps that a step inside them interrupts, innermost last; the
    // end of the inner step shows the outer one again.
    struct outerstep {
        const char *what, *unit;
        uint64_t total, first, done;
        progressclock::time_point start;
    } outer[4];
    int depth = 0;
};

liveline live;
std::atomic<uint64_t> livedone{0};

// Seconds between two drawings of the line.
const auto INTERVAL = std::chrono::seconds(1);

bool enabled() {
    if (live.enabled < 0) live.enabled = isatty(STDERR_FILENO) && rankid() == 0 ? 1 : 0;
    return live.enabled == 1;
}

void formattime(char *buf, size_t len, double seconds) {
    if (!(seconds >= 0.0) || seconds > 359999999.0) {
        snprintf(buf, len, "--:--:--");
        return;
    }
    unsigned long s = (unsigned long)(seconds + 0.5);
    snprintf(buf, len, "%lu:%02lu:%02lu", s / 3600, s / 60 % 60, s % 60);
}

// With the lock held: the line over the previous one, the cursor back at
// its start.
void drawlocked() {
    char text[200];
    const double elapsed = std::chrono::duration<double>(progressclock::now() - live.start).count();
    progresstext(text, sizeof text, live.what, live.unit, live.total, live.first,
                 livedone.load(std::memory_order_relaxed), elapsed);
    const size_t len = strlen(text);
    fprintf(stderr, "\r%s%*s\r", text, (int)(live.shown > len ? live.shown - len : 0), "");
    fflush(stderr);
    live.shown = len;
    live.lastdrawn = progressclock::now();
}

void clearlocked() {
    if (live.shown == 0) return;
    fprintf(stderr, "\r%*s\r", (int)live.shown, "");
    fflush(stderr);
    live.shown = 0;
}

void tick() {
    std::unique_lock<std::mutex> lock(live.mu);
    while (!live.stop) {
        live.wake.wait_until(lock, live.lastdrawn + INTERVAL);
        if (live.stop) break;
        if (live.active && progressclock::now() >= live.lastdrawn + INTERVAL) drawlocked();
        if (!live.active) live.lastdrawn = progressclock::now();
    }
}

// At the end of the process (every exit goes through exit()): the thread is
// stopped and joined, the line cleared.
void stopticker() {
    {
        std::lock_guard<std::mutex> lock(live.mu);
        live.stop = true;
        clearlocked();
    }
    live.wake.notify_all();
    if (live.ticker != nullptr) {
        live.ticker->join();
        delete live.ticker;
        live.ticker = nullptr;
    }
}

} // namespace

void progresstext(char *buf, unsigned long buflen, const char *what, const char *unit,
                  uint64_t total, uint64_t first, uint64_t done, double elapsed) {
    char t[32];
    if (total == 0) {
        formattime(t, sizeof t, elapsed);
        snprintf(buf, buflen, "%s: %s", what, t);
        return;
    }
    const double share = 100.0 * (double)done / (double)total;
    int n = snprintf(buf, buflen, "%s: %llu of %llu %s (%.1f%%)", what, (unsigned long long)done,
                     (unsigned long long)total, unit, share);
    if (n < 0 || (unsigned long)n >= buflen || done <= first || !(elapsed >= 0.5)) return;
    const double rate = (double)(done - first) / elapsed;
    formattime(t, sizeof t, done >= total ? 0.0 : (double)(total - done) / rate);
    snprintf(buf + n, buflen - (unsigned long)n,
             rate >= 100.0  ? ", %.0f per second, %s left"
             : rate >= 10.0 ? ", %.1f per second, %s left"
                            : ", %.2f per second, %s left",
             rate, t);
}

void progressbegin(const char *what, const char *unit, uint64_t total, uint64_t done) {
    if (!enabled()) {
        livedone.store(done, std::memory_order_relaxed);
        return;
    }
    std::lock_guard<std::mutex> lock(live.mu);
    if (live.active && live.depth < (int)(sizeof live.outer / sizeof live.outer[0]))
        live.outer[live.depth++] = {
            live.what, live.unit, live.total, live.first, livedone.load(std::memory_order_relaxed),
            live.start};
    livedone.store(done, std::memory_order_relaxed);
    live.what = what;
    live.unit = unit;
    live.total = total;
    live.first = done;
    live.start = progressclock::now();
    live.active = true;
    drawlocked();
    if (live.ticker == nullptr && !live.stop) {
        live.ticker = new std::thread(tick);
        atexit(stopticker);
    }
}

void progressupdate(uint64_t done) {
    livedone.store(done, std::memory_order_relaxed);
}

void progressend() {
    if (!enabled()) return;
    std::lock_guard<std::mutex> lock(live.mu);
    if (live.depth > 0) {
        const liveline::outerstep &o = live.outer[--live.depth];
        live.what = o.what;
        live.unit = o.unit;
        live.total = o.total;
        live.first = o.first;
        live.start = o.start;
        livedone.store(o.done, std::memory_order_relaxed);
        drawlocked();
        return;
    }
    live.active = false;
    clearlocked();
}

void progressclear() {
    if (!enabled()) return;
    std::lock_guard<std::mutex> lock(live.mu);
    clearlocked();
}

bool progressshown() {
    return enabled();
}

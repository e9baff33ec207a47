// Time marks of the run, the time-accounting record that credits processor
// and wall time to job types, the report's time stamp and the progress line
// of long loops.
#include "util/timing.h"

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>

#include "util/parallel.h"

timearray_t tarr;
time_t Starttime, Stoptime, PEstStarttime, PEstStoptime, MLstepStarttime, MLstepStoptime;
time_t PStepStarttime, PStepStoptime, walltimestart, walltimestop;
clock_t Startcpu, Stopcpu, cputimestart, cputimestop;
double fullcpu, fulltime;

namespace {

// Seconds between progress lines.
const double PROGRESSINTERVAL = 300.0;

// Processor seconds of a number of clock ticks.
double tickstoseconds(uint64_t ticks) {
    return (double)ticks / (double)CLOCKS_PER_SEC;
}

// Ticks from a to b (a <= b), computed without signed overflow even when the
// two marks lie at the opposite ends of a 64-bit clock.
uint64_t tickspan(clock_t a, clock_t b) {
    return (uint64_t)b - (uint64_t)a;
}

void updateextremes(double value, double *maxv, double *minv) {
    if (value > *maxv) *maxv = value;
    if (value < *minv) *minv = value;
}

// Credits a stretch to a job that runs in blocks (quartets, puzzling steps,
// tree evaluation): its totals, the totals of its current block and the
// extremes of its stretches.
void addblockjob(double proc, double wall, double *cpu, double *time, double *blockcpu,
                 double *blocktime, double *maxcpu, double *mincpu, double *maxtime,
                 double *mintime) {
    *cpu += proc;
    *time += wall;
    *blockcpu += proc;
    *blocktime += wall;
    updateextremes(proc, maxcpu, mincpu);
    updateextremes(wall, maxtime, mintime);
}

} // namespace

void inittimearr(timearray_t *ta) {
    ta->jobname[0] = "OVERALL";
    ta->jobname[1] = "GENERAL";
    ta->jobname[2] = "OPTIONS";
    ta->jobname[3] = "PARAMeter ESTimation";
    ta->jobname[4] = "QUARTETS";
    ta->jobname[5] = "PUZZLING steps";
    ta->jobname[6] = "TREE EVALuation";
    ta->currentjob = 1;

    // Granularity of the processor clock: wait for its value to change.
    clock_t c0 = clock();
    clock_t c1;
    do c1 = clock();
    while (c1 == c0);
    ta->mincputick = (c1 > c0) ? (double)tickspan(c0, c1) : 1.0;
    ta->mincputicktime = ta->mincputick / (double)CLOCKS_PER_SEC;

    clock_t cnow = clock();
    time_t tnow = time(nullptr);
    ta->tempcpu = ta->tempfullcpu = ta->tempcpustart = cnow;
    ta->temptime = ta->tempfulltime = ta->temptimestart = tnow;
    ta->maxcpu = std::numeric_limits<clock_t>::max();
    ta->mincpu = std::numeric_limits<clock_t>::min();
    ta->maxtime = 0;
    ta->mintime = 0;

    double cpumin = (double)ta->maxcpu / (double)CLOCKS_PER_SEC;
    ta->maxcpublock = 0.0;
    ta->mincpublock = cpumin;
    ta->maxtimeblock = 0.0;
    ta->mintimeblock = DBL_MAX;

    ta->generalcpu = ta->optionscpu = ta->paramestcpu = 0.0;
    ta->quartcpu = ta->quartblockcpu = ta->quartmaxcpu = 0.0;
    ta->puzzcpu = ta->puzzblockcpu = ta->puzzmaxcpu = 0.0;
    ta->treecpu = ta->treeblockcpu = ta->treemaxcpu = 0.0;
    ta->quartmincpu = ta->puzzmincpu = ta->treemincpu = cpumin;
    ta->cpu = ta->fullcpu = 0.0;

    ta->generaltime = ta->optionstime = ta->paramesttime = 0.0;
    ta->quarttime = ta->quartblocktime = ta->quartmaxtime = 0.0;
    ta->puzztime = ta->puzzblocktime = ta->puzzmaxtime = 0.0;
    ta->treetime = ta->treeblocktime = ta->treemaxtime = 0.0;
    ta->quartmintime = ta->puzzmintime = ta->treemintime = DBL_MAX;
    ta->time = ta->fulltime = 0.0;
}

void addup(int jobtype, clock_t c1, clock_t c2, time_t t1, time_t t2, timearray_t *ta) {
    double wall = (t1 == t2) ? 0.0 : difftime(t2, t1);
    double proc;
    if (c2 < c1) // the clock wrapped: from c1 up to its maximum, then from its minimum to c2
        proc = tickstoseconds(tickspan(ta->mincpu, c2)) + tickstoseconds(tickspan(c1, ta->maxcpu));
    else
        proc = tickstoseconds(tickspan(c1, c2));

    if (jobtype == 0) {
        ta->fullcpu += proc;
        ta->fulltime += wall;
        return;
    }

    updateextremes(proc, &ta->maxcpublock, &ta->mincpublock);
    updateextremes(wall, &ta->maxtimeblock, &ta->mintimeblock);
    switch (jobtype) {
    case 1:
        ta->generalcpu += proc;
        ta->generaltime += wall;
        break;
    case 2:
        ta->optionscpu += proc;
        ta->optionstime += wall;
        break;
    case 3:
        ta->paramestcpu += proc;
        ta->paramesttime += wall;
        break;
    case 4:
        addblockjob(proc, wall, &ta->quartcpu, &ta->quarttime, &ta->quartblockcpu,
                    &ta->quartblocktime, &ta->quartmaxcpu, &ta->quartmincpu, &ta->quartmaxtime,
                    &ta->quartmintime);
        break;
    case 5:
        addblockjob(proc, wall, &ta->puzzcpu, &ta->puzztime, &ta->puzzblockcpu, &ta->puzzblocktime,
                    &ta->puzzmaxcpu, &ta->puzzmincpu, &ta->puzzmaxtime, &ta->puzzmintime);
        break;
    case 6:
        addblockjob(proc, wall, &ta->treecpu, &ta->treetime, &ta->treeblockcpu, &ta->treeblocktime,
                    &ta->treemaxcpu, &ta->treemincpu, &ta->treemaxtime, &ta->treemintime);
        break;
    default:
        break;
    }
    ta->cpu += proc;
    ta->time += wall;
}

void addtimes(int jobtype, timearray_t *ta) {
    clock_t cnow = clock();
    time_t tnow = time(nullptr);

    // Full accounting at the end, or when the processor clock has wrapped
    // since the last one (a longer stretch could no longer be measured).
    if (cnow < ta->tempfullcpu || jobtype == 0) {
        addup(0, ta->tempfullcpu, cnow, ta->tempfulltime, tnow, ta);
        ta->tempfullcpu = cnow;
        ta->tempfulltime = tnow;
    }

    if (jobtype == 0) {
        addup(ta->currentjob, ta->tempcpustart, cnow, ta->temptimestart, tnow, ta);
        ta->tempcpustart = ta->tempcpu;
        ta->tempcpu = cnow;
        ta->temptimestart = ta->temptime;
        ta->temptime = tnow;
    } else if (jobtype != ta->currentjob) {
        addup(ta->currentjob, ta->tempcpustart, ta->tempcpu, ta->temptimestart, ta->temptime, ta);
        ta->tempcpustart = ta->tempcpu;
        ta->tempcpu = cnow;
        ta->temptimestart = ta->temptime;
        ta->temptime = tnow;
        ta->currentjob = jobtype;
    }

    // A wrap inside the open stretch: credit it now, so that it is never
    // measured across more than one wrap. The open stretch restarts here.
    if (cnow < ta->tempcpustart) {
        addup(jobtype, ta->tempcpustart, cnow, ta->temptimestart, tnow, ta);
        ta->tempcpustart = ta->tempcpu = cnow;
        ta->temptimestart = ta->temptime = tnow;
    }
}

void timestamp(FILE *ofp) {
    fprintf(ofp, "\n\nTIME STAMP\n\n");
    const char *when = ctime(&Starttime);
    fprintf(ofp, "Date and time: %s", when != nullptr ? when : "unknown\n");
    double excl = difftime(Stoptime, Starttime);
    fprintf(ofp, "Runtime (excl. input) : %.0f seconds (= %.1f minutes = %.1f hours)\n", excl,
            excl / 60.0, excl / 3600.0);
    fprintf(ofp, "Runtime (incl. input) : %.0f seconds (= %.1f minutes = %.1f hours)\n", fulltime,
            fulltime / 60.0, fulltime / 3600.0);
}

void checktime(time_t *starttime, time_t *lasttime, time_t *nowtime, uli done, uli sumtodo,
               int *mflag) {
    progressupdate(done);
    *nowtime = time(nullptr);
    if (difftime(*nowtime, *lasttime) <= PROGRESSINTERVAL) return;
    // Nothing done yet: no estimate of the remaining time is possible.
    if (done == 0 || sumtodo == 0) return;

    // The line goes to standard output, maybe the terminal of the live line.
    progressclear();
    if (*mflag == 0) {
        fprintf(stdout, "\n");
        *mflag = 1;
    }
    double percent = 100.0 * (double)done / (double)sumtodo;
    double minutes = (100.0 - percent) * difftime(*nowtime, *starttime) / 60.0 / percent;
    double hours = floor(minutes / 60.0);
    fprintf(stdout, "%2.2f%%", percent);
    fprintf(stdout, " completed (remaining");
    fprintf(stdout, " time: %.0f", hours);
    fprintf(stdout, " hours %.0f", minutes - 60.0 * hours);
    fprintf(stdout, " minutes)\n");
    fflush(stdout);
    *lasttime = *nowtime;
}

void beginstep(countedstep *s, const char *what, const char *unit, uint64_t total) {
    s->shown = !parinside();
    s->total = total;
    s->done.store(0, std::memory_order_relaxed);
    s->printing.store(false, std::memory_order_relaxed);
    s->time0 = s->time1 = s->time2 = time(nullptr);
    s->mflag = 0;
    if (s->shown) progressbegin(what, unit, total, 0);
}

void advancestep(countedstep *s, uint64_t count) {
    if (!s->shown) return;
    const uint64_t done = s->done.fetch_add(count, std::memory_order_relaxed) + count;
    if (s->printing.exchange(true, std::memory_order_acquire)) {
        progressupdate(done);
        return;
    }
    checktime(&s->time0, &s->time1, &s->time2, (uli)done, (uli)s->total, &s->mflag);
    s->printing.store(false, std::memory_order_release);
}

void endstep(countedstep *s) {
    if (s->shown) progressend();
}

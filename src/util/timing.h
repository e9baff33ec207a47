// Time marks of the run, the time-accounting record and progress lines.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <ctime>

#include "util/containers.h"
#include "util/progress.h"

// Splits processor and wall time among job types. inittimearr must run first, since addtimes
// measures from the marks it sets; addtimes then reads both clocks, and addup credits a finished
// stretch to the totals of its job. Job type 0 closes the account.
typedef struct {
    int currentjob;
    clock_t tempcpu, tempfullcpu, tempcpustart;
    time_t temptime, tempfulltime, temptimestart;
    // The ends of the range of clock_t, not measured extremes: when c2 < c1, addup counts from c1
    // to maxcpu and from mincpu to c2.
    clock_t maxcpu, mincpu;
    time_t maxtime, mintime;
    double maxcpublock, mincpublock, mincputick, mincputicktime, maxtimeblock, mintimeblock;
    double generalcpu, optionscpu, paramestcpu, quartcpu, quartblockcpu, quartmaxcpu, quartmincpu;
    double puzzcpu, puzzblockcpu, puzzmaxcpu, puzzmincpu, treecpu, treeblockcpu, treemaxcpu;
    double treemincpu, cpu, fullcpu;
    double generaltime, optionstime, paramesttime, quarttime, quartblocktime, quartmaxtime;
    double quartmintime, puzztime, puzzblocktime, puzzmaxtime, puzzmintime, treetime;
    double treeblocktime, treemaxtime, treemintime, time, fulltime;
    const char *jobname[7];
} timearray_t;

extern timearray_t tarr;
extern time_t Starttime, Stoptime, PEstStarttime, PEstStoptime, MLstepStarttime, MLstepStoptime;
extern time_t PStepStarttime, PStepStoptime, walltimestart, walltimestop;
extern clock_t Startcpu, Stopcpu, cputimestart, cputimestop;
extern double fullcpu, fulltime;

void inittimearr(timearray_t *ta);
void addtimes(int jobtype, timearray_t *ta);
void addup(int jobtype, clock_t c1, clock_t c2, time_t t1, time_t t2, timearray_t *ta);
void timestamp(FILE *ofp);
// With 25 of 100 done after 600 seconds it reports 30 minutes remaining.
void checktime(time_t *starttime, time_t *lasttime, time_t *nowtime, uli done, uli sumtodo,
               int *mflag);

// A counted step of a parallel loop (the distances, a least-squares fit, the
// trees of a file): the live line shows its count, and the lines of
// checktime come every 300 seconds. Any worker may advance it; one at a
// time prints. A step begun inside the work of a parallel section (a tree
// of the user-tree loop) is not shown: the loop shows its own.
typedef struct countedstep {
    bool shown;
    uint64_t total;
    std::atomic<uint64_t> done;
    std::atomic<bool> printing;
    time_t time0, time1, time2;
    int mflag;
} countedstep;

// The step begins (what and unit as for progressbegin).
void beginstep(countedstep *s, const char *what, const char *unit, uint64_t total);
// count more of it are done.
void advancestep(countedstep *s, uint64_t count);
void endstep(countedstep *s);

// Tests of the progress line, the report's time stamp and the time
// accounting, including a wrapped processor clock.
#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>
#include <limits>
#include <string>
#include <vector>

#include <unistd.h>

#include "support/capture.h"
#include "util/timing.h"

namespace {

// Holds what one call of checktime printed and how it left the caller's variables. initiallast
// keeps the value lasttime had before the call, so a test can tell whether the call moved it.
struct ProgressCall {
    std::string out;
    int mflag;
    time_t initiallast, lasttime, nowtime;
};

// Calls checktime as if the loop started `elapsed` seconds ago and the last
// line was printed `sincelast` seconds ago; returns what it printed.
ProgressCall progress(long elapsed, long sincelast, uli done, uli sumtodo, int mflag) {
    // Both start and last print are counted back from this one reading, so their distance is
    // exactly elapsed minus sincelast and no test has to wait.
    time_t now = time(nullptr);
    time_t start = now - elapsed;
    ProgressCall r;
    r.lasttime = r.initiallast = now - sincelast;
    r.mflag = mflag;
    // The lambda works on r itself, so the flag and times written by checktime are in the returned
    // struct beside the captured text.
    r.out = testsupport::capturestdout(
        [&] { checktime(&start, &r.lasttime, &r.nowtime, done, sumtodo, &r.mflag); });
    return r;
}

} // namespace

TEST(ProgressLine, QuarterDoneAfterTenMinutes) {
    // 25 of 100 in 600 seconds leaves three times as much work: 600 * 75 / 25 = 1800 seconds, the
    // 30 minutes expected. The gap of 301 seconds is just past the five minutes between lines.
    ProgressCall r = progress(600, 301, 25, 100, 0);
    EXPECT_EQ(r.out, "\n25.00% completed (remaining time: 0 hours 30 minutes)\n");
    EXPECT_EQ(r.mflag, 1);
    EXPECT_EQ(r.lasttime, r.nowtime);
}

TEST(ProgressLine, HoursAndMinutesOfTheRemainingTime) {
    struct {
        long elapsed;
        uli done, sumtodo;
        const char *line;
    } cases[] = {
        // 10 % after 20 minutes: 180 minutes left.
        {1200, 1, 10, "10.00% completed (remaining time: 3 hours 0 minutes)\n"},
        // 50 % after 90 minutes: 90 minutes left.
        {5400, 500, 1000, "50.00% completed (remaining time: 1 hours 30 minutes)\n"},
        // 20 % after 30 minutes: 120 minutes left.
        {1800, 2, 10, "20.00% completed (remaining time: 2 hours 0 minutes)\n"},
        // all done: nothing left.
        {900, 7, 7, "100.00% completed (remaining time: 0 hours 0 minutes)\n"},
    };
    for (auto c : cases) {
        // With mflag already 1 the line has no leading newline, so the expected texts start with
        // the percentage. The gap of 400 seconds makes a line due in each case.
        ProgressCall r = progress(c.elapsed, 400, c.done, c.sumtodo, 1);
        EXPECT_EQ(r.out, c.line) << "elapsed " << c.elapsed;
    }
}

TEST(ProgressLine, NothingBeforeFiveMinutes) {
    // The loop has been running for 3000 seconds here, so it is the time since the last line, not
    // since the start, that holds the output back.
    for (long sincelast : {0L, 10L, 299L}) {
        ProgressCall r = progress(3000, sincelast, 25, 100, 0);
        EXPECT_EQ(r.out, "") << "since last " << sincelast;
        EXPECT_EQ(r.mflag, 0);
        // A call that prints nothing must leave lasttime alone. If it moved, frequent calls would
        // keep restarting the five minutes and no line would ever come due.
        EXPECT_EQ(r.lasttime, r.initiallast) << "since last " << sincelast;
        EXPECT_NE(r.nowtime, 0);
    }
}

TEST(ProgressLine, NoEstimateBeforeAnythingIsDone) {
    // The gap of 301 seconds would allow a line, so only the zero count holds it back: the
    // estimate scales elapsed time by work left over work done, which has no value at 0. mflag
    // stays 0, so the first line printed later still gets its newline.
    ProgressCall r = progress(600, 301, 0, 100, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.mflag, 0);
}

TEST(ProgressLine, LeadingNewlineOnlyBeforeTheFirstLine) {
    time_t now = time(nullptr);
    time_t start = now - 600;
    time_t last = now - 301, nowtime = 0;
    int mflag = 0;
    std::string first =
        testsupport::capturestdout([&] { checktime(&start, &last, &nowtime, 25, 100, &mflag); });
    // The first call set last to its own time. Moving it back by 301 seconds makes the second line
    // due at once.
    last -= 301;
    std::string second =
        testsupport::capturestdout([&] { checktime(&start, &last, &nowtime, 50, 100, &mflag); });
    ASSERT_FALSE(first.empty());
    ASSERT_FALSE(second.empty());
    // The two characters are the newline and the first digit of 25.00; the second line must start
    // directly with its number.
    EXPECT_EQ(first.substr(0, 2), "\n2");
    EXPECT_EQ(second.substr(0, 5), "50.00");
    EXPECT_EQ(mflag, 1);
}

TEST(TimeStamp, RunShorterThanASecond) {
    // timestamp takes its figures from these globals: the runtime without input is Stoptime minus
    // Starttime, the one with input is fulltime. A test has to set all three before the call.
    Starttime = time(nullptr);
    Stoptime = Starttime;
    fulltime = 0.4;
    std::string got = testsupport::capturewriter([](FILE *fp) { timestamp(fp); });
    // The text from ctime ends in a newline of its own, so none is added before the first runtime
    // line.
    std::string expected = std::string("\n\nTIME STAMP\n\nDate and time: ") + ctime(&Starttime) +
                           "Runtime (excl. input) : 0 seconds (= 0.0 minutes = 0.0 hours)\n"
                           "Runtime (incl. input) : 0 seconds (= 0.0 minutes = 0.0 hours)\n";
    EXPECT_EQ(got, expected);
}

TEST(TimeStamp, MinutesAndHours) {
    Starttime = time(nullptr);
    Stoptime = Starttime + 5400;
    // 7290 / 60 = 121.5 minutes, and 7290 / 3600 = 2.025 hours, printed as 2.0. It differs from
    // the 5400 seconds between the stamps, so swapped sources would show.
    fulltime = 7290.0;
    std::string got = testsupport::capturewriter([](FILE *fp) { timestamp(fp); });
    EXPECT_NE(got.find("Runtime (excl. input) : 5400 seconds (= 90.0 minutes = 1.5 hours)\n"),
              std::string::npos);
    EXPECT_NE(got.find("Runtime (incl. input) : 7290 seconds (= 121.5 minutes = 2.0 hours)\n"),
              std::string::npos);
}

class TimeAccounting : public testing::Test {
  protected:
    timearray_t ta;
    // Every test gets a new fixture object, and this fills its ta before the body runs; addup only
    // adds to what is there.
    void SetUp() override { inittimearr(&ta); }
};

TEST_F(TimeAccounting, InitialState) {
    EXPECT_EQ(ta.currentjob, 1);
    // The index into jobname is the job number passed to addup, with 0 for the whole run.
    EXPECT_STREQ(ta.jobname[0], "OVERALL");
    EXPECT_STREQ(ta.jobname[3], "PARAMeter ESTimation");
    EXPECT_STREQ(ta.jobname[6], "TREE EVALuation");
    // These limits are what addup needs to measure a stretch in which the clock wrapped.
    EXPECT_EQ(ta.maxcpu, std::numeric_limits<clock_t>::max());
    EXPECT_EQ(ta.mincpu, std::numeric_limits<clock_t>::min());
    EXPECT_GT(ta.mincputick, 0.0);
    EXPECT_DOUBLE_EQ(ta.mincputicktime, ta.mincputick / CLOCKS_PER_SEC);
    EXPECT_EQ(ta.fullcpu, 0.0);
    EXPECT_EQ(ta.fulltime, 0.0);
}

TEST_F(TimeAccounting, PlainStretchInSeconds) {
    // The arguments after the job are processor clock start and end in ticks, then wall clock
    // start and end in seconds: 3 seconds of processor time and 107 - 100 = 7 of wall time.
    addup(0, 1000, 1000 + 3 * (clock_t)CLOCKS_PER_SEC, 100, 107, &ta);
    EXPECT_DOUBLE_EQ(ta.fullcpu, 3.0);
    EXPECT_DOUBLE_EQ(ta.fulltime, 7.0);
    EXPECT_EQ(ta.cpu, 0.0); // job 0 touches only the totals
}

TEST_F(TimeAccounting, WrappedClockAddsAPositiveStretch) {
    // Two seconds before the clock's maximum to three seconds after its minimum.
    clock_t c1 = ta.maxcpu - 2 * (clock_t)CLOCKS_PER_SEC;
    clock_t c2 = ta.mincpu + 3 * (clock_t)CLOCKS_PER_SEC;
    // c2 is below c1, so a plain difference would be hugely negative. The stretch is the 2 seconds
    // up to the maximum plus the 3 from the minimum, 5 in all.
    addup(0, c1, c2, 50, 50, &ta);
    EXPECT_NEAR(ta.fullcpu, 5.0, 1e-6);
    EXPECT_EQ(ta.fulltime, 0.0);

    addup(4, c1, c2, 50, 55, &ta);
    EXPECT_NEAR(ta.quartcpu, 5.0, 1e-6);
    EXPECT_NEAR(ta.quartblockcpu, 5.0, 1e-6);
    EXPECT_NEAR(ta.cpu, 5.0, 1e-6);
    EXPECT_DOUBLE_EQ(ta.time, 5.0);
    // A single stretch is both the longest and the shortest, so the starting values of both
    // extremes must give way to it.
    EXPECT_NEAR(ta.quartmaxcpu, 5.0, 1e-6);
    EXPECT_NEAR(ta.quartmincpu, 5.0, 1e-6);
}

TEST_F(TimeAccounting, JobsGoToTheirOwnSums) {
    struct {
        int job;
        double timearray_t::*cpu;
        double timearray_t::*wall;
    } cases[] = {
        {1, &timearray_t::generalcpu, &timearray_t::generaltime},
        {2, &timearray_t::optionscpu, &timearray_t::optionstime},
        {3, &timearray_t::paramestcpu, &timearray_t::paramesttime},
        {4, &timearray_t::quartcpu, &timearray_t::quarttime},
        {5, &timearray_t::puzzcpu, &timearray_t::puzztime},
        {6, &timearray_t::treecpu, &timearray_t::treetime},
    };
    for (auto c : cases) {
        // ta.cpu and ta.time collect the stretches of all jobs from 1 up, so without a reset the
        // second case would find 4.0 instead of 2.0.
        inittimearr(&ta);
        addup(c.job, 0, 2 * (clock_t)CLOCKS_PER_SEC, 10, 14, &ta);
        EXPECT_DOUBLE_EQ(ta.*c.cpu, 2.0) << "job " << c.job;
        EXPECT_DOUBLE_EQ(ta.*c.wall, 4.0) << "job " << c.job;
        EXPECT_DOUBLE_EQ(ta.cpu, 2.0) << "job " << c.job;
        EXPECT_DOUBLE_EQ(ta.time, 4.0) << "job " << c.job;
        // Only job 0 feeds the total; if the other jobs did too, time would be counted twice.
        EXPECT_EQ(ta.fullcpu, 0.0) << "job " << c.job;
    }
}

TEST_F(TimeAccounting, BlockJobsAlsoCountTheirBlockAndExtremes) {
    typedef double timearray_t::*field;
    struct {
        int job;
        field blockcpu, blocktime, maxcpu, mincpu, maxtime, mintime;
    } cases[] = {
        {4, &timearray_t::quartblockcpu, &timearray_t::quartblocktime, &timearray_t::quartmaxcpu,
         &timearray_t::quartmincpu, &timearray_t::quartmaxtime, &timearray_t::quartmintime},
        {5, &timearray_t::puzzblockcpu, &timearray_t::puzzblocktime, &timearray_t::puzzmaxcpu,
         &timearray_t::puzzmincpu, &timearray_t::puzzmaxtime, &timearray_t::puzzmintime},
        {6, &timearray_t::treeblockcpu, &timearray_t::treeblocktime, &timearray_t::treemaxcpu,
         &timearray_t::treemincpu, &timearray_t::treemaxtime, &timearray_t::treemintime},
    };
    for (auto c : cases) {
        inittimearr(&ta);
        // Stretches of 2 s (4 s wall) and 1 s (6 s wall).
        addup(c.job, 0, 2 * (clock_t)CLOCKS_PER_SEC, 10, 14, &ta);
        // The second stretch is shorter in processor time but longer in wall time. The processor
        // maximum thus comes from the first and the wall maximum from the second, which shows that
        // the two are tracked separately.
        addup(c.job, 0, 1 * (clock_t)CLOCKS_PER_SEC, 20, 26, &ta);
        EXPECT_DOUBLE_EQ(ta.*c.blockcpu, 3.0) << "job " << c.job;
        EXPECT_DOUBLE_EQ(ta.*c.blocktime, 10.0) << "job " << c.job;
        EXPECT_DOUBLE_EQ(ta.*c.maxcpu, 2.0) << "job " << c.job;
        EXPECT_DOUBLE_EQ(ta.*c.mincpu, 1.0) << "job " << c.job;
        EXPECT_DOUBLE_EQ(ta.*c.maxtime, 6.0) << "job " << c.job;
        EXPECT_DOUBLE_EQ(ta.*c.mintime, 4.0) << "job " << c.job;
    }
}

TEST_F(TimeAccounting, FinalAccountingCoversTheProcessorTimeUsed) {
    clock_t begin = clock();
    // volatile makes each addition a real store, so the loop does work until 0.2 seconds of
    // processor time are used.
    volatile double sink = 0;
    while ((double)(clock() - begin) / CLOCKS_PER_SEC < 0.2) sink = sink + 1.0;
    addtimes(2, &ta);
    addtimes(1, &ta);
    // Job 0 comes last so that the total reaches past both job stretches; the comparison of ta.cpu
    // with ta.fullcpu below relies on this order.
    addtimes(0, &ta);
    EXPECT_GE(ta.fullcpu, 0.19);
    EXPECT_LT(ta.fullcpu, 10.0);
    EXPECT_GE(ta.fulltime, 0.0);
    // The stretches credited to jobs never exceed the total.
    EXPECT_LE(ta.cpu, ta.fullcpu + 1e-9);
}

// ---------------------------------------------------------------------------
// The text of the live progress line

namespace {

// One call of progresstext and its expected text. done includes the first units that were finished
// before this run, while elapsed covers this run only. A total of 0 stands for a step without a
// count.
struct progresscase {
    const char *what, *unit;
    uint64_t total, first, done;
    double elapsed;
    std::string text;
};

} // namespace

TEST(LiveProgress, CountShareRateAndTimeLeft) {
    // In the resumed case the rate is (60000 - 50000) / 10 = 1000 per second, and the 40000 units
    // left take 40 seconds. Dividing all 60000 by the 10 seconds would promise too early an end.
    // The rate loses decimals as it grows: 2.50, 25.0, 125.
    const std::vector<progresscase> cases = {
        // A step without a count: the elapsed time.
        {"parameter estimation", "", 0, 0, 0, 65.4, "parameter estimation: 0:01:05"},
        {"clock root search", "", 0, 0, 0, 3725.0, "clock root search: 1:02:05"},
        // Nothing done yet, or no time passed: no rate.
        {"quartet pass", "quartets", 35960, 0, 0, 0.0, "quartet pass: 0 of 35960 quartets (0.0%)"},
        {"quartet pass", "quartets", 35960, 0, 1200, 0.2,
         "quartet pass: 1200 of 35960 quartets (3.3%)"},
        // 25 of 100 after 10 seconds: 2.5 a second, 30 seconds left.
        {"puzzling steps", "steps", 100, 0, 25, 10.0,
         "puzzling steps: 25 of 100 steps (25.0%), 2.50 per second, 0:00:30 left"},
        {"puzzling steps", "steps", 1000, 0, 250, 10.0,
         "puzzling steps: 250 of 1000 steps (25.0%), 25.0 per second, 0:00:30 left"},
        // A resumed pass: the rate of what this run did.
        {"likelihood mapping", "quartets", 100000, 50000, 60000, 10.0,
         "likelihood mapping: 60000 of 100000 quartets (60.0%), 1000 per second, 0:00:40 left"},
        {"quartet pass", "quartets", 500, 0, 500, 4.0,
         "quartet pass: 500 of 500 quartets (100.0%), 125 per second, 0:00:00 left"},
    };
    for (const progresscase &c : cases) {
        char buf[200];
        progresstext(buf, sizeof buf, c.what, c.unit, c.total, c.first, c.done, c.elapsed);
        EXPECT_EQ(std::string(buf), c.text);
    }
    // A short buffer is cut, never overrun.
    char small[12];
    // Twelve bytes hold eleven characters and the terminating null, so the text stops after
    // "puzzling st".
    progresstext(small, sizeof small, "puzzling steps", "steps", 100, 0, 25, 10.0);
    EXPECT_EQ(std::string(small), "puzzling st");
}

// Standard error of a test is not a terminal: nothing is drawn and the
// calls cost nothing but the count.
TEST(LiveProgress, NothingWithoutATerminal) {
    // Run by hand from a terminal, the line could really be drawn, so the expectations below would
    // not apply.
    if (isatty(STDERR_FILENO)) GTEST_SKIP() << "standard error is a terminal";
    testsupport::Output o = testsupport::capturestdio([] {
        progressbegin("quartet pass", "quartets", 10, 0);
        progressupdate(5);
        progressclear();
        progressend();
    });
    EXPECT_FALSE(progressshown());
    EXPECT_EQ(o.err, "");
    EXPECT_EQ(o.out, "");
}

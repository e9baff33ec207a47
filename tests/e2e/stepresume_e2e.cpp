// Resuming interrupted puzzling steps: the real program, started with a
// checkpoint after every step (VORRAN_CKP_SECONDS=0), is killed with SIGKILL
// at a random moment of its puzzling steps (once, or twice with a resume in
// between) and continued with -resume; every file it leaves is the same as
// that of an uninterrupted run with the same seed, also with another number
// of threads than the killed run had, with each step on its own stream
// (-parallelsteps), and with the quartets read from a quartet file (-rqf).
// Forged step checkpoints (fields or data changed, the hash recomputed) and
// step files changed since are refused with exit code 1.
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "quartet/checkpoint.h"

#include "support/resume.h"
#include "support/runprog.h"
#include "support/simulate.h"

using namespace testsupport;

namespace {

// The checkpoint of the quartet pass, from which the puzzling steps go on; the last two refusal
// cases forge this one and leave the step checkpoint as it is.
const char *const CKP = "data.phy.ckp";
const char *const STEPCKP = "data.phy.stepckp";
const int NTAXA = 36;

// HKY without rate heterogeneity: a short pass, then 1500 puzzling steps
// with every step file.
const std::string PARAM = "j\nj\nn\n1500\ny\n";
// The order counts: in the list that arguments() builds, entries 0 to 2 are fixed and these follow
// as 3 to 6, so the refusal case that erases entry 5 drops -wallptrees. Update that index when
// options are added before it.
const std::vector<std::string> EXTRA = {"-wsf", "-splitoccur", "-wallptrees", "-randseed=21"};

std::vector<std::string> arguments(const std::vector<std::string> &extra, int threads) {
    std::vector<std::string> args = {"data.phy", "-param=param",
                                     "-threads=" + std::to_string(threads)};
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
}

// Puts the inputs under the names that arguments() passes on the command line. The names in files
// are relative to dir and have to be those the program looks for, such as data.phy.allquart for
// -rqf.
void prepare(const TempDir &dir, const std::string &param,
             const std::vector<std::pair<std::string, std::string>> &files) {
    writefile(dir.file("data.phy"), stepdataset());
    writefile(dir.file("param"), param);
    for (const auto &[name, text] : files) writefile(dir.file(name), text);
}

// The quartet file of the data set, written by a run with -wqf.
const std::string &quartetfile() {
    // The run is made on the first call and its text is kept for the rest of the process. EXPECT
    // is used here because the ASSERT macros return without a value and do not compile in a
    // function that returns one.
    static const std::string file = [] {
        TempDir dir;
        prepare(dir, "n\n10\ny\n", {});
        RunResult r = runvorran(dir, {"data.phy", "-param=param", "-wqf"}, nullptr);
        EXPECT_EQ(r.exitcode, 0) << r.out;
        return readfile(dir.file("data.phy.allquart"));
    }();
    return file;
}

// A fraction of the steps at which to kill a run: random, so that the
// checkpoints of many moments are resumed over the runs of the test.
double randomfraction(double lo, double hi) {
    // Seeded once per process, so each run of the test kills at other moments. A failure cannot be
    // repeated from a seed; the fraction in the caller's trace tells where the kill was.
    static std::mt19937 gen(std::random_device{}());
    return std::uniform_real_distribution<double>(lo, hi)(gen);
}

struct stepcase {
    const char *name;
    std::vector<std::string> extra;
    // The first holds for every killed run, including one that was itself resumed; the second for
    // the run that ends and for the uninterrupted run it is compared with.
    int killedthreads, resumedthreads;
    int kills; // kills before the run that ends (the second one in a resumed run)
    // Goes together with -rqf in extra: the flag here supplies the file, the option makes the
    // program read it.
    bool fromquartetfile = false;
};

// Makes the uninterrupted run first, because the size of its step list sets where the other run is
// killed. An ASSERT that fails leaves this function only, so the caller's loop still tries the
// remaining cases.
void expectresumedsame(const stepcase &c) {
    SCOPED_TRACE(c.name);
    std::vector<std::pair<std::string, std::string>> inputs;
    if (c.fromquartetfile) inputs.push_back({"data.phy.allquart", quartetfile()});
    TempDir whole;
    prepare(whole, PARAM, inputs);
    RunResult r = runvorran(whole, arguments(c.extra, c.resumedthreads), nullptr);
    ASSERT_EQ(r.exitcode, 0) << r.out;
    const std::map<std::string, std::string> expected = outputfiles(whole, c.resumedthreads);
    // Has to stop the case, since at() below throws when the list is missing. The two checks after
    // it say that a finished run leaves neither checkpoint behind.
    ASSERT_EQ(expected.count("data.phy.pstep"), 1u);
    EXPECT_EQ(expected.count(STEPCKP), 0u);
    EXPECT_EQ(expected.count(CKP), 0u);
    // Progress is measured in bytes of the chronological step list: with a list of 60000 bytes, a
    // fraction of 0.25 gives killinpass the size 15000.
    const long finalsize = (long)expected.at("data.phy.pstep").size();

    TempDir dir;
    prepare(dir, PARAM, inputs);
    // Until the run has succeeded its files are under their temporary names.
    for (int k = 0; k < c.kills; k++) {
        // The two ranges do not overlap, so the second kill aims at a point past the first and the
        // resumed run has steps of its own to do. The limit of 0.95 leaves some steps undone when
        // the signal comes.
        const double at = randomfraction(k == 0 ? 0.0 : 0.5, k == 0 ? 0.5 : 0.95);
        SCOPED_TRACE("killed after " + std::to_string(at) + " of the steps");
        std::vector<std::string> args = arguments(c.extra, c.killedthreads);
        // The first run starts from nothing; each later one goes on from what the killed run
        // before it left in the same directory.
        if (k > 0) args.push_back("-resume");
        ASSERT_TRUE(killinpass(dir, VORRAN_BIN, args, STEPCKP, "data.phy.pstep.tmp",
                               (long)(at * (double)finalsize)))
            << "the run was not killed in its steps";
        // A list shorter than the final one shows that steps were still missing at the kill; with
        // all of them written, the resume would have nothing to prove.
        EXPECT_LT(filesize(dir.file("data.phy.pstep.tmp")), finalsize);
        EXPECT_FALSE(fileexists(dir.file("data.phy.pstep")));
    }
    std::vector<std::string> args = arguments(c.extra, c.resumedthreads);
    args.push_back("-resume");
    r = runvorran(dir, args, nullptr);
    ASSERT_EQ(r.exitcode, 0) << r.out;
    // Without this check a run that ignored the checkpoint and started over would pass too, since
    // the same seed gives the same files.
    EXPECT_NE(r.out.find("Resuming from checkpoint data.phy.stepckp: "), std::string::npos)
        << r.out;
    expectsamefiles(expected, outputfiles(dir, c.resumedthreads));
}

TEST(StepResumeE2E, KilledDuringTheStepsGivesTheFilesOfAnUninterruptedRun) {
    // The numbers are the threads of the killed runs, the threads of the last run, and the kills:
    // 3, 1, 1 is killed once with three threads and finished with one.
    const stepcase cases[] = {
        {"one thread", EXTRA, 1, 1, 1},
        {"killed with three threads, resumed with one", EXTRA, 3, 1, 1},
        {"killed twice, resumed with two threads", EXTRA, 2, 2, 2},
        {"each step on its own stream, killed with three, resumed with two",
         {"-wsf", "-splitoccur", "-wallptrees", "-parallelsteps", "-randseed=21"},
         3,
         2,
         1},
        {"the quartets of a quartet file",
         {"-rqf", "-wsf", "-splitoccur", "-wallptrees", "-randseed=21"},
         2,
         2,
         1,
         true},
    };
    for (const stepcase &c : cases) expectresumedsame(c);
}

// The data of a step checkpoint, as a test edits them.
struct stepdata {
    // Kept in the step data to tie them to the quartet codes they were computed from; a change of
    // one bit gets the checkpoint refused.
    uint64_t storehash = 0;
    // One bit per sequence, 32 to a word, starting at bit 0 of word 0, which is the outgroup's and
    // stays clear in a valid split. Entry k belongs to counts[k], so the two vectors must keep the
    // same length and order.
    std::vector<std::vector<uint32_t>> patterns;
    std::vector<uint32_t> counts;
    struct tree {
        // The counts of all trees add up to the steps done. The identifiers are the numbers from 0
        // to one less than the number of trees, each used once; they are stored because the
        // records are in string order.
        uint32_t count, id;
        std::string text;
    };
    std::vector<tree> trees;
    std::string tail; // bytes after the counted data
};

// Rounded up to whole words: (36 + 31) / 32 = 2, which leaves 28 bits of the second word without a
// sequence.
const int WORDS = (NTAXA + 31) / 32;

// Copies the bytes with memcpy because a field can start at an offset that is not aligned for its
// type, as after a tree text of odd length. The caller must know that enough bytes are left;
// nothing is checked here.
template <typename T> T take(const std::string &b, size_t *at) {
    T v;
    memcpy(&v, b.data() + *at, sizeof v);
    *at += sizeof v;
    return v;
}

// The width written is that of the argument's type, so callers cast sizes to the width that
// readdata takes back. A plain size() for a tree's length would put eight bytes where four are
// read.
template <typename T> void give(std::string *b, T v) {
    b->append((const char *)&v, sizeof v);
}

// Layout: the hash, the number of splits, for each its pattern words and count (12 bytes with two
// words), the number of trees, for each its count, identifier, text length and text. It expects
// data as the program wrote them; a length that is too large is not caught here.
stepdata readdata(const std::string &b) {
    stepdata d;
    size_t at = 0;
    d.storehash = take<uint64_t>(b, &at);
    const uint64_t nsplits = take<uint64_t>(b, &at);
    for (uint64_t k = 0; k < nsplits; k++) {
        std::vector<uint32_t> p;
        for (int w = 0; w < WORDS; w++) p.push_back(take<uint32_t>(b, &at));
        d.patterns.push_back(p);
        d.counts.push_back(take<uint32_t>(b, &at));
    }
    const uint64_t ntrees = take<uint64_t>(b, &at);
    for (uint64_t t = 0; t < ntrees; t++) {
        stepdata::tree tr;
        tr.count = take<uint32_t>(b, &at);
        tr.id = take<uint32_t>(b, &at);
        const uint32_t length = take<uint32_t>(b, &at);
        tr.text = b.substr(at, length);
        at += length;
        d.trees.push_back(tr);
    }
    // Empty for data that end with the last tree, since substr accepts a position equal to the
    // size.
    d.tail = b.substr(at);
    return d;
}

// The inverse of readdata: data that were not edited come back byte for byte. The numbers of
// splits and trees are taken from the vectors, so an edit that adds or removes entries still gives
// data that can be read to their end.
std::string writedata(const stepdata &d) {
    std::string b;
    give(&b, d.storehash);
    give(&b, (uint64_t)d.patterns.size());
    for (size_t k = 0; k < d.patterns.size(); k++) {
        for (uint32_t w : d.patterns[k]) give(&b, w);
        give(&b, d.counts[k]);
    }
    give(&b, (uint64_t)d.trees.size());
    for (const stepdata::tree &t : d.trees) {
        give(&b, t.count);
        give(&b, t.id);
        // Taken from the text as it is now, so a tree made longer by an edit is read whole and is
        // refused for its content, not for a wrong length.
        give(&b, (uint32_t)t.text.size());
        b += t.text;
    }
    return b + d.tail;
}

// The step checkpoint with its data edited.
void forgedata(const TempDir &dir, const std::function<void(stepdata *)> &edit) {
    // The header fields stay untouched, so what is refused is the edited data or their
    // disagreement with the header.
    forgecheckpoint(dir, STEPCKP, [&](ckpimage *, std::string *payload) {
        stepdata d = readdata(*payload);
        edit(&d);
        *payload = writedata(d);
    });
}

// The hash of the first length bytes of a file, as a checkpoint keeps it.
uint64_t prefixhash(const std::string &file, uint64_t length) {
    // length must not exceed the size of the file, as it is not checked. Bytes after it do not
    // enter the hash.
    return ckphash(CKPHASHSTART, file.data(), (size_t)length);
}

// One killed run serves all cases. Each case changes a directory of its own or the arguments, and
// the resume must fail with that case's message, which shows that the intended check refused it
// and not an earlier one.
TEST(StepResumeE2E, StepCheckpointsThatDoNotFitAreRefused) {
    TempDir killed;
    prepare(killed, PARAM, {});
    ASSERT_TRUE(
        killinpass(killed, VORRAN_BIN, arguments(EXTRA, 2), STEPCKP, "data.phy.pstep.tmp", 4000));
    // Some expected texts below stop after "counts " or "0 to " because the numbers that follow
    // depend on the moment of the kill.
    const std::string refused = "Unable to proceed (checkpoint data.phy.stepckp ";
    const refusecase cases[] = {
        {"another number of steps",
         [](const TempDir &dir, std::vector<std::string> *) {
             writefile(dir.file("param"), "j\nj\nn\n1400\ny\n");
         },
         refused + "was written for 1500 puzzling steps, the run has 1400)"},
        {"another voting scheme",
         [](const TempDir &, std::vector<std::string> *args) { args->push_back("-voting6"); },
         refused + "was written with other puzzling-step settings or output files)"},
        {"without the file of all step trees",
         [](const TempDir &, std::vector<std::string> *args) { args->erase(args->begin() + 5); },
         refused + "was written with other puzzling-step settings or output files)"},
        {"a damaged step checkpoint",
         [](const TempDir &dir, std::vector<std::string> *) {
             // Written back directly and not through forgecheckpoint, so the stored hash no longer
             // fits the bytes.
             std::string ckp = readfile(dir.file(STEPCKP));
             ckp[ckp.size() / 2] ^= 0x04;
             writefile(dir.file(STEPCKP), ckp);
         },
         refused + "is damaged)"},
        {"a chronological list changed since",
         [](const TempDir &dir, std::vector<std::string> *) {
             // The list is still under its temporary name, while the message gives the final one.
             // The edit keeps the length, so the content has to give it away.
             std::string list = readfile(dir.file("data.phy.pstep.tmp"));
             list[0] = '9';
             writefile(dir.file("data.phy.pstep.tmp"), list);
         },
         "Unable to proceed (file data.phy.pstep does not match the checkpoint)"},
        {"more steps done than the steps have",
         [](const TempDir &dir, std::vector<std::string> *) {
             // A step checkpoint must have steps left to do, so a count equal to the total is
             // refused even though it is within the total.
             forgecheckpoint(dir, STEPCKP, [](ckpimage *img, std::string *) { img->done = img->total; });
         },
         refused + "counts 1500 puzzling steps done of the run's 1500)"},
        {"one step more than its trees",
         [](const TempDir &dir, std::vector<std::string> *) {
             // The tree counts still add up to the old number, one less than the header now says.
             forgecheckpoint(dir, STEPCKP, [](ckpimage *img, std::string *) { img->done += 1; });
         },
         refused + "counts "},
        {"a file of all trees one line short, its hash recomputed",
         [](const TempDir &dir, std::vector<std::string> *) {
             const std::string file = readfile(dir.file("data.phy.ptall.tmp"));
             forgecheckpoint(dir, STEPCKP, [&](ckpimage *img, std::string *) {
                 // Entry 1 of offsets and hashes belongs to the file of all step trees.
                 uint64_t &end = img->offsets[1];
                 // The byte at end - 1 is the newline of the last line, so the search starts one
                 // before it. For "ab\ncd\n" end is 6, the newline found is at 2, and the new end
                 // 3 keeps "ab\n". With the hash fitting again, only the number of lines is wrong.
                 end = file.rfind('\n', end - 2) + 1;
                 img->hashes[1] = prefixhash(file, end);
             });
         },
         refused + "counts "},
        {"an index of the random stream beyond its lag table",
         [](const TempDir &dir, std::vector<std::string> *) {
             forgecheckpoint(dir, STEPCKP, [](ckpimage *img, std::string *) { img->rng.hptr = 20; });
         },
         refused + "holds a state of the random stream that the generator cannot be in)"},
        {"the random stream of another seed",
         [](const TempDir &dir, std::vector<std::string> *) {
             forgecheckpoint(dir, STEPCKP, [](ckpimage *img, std::string *) {
                 // Both fields get the same change, so a difference between the two cannot be the
                 // reason for the refusal.
                 img->rng.init_seed ^= 1;
                 img->rng.seed ^= 1;
             });
         },
         refused + "holds a random stream of another seed)"},
        {"other quartet codes",
         [](const TempDir &dir, std::vector<std::string> *) {
             forgedata(dir, [](stepdata *d) { d->storehash ^= 1; });
         },
         refused + "was written with other quartet codes than the run's)"},
        {"a split counted once more",
         [](const TempDir &dir, std::vector<std::string> *) {
             forgedata(dir, [](stepdata *d) { d->counts[0] += 1; });
         },
         refused + "holds split counts that do not fit its trees)"},
        {"a split counted in more steps than done",
         [](const TempDir &dir, std::vector<std::string> *) {
             // Above the 1500 steps of the whole run, so it exceeds the steps done wherever the
             // kill came. Messages number splits and trees from 1, hence split 1 for entry 0.
             forgedata(dir, [](stepdata *d) { d->counts[0] = 100000; });
         },
         refused + "counts split 1 in 100000 of "},
        {"a split with the outgroup in its cluster",
         [](const TempDir &dir, std::vector<std::string> *) {
             forgedata(dir, [](stepdata *d) { d->patterns[2][0] |= 1; });
         },
         refused + "holds split 3, which no inner branch of 36 sequences has)"},
        {"a sequence beyond the alignment",
         [](const TempDir &dir, std::vector<std::string> *) {
             // Bit 5 of word 1 is position 32 + 5 = 37, while the 36 sequences take positions 0 to
             // 35.
             forgedata(dir, [](stepdata *d) { d->patterns[0][1] |= 1u << 5; });
         },
         refused + "holds split 1, which no inner branch of 36 sequences has)"},
        {"a split twice",
         [](const TempDir &dir, std::vector<std::string> *) {
             forgedata(dir, [](stepdata *d) { d->patterns[1] = d->patterns[0]; });
         },
         refused + "holds split 2 twice)"},
        {"two splits exchanged",
         [](const TempDir &dir, std::vector<std::string> *) {
             forgedata(dir, [](stepdata *d) {
                 // The counts move with their patterns, so every split keeps its right count and
                 // only the order is wrong.
                 std::swap(d->patterns[0], d->patterns[d->patterns.size() - 1]);
                 std::swap(d->counts[0], d->counts[d->counts.size() - 1]);
             });
         },
         refused + "holds splits in another order than its trees bring them)"},
        {"a tree that is not canonical",
         [](const TempDir &dir, std::vector<std::string> *) {
             forgedata(dir, [](stepdata *d) {
                 std::string &t = d->trees[0].text;
                 // Drops the leading "(1," and the closing ");", then wraps the rest with a 37th
                 // sequence: "(1,2,(3,4));" would become "(1,(2,(3,4),37));". The brackets still
                 // balance, so the text is refused as a tree and not for broken syntax.
                 t = "(1,(" + t.substr(3, t.size() - 5) + ",37));";
             });
         },
         refused + "holds tree 1, which is not a tree of the 36 sequences)"},
        {"a tree longer than a tree string can be",
         [](const TempDir &dir, std::vector<std::string> *) {
             forgedata(dir, [](stepdata *d) { d->trees[0].text += std::string(200, ' '); });
         },
         refused + "holds tree 1, which is not a tree of the 36 sequences)"},
        {"two trees out of string order",
         [](const TempDir &dir, std::vector<std::string> *) {
             // Whole records are exchanged, so counts and identifiers stay with their trees.
             forgedata(dir, [](stepdata *d) { std::swap(d->trees[0], d->trees[1]); });
         },
         refused + "holds its trees out of string order)"},
        {"an identifier twice",
         [](const TempDir &dir, std::vector<std::string> *) {
             // With one number used twice, another of the range is missing, while the number of
             // trees is unchanged.
             forgedata(dir, [](stepdata *d) { d->trees[1].id = d->trees[0].id; });
         },
         refused + "holds tree identifiers other than 0 to "},
        {"a tree counted once more",
         [](const TempDir &dir, std::vector<std::string> *) {
             forgedata(dir, [](stepdata *d) { d->trees[0].count += 1; });
         },
         refused + "counts "},
        {"data cut short",
         [](const TempDir &dir, std::vector<std::string> *) {
             // Cuts the raw data, because writedata would write a length that fits the shortened
             // text. The last tree now announces one byte more than there is.
             forgecheckpoint(dir, STEPCKP, [](ckpimage *, std::string *p) { p->pop_back(); });
         },
         refused + "holds puzzling-step data that end before their counts do)"},
        {"data beyond the counted",
         [](const TempDir &dir, std::vector<std::string> *) {
             forgedata(dir, [](stepdata *d) { d->tail = "x"; });
         },
         refused + "holds puzzling-step data beyond their counts)"},
        // The checkpoint of the whole pass that the steps go on from: C(36,4)
        // = 58905 quartets, the last byte half empty.
        {"a code after the last quartet",
         [](const TempDir &dir, std::vector<std::string> *) {
             // With two codes to a byte, 58905 quartets take 29453 bytes and leave the upper half
             // of the last one unused; 0x30 sets bits in that half.
             forgecheckpoint(dir, CKP, [](ckpimage *, std::string *codes) { codes->back() |= 0x30; });
         },
         "Unable to proceed (checkpoint data.phy.ckp holds a code after the last quartet)"},
        {"all quartets done, with the codes of fewer",
         [](const TempDir &dir, std::vector<std::string> *) {
             // Enough for 2000 quartets at two a byte, while the header still says that the pass
             // is complete.
             forgecheckpoint(dir, CKP, [](ckpimage *, std::string *codes) { codes->resize(1000); });
         },
         "Unable to proceed (checkpoint data.phy.ckp holds 1000 bytes of codes for 58905 "
         "quartets)"},
    };
    for (const refusecase &c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        // The options and threads are those of the killed run, so the case's own change is the
        // only difference. The directory is created here so that it can be looked at after the
        // refusal.
        expectrefusedresume(killed, arguments(EXTRA, 2), c, dir);
        // A refused resume must not leave a result that could be taken for that of a finished run.
        EXPECT_FALSE(fileexists(dir.file("data.phy.tree")));
    }
}

} // namespace

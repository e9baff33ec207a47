// The pass over all quartets: codes, statistics, the all-quartet likelihood
// files and the unresolved list, on real alignments.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quartet/quartetdata.h"
#include "support/capture.h"

using namespace testsupport;

namespace {

// Recomputes quartet results directly from the likelihood engine and compares them with what the
// pass over all quartets stores, counts and writes. A struct of this type carries the three
// log-likelihoods and inner lengths of one quartet from fromengine into loglkl2weight or into an
// expected file text. The tests talk to the pass through globals: options and file names are set
// after the alignment is loaded and before computeallquartets, and files are read back after
// commitresultfiles. Further tests compare several workers with one, a walk over the stored codes
// with the pass, and partial statistics with the whole.
struct engineq {
    double l[3], iblen[3];
};

// The three log-likelihoods and inner lengths of a quartet straight from the engine.
engineq fromengine(int a, int b, int c, int d, bool approx) {
    // Each order puts a next to another partner, b, c and then d, which covers the three ways to
    // split four taxa into pairs. The index t must keep this order, since the codes and the file
    // columns depend on it.
    engineq e;
    QuartetWork w;
    const int orders[3][4] = {{a, b, c, d}, {a, c, b, d}, {a, d, b, c}};
    for (int t = 0; t < 3; t++) {
        const int *o = orders[t];
        e.l[t] = approx ? quartet_alklhd(w, o[0], o[1], o[2], o[3], &e.iblen[t])
                        : quartet_lklhd(w, o[0], o[1], o[2], o[3], &e.iblen[t]);
    }
    return e;
}

// The first three names are taken as exactly 10 characters, padding included, while the last goes
// through shortname. The list is compared byte by byte, so spacing counts.
std::string unresolvedline(int a, int b, int c, int d) {
    return std::string(Identif[a], 10) + "  " + std::string(Identif[b], 10) + "  " +
           std::string(Identif[c], 10) + "  " + shortname(d) + "\n";
}

// The expected list starts with this heading even when no quartet is unresolved.
const std::string LISTHEAD = "List of all completely unresolved quartets:\n\n";

// approx goes to approxqp_optn and also selects the engine call in fromengine; bestq goes both to
// the pass and to loglkl2weight. The two sides must get the same values or their codes are not
// comparable.
struct passcase {
    const char *alignment; // "clones" or "brown5"
    int approx, bestq;
};

class QuartetPass : public ::testing::TestWithParam<passcase> {
  protected:
    TempDir dir;
    // Runs after a failed assertion too, so the global store and tables do not leak into the next
    // case.
    void TearDown() override {
        freequartets();
        freequartettables();
    }
};

TEST_P(QuartetPass, CodesAndStatisticsFollowTheEngineLikelihoods) {
    const passcase &k = GetParam();
    quartetrun(std::string(k.alignment) == "clones"
                   ? dna7withclones(dir)
                   : datafile("fixtures/alignments/nt_brown5.phy"));
    const int n = Maxspc;
    approxqp_optn = k.approx;
    show_optn = 1;
    snprintf(outqlistname, FILENAMELENGTH, "%s", dir.file("qlist").c_str());
    computeallquartets(k.bestq);
    commitresultfiles();

    // classes[3] stays 0, because the pass is expected to leave no quartet without a code.
    uli classes[4] = {0, 0, 0, 0}; // full, partly, unresolved, missing
    // Rows 0 to 7 count the quartets of a taxon by code, and row 8 counts them all, the same
    // layout as qinfomatr.
    std::vector<std::vector<uli>> pertaxon(9, std::vector<uli>(n, 0));
    std::vector<uli> bad(n, 0);
    std::string list = LISTHEAD;
    forallquartets(n, [&](int a, int b, int c, int d) {
        engineq e = fromengine(a, b, c, d, k.approx != 0);
        unsigned char code = loglkl2weight(e.l[0], e.l[1], e.l[2], k.bestq);
        // A failed assertion leaves only the lambda: the walk goes on with the next quartet, and
        // the expected counts then lack this one.
        ASSERT_EQ(readquartet(a, b, c, d), code) << a << b << c << d;
        // Codes 1, 2 and 4 have one bit set and name a single tree, 7 has all three, and 3, 5 and
        // 6 keep two. A code of 0 would be put under partly here, so it would show up as a
        // mismatch with partresqs.
        int cls = (code == 1 || code == 2 || code == 4) ? 0 : (code == 7 ? 2 : 1);
        classes[cls]++;
        for (int t : {a, b, c, d}) {
            pertaxon[code][t]++;
            pertaxon[8][t]++;
            if (code == 7) bad[t]++;
        }
        if (code == 7) list += unresolvedline(a, b, c, d);
    });
    EXPECT_EQ(fullresqs, classes[0]);
    EXPECT_EQ(partresqs, classes[1]);
    EXPECT_EQ(unresqs, classes[2]);
    EXPECT_EQ(missingqs, 0u);
    EXPECT_EQ(badqs, unresqs);
    // The cast makes the whole sum run in 64 bits.
    EXPECT_EQ((uint64_t)fullresqs + partresqs + unresqs + missingqs, binomial(n, 4));
    for (int t = 0; t < n; t++) {
        // A taxon meets every choice of three others once: with n = 8 that is binomial(7, 3) = 35
        // quartets.
        EXPECT_EQ(qinfomatr[8][t], binomial(n - 1, 3)) << t;
        for (int code = 0; code < 8; code++) EXPECT_EQ(qinfomatr[code][t], pertaxon[code][t]);
        EXPECT_EQ(badtaxon[t], bad[t]) << t;
    }
    EXPECT_EQ(readfile(dir.file("qlist")), list);
    if (std::string(k.alignment) == "clones" && !k.bestq) {
        // Gorilla, Chimp and Human (4, 5, 6) are the same sequence.
        EXPECT_GE(unresqs, 4u);
        for (int t = 0; t < 4; t++) EXPECT_EQ(readquartet(t, 4, 5, 6), 7) << t;
        EXPECT_GT(fullresqs, 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(Quartets, QuartetPass,
                         ::testing::Values(passcase{"clones", 1, 0}, passcase{"clones", 1, 1},
                                           passcase{"brown5", 0, 0}));

TEST(QuartetPass, FourTaxaMakeOneQuartetInOneByte) {
    TempDir dir;
    std::vector<sequence> rows = readrows(dna7());
    rows.resize(4);
    writealignment(dir.file("four.phy"), rows);
    quartetrun(dir.file("four.phy"));
    approxqp_optn = 1;
    savequartlh_optn = 1;
    saveqlhbin_optn = 0;
    saveqlhblen_optn = 0;
    snprintf(outallquartlhname, FILENAMELENGTH, "%s", dir.file("lh").c_str());
    computeallquartets(0);
    commitresultfiles();
    EXPECT_EQ(Numquartets, 1u);
    EXPECT_EQ(fullresqs + partresqs + unresqs, 1u);
    EXPECT_EQ(quartetinfo[0] >> 4, 0); // the unused half stays empty
    std::string lh = readfile(dir.file("lh"));
    // The only record is (0,1,2,3) with three tab-separated values.
    std::string first = lh.substr(lh.find("\n\n") + 2);
    EXPECT_EQ(first.rfind("(0,1,2,3)\t", 0), 0u);
    // first runs to the end of the file, so a single newline also shows that no second record
    // follows.
    EXPECT_EQ(std::count(first.begin(), first.end(), '\n'), 1);
    EXPECT_EQ(std::count(first.begin(), first.end(), '\t'), 3);

    snprintf(outallquartname, FILENAMELENGTH, "%s", dir.file("q").c_str());
    testsupport::capturestdout([] { writeallquarts(4, outallquartname, quartetinfo); });
    commitresultfiles();
    std::string file = readfile(dir.file("q"));
    std::string head =
        std::string("VORRAN\n") + VORRAN_VERSION + "\n\nspecies: 4\nquartets: 1\nbytes: 1\n\n";
    for (int t = 0; t < 4; t++) head += shortname(t) + "\n";
    head += "\n";
    // Header, names, check value, one byte of codes, check value.
    EXPECT_EQ(file.substr(0, head.size()), head);
    // This has to be an assertion that stops the test, because the next check indexes into the
    // file behind the header.
    ASSERT_EQ(file.size(), head.size() + 8 + 1 + 8);
    EXPECT_EQ((unsigned char)file[head.size() + 8], quartetinfo[0]);
    freequartets();
}

// The pass on several workers, with blocks of two quartets and more: the
// same codes, statistics, likelihood file and unresolved list as on one.
TEST(QuartetPass, WorkersGiveTheResultsOfOne) {
    TempDir dir;
    quartetrun(dna7withclones(dir));
    approxqp_optn = 1;
    show_optn = 1;
    savequartlh_optn = 1;
    saveqlhbin_optn = 0;
    saveqlhblen_optn = 1;
    const int n = Maxspc;
    struct outcome {
        std::vector<unsigned char> store;
        std::vector<uli> counts, info, bad;
        std::string lh, list;
    };
    auto pass = [&](int workers, uint64_t block) {
        parctx.nworkers = workers;
        parctx.passblock = block;
        snprintf(outqlistname, FILENAMELENGTH, "%s", dir.file("list").c_str());
        snprintf(outallquartlhname, FILENAMELENGTH, "%s", dir.file("lh").c_str());
        // Clears the codes of the previous pass, so that a quartet skipped by a worker cannot pass
        // with an old value. Two codes share a byte and the count is rounded up: 5 quartets take 3
        // bytes.
        for (uli i = 0; i < (Numquartets + 1) / 2; i++) quartetinfo[i] = 0;
        computeallquartets(0);
        commitresultfiles();
        outcome o;
        o.store.assign(quartetinfo, quartetinfo + (Numquartets + 1) / 2);
        o.counts = {fullresqs, partresqs, unresqs, missingqs, badqs};
        // The nine rows lie in one block behind qinfomatr[0], so a single range copies the matrix.
        o.info.assign(qinfomatr[0], qinfomatr[0] + 9 * n);
        o.bad.assign(badtaxon, badtaxon + n);
        // Each pass reuses the same file names, so the contents are kept here before the next pass
        // overwrites them.
        o.lh = readfile(dir.file("lh"));
        o.list = readfile(dir.file("list"));
        return o;
    };
    const outcome one = pass(1, 0);
    EXPECT_GT(one.counts[2], 0u) << "the clones give unresolved quartets";
    // A requested block of 1 is smaller than the two quartets that share a byte of the store; the
    // results must be equal all the same.
    for (auto [workers, block] : {std::pair<int, uint64_t>{2, 2}, {3, 4}, {8, 0}, {3, 1}}) {
        SCOPED_TRACE(std::to_string(workers) + " workers, blocks of " + std::to_string(block));
        const outcome many = pass(workers, block);
        EXPECT_EQ(many.store, one.store);
        EXPECT_EQ(many.counts, one.counts);
        EXPECT_EQ(many.info, one.info);
        EXPECT_EQ(many.bad, one.bad);
        EXPECT_EQ(many.lh, one.lh);
        EXPECT_EQ(many.list, one.list);
    }
    // The worker settings are global and would otherwise carry over into later tests.
    resetparcontext();
}

TEST(QuartetPass, StatisticsFromTheStoreEqualThoseOfThePass) {
    TempDir dir;
    quartetrun(dna7withclones(dir));
    approxqp_optn = 1;
    show_optn = 1;
    snprintf(outqlistname, FILENAMELENGTH, "%s", dir.file("passlist").c_str());
    computeallquartets(0);
    const uli pass[5] = {fullresqs, partresqs, unresqs, missingqs, badqs};
    const int n = Maxspc;
    std::vector<uli> info(qinfomatr[0], qinfomatr[0] + 9 * n), bad(badtaxon, badtaxon + n);

    // Scribble over everything the walk is to recompute.
    fullresqs = partresqs = unresqs = missingqs = badqs = 99;
    for (int i = 0; i < 9 * n; i++) qinfomatr[0][i] = 99;
    for (int i = 0; i < n; i++) badtaxon[i] = 99;
    snprintf(outqlistname, FILENAMELENGTH, "%s", dir.file("storelist").c_str());
    // Outside computeallquartets the list has to be opened before the walk and closed after it.
    openunresolvedlist();
    quartetstatsfromstore(n);
    closeunresolvedlist();
    commitresultfiles();

    const uli store[5] = {fullresqs, partresqs, unresqs, missingqs, badqs};
    for (int i = 0; i < 5; i++) EXPECT_EQ(store[i], pass[i]) << i;
    EXPECT_EQ(std::vector<uli>(qinfomatr[0], qinfomatr[0] + 9 * n), info);
    EXPECT_EQ(std::vector<uli>(badtaxon, badtaxon + n), bad);
    EXPECT_EQ(readfile(dir.file("storelist")), readfile(dir.file("passlist")));
    // Makes sure the two lists compared above held entries.
    EXPECT_GT(unresqs, 0u);
    freequartets();
}

TEST(QuartetStatistics, PartsAddUpToTheWhole) {
    // Codes set by hand, every value 0..15 somewhere; 8..15 count as missing.
    const int n = 8;
    loadalignment(dna7());
    quartetinfo = callocquartets(n);
    uli q = 0;
    forallquartets(n, [&](int a, int b, int c, int d) {
        // 7 and 16 share no factor, so any 16 successive q give all 16 values, starting 3, 10, 1,
        // 8, 15, 6.
        writequartet(a, b, c, d, (unsigned char)((q * 7 + 3) % 16));
        q++;
    });
    quartstats_t whole = newquartstats(n), low = newquartstats(n), high = newquartstats(n),
                 sum = newquartstats(n);
    forallquartets(n, [&](int a, int b, int c, int d) {
        unsigned char code = readquartet(a, b, c, d);
        countquartet(&whole, a, b, c, d, code);
        // Each quartet goes into exactly one of the two parts, as if two workers had counted them.
        countquartet(d < 6 ? &low : &high, a, b, c, d, code);
    });
    addquartstats(&sum, &low, n);
    addquartstats(&sum, &high, n);
    EXPECT_EQ(sum.fullresqs, whole.fullresqs);
    EXPECT_EQ(sum.partresqs, whole.partresqs);
    EXPECT_EQ(sum.unresqs, whole.unresqs);
    EXPECT_EQ(sum.missingqs, whole.missingqs);
    EXPECT_EQ(sum.badqs, whole.badqs);
    EXPECT_EQ((uint64_t)whole.fullresqs + whole.partresqs + whole.unresqs + whole.missingqs,
              binomial(n, 4));
    EXPECT_GT(low.fullresqs, 0u);
    EXPECT_GT(high.fullresqs, 0u);
    for (int t = 0; t < n; t++) {
        for (int k = 0; k < 9; k++) EXPECT_EQ(sum.qinfomatr[k][t], whole.qinfomatr[k][t]);
        EXPECT_EQ(sum.badtaxon[t], whole.badtaxon[t]);
        EXPECT_EQ(whole.badtaxon[t], whole.qinfomatr[7][t]);
        // Codes 8..15 are counted in row 0.
        uli rows = 0;
        for (int k = 0; k < 8; k++) rows += whole.qinfomatr[k][t];
        EXPECT_EQ(rows, whole.qinfomatr[8][t]);
    }
    // 16 codes cycle over the 70 quartets: codes 0 and 8..15 are missing.
    uli missing = 0;
    // Counts from the formula, not from the store. The 70 quartets make four full cycles with 9
    // missing codes each, and the last six add 10, 8 and 15: 39 in all.
    for (uli i = 0; i < binomial(n, 4); i++) {
        uli code = (i * 7 + 3) % 16;
        if (code == 0 || code > 7) missing++;
    }
    EXPECT_EQ(whole.missingqs, missing);
    for (quartstats_t *st : {&whole, &low, &high, &sum}) freequartstats(st);
    freequartets();
}

// ---- The all-quartet likelihood file --------------------------------------------

struct lhcase {
    // In kind, the first letter is E with lengths and L without, the second B for binary and A for
    // text.
    int binary, lengths;
    const char *kind;
};

class LikelihoodFile : public ::testing::TestWithParam<lhcase> {};

TEST_P(LikelihoodFile, HoldsTheEngineValuesOfEveryQuartet) {
    const lhcase &k = GetParam();
    TempDir dir;
    quartetrun(dna7withclones(dir));
    const int n = Maxspc;
    approxqp_optn = 1;
    savequartlh_optn = 1;
    saveqlhbin_optn = k.binary;
    saveqlhblen_optn = k.lengths;
    snprintf(outallquartlhname, FILENAMELENGTH, "%s", dir.file("lh").c_str());
    computeallquartets(0);

    std::string head = "##VRQF-" + std::string(k.kind) + " (VORRAN " + VORRAN_VERSION + ")\n" +
                       std::to_string(n) + "\n";
    for (int t = 0; t < n; t++) head += shortname(t) + "\n";
    head += "\n";
    const unsigned char check[8] = {0xAF, 0xFE, 0xAF, 0xFE, 0xAB, 0xCC, 0xAB, 0xCC};
    std::string checkbytes((const char *)check, 8);
    // In binary form the check bytes stand before the first record and again after the last; the
    // text form has none.
    std::string expected = head + (k.binary ? checkbytes : "");
    forallquartets(n, [&](int a, int b, int c, int d) {
        engineq e = fromengine(a, b, c, d, true);
        if (k.binary) {
            // Raw doubles in the machine's own byte order, so the engine must repeat its values
            // bit for bit; the text form compares six decimals.
            expected.append((const char *)e.l, sizeof e.l);
            if (k.lengths) expected.append((const char *)e.iblen, sizeof e.iblen);
        } else {
            char line[400];
            if (k.lengths)
                snprintf(line, sizeof line, "(%d,%d,%d,%d)\t%f\t%f\t%f\t%f\t%f\t%f\n", a, b, c, d,
                         e.l[0], e.l[1], e.l[2], e.iblen[0], e.iblen[1], e.iblen[2]);
            else
                snprintf(line, sizeof line, "(%d,%d,%d,%d)\t%f\t%f\t%f\n", a, b, c, d, e.l[0],
                         e.l[1], e.l[2]);
            expected += line;
        }
    });
    if (k.binary) expected += checkbytes;
    commitresultfiles();
    std::string file = readfile(dir.file("lh"));
    EXPECT_EQ(file.size(), expected.size());
    // EXPECT_TRUE keeps the file contents, possibly binary, out of the failure message.
    EXPECT_TRUE(file == expected);
    EXPECT_EQ(file.substr(0, head.size()), head);
    freequartets();
}

INSTANTIATE_TEST_SUITE_P(Quartets, LikelihoodFile,
                         ::testing::Values(lhcase{0, 0, "LA"}, lhcase{0, 1, "EA"},
                                           lhcase{1, 0, "LB"}, lhcase{1, 1, "EB"}));

} // namespace

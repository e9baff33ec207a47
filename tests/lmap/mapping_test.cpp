// The analysis on a real alignment: which quartets it maps, in which order
// of topologies, how it draws from the random stream, and that with all
// quartets its resolution classes are those of the all-quartet pass of quartet
// puzzling.
#include <string>
#include <vector>

#include "lmaptest.h"
#include "quartet/quartetdata.h"
#include "support/capture.h"

using namespace lmaptest;
using namespace testsupport;

namespace {

// Checks the mapping analysis by doing its work a second time in the test. A run saves the state
// of the random generator, lets map_lklhd fill qcountarray and takes one more draw; the test then
// restores the generator, goes through the same quartets itself and compares both the counts and
// the next draw. Any change in the order or number of draws therefore shows up, even if the counts
// happen to agree. The other tests compare the counts with the quartet puzzling pass and inspect
// the finished diagram files.
typedef std::vector<std::vector<uli>> counts; // Maxspc + 1 rows of LMCOLUMNS

counts zerocounts() {
    return counts(Maxspc + 1, std::vector<uli>(LMCOLUMNS, 0));
}

// Copies the global table into a value that compares with == against the expected counts, and that
// stays valid when the table is cleared for the next case.
counts snapshot() {
    counts c = zerocounts();
    for (int r = 0; r <= Maxspc; r++)
        for (int k = 0; k < LMCOLUMNS; k++) c[r][k] = qcountarray[r][k];
    return c;
}

// What the analysis should count for one quartet with these log-likelihoods.
void expectquartet(counts &c, int t1, int t2, int t3, int t4, double b1, double b2, double b3) {
    // Classifies the three values and adds one to an area column and one to a region column, in
    // the totals row and in the rows of the four sequences. Area 5 with region 2, for example,
    // adds to columns 4 and 8 of five rows.
    lmpoint p;
    lmclassify(b1, b2, b3, &p);
    for (int r : {Maxspc, t1, t2, t3, t4}) {
        c[r][p.area - 1]++;
        c[r][7 + p.region - 1]++;
    }
}

struct lkl3 {
    double b[3];
};

// Evaluates one quartet and returns the values of its three topologies in the order of the
// evaluation, before any shuffling. The bl values have to be received but are not used.
lkl3 engine(int t1, int t2, int t3, int t4) {
    lkl3 l;
    double bl[3];
    QuartetWork w;
    compute_quartlklhds(w, t1, t2, t3, t4, &l.b[0], &l.b[1], &l.b[2], &bl[0], &bl[1], &bl[2], 1);
    return l;
}

class Mapping : public ::testing::Test {
  protected:
    TempDir dir;
    void SetUp() override {
        // Comes first because the vectors and the counter table below are sized by Maxspc, which
        // belongs to the loaded alignment.
        quartetrun(dna7withclones(dir));
        initrandom(12345);
        clusterA = new_ivector(Maxspc);
        clusterB = new_ivector(Maxspc);
        clusterC = new_ivector(Maxspc);
        clusterD = new_ivector(Maxspc);
        qcountarray = new_ulimatrix(Maxspc + 1, LMCOLUMNS);
        lmapeps_optn = lmapsvg_optn = 1;
        lmapcol_optn = 0;
        snprintf(outlmepsname, FILENAMELENGTH, "%s", dir.file("lm.eps").c_str());
        snprintf(outlmsvgname, FILENAMELENGTH, "%s", dir.file("lm.svg").c_str());
        numclust = 1;
        // Zero asks for all quartets, while a positive number asks for a random sample of that
        // size.
        lmqts = 0;
    }
    void TearDown() override {
        free_ivector(clusterA);
        free_ivector(clusterB);
        free_ivector(clusterC);
        free_ivector(clusterD);
        clusterA = clusterB = clusterC = clusterD = nullptr;
        free_ulimatrix(qcountarray);
        // The pointer is a global, and setsequences frees it whenever it is not null, so a stale
        // value would lead to a second free.
        qcountarray = nullptr;
        numclust = 1;
        lmqts = 0;
        freequartets();
        freequartettables();
    }
    // Clusters as lists of sequence numbers; an empty list is no cluster.
    void setclusters(std::vector<std::vector<int>> cl) {
        // A single list counts as no clustering, like an empty one. The sizes of clusters that are
        // not given are set to 0 below, so none is left over from the previous case.
        numclust = cl.size() < 2 ? 1 : (int)cl.size();
        ivector v[4] = {clusterA, clusterB, clusterC, clusterD};
        int *sizes[4] = {&clustA, &clustB, &clustC, &clustD};
        for (int k = 0; k < 4; k++) {
            *sizes[k] = k < (int)cl.size() ? (int)cl[k].size() : 0;
            for (int i = 0; i < *sizes[k]; i++) v[k][i] = cl[k][i];
        }
    }
    void clearcounts() {
        for (int r = 0; r <= Maxspc; r++)
            for (int k = 0; k < LMCOLUMNS; k++) qcountarray[r][k] = 0;
    }
    // Runs the analysis with the stream saved before; returns the next draw
    // after it.
    int run(rngen *before) {
        *before = *randstream;
        // Has to follow the choice of clusters and sample size and precede the analysis, since the
        // number of quartets depends on both.
        compnumqts();
        std::string out = testsupport::capturestdout([] { map_lklhd(0, qcountarray); });
        EXPECT_EQ(out, "Performing likelihood mapping analysis\n");
        // The next draw serves as a fingerprint of the position in the stream. The range is large,
        // so two different positions hardly ever give the same value.
        return randominteger(1 << 30);
    }
};

// All quartets: the order of the taxa, the order of the topologies, and the
// draws for it (one permutation of three per quartet without clusters, one
// exchange draw with two or three clusters, none with four).
TEST_F(Mapping, AllQuartetsInEveryClusterMode) {
    struct modecase {
        // In the first case the outer braces belong to modecase, so its list of clusters is empty
        // and does not hold one empty cluster. The four cases have 35, 9, 6 and 8 quartets.
        std::vector<std::vector<int>> clusters;
    } cases[] = {
        {{}},
        {{{0, 1, 6}, {2, 3, 5}}},
        {{{0}, {1, 6}, {2, 3, 4}}},
        {{{0, 5}, {1}, {2, 6}, {3, 4}}},
    };
    for (const modecase &m : cases) {
        SCOPED_TRACE(m.clusters.size());
        setclusters(m.clusters);
        clearcounts();
        rngen before;
        int next = run(&before);
        counts got = snapshot();

        // The same quartets and draws from the saved stream.
        *randstream = before;
        counts want = zerocounts();
        ivector perm = new_ivector(3);
        uli n = 0;
        // Used with two and three clusters, where the second and third topology cannot be told
        // apart by their clusters and chance decides their order. The draw is made for each
        // quartet, whether or not it leads to an exchange.
        auto swapped = [&](int t1, int t2, int t3, int t4) {
            lkl3 l = engine(t1, t2, t3, t4);
            if (randominteger(2) == 1) std::swap(l.b[1], l.b[2]);
            expectquartet(want, t1, t2, t3, t4, l.b[0], l.b[1], l.b[2]);
            n++;
        };
        const auto &cl = m.clusters;
        if (cl.empty()) {
            forallquartets(Maxspc, [&](int a, int b, int c, int d) {
                lkl3 l = engine(a, b, c, d);
                // Choosing 3 out of 3 yields a random permutation, which spreads the topologies
                // over the corners without preference.
                chooser(3, 3, perm);
                expectquartet(want, a, b, c, d, l.b[perm[0]], l.b[perm[1]], l.b[perm[2]]);
                n++;
            });
        } else if (cl.size() == 2) {
            // The second index starts after the first, so each pair within a cluster is used once:
            // three members give three pairs, and two such clusters 3 * 3 = 9 quartets.
            for (size_t i = 0; i < cl[0].size(); i++)
                for (size_t j = i + 1; j < cl[0].size(); j++)
                    for (size_t k = 0; k < cl[1].size(); k++)
                        for (size_t l = k + 1; l < cl[1].size(); l++)
                            swapped(cl[0][i], cl[0][j], cl[1][k], cl[1][l]);
        } else if (cl.size() == 3) {
            for (int a : cl[0])
                for (int b : cl[1])
                    for (size_t i = 0; i < cl[2].size(); i++)
                        for (size_t j = i + 1; j < cl[2].size(); j++)
                            swapped(a, b, cl[2][i], cl[2][j]);
        } else {
            // With one sequence from each of four clusters the topologies are distinct, so the
            // values stay in place and nothing is drawn.
            for (int a : cl[0])
                for (int b : cl[1])
                    for (int c : cl[2])
                        for (int d : cl[3]) {
                            lkl3 l = engine(a, b, c, d);
                            expectquartet(want, a, b, c, d, l.b[0], l.b[1], l.b[2]);
                            n++;
                        }
        }
        free_ivector(perm);
        EXPECT_EQ(n, Numquartets);
        EXPECT_EQ(got, want);
        EXPECT_EQ(randominteger(1 << 30), next) << "the analysis drew a different number of values";
        EXPECT_EQ(lmqts, 0u);
    }
}

// A random sample: lmqts quartets drawn as the cluster mode says; lmqts ends
// as the number drawn.
TEST_F(Mapping, RandomSampleInEveryClusterMode) {
    struct modecase {
        std::vector<std::vector<int>> clusters;
    } cases[] = {
        {{}},
        {{{0, 1, 6}, {2, 3, 5}}},
        {{{0, 4}, {1, 6}, {2, 3, 5}}},
        {{{0, 5}, {1}, {2, 6}, {3, 4}}},
    };
    for (const modecase &m : cases) {
        SCOPED_TRACE(m.clusters.size());
        setclusters(m.clusters);
        clearcounts();
        // More than the 35 quartets that exist in the largest case, so some quartets are bound to
        // be drawn repeatedly and must be counted each time.
        lmqts = 60;
        rngen before;
        int next = run(&before);
        EXPECT_EQ(lmqts, 60u);
        EXPECT_EQ(Numquartets, 60u);
        counts got = snapshot();

        *randstream = before;
        counts want = zerocounts();
        // Room for four because the mode without clusters draws a whole quartet into it. The
        // cluster modes use only the first two places.
        ivector two = new_ivector(4);
        const auto &cl = m.clusters;
        for (int q = 0; q < 60; q++) {
            int t[4];
            if (cl.empty()) {
                chooser(Maxspc, 4, two);
                for (int k = 0; k < 4; k++) t[k] = two[k];
            } else if (cl.size() == 2) {
                chooser((int)cl[0].size(), 2, two);
                t[0] = cl[0][two[0]];
                t[1] = cl[0][two[1]];
                chooser((int)cl[1].size(), 2, two);
                t[2] = cl[1][two[0]];
                t[3] = cl[1][two[1]];
            } else if (cl.size() == 3) {
                // The draws must stay in this sequence, first cluster, second cluster, then the
                // pair from the third. Another order would take other values from the stream.
                t[0] = cl[0][randominteger((int)cl[0].size())];
                t[1] = cl[1][randominteger((int)cl[1].size())];
                chooser((int)cl[2].size(), 2, two);
                t[2] = cl[2][two[0]];
                t[3] = cl[2][two[1]];
            } else {
                for (int k = 0; k < 4; k++) t[k] = cl[k][randominteger((int)cl[k].size())];
            }
            lkl3 l = engine(t[0], t[1], t[2], t[3]);
            // Unlike in the run over all quartets, the values are not permuted and no extra draw
            // is made.
            expectquartet(want, t[0], t[1], t[2], t[3], l.b[0], l.b[1], l.b[2]);
        }
        free_ivector(two);
        EXPECT_EQ(got, want);
        EXPECT_EQ(randominteger(1 << 30), next) << "the analysis drew a different number of values";
    }
}

// With all quartets and the same evaluation, the resolved, partly resolved
// and unresolved quartets of the mapping are those of quartet puzzling's
// pass, overall and per sequence.
TEST_F(Mapping, ResolutionEqualsThatOfTheAllQuartetPass) {
    for (int exact = 0; exact <= 1; exact++) {
        SCOPED_TRACE(exact);
        // The option and the argument of map_lklhd have opposite senses, so they are switched
        // together to make both passes evaluate alike.
        approxqp_optn = exact ? 0 : 1;
        computeallquartets(0);
        clearcounts();
        compnumqts();
        testsupport::capturestdout([&] { map_lklhd(exact ? 1 : 0, qcountarray); });
        // Folds the area columns into three classes: 0 to 2 resolved, 3 to 5 partly resolved, 6
        // unresolved.
        auto classes = [](int r) {
            const uli *c = qcountarray[r];
            return std::vector<uli>{c[0] + c[1] + c[2], c[3] + c[4] + c[5], c[6]};
        };
        EXPECT_EQ(classes(Maxspc), (std::vector<uli>{fullresqs, partresqs, unresqs}));
        // Keeps the comparison from passing emptily, since two tables of zeros would be equal as
        // well.
        EXPECT_GT(fullresqs, 0u);
        EXPECT_GT(unresqs, 0u);
        for (int t = 0; t < Maxspc; t++) {
            uli *q[9];
            // The quartet code has one bit per topology. Codes 1, 2 and 4 therefore name a single
            // one, 3, 5 and 6 name two (5 is 4 + 1), and 7 names all three.
            for (int k = 0; k < 9; k++) q[k] = &qinfomatr[k][t];
            EXPECT_EQ(classes(t),
                      (std::vector<uli>{*q[1] + *q[2] + *q[4], *q[3] + *q[5] + *q[6], *q[7]}))
                << t;
        }
        // Gives the second round new tables, so that nothing from the first evaluation remains in
        // them.
        freequartettables();
        newquartettables(Maxspc);
    }
    approxqp_optn = 1;
}

TEST_F(Mapping, DiagramFilesAreCompleteAfterTheRun) {
    REQUIRE_TOOL("gs", "ghostscript");
    REQUIRE_TOOL("xmllint", "libxml2-utils");
    rngen before;
    run(&before);
    // Null pointers show that the analysis has closed both files itself, which must have happened
    // before they are put in place and read.
    EXPECT_EQ(triepsfp, nullptr);
    EXPECT_EQ(trisvgfp, nullptr);
    commitresultfiles();
    std::string eps = readfile(outlmepsname), svg = readfile(outlmsvgname);
    // one dot per quartet in each
    int epsdots = 0, svgdots = 0;
    for (size_t p = eps.find(" tl dot\n"); p != std::string::npos; p = eps.find(" tl dot\n", p + 1))
        epsdots++;
    for (size_t p = svg.find("<circle "); p != std::string::npos; p = svg.find("<circle ", p + 1))
        svgdots++;
    // Seven sequences have 7 * 6 * 5 * 4 / 24 = 35 quartets, and each must appear as one dot.
    EXPECT_EQ(epsdots, 35);
    EXPECT_EQ(svgdots, 35);
    std::string out;
    EXPECT_EQ(runcmd(std::string("gs -q -dBATCH -dNOPAUSE -dSAFER -sDEVICE=nullpage '") +
                         outlmepsname + "'",
                     &out),
              0)
        << out;
    EXPECT_EQ(runcmd(std::string("xmllint --noout '") + outlmsvgname + "'", &out), 0) << out;
    // The closing tag with its newline is seven characters long, so a document that was cut short
    // fails here.
    EXPECT_EQ(svg.substr(svg.size() - 7), "</svg>\n");
}

} // namespace

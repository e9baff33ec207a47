// The GTR rates estimated by the real program on the fixture alignments and
// trees: the log-likelihood of the tree under GTR+G4 with every parameter
// estimated reaches at least the optimum of a peer program on the same tree
// and model (tests/data/gtr/README.md), with the approximate and with the
// exact estimation, and the report shows the estimates with their standard
// errors.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/json.h"
#include "support/runprog.h"

using namespace testsupport;

namespace {

// How far below the peer's optimum the program's may end.
const double PEERTOL = 0.05;

// The value of the first "[ lh=... ]" comment of a tree file (NaN: none).
double firstlh(const std::string &tree) {
    size_t p = tree.find("[ lh=");
    return p == std::string::npos ? std::nan("") : atof(tree.c_str() + p + 5);
}

// The rate after "label" in the report (NaN: not found).
double reportrate(const std::string &report, const std::string &label) {
    size_t p = report.find(label);
    return p == std::string::npos ? std::nan("") : atof(report.c_str() + p + label.size());
}

class GtrRatesVsPeer : public ::testing::TestWithParam<std::string> {};

TEST_P(GtrRatesVsPeer, ReachesThePeersOptimum) {
    const Json sets = readjson(datafile("gtr/iqtree_gtr_g4.json"))["sets"];
    ASSERT_EQ(sets.items.size(), 2u);
    for (const Json &set : sets.items) {
        SCOPED_TRACE(set["id"].text + " " + GetParam());
        TempDir dir;
        dir.copydata(set["alignment"].text, "data.phy");
        dir.copydata(set["tree"].text, "tree");
        RunResult r = runvorran(dir, {"data.phy", "tree", "-m", "GTR+G4", GetParam()}, nullptr);
        ASSERT_EQ(r.exitcode, 0) << r.out;
        const double lh = firstlh(readfile(dir.file("tree.tree")));
        const double peer = set["lnl"].number();
        ASSERT_FALSE(std::isnan(peer));
        EXPECT_GE(lh, peer - PEERTOL) << "peer " << peer;

        // The five rates with standard errors, relative to the G-T rate.
        const std::string report = readfile(dir.file("tree.vorran"));
        EXPECT_NE(report.find("Rate matrix R (parameters estimated from data set):\n\n A-C rate: "),
                  std::string::npos)
            << report;
        EXPECT_NE(report.find("\n G-T rate: 1.00000\n"), std::string::npos);
        for (const char *pair : {"A-C", "A-G", "A-T", "C-G", "C-T"}) {
            const std::string label = std::string("\n ") + pair + " rate: ";
            const double rate = reportrate(report, label);
            EXPECT_GE(rate, 0.0001) << pair;
            EXPECT_LE(rate, 1000.0) << pair;
            size_t line = report.find(label);
            ASSERT_NE(line, std::string::npos);
            const std::string text = report.substr(line, report.find('\n', line + 1) - line);
            EXPECT_NE(text.find(" (S.E. "), std::string::npos) << text;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Estimation, GtrRatesVsPeer,
                         ::testing::Values("-estimate=approx", "-estimate=exact"),
                         [](const ::testing::TestParamInfo<std::string> &p) {
                             return p.param == "-estimate=exact" ? std::string("exact")
                                                                 : std::string("approximate");
                         });

} // namespace

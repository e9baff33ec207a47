// Log-likelihoods of the public fixture trees against the values that
// established ML programs computed under exactly the same models. Every
// scenario, its model and its reference value come from the fixture files
// (tests/data/fixtures/scenarios/*.json, see tests/data/fixtures/README.md).
// Fixed branch lengths must agree to 1e-4; optimised ones may be at most 0.05
// away, with lengths within 1e-3.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/json.h"
#include "support/runcontext.h"
#include "support/runprog.h"

using namespace testsupport;

namespace {

std::string fixture(const std::string &rel) {
    return datafile("fixtures/" + rel);
}

Json scenario(const std::string &id) {
    return readjson(fixture("scenarios/" + id + ".json"));
}

// The ids of the scenarios of one type (1 fixed lengths, 2 optimised lengths).
std::vector<std::string> scenarioids(int type) {
    std::vector<std::string> ids;
    for (const auto &entry : std::filesystem::directory_iterator(fixture("scenarios"))) {
        if (entry.path().extension() != ".json") continue;
        Json s = readjson(entry.path().string());
        if (s["scenario_type"].number() == type) ids.push_back(s["id"].text);
    }
    std::sort(ids.begin(), ids.end());
    return ids;
}

// The amino-acid model by the fixture's model name: its menu label (cpREV45
// is named "cpREV"); -1 for none.
int aminoacidmodel(const std::string &model) {
    for (int m = 0; m < NUMAAMODELS; m++)
        if (model == aamodels[m].label || (model == "cpREV" && m == findaamodel("cprev45")))
            return m;
    return -1;
}

// The run context of the scenario: its alignment, model, frequencies and
// rates, with the likelihood machinery set up.
void setup(const Json &s) {
    loadalignment(fixture(s["data_file"].text));
    const std::string type = s["data_type"].text, model = s["model"].text;
    if (type == "nucleotide") {
        ASSERT_EQ(data_optn, 0);
        HKY_optn = model == "HKY";
        TN_optn = model == "TN";
        GTR_optn = model == "GTR";
        ASSERT_TRUE(HKY_optn || TN_optn || GTR_optn) << model;
        TSparam = s["TS"].numberor(TSparam);
        YRparam = s["YR"].numberor(1.0);
        if (GTR_optn) {
            const Json &r = s["gtr_rates"];
            GTR_ACrate = r["AC"].number();
            GTR_AGrate = r["AG"].number();
            GTR_ATrate = r["AT"].number();
            GTR_CGrate = r["CG"].number();
            GTR_CTrate = r["CT"].number();
            GTR_GTrate = r["GT"].number();
        }
    } else if (type == "amino_acid") {
        ASSERT_EQ(data_optn, 1);
        aamodel_optn = aminoacidmodel(model);
        ASSERT_GE(aamodel_optn, 0) << model;
    } else {
        ASSERT_EQ(type, "binary");
        ASSERT_EQ(data_optn, 2);
    }
    optim_optn = 0;
    const std::string order = s["frequency_order"].text, mode = s["freq_mode"].text;
    ASSERT_EQ((int)order.size(), tpmradix);
    for (int i = 0; i < tpmradix; i++) {
        double f = s["frequencies"][std::string(1, order[i])].number();
        if (mode == "empirical") {
            // The peers were given the counted frequencies; ours must be the same.
            EXPECT_NEAR(Freqtpm[i], f, 1e-12) << order[i];
        } else {
            ASSERT_EQ(mode, "user");
            Freqtpm[i] = f;
        }
    }
    setrates(s["pinv"].numberor(0.0), s["alpha"].numberor(0.0), (int)s["ncat"].numberor(1));
    mlstart();
}

double usertreelkl(const std::string &treefile, int usebranch) {
    FILE *tf = fopen(treefile.c_str(), "r");
    EXPECT_NE(tf, nullptr);
    readusertree(tf, usebranch);
    fclose(tf);
    return usertree_lklhd(TreeWork(), usebranch);
}

// Branch lengths of the current tree keyed by the taxa on the side of the
// branch that does not hold taxon 0.
std::map<std::string, double> lengthsbysplit(bool fromfile) {
    std::map<std::string, double> out;
    auto add = [&](Node *n) {
        std::string key(Maxspc, '0');
        bool flip = n->paths[0] != 0;
        for (int t = 0; t < Maxspc; t++) key[t] = ((n->paths[t] != 0) != flip) ? '1' : '0';
        out[key] = fromfile ? n->lengthext : n->length;
    };
    for (int i = 0; i < Numspc; i++) add(Ctree->ebrnchp[i]);
    for (int i = 0; i < Numibrnch; i++) add(Ctree->ibrnchp[i]);
    return out;
}

class FixedLengths : public ::testing::TestWithParam<std::string> {};
class OptimisedLengths : public ::testing::TestWithParam<std::string> {};

} // namespace

TEST(FixtureFiles, EveryScenarioParsesWithTheFieldsTheTestsUse) {
    int count = 0;
    for (const auto &entry : std::filesystem::directory_iterator(fixture("scenarios"))) {
        std::string error;
        Json s = readjson(entry.path().string(), &error);
        ASSERT_EQ(error, "") << entry.path();
        for (const char *key :
             {"id", "scenario_type", "data_file", "tree_file", "data_type", "model",
              "frequency_order", "frequencies", "freq_mode", "pinv", "alpha", "ncat", "results"})
            EXPECT_TRUE(s.has(key)) << entry.path() << " " << key;
        EXPECT_EQ(entry.path().stem().string(), s["id"].text);
        EXPECT_FALSE(std::isnan(s["results"]["reference_lnl"].number())) << entry.path();
        count++;
    }
    EXPECT_EQ(count, (int)(scenarioids(1).size() + scenarioids(2).size()));
    EXPECT_GT(count, 0);
}

TEST(FixtureFiles, ReaderKnowsEscapesNumbersAndNesting) {
    std::string error;
    Json v = parsejson(" {\"a\\\"b\": [1, -2.5e-3, true, null, {\"c\": \"x\\ny\\u0041\"}],"
                       " \"e\": {} } ",
                       &error);
    ASSERT_EQ(error, "");
    const Json &list = v["a\"b"];
    ASSERT_EQ(list.items.size(), 5u);
    EXPECT_EQ(list[0].number(), 1.0);
    EXPECT_EQ(list[1].number(), -2.5e-3);
    EXPECT_TRUE(list[2].boolean);
    EXPECT_TRUE(list[3].isnull());
    EXPECT_EQ(list[4]["c"].text, "x\nyA");
    EXPECT_EQ(v["e"].kind, Json::OBJECT);
    EXPECT_TRUE(v["missing"].isnull());
    EXPECT_TRUE(std::isnan(v["missing"].number()));
    for (const char *bad : {"{\"a\": }", "[1, 2", "{\"a\" 1}", "\"open", "1 2"}) {
        EXPECT_TRUE(parsejson(bad, &error).isnull()) << bad;
        EXPECT_NE(error, "") << bad;
    }
}

TEST_P(FixedLengths, LogLikelihoodMatchesReference) {
    const Json s = scenario(GetParam());
    setup(s);
    if (HasFatalFailure()) return;
    double reference = s["results"]["reference_lnl"].number();
    double lnl = usertreelkl(fixture(s["tree_file"].text), 1);
    TreeWork w;
    EXPECT_DOUBLE_EQ(usertree_alklhd(w, 1), lnl);
    // The program bounds branch lengths to 900 (9 substitutions per site);
    // nt_dna7's tree has a branch of 9.99999, so the engine is checked on the
    // file's exact lengths and the bounded value only where nothing is bounded.
    bool bounded = false;
    for (int b = 0; b < Numspc + Numibrnch; b++) {
        Node *n = b < Numspc ? Ctree->ebrnchp[b] : Ctree->ibrnchp[b - Numspc];
        if (n->lengthext > 900.0) bounded = true;
        n->length = n->kinp->length = n->lengthext;
    }
    EXPECT_NEAR(treelkl(w, 0), reference, 1e-4);
    if (!bounded)
        EXPECT_NEAR(lnl, reference, 1e-4);
    else
        EXPECT_LT(std::fabs(lnl - reference), 1.0);
}

TEST_P(OptimisedLengths, OptimumReachesReference) {
    const Json s = scenario(GetParam());
    setup(s);
    if (HasFatalFailure()) return;
    double reference = s["results"]["reference_lnl"].number();
    fitdistances();
    // The topology of the tree file; the lengths start from least squares.
    double lnl = usertreelkl(fixture(s["tree_file"].text), 0);
    EXPECT_GT(lnl, reference - 0.05);
    EXPECT_LT(lnl, reference + 0.05);
    // The value returned by the optimiser agrees with a fresh evaluation.
    EXPECT_NEAR(treelkl(TreeWork(), 0), lnl, 1e-3);
    std::map<std::string, double> ours = lengthsbysplit(false);
    FILE *tf = fopen(fixture(s["results"]["iqtree"]["tree_file"].text).c_str(), "r");
    ASSERT_NE(tf, nullptr);
    readusertree(tf, 1);
    fclose(tf);
    std::map<std::string, double> ref = lengthsbysplit(true);
    ASSERT_EQ(ours.size(), ref.size());
    for (const auto &kv : ref) {
        ASSERT_TRUE(ours.count(kv.first)) << kv.first;
        // Internal units are 0.01 substitutions per site.
        EXPECT_NEAR(ours[kv.first] * 0.01, kv.second * 0.01, 1e-3) << kv.first;
    }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, FixedLengths, ::testing::ValuesIn(scenarioids(1)),
                         [](const auto &tp) { return tp.param; });
INSTANTIATE_TEST_SUITE_P(Fixtures, OptimisedLengths, ::testing::ValuesIn(scenarioids(2)),
                         [](const auto &tp) { return tp.param; });

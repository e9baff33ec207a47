// A log-likelihood that is not a finite number ends the run with a message
// (a model the menu would refuse, set here directly, gives one); finite ones
// pass the checks and the checks change nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "support/capture.h"
#include "support/runcontext.h"

using namespace testsupport;

namespace {

const std::string DNA7 = "fixtures/alignments/nt_dna7.phy";
const std::string DNA7TREE = "(Bovine,(Mouse,(Gibbon,(Orang,(Gorilla,(Chimp,Human))))));";

// nt_dna7 under GTR with the A-C rate given, the others 1, set up up to the
// distances.
void gtrwith(double acrate) {
    loadalignment(datafile(DNA7));
    HKY_optn = TN_optn = 0;
    GTR_optn = 1;
    optim_optn = 0;
    GTR_ACrate = acrate;
    GTR_AGrate = GTR_ATrate = GTR_CGrate = GTR_CTrate = GTR_GTrate = 1.0;
    mlstart();
    fitdistances();
}

std::string unable(const std::string &what) {
    return "\n\n\nUnable to proceed (the log-likelihood of " + what +
           " is not a finite number: the model cannot describe the data)\n\n\n";
}

} // namespace

TEST(FiniteLikelihoods, AValueThatIsNotFiniteEndsTheRun) {
    for (double v : {-INFINITY, INFINITY, NAN}) {
        ChildRun r = runinchild([&] { checkfinitelkl(v, "the tree"); });
        EXPECT_EQ(r.exitcode, 1) << v;
        EXPECT_EQ(r.out, unable("the tree")) << v;
    }
    ChildRun r = runinchild([] { checkfinitelkl(-1234.5, "the tree"); });
    EXPECT_EQ(r.exitcode, RETURNED);
    EXPECT_EQ(r.out, "");
}

TEST(FiniteLikelihoods, ADegenerateModelIsStoppedWhereItsValuesAppear) {
    struct {
        const char *what;
        double acrate;
        std::function<void()> compute;
        std::string message;
    } cases[] = {
        {"pairs under a rate whose scaling overflows", 1e100,
         [] { checkpairlkls(OneWorker(TreeWork())); }, unable("the sequences")},
        {"a quartet under a negative rate", -1.0,
         [] {
             double l1, l2, l3, b1, b2, b3;
             compute_quartlklhds(QuartetWork(), 0, 1, 2, 3, &l1, &l2, &l3, &b1, &b2, &b3, 0);
         },
         unable("the quartet ('Bovine', 'Mouse', 'Gibbon', 'Orang')")},
        {"a tree under a negative rate", -1.0,
         [] {
             std::string text = DNA7TREE;
             FILE *in = fmemopen(text.data(), text.size(), "r");
             allsites = new_dmatrix(1, Numptrn);
             treeeval t;
             currenttreeeval(&t);
             evaluatetree(TreeWork(), &t, in, stdout, 0, 0, 1);
         },
         unable("the tree")},
    };
    for (const auto &c : cases) {
        gtrwith(c.acrate);
        ChildRun r = runinchild(c.compute);
        EXPECT_EQ(r.exitcode, 1) << c.what;
        // The run ends with the message (for pairs it names the first pair
        // whose value is not finite, between "sequences" and "is not").
        std::string head = c.message.substr(0, c.message.find(" is not a finite"));
        std::string tail = c.message.substr(head.size());
        size_t at = r.out.find(head);
        ASSERT_NE(at, std::string::npos) << c.what << "\n" << r.out;
        ASSERT_GE(r.out.size(), tail.size());
        EXPECT_EQ(r.out.substr(r.out.size() - tail.size()), tail) << c.what;
        EXPECT_EQ(r.out.find('\n', at + 4), r.out.size() - 3) << c.what << "\n" << r.out;
    }
}

TEST(FiniteLikelihoods, TheChecksOfAGoodModelChangeNothing) {
    gtrwith(2.0);
    dmatrix before = new_dmatrix(Maxspc, Maxspc);
    for (int i = 0; i < Maxspc; i++)
        for (int j = 0; j < Maxspc; j++) before[i][j] = Distanmat[i][j];
    double l1, l2, l3, b1, b2, b3;
    QuartetWork w;
    compute_quartlklhds(w, 0, 1, 2, 3, &l1, &l2, &l3, &b1, &b2, &b3, 0);
    checkpairlkls(OneWorker(TreeWork()));
    double m1, m2, m3, c1, c2, c3;
    compute_quartlklhds(w, 0, 1, 2, 3, &m1, &m2, &m3, &c1, &c2, &c3, 0);
    EXPECT_EQ(l1, m1);
    EXPECT_EQ(l2, m2);
    EXPECT_EQ(l3, m3);
    EXPECT_TRUE(std::isfinite(l1) && std::isfinite(l2) && std::isfinite(l3));
    for (int i = 0; i < Maxspc; i++)
        for (int j = 0; j < Maxspc; j++) EXPECT_EQ(before[i][j], Distanmat[i][j]);
    free_dmatrix(before);
}

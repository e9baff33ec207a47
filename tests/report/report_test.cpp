// First phase of the report: header, alignment, informativeness, model,
// ambiguous characters, composition, identical sequences, distances and
// rate heterogeneity; and the expected ratios of the nucleotide models.
#include <cmath>

#include "reportfixture.h"

using namespace reporttest;

namespace {

// Base for the tests below. A test sets the program's global options and results, renders the
// report again through one of the helpers and compares text. Nothing is cached between calls, so
// settings must be in place before the helper is called, and one test can change them and render
// again.
class FirstPhaseTest : public ReportTest {
  protected:
    // Runs writeoutputfile() with phase 1 into a captured stream and returns the text. Each call
    // writes the whole first phase from the current globals, so two calls in one test can give
    // different reports.
    std::string firstphase() {
        return capturewriter([](FILE *fp) { writeoutputfile(fp, 1, nullptr); });
    }
    // The result begins with the `from` marker and stops before `to`, which is why exact
    // comparisons below repeat the heading but not the next section's title. Line breaks placed in
    // `to` are cut off with it, so they must not appear in the expected text.
    std::string section(const std::string &from, const std::string &to) {
        return between(firstphase(), from, to);
    }
    std::string substitution() { return section("SUBSTITUTION PROCESS", "\n\nAMBIGUOUS"); }
    std::string rates() { return section("RATE HETEROGENEITY", ""); }
};

TEST_F(FirstPhaseTest, HeaderOfDefaultRun) {
    std::string expected = std::string("VORRAN ") + VORRAN_VERSION +
                           "\n\n"
                           "Input file name: infile\n"
                           "Type of analysis: tree reconstruction\n"
                           "Parameter estimation: approximate (faster)\n"
                           "Parameter estimation uses: neighbor-joining tree (for substitution "
                           "process and rate variation)\n"
                           "Number of threads: 1\n"
                           "\nStandard errors (S.E.) are obtained by the curvature method.\n"
                           "The upper and lower bounds of an approximate 95% confidence interval\n"
                           "for parameter or branch length x are x-1.96*S.E. and x+1.96*S.E.\n"
                           "\n\n"
                           "SEQUENCE ALIGNMENT\n\n";
    // Compares just the leading part of the report, so changes in later sections cannot break this
    // test. The version comes from VORRAN_VERSION, so a new release needs no edit here.
    EXPECT_EQ(firstphase().substr(0, expected.size()), expected);
}

TEST_F(FirstPhaseTest, AnalysisTypeAndUserTreeFile) {
    // With typ_optn 0, modes 1 and 2 must name the user tree file, while modes 0 and 3 must not
    // and share one description. The last row switches typ_optn to 1, where mode 0 becomes
    // likelihood mapping.
    struct Case {
        int typ, mode;
        const char *type;
        bool usertreeline;
    } cases[] = {
        {0, 0, "tree reconstruction", false},   {0, 1, "user tree evaluation", true},
        {0, 2, "consensus construction", true}, {0, 3, "tree reconstruction", false},
        {1, 0, "likelihood mapping", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.type);
        typ_optn = c.typ;
        vorranmode = c.mode;
        std::string out = firstphase();
        // The line breaks on both sides tie the match to a complete line, so a longer description
        // that merely starts with the expected words would fail.
        EXPECT_NE(out.find(std::string("\nType of analysis: ") + c.type + "\n"), std::string::npos);
        EXPECT_EQ(out.find("User tree file name: intree\n") != std::string::npos, c.usertreeline);
    }
}

TEST_F(FirstPhaseTest, ParameterEstimationSource) {
    const std::string utree = "1st user tree (for substitution process and rate variation)\n";
    const std::string quart =
        "quartet sampling (for substitution process) + NJ tree (for rate variation)\n";
    const std::string nj = "neighbor-joining tree (for substitution process and rate variation)\n";
    // The rows fix the precedence of the sources. In tree reconstruction runs with mode 1 or 2,
    // utree 1 wins even when qcalg is 1, as the first row shows. Otherwise qcalg chooses between
    // quartet sampling and the neighbor-joining tree. The rows with mode 0 keep utree at 1 to show
    // that the flag alone does not select the user tree.
    struct Case {
        int typ, mode, utree, qcalg, approx;
        std::string uses;
    } cases[] =
        {
            {0, 1, 1, 1, 0, utree}, {0, 2, 1, 0, 0, utree}, {0, 1, 0, 1, 0, quart},
            {0, 1, 0, 0, 0, nj},    {0, 0, 1, 0, 1, nj},    {0, 0, 1, 1, 1, quart},
            {1, 1, 1, 0, 0, nj}, // likelihood mapping never uses the user tree
        };
    for (const Case &c : cases) {
        typ_optn = c.typ;
        vorranmode = c.mode;
        utree_optn = c.utree;
        qcalg_optn = c.qcalg;
        approxp_optn = c.approx;
        std::string out = firstphase();
        // Several rows expect the same text, so a failure prints the four deciding options as
        // digits, for example 0111 for the first row.
        EXPECT_NE(out.find("\nParameter estimation uses: " + c.uses), std::string::npos)
            << c.typ << c.mode << c.utree << c.qcalg;
        EXPECT_NE(out.find(c.approx ? "Parameter estimation: approximate (faster)\n"
                                    : "Parameter estimation: accurate (slow)\n"),
                  std::string::npos);
    }
}

TEST_F(FirstPhaseTest, InputDataLine) {
    // Pairs each combination of data type, doublet flags and sequence length with its wording. For
    // nucleotides, codon option 1 gives a position label at length 300, a multiple of three, but
    // not at 301. Amino acid and binary rows keep 300 and option 1 and still expect no label.
    // Doublet rows take their wording from SHcodon and show both 8 doublets and the 16 nucleotides
    // they cover.
    struct Case {
        int data, sh, shcodon, radix, maxseqc, codon;
        std::string line;
    } cases[] = {
        {0, 0, 0, 4, 300, 1, "with 8 nucleotide sites (1st codon positions)\n"},
        {0, 0, 0, 4, 301, 1, "with 8 nucleotide sites\n"},
        {0, 0, 0, 4, 300, 2, "with 8 nucleotide sites (2nd codon positions)\n"},
        {0, 0, 0, 4, 300, 3, "with 8 nucleotide sites (3rd codon positions)\n"},
        {0, 0, 0, 4, 300, 4, "with 8 nucleotide sites (1st and 2nd codon positions)\n"},
        {0, 0, 0, 4, 300, 0, "with 8 nucleotide sites\n"},
        {0, 1, 1, 16, 24, 0,
         "with 8 doublet (16 nucleotide) sites (1st and 2nd codon positions)\n"},
        {0, 1, 0, 16, 16, 0,
         "with 8 doublet (16 nucleotide) sites (1st+2nd, 3rd+4th, etc. site)\n"},
        {1, 0, 0, 20, 300, 1, "with 8 amino acid sites\n"},
        {2, 0, 0, 2, 300, 1, "with 8 binary state sites\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        // The data type, doublet flag and number of states change together from row to row, so
        // they are set through one fixture call before the row's remaining options.
        setdatatype(c.data, c.sh, c.radix);
        SHcodon = c.shcodon;
        Maxseqc = c.maxseqc;
        codon_optn = c.codon;
        EXPECT_NE(firstphase().find("\nInput data: 4 sequences " + c.line), std::string::npos);
    }
}

TEST_F(FirstPhaseTest, AlignmentCounts) {
    // Counts and fractions are stored directly instead of being derived from an alignment, so this
    // checks the formatting alone. The fractions are printed as percentages with one decimal: 0.25
    // becomes 25.0% and 1/7 becomes 14.3%.
    Numconst = 2;
    fracconst = 0.25;
    Numptrn = 7;
    Numconstpat = 1;
    fracconstpat = 1.0 / 7.0;
    EXPECT_EQ(section("Input data:", "\nConcering"),
              "Input data: 4 sequences with 8 nucleotide sites\n"
              "Number of constant sites: 2 (= 25.0% of all sites)\n"
              "\n"
              "Number of site patterns: 7\n"
              "Number of constant site patterns: 1 (= 14.3% of all site patterns)\n\n");
}

// The six-sequence example of the classification tests (4 informative sites).
class InformativeSectionTest : public FirstPhaseTest {
  protected:
    // The base setup must run first, because the alignment set here replaces its default one.
    // Counting columns from 1, columns 1, 2, 7 and 8 each have at least two states that occur
    // twice or more, which makes them the four informative sites. The distances are set again to
    // fit six sequences instead of four.
    void SetUp() override {
        FirstPhaseTest::SetUp();
        setalignment({"t1", "t2", "t3", "t4", "t5", "t6"},
                     {"AAAAA-AA", "AAAAA-AC", "CCCAA-CG", "CC-AA-CT", "CC-AA--A", "CG--A--C"});
        setuniformdistances(0.1);
    }
};

TEST_F(InformativeSectionTest, CountsAndPerSequenceTable) {
    std::string s = section("\nConcering", "SUBSTITUTION PROCESS");
    // Cuts the text before the per-sequence table so the counts can be compared exactly. The
    // groups must add up: 1 fully and 3 partly informative sites make 4, and 2 + 1 + 1
    // uninformative ones make the other 4 of the 8 columns.
    EXPECT_EQ(s.substr(0, s.find("\n\nFor each")),
              "\nConcering parsimony informative sites there are:\n\n"
              "Number of parsimony informative sites: 4 (= 50.0% of all sites)\n"
              "  - fully informative sites:  1 (= 12.5% of all sites)\n"
              "  - partly informative sites: 3 (= 37.5% of all sites)\n"
              "Number of parsimony uninformative sites: 4 (= 50.0% of all sites)\n"
              "  - variable, but uninformative sites: 2 (= 25.0% of all sites)\n"
              "  - completely constant sites: 1 (= 12.5% of all sites)\n"
              "  - constant sites (but with gaps/wildcards): 1 (= 12.5% of all sites)\n");
    // t1 has a base in all four informative columns and is expected at 4 of 8. The last sequence,
    // t6, has a gap in column 7 and is expected at 3 of 8, or 37.50%.
    EXPECT_NE(s.find("\n\nFor each sequence there are following numbers of parsimony "
                     "(non-)informative site:\n\n"
                     "                    informative sites   non-informative sites\n"
                     " 1   t1                   4 ( 50.00%)             4 ( 50.00%)\n"),
              std::string::npos);
    EXPECT_NE(s.find(" 6   t6                   3 ( 37.50%)             5 ( 62.50%)\n"
                     "\nNote: partially informative sites are informative only for some "
                     "sequences. Hence, the number of informative sites for each sequence can "
                     "differ.\n\n\n"),
              std::string::npos);
}

TEST_F(InformativeSectionTest, OptionalFilesAreWrittenWhenRequested) {
    // Each option must control its own file: the rows switch the two information files on
    // separately, then all three files together, then the statistics file alone.
    struct Case {
        int info, infonum, tvstats;
    } cases[] = {{1, 0, 0}, {0, 1, 0}, {1, 1, 1}, {0, 0, 1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.info) + std::to_string(c.infonum) +
                     std::to_string(c.tvstats));
        // Files left by the previous row would make the existence checks pass wrongly, so all
        // three are removed before the report is written.
        unlink(aliinfofilename);
        unlink(aliinfonumfilename);
        unlink(tvstatsfilename);
        savealiinfofile_optn = c.info;
        savealiinfonumfile_optn = c.infonum;
        savetvstatsfile_optn = c.tvstats;
        firstphase();
        // The files are looked for after commitresultfiles(), not directly after the report is
        // written, so the test follows the order of writing first and committing second.
        commitresultfiles();
        EXPECT_EQ(testsupport::fileexists(aliinfofilename), c.info == 1);
        EXPECT_EQ(testsupport::fileexists(aliinfonumfilename), c.infonum == 1);
        EXPECT_EQ(testsupport::fileexists(tvstatsfilename), c.tvstats == 1);
        if (c.info) {
            // rfind() with start position 0 can match only at the beginning of the text, so this
            // is a prefix test. The rest of the file is not checked.
            EXPECT_EQ(readresult(aliinfofilename).rfind("BEGIN INFSITES;\n", 0), 0u);
        }
        if (c.infonum) {
            EXPECT_EQ(readresult(aliinfonumfilename).rfind("center\tstart\t", 0), 0u);
        }
        if (c.tvstats) {
            EXPECT_EQ(readresult(tvstatsfilename).rfind("ALI sequences: 6\n", 0), 0u);
        }
    }
}

TEST_F(InformativeSectionTest, StopAfterStatisticsEndsWithCompleteReport) {
    std::string path = dir.file("report.vorran");
    stopafteralistats_optn = 1;
    // The report is written through a child run, so the exit status can be checked and the change
    // to the global ofp is kept out of the later tests. The callback does not close the file, so
    // the checks below also need the buffered text to have reached the disk by the time the child
    // ends.
    testsupport::ChildRun r = testsupport::runinchild([&] {
        FILE *fp = fopen(path.c_str(), "w");
        ofp = fp;
        writeoutputfile(fp, 1, nullptr);
    });
    EXPECT_EQ(r.exitcode, 0);
    std::string report = testsupport::readfile(path);
    const std::string note = "\nNote: partially informative sites are informative only for some "
                             "sequences. Hence, the number of informative sites for each "
                             "sequence can differ.\n\n\n";
    ASSERT_GE(report.size(), note.size());
    // Comparing the very end of the file shows two things at once: the last note was written in
    // full, and nothing follows it.
    EXPECT_EQ(report.substr(report.size() - note.size()), note);
    EXPECT_EQ(report.find("SUBSTITUTION PROCESS"), std::string::npos);
}

TEST_F(FirstPhaseTest, EstimateWarnings) {
    const std::string upper = "WARNING --- parameter estimate close to internal upper bound!\n";
    const std::string lower = "WARNING --- parameter estimate close to internal lower bound!\n";
    // Estimates near a limit must bring a warning, but just when they were optimized. A
    // transition/transversion value of 29.5 warns at the upper end and 0.25 at the lower, and the
    // Y/R values 5.6 and 0.1 do the same. With optim 0 the same numbers are printed without
    // standard error or warning. The Y/R line is expected for TN rows alone.
    struct Case {
        int tn, optim;
        double ts, yr;
        std::string expected;
    } cases[] = {
        {0, 1, 29.5, 1.0,
         "Transition/transversion parameter (estimated from data set): 29.50 (S.E. 0.12)\n" +
             upper},
        {0, 1, 0.25, 1.0,
         "Transition/transversion parameter (estimated from data set): 0.25 (S.E. 0.12)\n" + lower},
        {0, 1, 2.0, 1.0,
         "Transition/transversion parameter (estimated from data set): 2.00 (S.E. 0.12)\n"},
        {0, 0, 29.5, 1.0, "Transition/transversion parameter: 29.50\n"},
        {0, 0, 0.25, 1.0, "Transition/transversion parameter: 0.25\n"},
        {1, 1, 2.0, 5.6,
         "Transition/transversion parameter (estimated from data set): 2.00 (S.E. 0.12)\n"
         "Y/R transition parameter (estimated from data set): 5.60 (S.E. 0.34)\n" +
             upper},
        {1, 1, 2.0, 0.1,
         "Transition/transversion parameter (estimated from data set): 2.00 (S.E. 0.12)\n"
         "Y/R transition parameter (estimated from data set): 0.10 (S.E. 0.34)\n" +
             lower},
        {1, 0, 2.0, 0.1,
         "Transition/transversion parameter: 2.00\nY/R transition parameter: 0.10\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.expected);
        HKY_optn = !c.tn;
        TN_optn = c.tn;
        optim_optn = c.optim;
        TSparam = c.ts;
        YRparam = c.yr;
        tserr = 0.12;
        yrerr = 0.34;
        std::string s = substitution();
        std::string label = c.tn ? "TN (Tamura & Nei (1993))\n" : "HKY (Hasegawa et al. (1985))\n";
        // The search text runs without a break from the model name to the frequency heading, so a
        // missing line or an extra warning between them makes the match fail.
        EXPECT_NE(s.find("Model of substitution: " + label + c.expected + "Nucleotide frequencies"),
                  std::string::npos)
            << s;
    }
}

TEST_F(FirstPhaseTest, RateMatrixBlock) {
    // GTR is selected and HKY switched off, since the model flags are separate globals. The six
    // rates all differ, so a swapped pair in the printed matrix would be noticed.
    GTR_optn = 1;
    HKY_optn = 0;
    GTR_ACrate = 1.5;
    GTR_AGrate = 2.0;
    GTR_ATrate = 0.5;
    GTR_CGrate = 0.25;
    GTR_CTrate = 3.0;
    GTR_GTrate = 1.0;
    std::string s = substitution();
    EXPECT_NE(s.find("Model of substitution: GTR (Lanave et al. (1984))\n"
                     "Rate matrix R (parameters set by user):\n\n"
                     " A-C rate: 1.50000\n A-G rate: 2.00000\n A-T rate: 0.50000\n"
                     " C-G rate: 0.25000\n C-T rate: 3.00000\n G-T rate: 1.00000\n\n"
                     "Nucleotide frequencies (estimated from data set):\n\n"),
              std::string::npos)
        << s;
    // no expected ratios under GTR
    EXPECT_EQ(s.find("Expected transition/transversion ratio"), std::string::npos);

    // Back under HKY, print_GTR_optn still asks for the matrix. It must then follow the
    // transition/transversion line, carry the heading for restricted parameters, and the expected
    // ratios must return.
    GTR_optn = 0;
    HKY_optn = 1;
    print_GTR_optn = 1;
    s = substitution();
    EXPECT_NE(s.find("Transition/transversion parameter: 2.00\n"
                     "\nRate matrix R (parameters restricted to selected model):\n\n"),
              std::string::npos)
        << s;
    EXPECT_NE(s.find("Expected transition/transversion ratio"), std::string::npos);
}

TEST_F(FirstPhaseTest, DoubletModel) {
    setdatatype(0, 1, 16);
    sym_optn = 1;
    optim_optn = 1;
    // 29.5 lies close enough to the upper limit to bring the warning. In the doublet report the
    // standard error is expected on a line of its own, unlike in the nucleotide models.
    TSparam = 29.5;
    tserr = 0.5;
    tstvratio = 3.0;
    yrtsratio = 1.0;
    std::string s = substitution();
    EXPECT_NE(s.find("Model of substitution: SH (Mol. Phylogenet. Evol. 3: 240-247 (1994))\n"
                     "Transition/transversion parameter (estimated from data set): 29.50\n"
                     " (S.E. 0.50)\n"
                     "WARNING --- parameter estimate close to internal upper bound!\n"
                     "Doublet frequencies (estimated from data set and symmetrized):\n\n"
                     " pi(AA) =   6.2%\n"),
              std::string::npos)
        << s;
    // One frequency line is expected for each of the 16 doublets. With equal frequencies each is
    // 1/16, or 6.25%, which appears as 6.2% with one decimal.
    EXPECT_EQ(countof(s, " pi("), 16);
    EXPECT_NE(s.find(" pi(TT) =   6.2%\n\nExpected transition/transversion ratio: 3.00\n"
                     "Expected pyrimidine transition/purine transition ratio: 1.00\n"),
              std::string::npos);

    // The value stays at 29.5, but without optimization both the standard error and the warning
    // must go, leaving a blank line before the frequency heading.
    optim_optn = 0;
    EXPECT_NE(substitution().find("Transition/transversion parameter: 29.50\n\nDoublet"),
              std::string::npos);
}

TEST_F(FirstPhaseTest, AminoAcidAndBinaryLabels) {
    setdatatype(1, 0, 20);
    aamodel_optn = findaamodel("jtt");
    // Turns the heading from estimated to user specified frequencies. The 20 equal frequencies
    // give 5.0% each.
    Frequ_optn = 0;
    std::string s = substitution();
    EXPECT_NE(s.find("Model of substitution: JTT (Jones et al. (1992))\n"
                     "Amino acid frequencies (user specified):\n\n pi(A) =   5.0%\n"),
              std::string::npos)
        << s;
    EXPECT_EQ(countof(s, " pi("), 20);
    EXPECT_EQ(s.find("Expected"), std::string::npos);

    // Each model gives its report label and reference, BLOSUM62 with a blank.
    struct Label {
        const char *id, *line;
    } labels[] = {
        {"dayhoff", "Dayhoff (Dayhoff et al. (1978))\n"},
        {"mtrev24", "mtREV24 (Adachi & Hasegawa (1996))\n"},
        {"cprev45", "cpREV45 (Adachi et al. (2000))\n"},
        {"blosum62", "BLOSUM 62 (Henikoff & Henikoff (1992))\n"},
        {"vt", "VT (Mueller & Vingron (2000))\n"},
        {"wag", "WAG (Whelan & Goldman (2001))\n"},
        {"lg", "LG (Le & Gascuel (2008))\n"},
    };
    for (const Label &l : labels) {
        aamodel_optn = findaamodel(l.id);
        // The frequency heading is part of the search text, so it must follow the label directly,
        // with no parameter lines between them for these models.
        EXPECT_NE(substitution().find(std::string("Model of substitution: ") + l.line +
                                      "Amino acid frequencies"),
                  std::string::npos)
            << l.line;
    }

    setdatatype(2, 0, 2);
    Frequ_optn = 1;
    // These rows hold six 0s and ten 1s, yet 50.0% is expected for both states. The printed
    // frequencies are therefore not counted from this alignment while the report is written.
    setalignment({"a", "b", "c", "d"}, {"0101", "0011", "1100", "1111"});
    s = substitution();
    EXPECT_NE(s.find("Model of substitution: Two-state model (Felsenstein (1981))\n"
                     "Binary state frequencies (estimated from data set):\n\n"
                     " pi(0) =  50.0%\n pi(1) =  50.0%\n"),
              std::string::npos)
        << s;
}

TEST_F(FirstPhaseTest, ExpectedRatiosAndF84Sentence) {
    // Ratios are stored directly and must come out with two decimals, 1.2345 as 1.23, so this test
    // does not depend on computeexpectations().
    tstvratio = 1.2345;
    yrtsratio = 0.5;
    std::string s = substitution();
    EXPECT_NE(s.find(" pi(T) =  25.0%\n\nExpected transition/transversion ratio: 1.23\n"
                     "Expected pyrimidine transition/purine transition ratio: 0.50\n"),
              std::string::npos)
        << s;

    HKY_optn = 0;
    TN_optn = 1;
    tstvf84 = 1.5;
    s = substitution();
    EXPECT_NE(s.find("Expected transition/transversion ratio: 1.23 (= F84 parameter)\n"
                     "Expected pyrimidine transition/purine transition ratio: 0.50\n"
                     "This TN model is equivalent to a F84 model (Felsenstein (1984)).\n"),
              std::string::npos)
        << s;

    // tstvf84 still holds 1.5 here, so this shows that the F84 sentence depends on the TN model
    // being selected and not on the stored value alone.
    HKY_optn = 1;
    TN_optn = 0;
    EXPECT_EQ(substitution().find("This TN model"), std::string::npos);
}

TEST_F(FirstPhaseTest, ExpectedRatios) {
    // The expected ratios can be checked by hand. In the second row 0.08 is C*T, 0.03 is A*G and
    // 0.4*0.6 is purines times pyrimidines, giving about 3.17 and 5.33. In the last row Y = 0.04,
    // R = 0.08 and V = 0.24; with transitions weighted by 2*ts = 6 this gives 0.72/0.24 = 3, and
    // Y/R = 0.5.
    struct Case {
        int sh;
        std::vector<double> freqs; // 4 nucleotide or 16 doublet frequencies
        double ts, yr, tstv, yrts;
    } cases[] = {
        {0, {0.25, 0.25, 0.25, 0.25}, 2.0, 1.0, 2.0, 1.0},
        // kappa = 4; (0.08*2*4 + 0.03*4) / (0.4*0.6) and 0.64 / 0.12
        {0, {0.1, 0.2, 0.3, 0.4}, 3.0, 2.0, 0.76 / 0.24, 0.64 / 0.12},
        // uniform doublets: Y = R = 8/256, V = 32/256
        {1, std::vector<double>(16, 1.0 / 16), 2.5, 1.0, 2.5, 1.0},
        // AA 0.4, AC 0.2, AG 0.2, AT 0.2: Y = AC*AT, R = AA*AG, V = the four others
        {1, {0.4, 0.2, 0.2, 0.2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 3.0, 1.0, 3.0, 0.5},
    };
    for (const Case &c : cases) {
        setdatatype(0, c.sh, c.sh ? 16 : 4);
        // Each vector has as many entries as the state count just passed to setdatatype(), in the
        // order A, C, G, T, or AA, AC, AG, AT and so on for doublets.
        for (size_t i = 0; i < c.freqs.size(); i++) Freqtpm[i] = c.freqs[i];
        TSparam = c.ts;
        YRparam = c.yr;
        computeexpectations();
        EXPECT_NEAR(tstvratio, c.tstv, 1e-12);
        EXPECT_NEAR(yrtsratio, c.yrts, 1e-12);
    }
}

TEST_F(FirstPhaseTest, AmbiguousCharacterTable) {
    // The rows sit on both sides of the marking limit. seqA has 6 ambiguous characters in 10
    // columns and gets the exclamation mark, while seqB with exactly 50% does not. The total
    // relates to all 30 characters: 11/30 is 36.67%.
    setalignment({"seqA", "seqB", "seqC"}, {"ACGT---???", "ACGTA--???", "ACGTACGTAC"});
    setuniformdistances(0.1);
    std::string s = section("AMBIGUOUS CHARACTERS", "\n\nSEQUENCE COMPOSITION");
    EXPECT_NE(s.find("                   gaps  wildcards        sum   % sequence\n"
                     " 1   seqA             3          3          6       60.00%  !\n"
                     " 2   seqB             2          3          5       50.00%   \n"
                     " 3   seqC             0          0          0        0.00%   \n"
                     " -----------------------------------------------------------\n"
                     " Sum                  5          6         11       36.67%   \n"
                     "\n\n"
                     "The table above shows the amount of gaps ('-') and other 'wildcard'\n"
                     "characters ('X', '?', etc.) and their percentage of the 10 columns\n"),
              std::string::npos)
        << s;
}

TEST_F(FirstPhaseTest, CompositionVerdicts) {
    setalignment({"seqA", "seqB", "seqC"}, {"ACGTACGTAC", "ACGTACGTAC", "ACGTACGTAC"});
    setuniformdistances(0.1);
    // Preset p-values replace a real test result. They fix the limit: exactly 0.05 still passes,
    // while 0.0499 fails.
    reportfakes::chi2prob_by_seq[0] = 0.05;
    reportfakes::chi2prob_by_seq[1] = 0.0499;
    reportfakes::chi2prob_by_seq[2] = 0.9;
    std::string s = section("SEQUENCE COMPOSITION", "\n\nIDENTICAL");
    EXPECT_EQ(s, "SEQUENCE COMPOSITION (SEQUENCES IN INPUT ORDER)\n\n"
                 "                  5% chi-square test  p-value   chi2-value\n"
                 " 1   seqA              passed           5.00%     (1.50)  \n"
                 " 2   seqB              failed           4.99%     (2.50)  \n"
                 " 3   seqC              passed          90.00%     (3.50)  \n"
                 "\n"
                 "The chi-square tests with 3 degrees of freedom compares the\n"
                 "nucleotide composition of each sequence to the frequency\n"
                 "distribution assumed in the maximum likelihood model.\n");
    // The test must be asked for all four nucleotide categories, which agrees with the 3 degrees
    // of freedom in the text, one less than the number of states.
    EXPECT_EQ(reportfakes::chi2lastnumcat, 4);
}

TEST_F(FirstPhaseTest, CompositionWarningWhenOneTestIsUnreliable) {
    // A single sequence flagged as unreliable, the third of four, must be enough for the general
    // warning after the table.
    reportfakes::chi2fail_by_seq[2] = 1;
    std::string s = section("SEQUENCE COMPOSITION", "\n\nIDENTICAL");
    EXPECT_NE(s.find("maximum likelihood model.\n"
                     "\nWARNING: Result of chi-square test may not be valid because of\n"
                     "small maximum likelihood frequencies and short sequence length!\n"),
              std::string::npos)
        << s;

    setdatatype(1, 0, 20);
    setalignment({"a", "b", "c", "d"}, {"AR", "AR", "NV", "NV"});
    // The flag would otherwise carry over into the amino acid part, where the warning must be
    // absent. With 20 states the text must give 19 degrees of freedom.
    reportfakes::chi2fail_by_seq[2] = 0;
    s = section("SEQUENCE COMPOSITION", "\n\nIDENTICAL");
    EXPECT_NE(s.find("The chi-square tests with 19 degrees of freedom compares the\n"
                     "amino acid composition"),
              std::string::npos);
    EXPECT_EQ(s.find("WARNING"), std::string::npos);
}

TEST_F(FirstPhaseTest, IdenticalSequencesAndDistances) {
    // The matrix is symmetric with a zero diagonal. The zero between the first two sequences goes
    // with their being listed as one identical group.
    setdistances({{0, 0, 0.2, 0.3}, {0, 0, 0.2, 0.3}, {0.2, 0.2, 0, 0.1}, {0.3, 0.3, 0.1, 0}});
    std::string s = section("\n\nIDENTICAL SEQUENCES", "\n\nRATE HETEROGENEITY");
    EXPECT_NE(s.find("up computation please remove all but one of each group from the data "
                     "set.\n\nseqA, seqB.\n"),
              std::string::npos)
        << s;
    EXPECT_NE(s.find("selected model of\nsubstitution and rate heterogeneity.\n\n  4\n"
                     "seqA        0.00000  0.00000  0.20000  0.30000\n"),
              std::string::npos)
        << s;
    // pairs 0, 0.2, 0.3, 0.2, 0.3, 0.1: mean 1.1 / 6, variance over n - 1 = 5 pairs
    double mean = 1.1 / 6;
    // Computes the spread from the six pairs instead of typing in rounded figures. The squared
    // deviations add up to about 0.06833, so the variance is 0.01367 and the standard deviation
    // 0.11690.
    double var = 0.0;
    for (double d : {0.0, 0.2, 0.3, 0.2, 0.3, 0.1}) var += (mean - d) * (mean - d);
    var /= 5.0;
    char expected[400];
    snprintf(expected, sizeof expected,
             "\nAverage distance (over all possible pairs of sequences):  0.18333\n"
             "                  minimum  : 0.00000,  maximum  : 0.30000\n"
             "                  variance : %.5f,  std.dev. : %.5f\n",
             var, std::sqrt(var));
    EXPECT_NE(s.find(expected), std::string::npos) << s;
}

TEST_F(FirstPhaseTest, MixedRateHeterogeneity) {
    // The printed values follow from these inputs. Alpha is (1 - Geta)/Geta = 1.00, with standard
    // error 0.02/0.5^2 = 0.08. The total is 0.2 + 0.5 - 0.2*0.5 = 0.60, and its error is the sum
    // 0.01 + 0.02. Of 8 sites 0.2 is 1.6, cut to 1, and each Gamma category gets (1 - 0.2)/4 =
    // 0.2.
    rhetmode = 3;
    numcats = 4;
    fracinv = 0.2;
    fracinv_optim = 1;
    fierr = 0.01;
    Geta = 0.5;
    grate_optim = 1;
    geerr = 0.02;
    double r[4] = {0.1, 0.5, 1.0, 2.4};
    for (int k = 0; k < 4; k++) Runmodel.rates[k] = r[k];
    EXPECT_EQ(rates(), "RATE HETEROGENEITY\n\n"
                       "Model of rate heterogeneity: mixed (1 invariable + 4 Gamma rates)\n"
                       "Fraction of invariable sites (estimated from data set): 0.20 (S.E. 0.01)\n"
                       "Number of invariable sites: 1\n"
                       "Gamma distribution parameter alpha (estimated from data set): 1.00 (S.E. "
                       "0.08)\n"
                       "Number of Gamma rate categories: 4\n"
                       "Total rate heterogeneity (invariable sites + Gamma model): 0.60 (S.E. "
                       "0.03)\n"
                       "\nRates and their respective probabilities used in the likelihood "
                       "function:\n"
                       "\n Category  Relative rate  Probability\n"
                       "  0         0.0000         0.2000\n"
                       "  1         0.1000         0.2000\n"
                       "  2         0.5000         0.2000\n"
                       "  3         1.0000         0.2000\n"
                       "  4         2.4000         0.2000\n"
                       "\nCategories 1-4 approximate a continous Gamma-distribution with "
                       "expectation 1\n"
                       "and variance 1.00.\n");
}

TEST_F(FirstPhaseTest, OtherRateModes) {
    // Covers the remaining modes and their extremes. Geta 1.0 gives alpha 0, so the variance
    // 1/alpha must be printed as infinity instead of a number. With 0.95 invariable sites, 7.6 of
    // 8 is cut to 7, and the variable rate 20 is 1/(1 - 0.95), which keeps the mean rate at 1. The
    // uniform mode has no category table.
    struct Case {
        int mode, cats, fioptim, geoptim;
        double fi, geta, rate0;
        std::string expected;
    } cases[] = {
        {0, 1, 0, 0, 0.0, 0.5, 1.0, "Model of rate heterogeneity: uniform rate\n"},
        {1, 2, 0, 0, 0.0, 1.0, 0.5,
         "Model of rate heterogeneity: Gamma distributed rates\n"
         "Gamma distribution parameter alpha: 0.00\n"
         "Number of Gamma rate categories: 2\n"
         "\nRates and their respective probabilities used in the likelihood function:\n"
         "\n Category  Relative rate  Probability\n"
         "  1         0.5000         0.5000\n"
         "  2         1.5000         0.5000\n"
         "\nCategories 1-2 approximate a continous Gamma-distribution with expectation 1\n"
         "and variance infinity.\n"},
        {2, 1, 1, 0, 0.95, 0.5, 20.0,
         "Model of rate heterogeneity: two rates (1 invariable + 1 variable)\n"
         "Fraction of invariable sites (estimated from data set): 0.95 (S.E. 0.05)\n"
         "WARNING --- parameter estimate close to internal upper bound!\n"
         "Number of invariable sites: 7\n"
         "\nRates and their respective probabilities used in the likelihood function:\n"
         "\n Category  Relative rate  Probability\n"
         "  0         0.0000         0.9500\n"
         "  1         20.0000         0.0500\n"},
    };
    for (const Case &c : cases) {
        rhetmode = c.mode;
        numcats = c.cats;
        fracinv_optim = c.fioptim;
        grate_optim = c.geoptim;
        fracinv = c.fi;
        fierr = 0.05;
        Geta = c.geta;
        Runmodel.rates[0] = c.rate0;
        // Set for each row, although just the row with two categories prints it; the others show
        // one rate or none.
        Runmodel.rates[1] = 1.5;
        EXPECT_EQ(rates(), "RATE HETEROGENEITY\n\n" + c.expected);
    }
}

TEST_F(FirstPhaseTest, GammaWarningsAndTotalStandardError) {
    const std::string upper = "WARNING --- parameter estimate close to internal upper bound!\n";
    const std::string lower = "WARNING --- parameter estimate close to internal lower bound!\n";
    rhetmode = 3;
    numcats = 4;
    fracinv = 0.1;
    fierr = 0.01;
    geerr = 0.02;
    // The total is fracinv + Geta - fracinv*Geta: with 0.1 and 0.4 it is 0.46, and with 0.1 and
    // 0.01 it is 0.109, printed as 0.11. Its standard error adds up just the errors of the
    // optimized parameters: 0.03 for both, 0.02 for Geta alone, 0.01 for the invariable fraction
    // alone and none if neither was estimated. Geta near a limit warns only when it was optimized.
    struct Case {
        int fioptim, geoptim;
        double geta;
        std::string warning, total;
    } cases[] = {
        {1, 1, 0.98, upper, "0.98 (S.E. 0.03)\n"}, {0, 1, 0.01, lower, "0.11 (S.E. 0.02)\n"},
        {1, 0, 0.01, "", "0.11 (S.E. 0.01)\n"},    {0, 0, 0.98, "", "0.98\n"},
        {0, 1, 0.4, "", "0.46 (S.E. 0.02)\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.total);
        fracinv_optim = c.fioptim;
        grate_optim = c.geoptim;
        Geta = c.geta;
        std::string s = rates();
        EXPECT_NE(s.find("\n" + c.warning + "Number of Gamma rate categories: 4\n"),
                  std::string::npos)
            << s;
        // Counts warnings in the whole section, so an unwanted one for the invariable fraction
        // would be found too, and not just one beside the Gamma parameter.
        EXPECT_EQ(countof(s, "WARNING"), c.warning.empty() ? 0 : 1);
        EXPECT_NE(s.find("Total rate heterogeneity (invariable sites + Gamma model): " + c.total),
                  std::string::npos)
            << s;
    }
}

} // namespace

// Helpers shared by the alignment tests: reading an alignment from a text,
// filling and coding the character matrix, and resetting the run context.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "control/vorran.h"
#include "support/capture.h"

namespace alitest {

// A fresh run context with the settings the tests depend on.
inline void resetcontext() {
    resetruncontext();
    nuc_optn = 1;
    tpmradix = 4;
}

// The fixture of the reader tests: every test starts from a fresh context.
class FreshContextTest : public ::testing::Test {
  protected:
    void SetUp() override { resetcontext(); }
};

// Reads the alignment file at `path` into the run context.
inline void readalignmentfile(const std::string &path) {
    FILE *fp = fopen(path.c_str(), "r");
    ASSERT_NE(fp, nullptr);
    readsequencefile(fp, &Maxspc, &Maxseqc, &Identif, &Namestr, &Fullname, &Seqchars);
    fclose(fp);
}

// Reads an alignment from a scratch file holding `text` into the run context.
inline void readalignmenttext(const std::string &text) {
    testsupport::TempDir dir;
    std::string path = dir.file("infile");
    testsupport::writefile(path, text);
    readalignmentfile(path);
}

// Reads an alignment holding `text` from a pipe into the run context (the
// text must fit the pipe's buffer).
inline void readalignmentpipe(const std::string &text) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    ASSERT_EQ(write(fds[1], text.data(), text.size()), (ssize_t)text.size());
    close(fds[1]);
    FILE *fp = fdopen(fds[0], "r");
    ASSERT_NE(fp, nullptr);
    readsequencefile(fp, &Maxspc, &Maxseqc, &Identif, &Namestr, &Fullname, &Seqchars);
    fclose(fp);
}

// Reads a file holding `text` in a child process, for the refusals that end
// the run.
inline testsupport::ChildRun readrefusedtext(const std::string &text) {
    testsupport::TempDir dir;
    std::string path = dir.file("infile");
    testsupport::writefile(path, text);
    return testsupport::runinchild([&] { readalignmentfile(path); });
}

// Row i of a character matrix as a string of n characters.
inline std::string row(cmatrix m, int i, int n) {
    return std::string(m[i], (size_t)n);
}

// Puts the given rows into Seqchars (all rows must have one length).
inline void setseqchars(const std::vector<std::string> &rows) {
    if (Seqchars) free_cmatrix(Seqchars);
    Maxspc = (int)rows.size();
    Maxseqc = (int)rows[0].size();
    Seqchars = new_cmatrix(Maxspc, Maxseqc);
    for (int i = 0; i < Maxspc; i++)
        for (int j = 0; j < Maxseqc; j++) Seqchars[i][j] = rows[i][j];
}

// Codes the rows of Seqchars with the current data-type settings.
inline void codeseqchars() {
    translatedataset(Maxspc, Maxseqc, &Maxsite, Seqchars, &Seqchar, &Seqgapchar, &Seqotherchar);
}

} // namespace alitest

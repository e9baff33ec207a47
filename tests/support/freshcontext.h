// Every test starts from a fresh run context: a listener calls a reset
// function before each test and again after it, so that no test sees what
// an earlier one left behind and a test program passes when all its tests
// run in one process, in any order.
#pragma once

#include <gtest/gtest.h>

namespace testsupport {

class ResetListener : public ::testing::EmptyTestEventListener {
  public:
    explicit ResetListener(void (*reset)()) : reset_(reset) {}
    void OnTestStart(const ::testing::TestInfo &) override { reset_(); }
    void OnTestEnd(const ::testing::TestInfo &) override { reset_(); }

  private:
    void (*reset_)();
};

// Installs the listener for `reset`; called once per test program during
// static initialisation (see freshcontext.cpp).
inline bool resetaroundeverytest(void (*reset)()) {
    ::testing::UnitTest::GetInstance()->listeners().Append(new ResetListener(reset));
    return true;
}

} // namespace testsupport

// Part of every test program that links the whole program library: each test
// starts and ends with resetruncontext.
#include "support/freshcontext.h"

#include "control/driver.h"

namespace {

const bool installed = testsupport::resetaroundeverytest(resetruncontext);

} // namespace

// The strict number readers: a number is taken only when all of the text is
// a number of the type that lies within the range.
#include <gtest/gtest.h>

#include <cstdint>

#include "util/numbers.h"

// Both bounds count as inside: with -3 to 1000, "-3" and "1000" are taken while "-4" and "1001"
// are refused.
TEST(StrictNumbers, IntegersWithinTheirRange) {
    struct {
        const char *text;
        bool ok;
        int64_t value;
    } cases[] = {
        {"0", true, 0},    {"17", true, 17},     {"+17", true, 17},
        {"-3", true, -3},  {"1000", true, 1000}, {"1001", false, 0},
        {"-4", false, 0},  {"", false, 0},       {"-", false, 0},
        {" 5", false, 0},  {"5 ", false, 0},     {"5x", false, 0},
        {"1e3", false, 0}, {"2.0", false, 0},    {"0x10", false, 0},
        {"inf", false, 0}, {"nan", false, 0},    {"99999999999999999999", false, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        // The start value lies outside the range, so a refused text that still stored something
        // would show; the zeros in the refused rows are never compared.
        int64_t v = 123456;
        EXPECT_EQ(parseinteger(c.text, -3, 1000, &v), c.ok);
        EXPECT_EQ(v, c.ok ? c.value : 123456);
    }
    int i = 0;
    // The largest int is taken and the next integer refused, so a value too big for the type must
    // not wrap into it.
    EXPECT_TRUE(parseint("2147483647", INT32_MIN, INT32_MAX, &i));
    EXPECT_EQ(i, 2147483647);
    EXPECT_FALSE(parseint("2147483648", INT32_MIN, INT32_MAX, &i));
}

// "0x1p1" is 2 and within the range, so it is refused for its form alone, whereas "1e2" is well
// formed but 100 exceeds the limit of 10.
TEST(StrictNumbers, RealsAreFiniteDecimalsWithinTheirRange) {
    struct {
        const char *text;
        bool ok;
        double value;
    } cases[] = {
        {"0.5", true, 0.5}, {"5", true, 5},        {".5", true, 0.5}, {"5.", true, 5},
        {"1e1", true, 10},  {"-1E-1", true, -0.1}, {"1e2", false, 0}, {"inf", false, 0},
        {"nan", false, 0},  {"0x1p1", false, 0},   {"1e", false, 0},  {".", false, 0},
        {"1.5x", false, 0}, {"1e999", false, 0},   {"", false, 0},    {"-inf", false, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        double v = -99.0;
        EXPECT_EQ(parsereal(c.text, -1.0, 10.0, &v), c.ok);
        EXPECT_EQ(v, c.ok ? c.value : -99.0);
    }
}

// Fractions are cut off, so 2.7 gives 2; zero fails here because the lower bound is 1.
TEST(StrictNumbers, CountsReadAsRealsMustFitTheirType) {
    const uint64_t max = UINT32_MAX;
    struct {
        double v;
        bool ok;
        uint64_t value;
    } cases[] = {
        {1, true, 1},
        {4294967295.0, true, 4294967295u},
        {2.7, true, 2},
        {4294967296.0, false, 0},
        {1e10, false, 0},
        {99999999999.0, false, 0},
        {0, false, 0},
        {-1, false, 0},
        {__builtin_inf(), false, 0},
        {-__builtin_inf(), false, 0},
        {__builtin_nan(""), false, 0},
        {1e30, false, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.v);
        uint64_t n = 77;
        EXPECT_EQ(realtocount(c.v, 1, max, &n), c.ok);
        EXPECT_EQ(n, c.ok ? c.value : 77u);
    }
    // Converting a double beyond the range of uint64_t is undefined, so 1.9e19, above 2^64 (about
    // 1.845e19), has to be refused before any conversion.
    uint64_t n = 0;
    EXPECT_FALSE(realtocount(1.9e19, 0, UINT64_MAX, &n));
}

// Strict reading of numbers given by the user.
#include "util/numbers.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// Plain comparisons keep the test independent of the locale and valid for negative char values.
bool isdigitchar(char c) {
    return c >= '0' && c <= '9';
}

} // namespace

bool parseinteger(const char *text, int64_t lo, int64_t hi, int64_t *value) {
    if (text == nullptr) return false;
    const char *digits = (text[0] == '-' || text[0] == '+') ? text + 1 : text;
    // Refuses an empty text or a lone sign, and leading blanks, which strtoll would skip.
    if (!isdigitchar(digits[0])) return false;
    for (const char *p = digits; *p != '\0'; p++)
        if (!isdigitchar(*p)) return false;
    // strtoll reports overflow through errno but never clears it, so a stale error would refuse a
    // good number.
    errno = 0;
    char *end = nullptr;
    const long long v = strtoll(text, &end, 10);
    if (errno != 0 || *end != '\0' || v < lo || v > hi) return false;
    *value = (int64_t)v;
    return true;
}

bool parseint(const char *text, int lo, int hi, int *value) {
    int64_t v;
    // The int bounds make the narrowing below lossless.
    if (!parseinteger(text, lo, hi, &v)) return false;
    *value = (int)v;
    return true;
}

bool parsereal(const char *text, double lo, double hi, double *value) {
    if (text == nullptr) return false;
    // Digits, one point, an exponent: the forms of a decimal number only.
    const char *p = text;
    if (*p == '-' || *p == '+') p++;
    bool digits = false;
    while (isdigitchar(*p)) p++, digits = true;
    if (*p == '.') {
        p++;
        while (isdigitchar(*p)) p++, digits = true;
    }
    // "5." and ".5" pass; "." does not.
    if (!digits) return false;
    if (*p == 'e' || *p == 'E') {
        p++;
        if (*p == '-' || *p == '+') p++;
        if (!isdigitchar(*p)) return false;
        while (isdigitchar(*p)) p++;
    }
    if (*p != '\0') return false;
    errno = 0;
    char *end = nullptr;
    const double v = strtod(text, &end);
    // The end differs from p when strtod stops early, for instance at the point under a locale
    // with a decimal comma.
    if (end != p || errno == ERANGE || !std::isfinite(v) || !(v >= lo && v <= hi)) return false;
    *value = v;
    return true;
}

bool realtocount(double v, uint64_t lo, uint64_t hi, uint64_t *value) {
    // The upper bound tests the integral part: with hi 10, 10.7 gives 10, but with lo 1, 0.9 is
    // refused.
    if (!std::isfinite(v) || !(v >= (double)lo) || !(std::floor(v) <= (double)hi)) return false;
    // With the largest hi, (double)hi is itself 2^64, and converting that value to uint64_t would
    // be undefined.
    if (std::floor(v) >= 18446744073709551616.0) return false; // 2^64: beyond every count
    const uint64_t n = (uint64_t)std::floor(v);
    // (double)hi may round up beyond hi: compare as integers as well.
    if (n < lo || n > hi) return false;
    *value = n;
    return true;
}

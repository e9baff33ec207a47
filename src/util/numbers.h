// Strict reading of numbers given by the user (command line, menu answers,
// parameter file): a number is taken only when all of it is a number of the
// setting's type and lies within the setting's range; anything else (text,
// "nan", "inf", a value beyond the type, trailing characters) is refused, so
// that no value is silently cut to what its type can hold.
#pragma once

#include <cstdint>

// text is a whole decimal integer (optional sign, at least one digit, nothing
// after it) from lo to hi: stored in *value, true. Otherwise false and
// *value unchanged.
bool parseinteger(const char *text, int64_t lo, int64_t hi, int64_t *value);
// The same for an int.
bool parseint(const char *text, int lo, int hi, int *value);
// text is a whole finite decimal number (as strtod reads it, without "inf",
// "nan" and hexadecimal forms) from lo to hi.
bool parsereal(const char *text, double lo, double hi, double *value);
// A count read as a real number (as the menu reads numbers): v is finite and
// from lo to hi; its integral part goes to *value.
bool realtocount(double v, uint64_t lo, uint64_t hi, uint64_t *value);

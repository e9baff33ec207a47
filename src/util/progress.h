// The live progress line on a terminal: while a long step runs, one line on
// standard error says what runs, how much of it is done, the share, the rate
// and the time left, rewritten at most once a second by a thread of its
// own. Nothing is written when standard error is not a terminal, and on
// ranks other than the first.
#pragma once

#include <cstdint>

// A step begins: what runs ("quartet pass", ...), the unit of its count
// ("quartets"), the total and what is done already (a resumed pass). A
// total of 0 shows the elapsed time only (a step without a count). A step
// that begins while another runs is a part of it: its end shows the outer
// step again (up to four deep).
void progressbegin(const char *what, const char *unit, uint64_t total, uint64_t done);
// The count done so far: one relaxed store, cheap enough for every block of
// a hot loop.
void progressupdate(uint64_t done);
// The step has ended: the line is cleared, or shows the step it was part of.
void progressend();
// Clears the line for other output on the terminal; the next tick draws it
// again.
void progressclear();
// Whether the line is drawn at all (standard error is a terminal).
bool progressshown();

// The text of the line for a step: what, count and total with the unit,
// share, rate per second and time left after elapsed seconds (with a total
// of 0 the elapsed time only). Kept apart for the tests.
void progresstext(char *buf, unsigned long buflen, const char *what, const char *unit,
                  uint64_t total, uint64_t first, uint64_t done, double elapsed);

// A pseudo-terminal for the code that behaves differently at a terminal
// (the renaming dialogue of the file-opening functions runs only there):
// what a user types goes in at one end, the code under test reads it as a
// terminal stream at the other.
#pragma once

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace testsupport {

struct Terminal {
    int master = -1;
    FILE *in = nullptr; // the terminal end, read by the code under test

    // The character that ends the input of a terminal (control-D) when it is
    // typed at the start of a line.
    static constexpr char ENDOFINPUT = '\x04';

    // A terminal holding the typed text, read line by line as a user's
    // typing is (without echo). in is null when no terminal can be had.
    explicit Terminal(const std::string &typed) {
        master = posix_openpt(O_RDWR | O_NOCTTY);
        if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return;
        const char *name = ptsname(master);
        const int slave = name != nullptr ? open(name, O_RDWR | O_NOCTTY) : -1;
        if (slave < 0) return;
        struct termios t;
        if (tcgetattr(slave, &t) == 0) {
            t.c_lflag &= ~(tcflag_t)(ECHO | ECHONL);
            tcsetattr(slave, TCSANOW, &t);
        }
        in = fdopen(slave, "r");
        if (!typed.empty() && write(master, typed.data(), typed.size()) != (ssize_t)typed.size()) {
            fclose(in);
            in = nullptr;
        }
    }
    ~Terminal() {
        if (in != nullptr) fclose(in);
        if (master >= 0) close(master);
    }
    Terminal(const Terminal &) = delete;
    Terminal &operator=(const Terminal &) = delete;
};

} // namespace testsupport

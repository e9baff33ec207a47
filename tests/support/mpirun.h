// Starting the program of the MPI build on several ranks: the command line
// of mpirun (Open MPI) for np ranks on one machine.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace testsupport {

// mpirun refuses to start as root unless told that it is meant.
inline void allowroot() {
    if (getuid() == 0) {
        setenv("OMPI_ALLOW_RUN_AS_ROOT", "1", 1);
        setenv("OMPI_ALLOW_RUN_AS_ROOT_CONFIRM", "1", 1);
    }
}

// The arguments of mpirun that start `program args...` on np ranks, more
// ranks than cores allowed.
inline std::vector<std::string> mpirunargs(int np, const std::string &program,
                                           const std::vector<std::string> &args) {
    allowroot();
    std::vector<std::string> all = {"--oversubscribe", "-np", std::to_string(np), program};
    all.insert(all.end(), args.begin(), args.end());
    return all;
}

} // namespace testsupport

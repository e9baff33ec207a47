// One quartet-puzzling run of the real program in a scratch directory: the
// alignment is copied as "data.phy", the menu answers go into a parameter
// file, and every file the run leaves can be read by its extension.
#pragma once

#include <string>
#include <vector>

#include "support/qpoutputs.h"
#include "support/runprog.h"

namespace testsupport {

struct QpRun {
    TempDir dir;
    RunResult r;
    std::string report, tree;
    std::vector<std::string> names;

    QpRun() = default;
    // The scratch directory goes with the object: no copies.
    QpRun(const QpRun &) = delete;
    QpRun &operator=(const QpRun &) = delete;
    // alignment: a file under tests/data, or (with inline_text) the alignment itself.
    QpRun(const std::string &alignment, const std::string &param, std::vector<std::string> extra,
          bool inline_text = false,
          const std::vector<std::pair<std::string, std::string>> &files = {}) {
        if (inline_text)
            writefile(dir.file("data.phy"), alignment);
        else
            dir.copydata(alignment, "data.phy");
        for (const auto &f : files) writefile(dir.file(f.first), f.second);
        run(param, extra);
    }
    void run(const std::string &param, std::vector<std::string> extra) {
        writefile(dir.file("param"), param);
        std::vector<std::string> args = {"data.phy", "-param=param"};
        for (auto &e : extra) args.push_back(e);
        r = runvorran(dir, args, nullptr);
        report = file("vorran");
        tree = file("tree");
        names = sequencenames(report);
    }
    std::string file(const std::string &ext) const { return readfile(dir.file("data.phy." + ext)); }
    bool exists(const std::string &ext) const { return fileexists(dir.file("data.phy." + ext)); }
};

} // namespace testsupport

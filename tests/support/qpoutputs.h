// Readers for what a quartet-puzzling run writes: the report's quartet
// statistics, tree search, consensus and bipartition sections, tree strings
// with names (clusters, support labels, lengths), and the line-oriented step
// files. They only take the texts apart; the tests decide what must hold.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace testsupport {

inline uint64_t choose(int n, int k) {
    if (n < k || k < 0) return 0;
    uint64_t r = 1;
    for (int i = 1; i <= k; i++) r = r * (uint64_t)(n - k + i) / (uint64_t)i;
    return r;
}

inline bool has(const std::string &text, const std::string &part) {
    return text.find(part) != std::string::npos;
}

inline int occurrences(const std::string &hay, const std::string &needle) {
    int n = 0;
    for (size_t p = hay.find(needle); p != std::string::npos; p = hay.find(needle, p + 1)) n++;
    return n;
}

inline std::vector<std::string> splitlines(const std::string &text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) out.push_back(line);
    return out;
}

// The text from the start of `from` up to (not including) `to`; empty when
// `from` is missing, up to the end when `to` is missing.
inline std::string section(const std::string &text, const std::string &from,
                           const std::string &to) {
    size_t a = text.find(from);
    if (a == std::string::npos) return "";
    size_t b = text.find(to, a + from.size());
    return text.substr(a, b == std::string::npos ? std::string::npos : b - a);
}

// The text after `head` up to the next empty line (line breaks removed): a
// tree string as the report prints it, broken into lines.
inline std::string paragraphafter(const std::string &text, const std::string &head) {
    size_t a = text.find(head);
    if (a == std::string::npos) return "";
    a += head.size();
    size_t b = text.find("\n\n", a);
    std::string out;
    for (char c : text.substr(a, b == std::string::npos ? std::string::npos : b - a))
        if (c != '\n') out += c;
    return out;
}

inline std::string withoutblanks(const std::string &s) {
    std::string out;
    for (char c : s)
        if (c != ' ') out += c;
    return out;
}

// The report without its time stamp, which differs between runs.
inline std::string reportbody(const std::string &report) {
    return report.substr(0, report.find("\n\nTIME STAMP"));
}

// ---- quartet statistics -----------------------------------------------------------

struct quartetrow {
    int number = 0;
    std::string name;
    long resolved = 0, partly = 0, unresolved = 0, sum = 0;
    std::string line; // as printed
};

// The per-sequence rows of the quartet statistics table and its "#quartets" row.
inline std::vector<quartetrow> quartettable(const std::string &report, quartetrow *overall) {
    std::vector<quartetrow> rows;
    std::string sec = section(report, "QUARTET STATISTICS (SEQUENCES IN INPUT ORDER)",
                              "The table shows the occurrences");
    for (const std::string &line : splitlines(sec)) {
        quartetrow r;
        char name[64];
        double p1, p2, p3;
        if (sscanf(line.c_str(), " %d %63s %ld [%lf%%] %ld [%lf%%] %ld [%lf%%] %ld", &r.number,
                   name, &r.resolved, &p1, &r.partly, &p2, &r.unresolved, &p3, &r.sum) == 9) {
            r.name = name;
            r.line = line;
            rows.push_back(r);
        } else if (overall != nullptr &&
                   sscanf(line.c_str(), "     #quartets : %ld [%lf%%] %ld [%lf%%] %ld [%lf%%] %ld",
                          &overall->resolved, &p1, &overall->partly, &p2, &overall->unresolved, &p3,
                          &overall->sum) == 7) {
            overall->line = line;
        }
    }
    return rows;
}

// The sequence names in input order, from the quartet statistics table.
inline std::vector<std::string> sequencenames(const std::string &report) {
    std::vector<std::string> names;
    for (const quartetrow &r : quartettable(report, nullptr)) names.push_back(r.name);
    return names;
}

// The number following `key` in the text (for "Analysed quartets: %lu" and
// the like); -1 when the key is missing.
inline long numberafter(const std::string &text, const std::string &key) {
    size_t p = text.find(key);
    return p == std::string::npos ? -1 : strtol(text.c_str() + p + key.size(), nullptr, 10);
}

// ---- bipartitions -----------------------------------------------------------------

struct splitline {
    std::string pattern; // without the blanks every ten sequences
    std::string printed; // the pattern as printed
    unsigned long count = 0;
    std::string ratio; // as printed, "%.3f"
    std::string rest;  // what follows the ratio
};

struct bipartitions {
    std::vector<splitline> majority, congruent, incongruent;
    std::vector<std::string> nonelines; // the " None (...)" lines, in order
    unsigned long notshown = 0;         // "(%lu other less frequent bipartitions not shown)"
};

inline bool parsesplitline(const std::string &line, splitline *s) {
    size_t colon = line.find(" : ");
    if (line.size() < 2 || line[0] != ' ' || colon == std::string::npos) return false;
    std::string pat = line.substr(1, colon - 1);
    if (pat.find_first_not_of(".* ") != std::string::npos) return false;
    s->printed = pat;
    s->pattern = withoutblanks(pat);
    const char *p = line.c_str() + colon + 3;
    char *end;
    s->count = strtoul(p, &end, 10);
    const char *open = strchr(end, '('), *close = open ? strchr(open, ')') : nullptr;
    if (open == nullptr || close == nullptr) return false;
    s->ratio = std::string(open + 1, close);
    s->rest = std::string(close + 1);
    return true;
}

inline bipartitions readbipartitions(const std::string &report) {
    bipartitions b;
    std::string sec = section(report, "\n\nBIPARTITIONS\n\n", "\n\n\n");
    std::vector<splitline> *list = &b.majority;
    for (const std::string &line : splitlines(sec)) {
        splitline s;
        if (has(line, "Congruent bipartitions occurred in 50% or less"))
            list = &b.congruent;
        else if (has(line, "Incongruent bipartitions not included"))
            list = &b.incongruent;
        else if (line.rfind(" None (", 0) == 0)
            b.nonelines.push_back(line);
        else if (sscanf(line.c_str(), "(%lu other less frequent bipartitions not shown)",
                        &b.notshown) == 1) {
        } else if (parsesplitline(line, &s))
            list->push_back(s);
    }
    return b;
}

// Two splits over the same sequences ("." = cluster) are compatible when one
// of the four combinations of sides is empty.
inline bool compatible(const std::string &x, const std::string &y) {
    bool dd = false, ds = false, sd = false, ss = false;
    for (size_t i = 0; i < x.size() && i < y.size(); i++) {
        bool a = x[i] == '.', b = y[i] == '.';
        dd |= a && b;
        ds |= a && !b;
        sd |= !a && b;
        ss |= !a && !b;
    }
    return !(dd && ds && sd && ss);
}

// ---- tree strings with names ----------------------------------------------------

struct clade {
    std::set<int> members; // sequence numbers (0-based)
    std::string label;     // support label after ")", may be empty
    std::string length;    // branch length after ":", may be empty
};

struct parsedtree {
    std::vector<std::string> leaves; // names in the order written
    std::map<std::string, std::string> leaflength;
    std::vector<clade> clades; // every parenthesised group except the whole tree
    bool ok = false;
};

// Parses a tree string over the given names: groups, labels, lengths and
// comments in square brackets (skipped).
inline parsedtree parsetree(const std::string &text, const std::vector<std::string> &names) {
    parsedtree t;
    std::vector<std::set<int>> stack;
    size_t i = 0;
    auto token = [&](void) {
        size_t j = i;
        while (j < text.size() && !strchr("(),:;[", text[j])) j++;
        std::string s = text.substr(i, j - i);
        i = j;
        return s;
    };
    auto length = [&](void) {
        if (i < text.size() && text[i] == ':') {
            i++;
            return token();
        }
        return std::string();
    };
    while (i < text.size() && text[i] != ';') {
        char c = text[i];
        if (c == '[') {
            while (i < text.size() && text[i] != ']') i++;
            i++;
        } else if (c == '(') {
            stack.emplace_back();
            i++;
        } else if (c == ')') {
            if (stack.empty()) return t;
            clade cl;
            cl.members = stack.back();
            stack.pop_back();
            i++;
            cl.label = token();
            cl.length = length();
            if (stack.empty()) break; // the whole tree
            stack.back().insert(cl.members.begin(), cl.members.end());
            t.clades.push_back(cl);
        } else if (c == ',' || c == '\n' || c == ' ') {
            i++;
        } else {
            std::string name = token();
            int k = -1;
            for (size_t m = 0; m < names.size(); m++)
                if (names[m] == name) k = (int)m;
            if (k < 0 || stack.empty()) return t;
            t.leaves.push_back(name);
            t.leaflength[name] = length();
            stack.back().insert(k);
        }
    }
    t.ok = stack.empty() && t.leaves.size() == names.size();
    return t;
}

// The split pattern of a cluster: "." for its members, "*" for the others.
inline std::string clusterpattern(const std::set<int> &members, int n) {
    std::string p((size_t)n, '*');
    for (int m : members) p[(size_t)m] = '.';
    return p;
}

// A tree string without its branch lengths (":" and the number after it).
inline std::string striplengths(const std::string &tree) {
    std::string out;
    for (size_t i = 0; i < tree.size(); i++) {
        if (tree[i] == ':') {
            while (i + 1 < tree.size() && !strchr(",);", tree[i + 1])) i++;
            continue;
        }
        out += tree[i];
    }
    return out;
}

// The value of every "[ lh=... ]" comment, in order.
inline std::vector<double> lhcomments(const std::string &text) {
    std::vector<double> out;
    for (size_t p = text.find("[ lh="); p != std::string::npos; p = text.find("[ lh=", p + 1))
        out.push_back(atof(text.c_str() + p + 5));
    return out;
}

// The tree after the "[ lh=... ]" comment of a tree-file line.
inline std::string afterlh(const std::string &line) {
    size_t p = line.find(" ]");
    return p == std::string::npos ? line : line.substr(p + 2);
}

// Support in whole percent, halves rounded up.
inline int percentof(unsigned long count, unsigned long total) {
    return (int)((200 * count + total) / (2 * total));
}

// ---- step-tree lists ----------------------------------------------------------------

// One line of the unique-tree list: "[ %d. %d %.2f %d %d %d ]" and the tree.
struct uniquetree {
    int number = 0, count = 0, id = 0, distinct = 0, steps = 0;
    std::string percent, tree;
};

inline std::vector<uniquetree> readuniquetrees(const std::string &text, bool *wellformed) {
    std::vector<uniquetree> out;
    *wellformed = true;
    for (const std::string &line : splitlines(text)) {
        uniquetree u;
        char pct[32];
        int used = 0;
        if (sscanf(line.c_str(), "[ %d. %d %31s %d %d %d ]%n", &u.number, &u.count, pct, &u.id,
                   &u.distinct, &u.steps, &used) != 6 ||
            used == 0) {
            *wellformed = false;
            continue;
        }
        u.percent = pct;
        u.tree = line.substr((size_t)used);
        out.push_back(u);
    }
    return out;
}

// One line of the chronological list: "%ld.\t1\t%d\t%d\t%d\t%d".
struct chronoline {
    long step = 0;
    int one = 0, count = 0, id = 0, distinct = 0, total = 0;
};

inline std::vector<chronoline> readchronological(const std::string &text, bool *wellformed) {
    std::vector<chronoline> out;
    *wellformed = true;
    for (const std::string &line : splitlines(text)) {
        chronoline c;
        if (sscanf(line.c_str(), "%ld.\t%d\t%d\t%d\t%d\t%d", &c.step, &c.one, &c.count, &c.id,
                   &c.distinct, &c.total) != 6 ||
            std::count(line.begin(), line.end(), '\t') != 5) {
            *wellformed = false;
            continue;
        }
        out.push_back(c);
    }
    return out;
}

// ---- quartet files --------------------------------------------------------------

inline uint64_t quartetindex(int a, int b, int c, int d) {
    return (uint64_t)a + choose(b, 2) + choose(c, 3) + choose(d, 4);
}

// The bytes of the check value that frames binary data.
inline std::string checkbytes() {
    const unsigned char check[8] = {0xAF, 0xFE, 0xAF, 0xFE, 0xAB, 0xCC, 0xAB, 0xCC};
    return std::string((const char *)check, 8);
}

// The codes of a quartet file (by quartet index) after its text header of
// the given length; empty when the framing is not as expected.
inline std::vector<int> quartetcodes(const std::string &file, size_t headerlength, int n) {
    const size_t bytes = (size_t)((choose(n, 4) + 1) / 2);
    std::vector<int> codes;
    if (file.size() != headerlength + 8 + bytes + 8 ||
        file.substr(headerlength, 8) != checkbytes() ||
        file.substr(headerlength + 8 + bytes) != checkbytes())
        return codes;
    for (uint64_t q = 0; q < choose(n, 4); q++) {
        unsigned char byte = (unsigned char)file[headerlength + 8 + (size_t)(q / 2)];
        codes.push_back(q % 2 == 0 ? byte & 0x0F : byte >> 4);
    }
    return codes;
}

} // namespace testsupport

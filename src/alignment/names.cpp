// The labels of names that share their first 10 characters, and the name
// printers that depend on them.
//
// The report's tables show a name in a field of 10 characters. Names that
// agree in their first 10 characters would look the same there, so each of
// them that is longer than the field gets a label of its own in the field:
// its first characters, "~" and a number ("Lungfish~1", "Lungfish~2"),
// unlike every other field of the alignment. A name that fits the field
// keeps it. Every other output keeps the full names.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "alignment/reader.h"
#include "util/exit.h"
#include "util/run.h"

namespace {

const int FIELD = 10;

// The name as far as the field shows it.
std::string fieldof(const char *name) {
    size_t n = strlen(name);
    return std::string(name, n < (size_t)FIELD ? n : (size_t)FIELD);
}

// The label with the given number for a name: its first characters, "~"
// and the number, 10 characters in all ("" when the number does not fit).
std::string labelof(const char *name, int number) {
    char digits[16];
    int nd = snprintf(digits, sizeof digits, "%d", number);
    int keep = FIELD - 1 - nd;
    if (keep < 0) return "";
    return fieldof(name).substr(0, (size_t)keep) + "~" + digits;
}

} // namespace

void labelnames(int num, cmatrix names, cmatrix identif) {
    // The names ordered by their field, then by their input order: names
    // that share the field are neighbours.
    std::vector<int> order((size_t)num);
    for (int i = 0; i < num; i++) order[(size_t)i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return strncmp(names[a], names[b], FIELD) < 0; });
    std::vector<char> relabel((size_t)num, 0);
    bool any = false;
    for (size_t k = 0; k < order.size();) {
        size_t e = k + 1;
        while (e < order.size() && strncmp(names[order[k]], names[order[e]], FIELD) == 0) e++;
        if (e - k > 1)
            for (size_t j = k; j < e; j++)
                if (strlen(names[order[j]]) > (size_t)FIELD) {
                    relabel[(size_t)order[j]] = 1;
                    any = true;
                }
        k = e;
    }
    if (!any) return;

    // Every field in use: those of the names that keep theirs, then each
    // label as it is given. Labels are numbered per field in input order.
    std::unordered_set<std::string> taken;
    for (int i = 0; i < num; i++)
        if (!relabel[(size_t)i]) taken.insert(fieldof(names[i]));
    std::unordered_map<std::string, int> next;
    for (int i = 0; i < num; i++) {
        if (!relabel[(size_t)i]) continue;
        std::string field = fieldof(names[i]);
        int number = next.count(field) ? next[field] : 1;
        std::string label = labelof(names[i], number);
        while (!label.empty() && taken.count(label)) label = labelof(names[i], ++number);
        if (label.empty()) {
            fprintf(stdout,
                    "\n\n\nUnable to proceed (too many sequence names share the first 10 "
                    "characters of '%s')\n\n\n",
                    names[i]);
            vr_exit(1, nullptr, 0, __FILE__, __LINE__, exit_wait_optn);
        }
        taken.insert(label);
        next[field] = number + 1;
        for (int j = 0; j < FIELD; j++)
            identif[i][j] = j < (int)label.size() ? label[(size_t)j] : ' ';
    }
}

int namelabelled(int t) {
    if (Fullname == nullptr || Identif == nullptr) return 0;
    const char *name = Fullname[t];
    size_t n = strlen(name);
    for (int j = 0; j < FIELD; j++) {
        char shown = (size_t)j < n ? name[j] : ' ';
        if (Identif[t][j] != shown) return 1;
    }
    return 0;
}

int anynamelabelled() {
    for (int t = 0; t < Maxspc; t++)
        if (namelabelled(t)) return 1;
    return 0;
}

int namesharesfield(int t) {
    const char *name = seqname(t);
    for (int u = 0; u < Maxspc; u++)
        if (u != t && strncmp(seqname(u), name, FIELD) == 0) return 1;
    return 0;
}

void fputidfield(FILE *ofp, int t) {
    if (namelabelled(t))
        fputid(ofp, t);
    else
        fputid10(ofp, t);
}

// The Robinson-Foulds distance of trees to a reference tree, for the
// accuracy figures of refine_compare.sh:
//
//     treedist [-c MINLENGTH] REFERENCE TREEFILE...
//
// prints for every TREEFILE its name and the distance between the first
// tree in it and the first tree of REFERENCE (leaves t1, t2, ... as the
// simulator names them; labels and comments ignored), then the splits of
// the other tree that the reference lacks and those it misses. With -c the
// splits of the other trees whose branches are shorter than MINLENGTH count
// as not resolved (they are left out).
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "support/simulate.h"

namespace {

using namespace testsupport;

bool firsttree(const char *path, std::string *tree) {
    std::ifstream in(path);
    if (!in) return false;
    std::stringstream ss;
    ss << in.rdbuf();
    const std::string text = ss.str();
    const size_t end = text.find(';');
    if (end == std::string::npos) return false;
    *tree = text.substr(0, end + 1);
    return true;
}

// The splits of a tree string whose branches are at least minlength long
// (the side without t1, as newicksplits gives them).
std::set<split> longsplits(const std::string &tree, int ntaxa, double minlength) {
    std::vector<std::set<int>> stack;
    std::set<split> out;
    size_t i = 0;
    while (i < tree.size() && tree[i] != ';') {
        const char c = tree[i];
        if (c == '[') {
            while (i < tree.size() && tree[i] != ']') i++;
            i++;
        } else if (c == '(') {
            stack.emplace_back();
            i++;
        } else if (c == ')') {
            split s = stack.back();
            stack.pop_back();
            i++;
            while (i < tree.size() && tree[i] != ':' && tree[i] != ',' && tree[i] != ')' &&
                   tree[i] != ';')
                i++; // a label
            double len = 0.0;
            if (i < tree.size() && tree[i] == ':') len = atof(tree.c_str() + i + 1);
            while (i < tree.size() && tree[i] != ',' && tree[i] != ')' && tree[i] != ';') i++;
            if (stack.empty()) break;
            stack.back().insert(s.begin(), s.end());
            if (len < minlength) continue;
            if (s.count(0)) {
                split other;
                for (int k = 0; k < ntaxa; k++)
                    if (!s.count(k)) other.insert(k);
                s = other;
            }
            if ((int)s.size() >= 2 && (int)s.size() <= ntaxa - 2) out.insert(s);
        } else if (c == 't' && !stack.empty()) {
            size_t j = i + 1;
            while (j < tree.size() && isdigit((unsigned char)tree[j])) j++;
            stack.back().insert(atoi(tree.c_str() + i + 1) - 1);
            i = j;
            while (i < tree.size() && tree[i] != ',' && tree[i] != ')') i++;
        } else {
            i++;
        }
    }
    return out;
}

int leaves(const std::string &tree) {
    int n = 0;
    for (size_t i = 0; i < tree.size(); i++)
        if (tree[i] == 't' && (i == 0 || tree[i - 1] == '(' || tree[i - 1] == ',')) n++;
    return n;
}

} // namespace

int main(int argc, char **argv) {
    double minlength = 0.0;
    int first = 1;
    if (argc > 2 && std::string(argv[1]) == "-c") {
        minlength = atof(argv[2]);
        first = 3;
    }
    if (argc < first + 2) {
        fprintf(stderr, "usage: treedist [-c MINLENGTH] REFERENCE TREEFILE...\n");
        return 2;
    }
    std::string ref;
    if (!firsttree(argv[first], &ref)) {
        fprintf(stderr, "treedist: no tree in %s\n", argv[first]);
        return 1;
    }
    const int n = leaves(ref);
    const std::set<split> truth = newicksplits(ref, n);
    for (int i = first + 1; i < argc; i++) {
        std::string tree;
        if (!firsttree(argv[i], &tree)) {
            fprintf(stderr, "treedist: no tree in %s\n", argv[i]);
            return 1;
        }
        const std::set<split> other =
            minlength > 0.0 ? longsplits(tree, n, minlength) : newicksplits(tree, n);
        int wrong = 0, missing = 0;
        for (const split &s : other) wrong += truth.count(s) ? 0 : 1;
        for (const split &s : truth) missing += other.count(s) ? 0 : 1;
        printf("%s %d %d %d\n", argv[i], wrong + missing, wrong, missing);
    }
    return 0;
}

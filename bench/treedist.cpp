// The Robinson-Foulds distance of trees to a reference tree, for the
// accuracy figures of refine_compare.sh:
//
//     treedist REFERENCE TREEFILE...
//
// prints for every TREEFILE its name and the distance between the first
// tree in it and the first tree of REFERENCE (leaves t1, t2, ... as the
// simulator names them; lengths, labels and comments ignored), then the
// splits of the other tree that the reference lacks and those it misses.
#include <cstdio>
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

int leaves(const std::string &tree) {
    int n = 0;
    for (size_t i = 0; i < tree.size(); i++)
        if (tree[i] == 't' && (i == 0 || tree[i - 1] == '(' || tree[i - 1] == ',')) n++;
    return n;
}

} // namespace

int main(int argc, char **argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: treedist REFERENCE TREEFILE...\n");
        return 2;
    }
    std::string ref;
    if (!firsttree(argv[1], &ref)) {
        fprintf(stderr, "treedist: no tree in %s\n", argv[1]);
        return 1;
    }
    const int n = leaves(ref);
    const std::set<split> truth = newicksplits(ref, n);
    for (int i = 2; i < argc; i++) {
        std::string tree;
        if (!firsttree(argv[i], &tree)) {
            fprintf(stderr, "treedist: no tree in %s\n", argv[i]);
            return 1;
        }
        const std::set<split> other = newicksplits(tree, n);
        int wrong = 0, missing = 0;
        for (const split &s : other) wrong += truth.count(s) ? 0 : 1;
        for (const split &s : truth) missing += other.count(s) ? 0 : 1;
        printf("%s %d %d %d\n", argv[i], wrong + missing, wrong, missing);
    }
    return 0;
}

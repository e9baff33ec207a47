// Shared set-up of the tree-list and consensus tests: taxon names, step trees
// (the branch records of a puzzling step) built from parenthesised strings,
// random unrooted trees, and the tests' own split code.
//
// A step-tree string is rooted at a leaf: "(r,(x,y))" with r the root leaf
// and (x,y) the subtree below the root branch; taxa are 0-based numbers.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "alignment/reader.h"
#include "consensus/consensus.h"
#include "tree/steptree.h"
#include "tree/tree.h"
#include "support/capture.h"

namespace constest {

// Installs n taxa named by `names` (or T0, T1, ... when empty).
inline void settaxa(int n, const std::vector<std::string> &names = {}) {
    free_cmatrix(Identif);
    free_cmatrix(Namestr);
    Maxspc = n;
    Identif = new_cmatrix(n, 10);
    Namestr = new_cmatrix(n, 11);
    for (int t = 0; t < n; t++) {
        std::string name = "T";
        if (t < (int)names.size())
            name = names[t];
        else
            name.append(std::to_string(t));
        memset(Identif[t], ' ', 10);
        memcpy(Identif[t], name.data(), std::min<size_t>(name.size(), 10));
        snprintf(Namestr[t], 11, "%s", name.c_str());
    }
}

// The branch records of one step tree, with the leaf table and root leaf.
struct steptree {
    int n = 0;
    ONEEDGE *edge = nullptr;
    ivector edgeofleaf = nullptr;
    int rootleaf = -1;

    steptree() = default;
    steptree(const steptree &) = delete;
    steptree &operator=(const steptree &) = delete;
    ~steptree() {
        if (edge == nullptr) return;
        for (int e = 0; e < 2 * n - 3; e++) {
            free_ivector(edge[e].split);
            free_ulivector(edge[e].ppenaltyarr);
            free_ulivector(edge[e].pbonusarr);
            free_ulivector(edge[e].pmissingarr);
        }
        delete[] edge;
        free_ivector(edgeofleaf);
    }
};

namespace detail {

struct pnode {
    int left = -1, right = -1, taxon = -1, parent = -1;
};

inline int parsesub(const std::string &s, size_t &i, std::vector<pnode> &nodes) {
    int me = (int)nodes.size();
    nodes.push_back(pnode());
    if (s[i] == '(') {
        i++;
        int l = parsesub(s, i, nodes);
        EXPECT_EQ(s[i], ',') << s;
        i++;
        int r = parsesub(s, i, nodes);
        EXPECT_EQ(s[i], ')') << s;
        i++;
        nodes[me].left = l;
        nodes[me].right = r;
        nodes[l].parent = nodes[r].parent = me;
    } else {
        size_t j = i;
        while (j < s.size() && isdigit((unsigned char)s[j])) j++;
        EXPECT_GT(j, i) << s;
        nodes[me].taxon = std::stoi(s.substr(i, j - i));
        i = j;
    }
    return me;
}

inline void collect(const std::vector<pnode> &nodes, int v, std::vector<int> &out) {
    if (nodes[v].taxon >= 0) {
        out.push_back(nodes[v].taxon);
        return;
    }
    collect(nodes, nodes[v].left, out);
    collect(nodes, nodes[v].right, out);
}

} // namespace detail

// Builds the records of the step tree `s` over n taxa. Record i of the
// parse (pre-order, the root branch first) is put at index order[i] (the
// identity when order is empty), so that tests can vary the array layout.
inline void buildsteptree(steptree &t, const std::string &s, int n,
                          const std::vector<int> &order = {}) {
    using detail::pnode;
    ASSERT_EQ(s.front(), '(');
    size_t i = 1;
    size_t j = i;
    while (isdigit((unsigned char)s[j])) j++;
    int rootleaf = std::stoi(s.substr(i, j - i));
    ASSERT_EQ(s[j], ',');
    i = j + 1;
    std::vector<pnode> nodes;
    int top = detail::parsesub(s, i, nodes);
    ASSERT_EQ(s.substr(i), ")");
    ASSERT_EQ((int)nodes.size(), 2 * n - 3) << s;
    ASSERT_GE(nodes[top].left, 0) << "the root branch needs two children: " << s;

    int m = 2 * n - 3;
    std::vector<int> idx(m);
    for (int k = 0; k < m; k++) idx[k] = order.empty() ? k : order[k];
    t.n = n;
    t.rootleaf = rootleaf;
    t.edge = new ONEEDGE[m]();
    t.edgeofleaf = new_ivector(n);
    for (int k = 0; k < n; k++) t.edgeofleaf[k] = -1;
    for (int k = 0; k < m; k++) {
        ONEEDGE &e = t.edge[idx[k]];
        e.numedge = idx[k];
        e.split = new_ivector(n);
        e.ppenaltyarr = new_ulivector(n);
        e.pbonusarr = new_ulivector(n);
        e.pmissingarr = new_ulivector(n);
        const pnode &p = nodes[k];
        e.up = p.parent >= 0 ? &t.edge[idx[p.parent]] : nullptr;
        e.downleft = p.left >= 0 ? &t.edge[idx[p.left]] : nullptr;
        e.downright = p.right >= 0 ? &t.edge[idx[p.right]] : nullptr;
        e.taxon = k == top ? rootleaf : p.taxon;
        std::vector<int> below;
        detail::collect(nodes, k, below);
        std::vector<bool> isbelow(n, false);
        for (int b : below) isbelow[b] = true;
        e.downsize = (int)below.size();
        e.upsize = n - e.downsize;
        int u = 0;
        for (int x = 0; x < n; x++)
            if (!isbelow[x]) e.split[u++] = x;
        std::sort(below.begin(), below.end());
        for (int b = 0; b < e.downsize; b++) e.split[n - e.downsize + b] = below[b];
        if (p.taxon >= 0) {
            ASSERT_EQ(t.edgeofleaf[p.taxon], -1) << "taxon twice: " << s;
            t.edgeofleaf[p.taxon] = idx[k];
        }
    }
    ASSERT_EQ(t.edgeofleaf[rootleaf], -1) << "root leaf twice: " << s;
    t.edgeofleaf[rootleaf] = idx[top];
    for (int k = 0; k < n; k++) ASSERT_GE(t.edgeofleaf[k], 0) << "taxon " << k << " missing";
    // Record invariants: the root branch carries the root leaf above all others.
    const ONEEDGE &root = t.edge[t.edgeofleaf[rootleaf]];
    ASSERT_EQ(root.up, nullptr);
    ASSERT_EQ(root.upsize, 1);
    ASSERT_EQ(root.split[0], rootleaf);
}

// An unrooted binary tree: leaves 0 .. n-1, inner vertices from n on.
struct utree {
    int n = 0;
    std::vector<std::vector<int>> adj;
};

// A random unrooted binary tree over n taxa (random insertion order and branches).
inline utree randomutree(int n, std::mt19937 &rng) {
    utree u;
    u.n = n;
    u.adj.assign(2 * n - 2, {});
    std::vector<std::pair<int, int>> edges;
    std::vector<int> taxa(n);
    for (int k = 0; k < n; k++) taxa[k] = k;
    std::shuffle(taxa.begin(), taxa.end(), rng);
    int c = n;
    for (int k = 0; k < 3; k++) edges.push_back({taxa[k], c});
    int next = n + 1;
    for (int k = 3; k < n; k++) {
        auto &e = edges[std::uniform_int_distribution<int>(0, (int)edges.size() - 1)(rng)];
        int a = e.first, b = e.second, v = next++;
        e = {a, v};
        edges.push_back({v, b});
        edges.push_back({v, taxa[k]});
    }
    for (auto &e : edges) {
        u.adj[e.first].push_back(e.second);
        u.adj[e.second].push_back(e.first);
    }
    return u;
}

// The step-tree string of u rooted at leaf r; each inner vertex's two
// children are swapped at random when rng is given.
inline std::string render(const utree &u, int r, std::mt19937 *rng = nullptr) {
    std::function<std::string(int, int)> sub = [&](int v, int from) -> std::string {
        if (v < u.n) return std::to_string(v);
        std::vector<int> ch;
        for (int w : u.adj[v])
            if (w != from) ch.push_back(w);
        if (rng != nullptr && (*rng)() % 2) std::swap(ch[0], ch[1]);
        std::string s = "(";
        s.append(sub(ch[0], v)).append(",").append(sub(ch[1], v)).append(")");
        return s;
    };
    std::string s = "(";
    s.append(std::to_string(r)).append(",").append(sub(u.adj[r][0], r)).append(")");
    return s;
}

// The splits of u as patterns over the taxa: '.' for the side without the
// outgroup, '*' for the outgroup's side; trivial splits left out.
inline std::set<std::string> utreesplits(const utree &u, int outgrp) {
    std::set<std::string> out;
    std::function<void(int, int, std::string &)> leaves = [&](int v, int from, std::string &p) {
        if (v < u.n) {
            p[v] = '.';
            return;
        }
        for (int w : u.adj[v])
            if (w != from) leaves(w, v, p);
    };
    for (int v = u.n; v < (int)u.adj.size(); v++)
        for (int w : u.adj[v]) {
            if (w < u.n || w < v) continue;
            std::string p(u.n, '*');
            leaves(w, v, p);
            if (p[outgrp] == '.')
                for (char &ch : p) ch = ch == '.' ? '*' : '.';
            out.insert(p);
        }
    return out;
}

// The splits displayed by a tree string in parenthesised form with 1-based
// numbers (or names given by `names`), as patterns oriented by outgrp.
inline std::set<std::string> stringsplits(const std::string &s, int n, int outgrp,
                                          const std::vector<std::string> &names = {}) {
    std::set<std::string> out;
    std::vector<std::vector<int>> stack;
    std::string token;
    auto flush = [&]() {
        if (token.empty()) return;
        int t = -1;
        if (names.empty())
            t = std::stoi(token) - 1;
        else
            t = (int)(std::find(names.begin(), names.end(), token) - names.begin());
        EXPECT_TRUE(t >= 0 && t < n) << token;
        stack.back().push_back(t);
        token.clear();
    };
    for (size_t i = 0; i < s.size(); i++) {
        char ch = s[i];
        if (ch == '(') {
            stack.push_back({});
        } else if (ch == ',' || ch == '\n') {
            flush();
        } else if (ch == ')') {
            flush();
            std::vector<int> group = stack.back();
            stack.pop_back();
            while (i + 1 < s.size() && isdigit((unsigned char)s[i + 1]) && !names.empty()) i++;
            if (stack.empty()) break;
            stack.back().insert(stack.back().end(), group.begin(), group.end());
            if ((int)group.size() >= 2 && (int)group.size() <= n - 2) {
                std::string p(n, '*');
                for (int t : group) p[t] = '.';
                if (p[outgrp] == '.')
                    for (char &c2 : p) c2 = c2 == '.' ? '*' : '.';
                out.insert(p);
            }
        } else if (ch != ';') {
            token += ch;
        }
    }
    return out;
}

using testsupport::capturestderr;
using testsupport::capturewriter;

// A new string buffer holding s, as the tree list expects.
inline char *newstring(const std::string &s) {
    cvector c = new_cvector((int)s.size() + 1);
    memcpy(c, s.c_str(), s.size() + 1);
    return c;
}

} // namespace constest

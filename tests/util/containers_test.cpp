// Tests of the zero-filled containers: zeroing, the contiguous row and plane
// layout for all four element types, and the out-of-memory stop.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <climits>
#include <cstdio>
#include <string>

#include "support/capture.h"
#include "util/containers.h"

namespace {

// The allocation functions of one element type, so that every layout test
// runs for doubles, chars, ints and ulis alike.
struct DoubleKind {
    typedef double T;
    static T *vec(int n) { return new_dvector(n); }
    static T **mat(int r, int c) { return new_dmatrix(r, c); }
    static T ***cube(int t, int r, int c) { return new_dcube(t, r, c); }
    static void free(T *v) { free_dvector(v); }
    static void free(T **m) { free_dmatrix(m); }
    static void free(T ***c) { free_dcube(c); }
};
struct CharKind {
    typedef char T;
    static T *vec(int n) { return new_cvector(n); }
    static T **mat(int r, int c) { return new_cmatrix(r, c); }
    static T ***cube(int t, int r, int c) { return new_ccube(t, r, c); }
    static void free(T *v) { free_cvector(v); }
    static void free(T **m) { free_cmatrix(m); }
    static void free(T ***c) { free_ccube(c); }
};
struct IntKind {
    typedef int T;
    static T *vec(int n) { return new_ivector(n); }
    static T **mat(int r, int c) { return new_imatrix(r, c); }
    static T ***cube(int t, int r, int c) { return new_icube(t, r, c); }
    static void free(T *v) { free_ivector(v); }
    static void free(T **m) { free_imatrix(m); }
    static void free(T ***c) { free_icube(c); }
};
struct UliKind {
    typedef uli T;
    static T *vec(int n) { return new_ulivector(n); }
    static T **mat(int r, int c) { return new_ulimatrix(r, c); }
    static T ***cube(int t, int r, int c) { return new_ulicube(t, r, c); }
    static void free(T *v) { free_ulivector(v); }
    static void free(T **m) { free_ulimatrix(m); }
    static void free(T ***c) { free_ulicube(c); }
};

template <typename K> class Containers : public testing::Test {};
typedef testing::Types<DoubleKind, CharKind, IntKind, UliKind> Kinds;
TYPED_TEST_SUITE(Containers, Kinds);

} // namespace

TYPED_TEST(Containers, VectorIsZeroed) {
    typedef typename TypeParam::T T;
    T *v = TypeParam::vec(37);
    for (int i = 0; i < 37; i++) EXPECT_EQ(v[i], (T)0) << "element " << i;
    TypeParam::free(v);
}

TYPED_TEST(Containers, MatrixThreeByFour) {
    typedef typename TypeParam::T T;
    T **m = TypeParam::mat(3, 4);
    EXPECT_EQ(m[2] - m[0], 8);
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(m[i], m[0] + 4 * i) << "row " << i;
        for (int j = 0; j < 4; j++) EXPECT_EQ(m[i][j], (T)0) << i << "," << j;
    }
    // Row 0 addresses the whole block, row after row.
    for (int k = 0; k < 12; k++) m[0][k] = (T)(k + 1);
    EXPECT_EQ(m[1][0], (T)5);
    EXPECT_EQ(m[2][3], (T)12);
    TypeParam::free(m);
}

TYPED_TEST(Containers, CubeOfOneByOneIsASingleRow) {
    typedef typename TypeParam::T T;
    for (int n : {1, 2, 100}) {
        T ***c = TypeParam::cube(1, 1, n);
        for (int k = 0; k < n; k++) EXPECT_EQ(c[0][0][k], (T)0) << "n " << n << " k " << k;
        for (int k = 0; k < n; k++) c[0][0][k] = (T)1;
        TypeParam::free(c);
    }
}

TYPED_TEST(Containers, CubeTwoByThreeByFourLayout) {
    typedef typename TypeParam::T T;
    T ***c = TypeParam::cube(2, 3, 4);
    EXPECT_EQ(c[1] - c[0], 3); // plane pointers step by nrow row pointers
    for (int i = 0; i < 2; i++)
        for (int j = 0; j < 3; j++) {
            EXPECT_EQ(c[i][j], c[0][0] + (i * 3 + j) * 4) << i << "," << j;
            for (int k = 0; k < 4; k++) EXPECT_EQ(c[i][j][k], (T)0) << i << "," << j << "," << k;
        }
    for (int k = 0; k < 24; k++) c[0][0][k] = (T)(k + 1);
    EXPECT_EQ(c[1][0][0], (T)13);
    EXPECT_EQ(c[1][2][3], (T)24);
    TypeParam::free(c);
}

// ---- out-of-memory stop ----

// Under AddressSanitizer a request that cannot be met ends the process with a
// sanitizer report unless the allocator may return null; with this default
// (the environment's ASAN_OPTIONS still override it) calloc returns null as
// without the sanitizer, and the out-of-memory stop is what the tests see.
#if defined(__SANITIZE_ADDRESS__)
#define VORRAN_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VORRAN_ASAN 1
#endif
#endif
#ifdef VORRAN_ASAN
extern "C" const char *__asan_default_options() {
    return "allocator_may_return_null=1";
}
#endif

namespace {

// In the child: cap the address space so that a request of a few gigabytes
// cannot be met.
void limitmemory() {
    long pages = 0;
    if (FILE *f = fopen("/proc/self/statm", "r")) {
        if (fscanf(f, "%ld", &pages) != 1) pages = 0;
        fclose(f);
    }
    struct rlimit lim;
    lim.rlim_cur = lim.rlim_max = (rlim_t)pages * 4096 + ((rlim_t)512 << 20);
    setrlimit(RLIMIT_AS, &lim);
}

const char *OOMHINT =
    "Hint for Macintosh users:\n"
    "Use the <Get Info> command of the Finder to increase the memory partition!\n\n";

} // namespace

TEST(OutOfMemory, MaerrorMessageAndExitCode) {
    testsupport::ChildRun r = testsupport::runinchild([] { maerror("some table"); });
    EXPECT_EQ(r.exitcode, 1);
    EXPECT_EQ(r.out,
              std::string("\n\n\nUnable to proceed (lack of memory: some table)\n\n") + OOMHINT);
}

// A failed allocation ends the run with the out-of-memory message, which
// names the allocation function.
TEST(OutOfMemory, FailedAllocationNamesTheFunction) {
    const int big = 600000000; // 600 million elements: gigabytes for every element type
    struct {
        const char *function;
        void (*alloc)();
    } cases[] = {
        {"new_dvector", [] { new_dvector(big); }},
        {"new_dmatrix", [] { new_dmatrix(1, big); }},
        {"new_dcube", [] { new_dcube(1, 1, big); }},
        {"new_cvector", [] { new_cvector(INT_MAX); }},
        {"new_cmatrix", [] { new_cmatrix(big, 1); }},
        {"new_ccube", [] { new_ccube(1, big, 1); }},
        {"new_ivector", [] { new_ivector(big); }},
        {"new_icube", [] { new_icube(1, 1, big); }},
        {"new_ulimatrix", [] { new_ulimatrix(2, big); }},
        {"new_ulicube", [] { new_ulicube(big, 1, 1); }},
    };
    const std::string head = "\n\n\nUnable to proceed (lack of memory: ";
    const std::string tail = std::string(")\n\n") + OOMHINT;
    for (auto c : cases) {
        testsupport::ChildRun r = testsupport::runinchild([&] {
            limitmemory();
            c.alloc();
        });
        EXPECT_EQ(r.exitcode, 1) << c.function;
        ASSERT_GT(r.out.size(), head.size() + tail.size()) << c.function;
        EXPECT_EQ(r.out.substr(0, head.size()), head) << r.out;
        EXPECT_EQ(r.out.substr(r.out.size() - tail.size()), tail) << r.out;
        std::string name = r.out.substr(head.size(), r.out.size() - head.size() - tail.size());
        EXPECT_NE(name.find(c.function), std::string::npos) << name;
    }
}

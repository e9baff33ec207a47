// Run-time choice of the instruction set for loops that vectorise.
//
// A function marked VECTORCLONES is compiled twice, for the x86-64 baseline
// (SSE2) and for AVX2, and the dynamic loader binds the version that the
// processor supports; the one binary runs on every x86-64 machine and uses
// the wider vector units where they exist. Both versions perform the same
// floating-point operations in the same order (the compiler reorders no
// sums, and AVX2 without FMA contracts no multiply-add), so they give the
// same values to the last bit. Helpers inlined into such a function are
// compiled with it: mark them VECTORINLINE.
#pragma once

#ifndef VECTORCLONES // a build may define it, empty, to compile the baseline alone
#if defined(__x86_64__) && defined(__has_attribute)
#if __has_attribute(target_clones)
#define VECTORCLONES __attribute__((target_clones("avx2", "default")))
#endif
#endif
#endif
#ifndef VECTORCLONES
#define VECTORCLONES
#endif

#define VECTORINLINE inline __attribute__((always_inline))

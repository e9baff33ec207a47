// Run-time choice of the instruction set for loops that vectorise.
//
// A function marked VECTORCLONES is compiled once for the x86-64 baseline
// (SSE2), once for AVX2 and, with VECTORCLONES_AVX512 defined (the default
// build defines it where the compiler has AVX-512, CMakeLists.txt), once for
// AVX-512, and the dynamic loader binds the version that the
// processor supports; the one binary runs on every x86-64 machine and uses
// the wider vector units where they exist. All versions perform the same
// floating-point operations in the same order: the compiler reorders no
// sums, and the one file that uses these clones (likelihood/kernels.cpp) is
// compiled with -ffp-contract=off, so that no multiply-add is fused where
// the instruction set has fused ones (AVX-512 does). So they give the same
// values to the last bit. Helpers inlined into such a function are compiled
// with it: mark them VECTORINLINE.
#pragma once

#ifndef VECTORCLONES // a build may define it, empty, to compile the baseline alone
#if defined(__x86_64__) && defined(__has_attribute)
#if __has_attribute(target_clones)
#ifdef VECTORCLONES_AVX512
#define VECTORCLONES __attribute__((target_clones("avx512f", "avx2", "default")))
#else
#define VECTORCLONES __attribute__((target_clones("avx2", "default")))
#endif
#endif
#endif
#endif
#ifndef VECTORCLONES
#define VECTORCLONES
#endif

#define VECTORINLINE inline __attribute__((always_inline))

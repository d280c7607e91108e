#pragma once

// Which of Highway's x86-64 instruction sets this processor runs, for the vector files that
// choose their instruction set themselves (kiss_marks_vector.cpp says why): the features each
// set is compiled for (hwy/ops/set_macros-inl.h), from the compiler's check of the processor,
// which also asks whether the system saves the wide registers. Each set needs those of the one
// below it too.

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))

#include <cpuid.h>  // the compiler's, for the one feature its check does not name

namespace tarn {

enum class X86VectorLevel { None, Ssse3, Sse4, Avx2, Avx3 };

// Not every compiler's check knows this feature by name: CPUID leaf 1, ECX bit 29.
inline bool x86HasF16c() {
    unsigned eax = 0;
    unsigned ebx = 0;
    unsigned ecx = 0;
    unsigned edx = 0;
    return __get_cpuid(1, &eax, &ebx, &ecx, &edx) != 0 && (ecx & bit_F16C) != 0;
}

// The widest set whose features the processor has.
inline X86VectorLevel x86VectorLevel() {
    __builtin_cpu_init();
    const bool ssse3 = __builtin_cpu_supports("sse2") && __builtin_cpu_supports("ssse3");
    const bool sse4 = ssse3 && __builtin_cpu_supports("sse4.1") &&
                      __builtin_cpu_supports("sse4.2") && __builtin_cpu_supports("pclmul") &&
                      __builtin_cpu_supports("aes");
    const bool avx2 = sse4 && __builtin_cpu_supports("avx") && __builtin_cpu_supports("avx2") &&
                      __builtin_cpu_supports("bmi") && __builtin_cpu_supports("bmi2") &&
                      __builtin_cpu_supports("fma") && x86HasF16c();
    const bool avx3 = avx2 && __builtin_cpu_supports("avx512f") &&
                      __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512dq") &&
                      __builtin_cpu_supports("avx512bw");
    return avx3   ? X86VectorLevel::Avx3
           : avx2 ? X86VectorLevel::Avx2
           : sse4 ? X86VectorLevel::Sse4
           : ssse3 ? X86VectorLevel::Ssse3
                   : X86VectorLevel::None;
}

}  // namespace tarn

#endif

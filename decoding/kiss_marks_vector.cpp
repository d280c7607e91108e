// The vector scanner, built with Google Highway for every instruction set it knows of; the
// processor's best one is chosen at the first call. Highway compiles this file once per
// instruction set (foreach_target.h includes it again for each); HWY_ONCE marks the part that
// is compiled only once.
//
// On x86-64 the choice is made here (x86_vector_level.h). Highway's own choice lives in its
// shared library, and Debian's build of it calibrates a timer when it is loaded, which cost
// every start of tarn-tlm about 3 ms; without the library, nothing of it is loaded. On ARM,
// whose NEON set needs the AES extension that only the system can be asked about, Highway
// chooses.

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "decoding/kiss_marks_vector.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include <bit>
#include <cstring>

#include "decoding/kiss_frame.h"
#include "decoding/kiss_marks.h"
#include "decoding/x86_vector_level.h"

HWY_BEFORE_NAMESPACE();
namespace tarn::HWY_NAMESPACE {

namespace hn = hwy::HWY_NAMESPACE;

#include "decoding/mark_vectors-inl.h"

// Each vector of N bytes gives N mask bits, stored as N / 8 bytes in lane order; the bytes
// of a word, lowest first, are then the word's bits from bit 0 up. The zeros after the last
// bytes mark nothing.
void markKissBytesVector(const std::uint8_t* bytes, std::size_t size, std::uint64_t* fends,
                         std::uint64_t* fescs) {
    if (size == 0) {
        return;
    }
    fends[markBlocks(size) - 1] = 0;  // the mask bytes of a last, partial block leave the rest 0
    fescs[markBlocks(size) - 1] = 0;
    auto* fendBits = reinterpret_cast<std::uint8_t*>(fends);
    auto* fescBits = reinterpret_cast<std::uint8_t*>(fescs);
    const hn::CappedTag<std::uint8_t, kMarkBlockBytes> d;
    const auto fend = hn::Set(d, kFend);
    const auto fesc = hn::Set(d, kFesc);
    const auto mark = [&](const std::uint8_t* from, std::size_t at) {
        const auto v = hn::LoadU(d, from);
        hn::StoreMaskBits(d, hn::Eq(v, fend), fendBits + at / 8);
        hn::StoreMaskBits(d, hn::Eq(v, fesc), fescBits + at / 8);
    };
    if (!markInVectors(bytes, size, hn::Lanes(d), mark)) {
        markKissBytesPortable(std::span(bytes, size), fends, fescs);
    }
}

std::int64_t chosenTarget() {
    return HWY_TARGET;
}

}  // namespace tarn::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace tarn {

#if HWY_ARCH_X86_64 && (defined(__GNUC__) || defined(__clang__))

namespace {

using Marker = void (*)(const std::uint8_t*, std::size_t, std::uint64_t*, std::uint64_t*);

void markPortably(const std::uint8_t* bytes, std::size_t size, std::uint64_t* fends,
                  std::uint64_t* fescs) {
    markKissBytesPortable(std::span(bytes, size), fends, fescs);
}

struct Choice {
    Marker mark;
    const char* name;
};

// The widest instruction set built here that the processor runs.
Choice choose() {
    const X86VectorLevel level = x86VectorLevel();
    [[maybe_unused]] const bool avx3 = level >= X86VectorLevel::Avx3;
    [[maybe_unused]] const bool avx2 = level >= X86VectorLevel::Avx2;
    [[maybe_unused]] const bool sse4 = level >= X86VectorLevel::Sse4;
    [[maybe_unused]] const bool ssse3 = level >= X86VectorLevel::Ssse3;
#if HWY_TARGETS & HWY_AVX3
    if (avx3) {
        return {&N_AVX3::markKissBytesVector, hwy::TargetName(HWY_AVX3)};
    }
#endif
#if HWY_TARGETS & HWY_AVX2
    if (avx2) {
        return {&N_AVX2::markKissBytesVector, hwy::TargetName(HWY_AVX2)};
    }
#endif
#if HWY_TARGETS & HWY_SSE4
    if (sse4) {
        return {&N_SSE4::markKissBytesVector, hwy::TargetName(HWY_SSE4)};
    }
#endif
#if HWY_TARGETS & HWY_SSSE3
    if (ssse3) {
        return {&N_SSSE3::markKissBytesVector, hwy::TargetName(HWY_SSSE3)};
    }
#endif
    return {&markPortably, "portable"};
}

const Choice& chosen() {
    static const Choice choice = choose();
    return choice;
}

}  // namespace

void markKissBytes(std::span<const std::uint8_t> bytes, std::uint64_t* fends,
                   std::uint64_t* fescs) {
    chosen().mark(bytes.data(), bytes.size(), fends, fescs);
}

const char* kissScannerName() {
    return chosen().name;
}

#else

HWY_EXPORT(markKissBytesVector);
HWY_EXPORT(chosenTarget);

void markKissBytes(std::span<const std::uint8_t> bytes, std::uint64_t* fends,
                   std::uint64_t* fescs) {
    HWY_DYNAMIC_DISPATCH(markKissBytesVector)(bytes.data(), bytes.size(), fends, fescs);
}

const char* kissScannerName() {
    return hwy::TargetName(HWY_DYNAMIC_DISPATCH(chosenTarget)());
}

#endif

}  // namespace tarn
#endif

// The text of frame lists and of the database's JSON, a vector at a time, built with Google
// Highway for every instruction set it knows of like the KISS scanner (kiss_marks_vector.cpp
// says how the set is chosen); the processor's best one is chosen at the first call.
//
// The hexadecimal digits of frame lists are decoded and checked so. Each vector of N
// characters: t = c - '0' is a digit's value when at most 9; l = (c | 0x20) - 'a' is a
// letter's value less 10 when at most 5 (c | 0x20 is a to f exactly for a to f and A to F);
// both wrap around for every other character, also those above 0x7F, so each test is one
// saturating subtraction. The N nibbles, first digit of each pair in the lower byte of a
// 16-bit lane, give N / 2 bytes.

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "decoding/text_vector.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "decoding/frame_list.h"
#include "decoding/json_marks.h"
#include "decoding/x86_vector_level.h"

HWY_BEFORE_NAMESPACE();
namespace tarn::HWY_NAMESPACE {

namespace hn = hwy::HWY_NAMESPACE;

std::size_t hexRunVector(const char* text, std::size_t size, std::uint8_t* out) {
#if HWY_TARGET == HWY_SCALAR
    return decodeHexRunPortable(std::string_view(text, size), out);
#else
    const hn::ScalableTag<std::uint8_t> d;
    const hn::Repartition<std::int16_t, decltype(d)> d16;
    const hn::Rebind<std::uint8_t, decltype(d16)> dHalf;
    const std::size_t lanes = hn::Lanes(d);
    const auto bytes = reinterpret_cast<const std::uint8_t*>(text);
    const auto zero = hn::Zero(d);
    const auto digitZero = hn::Set(d, '0');
    const auto letterA = hn::Set(d, 'a');
    const auto lowerCase = hn::Set(d, 0x20);
    const auto nine = hn::Set(d, 9);
    const auto five = hn::Set(d, 5);
    const auto ten = hn::Set(d, 10);
    const auto lowByte = hn::Set(d16, 0xFF);
    // The bytes of one vector of characters, and which of them are digits.
    const auto decode = [&](const std::uint8_t* from, auto& valid) {
        const auto c = hn::LoadU(d, from);
        const auto t = hn::Sub(c, digitZero);
        const auto l = hn::Sub(hn::Or(c, lowerCase), letterA);
        const auto isDigit = hn::Eq(hn::SaturatedSub(t, nine), zero);
        const auto isLetter = hn::Eq(hn::SaturatedSub(l, five), zero);
        valid = hn::Or(isDigit, isLetter);
        const auto nibbles = hn::BitCast(d16, hn::IfThenElse(isDigit, t, hn::Add(l, ten)));
        // Nibbles are at most 15, so the arithmetic shift brings in zeros.
        const auto pairs =
            hn::Or(hn::ShiftLeft<4>(hn::And(nibbles, lowByte)), hn::ShiftRight<8>(nibbles));
        return hn::DemoteTo(dHalf, pairs);
    };
    // The digits of the vector at `from` up to its first other character, of which there is one;
    // `whole` when the vector lies within the text, so that its bytes have room in `out`: they
    // are stored whole then. (A store of the digits' bytes alone, BlendedStore, is one
    // instruction with AVX-512 but takes MASKMOVDQU below it, which bypasses the cache and cost
    // a line of the list some 25 ns with AVX2.)
    const auto lastDigits = [&](const std::uint8_t* from, std::size_t at, bool whole) {
        auto valid = hn::FirstN(d, 0);
        const auto value = decode(from, valid);
        const auto digits = static_cast<std::size_t>(hn::FindFirstTrue(d, hn::Not(valid)));
        if (whole) {
            hn::StoreU(value, dHalf, out + at / 2);
        } else {
            HWY_ALIGN std::uint8_t decoded[HWY_MAX_BYTES / 2];
            hn::StoreU(value, dHalf, decoded);
            std::memcpy(out + at / 2, decoded, digits / 2);
        }
        return at + digits;
    };
    std::size_t at = 0;
    for (; at + lanes <= size; at += lanes) {
        auto valid = hn::FirstN(d, 0);
        const auto value = decode(bytes + at, valid);
        if (!hn::AllTrue(d, valid)) {
            return lastDigits(bytes + at, at, true);
        }
        hn::StoreU(value, dHalf, out + at / 2);
    }
    if (at == size) {
        return size;
    }
    // The last characters, in a copy whose zeros after them are no digits.
    HWY_ALIGN std::uint8_t last[HWY_MAX_BYTES] = {};
    std::memcpy(last, bytes + at, size - at);
    return lastDigits(last, at, false);
#endif
}

#include "decoding/mark_vectors-inl.h"

// Each vector of N bytes gives N mask bits, stored as N / 8 bytes in lane order, as the KISS
// scanner stores its marks; the zeros after the last bytes stop every string. A byte is
// printable ASCII when c - 0x20 is at most 0x5E, which wraps around for every other byte.
void stringStopsVector(const std::uint8_t* bytes, std::size_t size, std::uint64_t* stops) {
    if (size == 0) {
        return;
    }
    // A last, partial block keeps the bits beyond the end set.
    stops[markBlocks(size) - 1] = ~std::uint64_t{0};
    auto* stopBits = reinterpret_cast<std::uint8_t*>(stops);
    const hn::CappedTag<std::uint8_t, kMarkBlockBytes> d;
    const auto zero = hn::Zero(d);
    const auto quote = hn::Set(d, '"');
    const auto backslash = hn::Set(d, '\\');
    const auto firstPrintable = hn::Set(d, 0x20);
    const auto printableSpan = hn::Set(d, 0x7E - 0x20);
    const auto mark = [&](const std::uint8_t* from, std::size_t at) {
        const auto c = hn::LoadU(d, from);
        const auto printable =
            hn::Eq(hn::SaturatedSub(hn::Sub(c, firstPrintable), printableSpan), zero);
        const auto stop =
            hn::Or(hn::Or(hn::Eq(c, quote), hn::Eq(c, backslash)), hn::Not(printable));
        hn::StoreMaskBits(d, stop, stopBits + at / 8);
    };
    if (!markInVectors(bytes, size, hn::Lanes(d), mark)) {
        markStringStopsPortable(std::span(bytes, size), stops);
    }
}

}  // namespace tarn::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace tarn {

#if HWY_ARCH_X86_64 && (defined(__GNUC__) || defined(__clang__))

namespace {

struct Scanners {
    std::size_t (*hexRun)(const char*, std::size_t, std::uint8_t*);
    void (*stringStops)(const std::uint8_t*, std::size_t, std::uint64_t*);
};

std::size_t hexRunPortably(const char* text, std::size_t size, std::uint8_t* out) {
    return decodeHexRunPortable(std::string_view(text, size), out);
}

void stringStopsPortably(const std::uint8_t* bytes, std::size_t size, std::uint64_t* stops) {
    markStringStopsPortable(std::span(bytes, size), stops);
}

Scanners choose() {
    [[maybe_unused]] const X86VectorLevel level = x86VectorLevel();
#if HWY_TARGETS & HWY_AVX3
    if (level >= X86VectorLevel::Avx3) {
        return {&N_AVX3::hexRunVector, &N_AVX3::stringStopsVector};
    }
#endif
#if HWY_TARGETS & HWY_AVX2
    if (level >= X86VectorLevel::Avx2) {
        return {&N_AVX2::hexRunVector, &N_AVX2::stringStopsVector};
    }
#endif
#if HWY_TARGETS & HWY_SSE4
    if (level >= X86VectorLevel::Sse4) {
        return {&N_SSE4::hexRunVector, &N_SSE4::stringStopsVector};
    }
#endif
#if HWY_TARGETS & HWY_SSSE3
    if (level >= X86VectorLevel::Ssse3) {
        return {&N_SSSE3::hexRunVector, &N_SSSE3::stringStopsVector};
    }
#endif
    return {&hexRunPortably, &stringStopsPortably};
}

const Scanners& chosen() {
    static const Scanners scanners = choose();
    return scanners;
}

}  // namespace

std::size_t decodeHexRun(std::string_view text, std::uint8_t* out) {
    return chosen().hexRun(text.data(), text.size(), out);
}

void markStringStops(std::span<const std::uint8_t> bytes, std::uint64_t* stops) {
    chosen().stringStops(bytes.data(), bytes.size(), stops);
}

#else

HWY_EXPORT(hexRunVector);
HWY_EXPORT(stringStopsVector);

std::size_t decodeHexRun(std::string_view text, std::uint8_t* out) {
    return HWY_DYNAMIC_DISPATCH(hexRunVector)(text.data(), text.size(), out);
}

void markStringStops(std::span<const std::uint8_t> bytes, std::uint64_t* stops) {
    HWY_DYNAMIC_DISPATCH(stringStopsVector)(bytes.data(), bytes.size(), stops);
}

#endif

}  // namespace tarn
#endif

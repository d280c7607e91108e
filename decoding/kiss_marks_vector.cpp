// The vector scanner, built with Google Highway for every instruction set it knows of; the
// processor's best one is chosen at the first call. Highway compiles this file once per
// instruction set (foreach_target.h includes it again for each); HWY_ONCE marks the part that
// is compiled only once.

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "decoding/kiss_marks_vector.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include <cstring>

#include "decoding/kiss_frame.h"
#include "decoding/kiss_marks.h"

HWY_BEFORE_NAMESPACE();
namespace tarn::HWY_NAMESPACE {

namespace hn = hwy::HWY_NAMESPACE;

// The marks of one block of 64 bytes.
template <class D>
HWY_INLINE KissMarks markBlock(D d, const std::uint8_t* block) {
    const auto fend = hn::Set(d, kFend);
    const auto fesc = hn::Set(d, kFesc);
    std::uint8_t fendBits[kMarkBlockBytes / 8] = {};
    std::uint8_t fescBits[kMarkBlockBytes / 8] = {};
    const std::size_t lanes = hn::Lanes(d);
    for (std::size_t i = 0; i < kMarkBlockBytes; i += lanes) {
        const auto v = hn::LoadU(d, block + i);
        hn::StoreMaskBits(d, hn::Eq(v, fend), fendBits + i / 8);
        hn::StoreMaskBits(d, hn::Eq(v, fesc), fescBits + i / 8);
    }
    KissMarks m;
    for (std::size_t k = 0; k < sizeof fendBits; ++k) {
        m.fends |= static_cast<std::uint64_t>(fendBits[k]) << (8 * k);
        m.fescs |= static_cast<std::uint64_t>(fescBits[k]) << (8 * k);
    }
    return m;
}

void markKissBytesVector(const std::uint8_t* bytes, std::size_t size, KissMarks* marks) {
    // At most one block per vector, and whole bytes of mask bits per vector.
    const hn::CappedTag<std::uint8_t, kMarkBlockBytes> d;
    if (hn::Lanes(d) < 8 || kMarkBlockBytes % hn::Lanes(d) != 0) {
        markKissBytesPortable(std::span(bytes, size), marks);
        return;
    }
    const std::size_t whole = size / kMarkBlockBytes;
    for (std::size_t block = 0; block < whole; ++block) {
        marks[block] = markBlock(d, bytes + block * kMarkBlockBytes);
    }
    if (const std::size_t rest = size % kMarkBlockBytes; rest != 0) {
        // The last bytes are scanned in a copy padded with zeros, which mark nothing.
        std::uint8_t last[kMarkBlockBytes] = {};
        std::memcpy(last, bytes + whole * kMarkBlockBytes, rest);
        marks[whole] = markBlock(d, last);
    }
}

std::int64_t chosenTarget() {
    return HWY_TARGET;
}

}  // namespace tarn::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace tarn {

HWY_EXPORT(markKissBytesVector);
HWY_EXPORT(chosenTarget);

void markKissBytes(std::span<const std::uint8_t> bytes, KissMarks* marks) {
    HWY_DYNAMIC_DISPATCH(markKissBytesVector)(bytes.data(), bytes.size(), marks);
}

const char* kissScannerName() {
    return hwy::TargetName(HWY_DYNAMIC_DISPATCH(chosenTarget)());
}

}  // namespace tarn
#endif

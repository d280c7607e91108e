#include <bit>
#include <cstring>

#include "decoding/kiss_frame.h"
#include "decoding/kiss_marks.h"

namespace tarn {

namespace {

constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7FULL;
constexpr std::uint64_t kEvery = 0x0101010101010101ULL;

// Eight bytes as one word, the first byte lowest, on any byte order.
std::uint64_t loadWord(const std::uint8_t* p) {
    std::uint64_t word = 0;
    std::memcpy(&word, p, sizeof word);
    if constexpr (std::endian::native == std::endian::big) {
        std::uint64_t swapped = 0;
        for (unsigned k = 0; k < 8; ++k) {
            swapped = (swapped << 8) | ((word >> (8 * k)) & 0xFF);
        }
        word = swapped;
    }
    return word;
}

// Bit k set when byte k of `word` equals `value`: the bytes are compared eight at a time in
// one word, exactly (no carry runs from one byte into the next).
unsigned matchBits(std::uint64_t word, std::uint8_t value) {
    const std::uint64_t x = word ^ (kEvery * value);          // 0 where the byte matches
    const std::uint64_t nonzero = ((x & kLow7) + kLow7) | x;  // top bit set where it does not
    const std::uint64_t zero = ~(nonzero | kLow7);            // top bit set where it does
    return static_cast<unsigned>(((zero >> 7) * 0x0102040810204080ULL) >> 56);
}

}  // namespace

void markKissBytesPortable(std::span<const std::uint8_t> bytes, std::uint64_t* fends,
                           std::uint64_t* fescs) {
    const std::size_t whole = bytes.size() / kMarkBlockBytes;
    for (std::size_t block = 0; block < whole; ++block) {
        const std::uint8_t* p = bytes.data() + block * kMarkBlockBytes;
        std::uint64_t fend = 0;
        std::uint64_t fesc = 0;
        for (unsigned k = 0; k < kMarkBlockBytes / 8; ++k) {
            const std::uint64_t word = loadWord(p + 8 * k);
            fend |= static_cast<std::uint64_t>(matchBits(word, kFend)) << (8 * k);
            fesc |= static_cast<std::uint64_t>(matchBits(word, kFesc)) << (8 * k);
        }
        fends[block] = fend;
        fescs[block] = fesc;
    }
    if (const std::size_t rest = bytes.size() % kMarkBlockBytes; rest != 0) {
        std::uint64_t fend = 0;
        std::uint64_t fesc = 0;
        for (std::size_t i = 0; i < rest; ++i) {
            const std::uint8_t byte = bytes[whole * kMarkBlockBytes + i];
            fend |= static_cast<std::uint64_t>(byte == kFend) << i;
            fesc |= static_cast<std::uint64_t>(byte == kFesc) << i;
        }
        fends[whole] = fend;
        fescs[whole] = fesc;
    }
}

}  // namespace tarn

// The digits of a frame list, decoded a vector at a time and a word at a time: both must give
// what a plain model of the digits gives, for every length across a few vectors, both cases,
// and a character that is no digit at every position.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "decoding/frame_list.h"

namespace tarn {
namespace {

using Decoder = std::size_t (*)(std::string_view, std::uint8_t*);

// The count of leading digits and the bytes of their whole pairs, character by character.
std::size_t modelRun(std::string_view text, std::vector<std::uint8_t>& bytes) {
    const auto value = [](char c) -> int {
        if (c >= '0' && c <= '9') {
            return c - '0';
        }
        if (c >= 'a' && c <= 'f') {
            return c - 'a' + 10;
        }
        if (c >= 'A' && c <= 'F') {
            return c - 'A' + 10;
        }
        return -1;
    };
    std::size_t count = 0;
    while (count < text.size() && value(text[count]) >= 0) {
        ++count;
    }
    bytes.clear();
    for (std::size_t i = 0; i + 1 < count; i += 2) {
        bytes.push_back(static_cast<std::uint8_t>(value(text[i]) * 16 + value(text[i + 1])));
    }
    return count;
}

// `length` digits of every value, in the case asked for.
std::string digitsOf(std::size_t length, bool lower, bool mixed) {
    static constexpr char kUpper[] = "0123456789ABCDEF";
    static constexpr char kLower[] = "0123456789abcdef";
    std::string text;
    for (std::size_t i = 0; i < length; ++i) {
        const bool low = mixed ? (i * 7 / 3) % 2 == 0 : lower;
        const char* digits = low ? kLower : kUpper;
        text.push_back(digits[(i * 5 + i / 16) % 16]);
    }
    return text;
}

struct DecoderCase {
    const char* name;
    Decoder decode;

    friend void PrintTo(const DecoderCase& c, std::ostream* out) { *out << c.name; }
};

class HexRuns : public testing::TestWithParam<DecoderCase> {};

// Decodes `text` into a buffer of exactly text.size() / 2 bytes between guards, and checks the
// count, the bytes and that nothing outside the buffer was written (the rest of it may be).
void expectLikeTheModel(Decoder decode, const std::string& text) {
    std::vector<std::uint8_t> expected;
    const std::size_t count = modelRun(text, expected);
    constexpr std::uint8_t kGuard = 0x5A;
    std::vector<std::uint8_t> out(text.size() / 2 + 2, kGuard);
    ASSERT_EQ(decode(text, out.data() + 1), count) << '"' << text << '"';
    EXPECT_EQ(out.front(), kGuard);
    EXPECT_EQ(out.back(), kGuard);
    EXPECT_EQ(std::vector<std::uint8_t>(out.begin() + 1,
                                        out.begin() + 1 + static_cast<std::ptrdiff_t>(count / 2)),
              expected)
        << '"' << text << '"';
}

TEST_P(HexRuns, AllDigitsInEitherCaseAndAnyLength) {
    for (std::size_t length = 0; length <= 200; ++length) {
        for (const bool lower : {false, true}) {
            expectLikeTheModel(GetParam().decode, digitsOf(length, lower, false));
        }
        expectLikeTheModel(GetParam().decode, digitsOf(length, false, true));
    }
}

TEST_P(HexRuns, StopAtTheFirstCharacterThatIsNoDigit) {
    // Each neighbour of a range of digits, line ends, a NUL, and bytes above 0x7F that are
    // digits but for their top bit.
    const std::string others = std::string("/:@G`g \t\r\n|,") + '\0' + "\xB0\xC1\xE6\xFF";
    for (std::size_t length = 1; length <= 140; ++length) {
        const std::string text = digitsOf(length, false, true);
        for (std::size_t at = 0; at < length; ++at) {
            for (const char other : others) {
                std::string bad = text;
                bad[at] = other;
                expectLikeTheModel(GetParam().decode, bad);
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Decoders, HexRuns,
                         testing::Values(DecoderCase{"Fastest", &decodeHexRun},
                                         DecoderCase{"Portable", &decodeHexRunPortable}),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace tarn

/*
 * Feeds hand-written byte sequences to KissReader and compares the frames it reports, then checks
 * the escape and unescape functions on their own. A Collector receives each frame and keeps its
 * head and its full length, and readAll wraps the calls in the order the reader needs: beginFile,
 * any number of feeds, endFile. The framing cases are read whole and in small chunks, since state
 * carried from one feed to the next must not change the result.
 */
#include "decoding/kiss_frame.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tarn {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Short names keep the byte tables below readable. Inside a frame E TF stands for a data byte F,
// and E TE for a data byte E.
constexpr std::uint8_t F = kFend;
constexpr std::uint8_t E = kFesc;
constexpr std::uint8_t TF = kTfend;
constexpr std::uint8_t TE = kTfesc;

// `length` can exceed the size of `head`, because the reader hands over just the start of a long
// frame but counts all of it.
struct Collected {
    Bytes head;
    std::uint64_t length = 0;
    bool operator==(const Collected&) const = default;
};

class Collector final : public FrameHandler {
public:
    void onFrame(std::span<const std::uint8_t> bytes, std::uint64_t length, bool escaped) override {
        // The reader is expected to hand over bytes with the escapes already undone.
        EXPECT_FALSE(escaped);
        // Copied, so that the collected frames do not depend on the reader's buffer.
        frames.push_back({Bytes(bytes.begin(), bytes.end()), length});
    }
    std::vector<Collected> frames;
};

std::vector<Collected> readAll(const Bytes& file, std::size_t chunk = 0) {
    KissReader reader;
    Collector collector;
    reader.beginFile();
    if (chunk == 0) {
        reader.feed(file, collector);
    } else {
        for (std::size_t i = 0; i < file.size(); i += chunk) {
            const std::size_t n = std::min(chunk, file.size() - i);
            reader.feed(std::span<const std::uint8_t>(file.data() + i, n), collector);
        }
    }
    // A frame still open at the end of the file is reported by this call, so the frames are taken
    // after it.
    reader.endFile(collector);
    return collector.frames;
}

std::vector<Bytes> heads(const std::vector<Collected>& frames) {
    std::vector<Bytes> out;
    for (const auto& f : frames) {
        out.push_back(f.head);
    }
    return out;
}

struct FramingCase {
    const char* name;
    Bytes file;
    std::vector<Bytes> frames;
};

class Framing : public testing::TestWithParam<FramingCase> {};

TEST_P(Framing, YieldsTheFramesOfTheReadingRules) {
    const auto& c = GetParam();
    EXPECT_EQ(heads(readAll(c.file)), c.frames);
    // The same bytes in chunks of every small size give the same frames.
    for (std::size_t chunk = 1; chunk <= 4; ++chunk) {
        EXPECT_EQ(heads(readAll(c.file, chunk)), c.frames) << "chunk " << chunk;
    }
}

const std::uint8_t A = 'A', B = 'B', C = 'C';

// A frame needs a FEND of its own at both ends. In F A F B F C F the second F closes A; B is then
// no FEND, so all up to and including the next F is skipped, and C goes the same way. In F F A F
// the first two make an empty frame and A is skipped.
INSTANTIATE_TEST_SUITE_P(
    Kiss, Framing,
    testing::Values(
        FramingCase{"OwnFendsEach", {F, 1, A, F, F, 2, B, F, F, 3, C, F}, {{1, A}, {2, B}, {3, C}}},
        FramingCase{"SharedFendsYieldOnlyTheFirst", {F, A, F, B, F, C, F}, {{A}}},
        FramingCase{"TwoFendsAreAnEmptyFrameAndDiscardTheNext", {F, F, A, F}, {{}}},
        FramingCase{"LeadingNoiseDiscardsTheFirstFrame", {0x55, 0x55, F, A, F, F, B, F}, {{B}}},
        FramingCase{"EndOfFileEndsAFrame", {F, 0, 'd', 'e'}, {{0, 'd', 'e'}}},
        FramingCase{"ClosingFendLastByte", {F, 0, A, F}, {{0, A}}},
        FramingCase{"LoneFendAtEndIsAnEmptyFrame", {0x55, F, F}, {{}}},
        FramingCase{"EmptyFile", {}, {}}, FramingCase{"OnlyNoise", {1, 2, 3}, {}},
        FramingCase{"EscapesAcrossTheFrame", {F, 0, E, TF, E, TE, F}, {{0, F, E}}},
        FramingCase{"ReplacedByteNotExaminedAgain", {F, E, TE, TF, F}, {{E, TF}}},
        FramingCase{"FescBeforeOtherByteStays", {F, E, 0x41, F}, {{E, 0x41}}},
        FramingCase{"FescBeforeFescThenTfend", {F, E, E, TF, F}, {{E, F}}},
        FramingCase{"FescLastStays", {F, 1, E, F}, {{1, E}}},
        FramingCase{"FescLastAtEndOfFile", {F, 1, E}, {{1, E}}},
        FramingCase{"TransposesWithoutFescPassThrough", {F, TF, TE, F}, {{TF, TE}}}),
    [](const auto& info) { return std::string(info.param.name); });

struct UnescapeCase {
    Bytes in;
    Bytes out;
};

class Unescape : public testing::TestWithParam<UnescapeCase> {};

// A byte produced by a replacement is not looked at again: E TE TF gives E TF and not F.
TEST_P(Unescape, IsOnePass) {
    EXPECT_EQ(kissUnescape(GetParam().in), GetParam().out);
}

TEST_P(Unescape, TheHeadIsTheStartOfTheWhole) {
    // Behind a run without escapes and before one, with room for any number of bytes.
    Bytes in{1, 2, 3};
    // The case's bytes now have neighbours, so a FESC that was last is followed by a 4, which is
    // no transpose and leaves it as it is.
    in.insert(in.end(), GetParam().in.begin(), GetParam().in.end());
    in.insert(in.end(), {4, 5});
    const Bytes whole = kissUnescape(in);
    // Runs from no room at all to one byte more than needed, so the output is also cut directly
    // before and after each replaced byte.
    for (std::size_t room = 0; room <= whole.size() + 1; ++room) {
        Bytes head(room, 0xAA);
        const std::size_t n = kissUnescapeHead(in, head);
        EXPECT_EQ(n, std::min(room, whole.size()));
        EXPECT_EQ(Bytes(head.begin(), head.begin() + static_cast<std::ptrdiff_t>(n)),
                  Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(n)))
            << "room " << room;
    }
}

INSTANTIATE_TEST_SUITE_P(Kiss, Unescape,
                         testing::Values(UnescapeCase{{E, TF}, {F}}, UnescapeCase{{E, TE}, {E}},
                                         UnescapeCase{{E, TE, TF}, {E, TF}},
                                         UnescapeCase{{E, 0x41}, {E, 0x41}},
                                         UnescapeCase{{0x41, E}, {0x41, E}},
                                         UnescapeCase{{TF, TE}, {TF, TE}},
                                         UnescapeCase{{E, E, TE}, {E, E}}));

TEST(Kiss, EscapeIsUndoneByUnescape) {
    Bytes all;
    for (int b = 0; b < 256; ++b) {
        all.push_back(static_cast<std::uint8_t>(b));
    }
    const Bytes escaped = kissEscape(all);
    // With no F left in the escaped bytes, a FEND inside a capture can only be the edge of a
    // frame.
    EXPECT_EQ(std::count(escaped.begin(), escaped.end(), F), 0);
    EXPECT_EQ(kissUnescape(escaped), all);
}

TEST(Kiss, LongFrameKeepsItsHeadAndCountsEveryByte) {
    Bytes file{F};
    for (int i = 0; i < 70000; ++i) {
        // Values run from 0 to BF, below both FEND and FESC, so none of these 70000 bytes ends the
        // frame or needs escaping.
        file.push_back(static_cast<std::uint8_t>(i % 0xC0));
    }
    file.push_back(E);
    file.push_back(TF);  // one more byte after un-escaping
    file.push_back(F);
    const auto frames = readAll(file, 4096);
    ASSERT_EQ(frames.size(), 1u);
    // The 70000 plain bytes and one for the pair E TF, which counts as the single byte it stands
    // for.
    EXPECT_EQ(frames[0].length, 70001u);
    ASSERT_EQ(frames[0].head.size(), kFrameHeadBytes);
    // 1024 is 5 * 192 + 64, so the byte is 64; a head with a byte lost or doubled before this
    // place would show another value.
    EXPECT_EQ(frames[0].head[1024], 1024 % 0xC0);
}

TEST(Kiss, EachFileStartsBetweenFrames) {
    // One reader serves both files, so a frame left open by the first would show up as 1 2 3 if it
    // went on into the second.
    KissReader reader;
    Collector collector;
    const Bytes first{F, 1, 2};  // cut off by the end of the file
    const Bytes second{3, F, F, 4, F};
    reader.beginFile();
    reader.feed(first, collector);
    reader.endFile(collector);
    reader.beginFile();
    reader.feed(second, collector);
    reader.endFile(collector);
    // The first file's frame ends with the file; it does not go on into the second file,
    // whose first byte is no FEND and is skipped up to and including the next FEND.
    EXPECT_EQ(heads(collector.frames), (std::vector<Bytes>{{1, 2}, {4}}));
}

}  // namespace
}  // namespace tarn

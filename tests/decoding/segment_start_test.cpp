// Where a stretch of a capture read from an arbitrary byte can be decoded on its own.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "decoding/kiss_frame.h"
#include "decoding/segment_start.h"
#include "tools/capture_builder.h"

namespace tarn {
namespace {

using capture::Bytes;
using capture::CaptureBuilder;

constexpr std::array<std::uint8_t, 4> kPayload{kFend, 2, kFesc, 4};

Bytes subframe(int s) {
    CaptureBuilder frame;
    frame.subframe("QZ7RA", "CQ", s, kPayload);
    return frame.bytes();
}

Bytes framed(const Bytes& frame) {
    CaptureBuilder capture;
    capture.frame(frame);
    return capture.bytes();
}

struct Case {
    const char* name;
    std::vector<Bytes> parts;  // the bytes, in parts
    int begin;  // the start lies at the end of this part (-1: there is none)
    std::size_t searched = 1 << 16;
};

std::size_t endOfPart(const Case& c, int part) {
    std::size_t end = 0;
    for (int i = 0; i <= part; ++i) {
        end += c.parts[static_cast<std::size_t>(i)].size();
    }
    return end;
}

TEST(SegmentStart, LiesAfterTheFirstSubFrameThreeTheFramingIsSureOf) {
    const Bytes stamp = framed(capture::binaryTimeStampFrame(1773479525000ULL));
    const Bytes text = framed(capture::textTimeStampFrame("2026-03-14 09:12:05"));
    const Bytes three = subframe(3);
    const Bytes tail(three.begin() + 40, three.end());  // the end of a frame
    const Bytes unopened(three.begin() + 1, three.end());
    const Bytes fends{kFend, kFend};
    const Case cases[] = {
        {"from within a frame", {tail, subframe(0), subframe(3), stamp, subframe(3)}, 2},
        {"after stamps and other frames", {tail, stamp, text, subframe(1), subframe(3)}, 4},
        {"the first sub-frame 3 is cut", {tail, subframe(3)}, 1},
        // The FENDs of an empty frame are not sure: the reader discards the frame after them.
        {"after an empty frame", {fends, unopened, subframe(3), stamp}, 2},
        {"sub-frames 0 to 2 only", {tail, subframe(0), subframe(1), subframe(2), stamp}, -1},
        {"beyond the bytes searched", {tail, subframe(1), subframe(3)}, -1, 200},
    };
    for (const Case& c : cases) {
        Bytes bytes;
        for (const Bytes& part : c.parts) {
            bytes.insert(bytes.end(), part.begin(), part.end());
        }
        const std::optional<std::size_t> expected =
            c.begin < 0 ? std::nullopt : std::optional(endOfPart(c, c.begin));
        EXPECT_EQ(findSegmentStart(bytes, c.searched), expected) << c.name;
    }
}

}  // namespace
}  // namespace tarn

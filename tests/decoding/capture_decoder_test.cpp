/*
 * Feeds hand-built KISS captures to a CaptureDecoder and checks the records, counters and
 * reception time that come out. CaptureBuilder frames and escapes the bytes, and RecordCollector
 * gathers each finished record. The decoder keeps state between calls: a time stamp frame dates
 * the cycles after it, and a frame cut by a chunk's edge is continued by the next feed.
 */
#include "decoding/capture_decoder.h"

#include <gtest/gtest.h>

#include "decoding/time_stamp.h"
#include "tests/support/record_collector.h"
#include "tools/capture_builder.h"

namespace tarn {
namespace {

using capture::Bytes;
using capture::CaptureBuilder;
using testing_support::RecordCollector;

// Modulo 0xC0 keeps every byte below FEND (0xC0) and FESC (0xDB), so nothing here needs an escape;
// byte 192 is 0 again.
Bytes numbered(std::size_t length) {
    Bytes frame(length);
    for (std::size_t i = 0; i < length; ++i) {
        frame[i] = static_cast<std::uint8_t>(i % 0xC0);
    }
    return frame;
}

TEST(CaptureDecoder, AFrameOfMoreThan512BytesIsCountedAsLong) {
    CaptureDecoder decoder;
    RecordCollector sink;
    CaptureBuilder capture;
    // 512 is the longest length not counted as long and 513 the first that is.
    capture.frame(numbered(512)).frame(numbered(513)).frame(numbered(600));
    decoder.feed(capture.bytes(), sink);
    EXPECT_EQ(decoder.counters().frames, 3u);
    EXPECT_EQ(decoder.counters().longFrames, 2u);
}

TEST(CaptureDecoder, AnEmptyFrameChangesOnlyTheCounts) {
    CaptureDecoder decoder;
    RecordCollector sink;
    CaptureBuilder capture;
    capture.frame(capture::textTimeStampFrame("2026-03-14 09:12:05"));
    decoder.feed(capture.bytes(), sink);
    const Bytes twoFends{kFend, kFend};
    // beginFile keeps the time and the counters, so the stamp frame and the empty one make two
    // frames.
    decoder.beginFile();
    decoder.feed(twoFends, sink);
    EXPECT_EQ(decoder.rxTimeText(), "2026-03-14 09:12:05");
    EXPECT_EQ(decoder.counters().emptyFrames, 1u);
    EXPECT_EQ(decoder.counters().frames, 2u);
}

TEST(CaptureDecoder, ABinaryTimeStampWithEscapedBytesStampsTheNextRecords) {
    // 0x0DBC0 milliseconds hold both FEND and FESC bytes, escaped on the wire.
    const std::uint64_t millis = (1773479525000ULL & ~0xFFFFULL) | 0xDBC0;
    CaptureBuilder capture;
    capture.frame(capture::binaryTimeStampFrame(millis));
    capture.cycle("QZ7RB", "CQ", {});
    // Without an escape in the capture, the test would pass without trying the un-escaping.
    ASSERT_NE(std::find(capture.bytes().begin(), capture.bytes().end(), kFesc),
              capture.bytes().end());
    CaptureDecoder decoder;
    RecordCollector sink;
    decoder.feed(capture.bytes(), sink);
    ASSERT_EQ(sink.records.size(), 1u);
    // The record holds only the first 19 characters of the time; the decoder's own text keeps all
    // 23.
    EXPECT_EQ(sink.records[0].rxTime, formatUtcMillis(millis).substr(0, 19));
    EXPECT_EQ(decoder.rxTimeText().size(), 23u);
}

TEST(CaptureDecoder, ChunkEdgesDoNotMatter) {
    CaptureBuilder capture;
    capture.frame(capture::binaryTimeStampFrame(0xC0DBC0DBC0ULL));
    for (int n = 0; n < 3; ++n) {
        capture.cycle("QZ7RA", "CQ",
                      {{{0xC0, 0xDB, 0xDC, 0xDD},
                        {0xDB, 0xC0, 1, 2},
                        {3, 4, 0xC0, 0xC0},
                        {0xDB, 0xDB, 0, 0}}});
    }
    CaptureDecoder whole;
    RecordCollector expected;
    whole.feed(capture.bytes(), expected);
    whole.endFile(expected);
    ASSERT_EQ(expected.records.size(), 3u);
    // One-byte chunks cut every escape between FESC and the byte that completes it.
    for (std::size_t chunk : {1, 2, 3, 7, 64}) {
        CaptureDecoder split;
        RecordCollector got;
        const auto& bytes = capture.bytes();
        for (std::size_t i = 0; i < bytes.size(); i += chunk) {
            split.feed(std::span(bytes).subspan(i, std::min(chunk, bytes.size() - i)), got);
        }
        split.endFile(got);
        EXPECT_EQ(got.records, expected.records) << "chunk " << chunk;
        EXPECT_EQ(split.counters(), whole.counters()) << "chunk " << chunk;
    }
}

}  // namespace
}  // namespace tarn

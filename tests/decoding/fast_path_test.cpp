// The chunk walk over the scanner's marks against the plain ways of doing the same: the vector
// scanner against the portable loop and the definition of the marks, the chunk reader against
// the byte-fed KissReader, and the decoder with either scanner, fed in every split.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "decoding/capture_decoder.h"
#include "decoding/kiss_chunk_reader.h"
#include "decoding/kiss_frame.h"
#include "decoding/kiss_marks.h"
#include "tests/support/decoder_state.h"
#include "tests/support/record_collector.h"
#include "tools/capture_builder.h"

namespace tarn {
namespace {

namespace fs = std::filesystem;
using capture::Bytes;
using capture::CaptureBuilder;
using testing_support::DecoderState;
using testing_support::RecordCollector;
using testing_support::stateOf;

// Decodes `bytes` as one file cut into the given pieces (sizes; the rest goes last).
DecoderState decodeInPieces(const Bytes& bytes, const std::vector<std::size_t>& pieces,
                            KissScanner scanner = markKissBytes) {
    CaptureDecoder decoder(scanner);
    RecordCollector sink;
    decoder.beginFile();
    std::size_t at = 0;
    for (const std::size_t piece : pieces) {
        const std::size_t n = std::min(piece, bytes.size() - at);
        decoder.feed(std::span(bytes).subspan(at, n), sink);
        at += n;
    }
    decoder.feed(std::span(bytes).subspan(at), sink);
    decoder.endFile(sink);
    return stateOf(decoder, sink.records);
}

struct Frame {
    std::uint64_t length = 0;
    Bytes head;  // the first 1025 bytes, un-escaped
    bool operator==(const Frame&) const = default;
};

class ByteFedFrames final : public FrameHandler {
public:
    void onFrame(std::span<const std::uint8_t> bytes, std::uint64_t length, bool escaped) override {
        EXPECT_FALSE(escaped);
        frames.push_back({length, Bytes(bytes.begin(), bytes.end())});
    }
    std::vector<Frame> frames;
};

// A frame that lies whole in a chunk comes escaped, where it lies; one that crosses a chunk's
// edge comes un-escaped from the byte-fed reader.
class ChunkFrames final : public FrameHandler {
public:
    void onFrame(std::span<const std::uint8_t> bytes, std::uint64_t length, bool escaped) override {
        Bytes frame = escaped ? kissUnescape(bytes) : Bytes(bytes.begin(), bytes.end());
        if (escaped || frame.size() > kFrameHeadBytes) {  // found whole in its chunk
            EXPECT_EQ(frame.size(), length);
            EXPECT_EQ(escaped, std::find(bytes.begin(), bytes.end(), kFesc) != bytes.end());
        }
        frame.resize(std::min<std::size_t>(frame.size(), kFrameHeadBytes));
        frames.push_back({length, frame});
    }
    std::vector<Frame> frames;
};

std::vector<Frame> byteFedFrames(const Bytes& bytes) {
    KissReader reader;
    ByteFedFrames frames;
    reader.beginFile();
    reader.feed(bytes, frames);
    reader.endFile(frames);
    return frames.frames;
}

std::vector<Frame> chunkFrames(const Bytes& bytes, std::size_t split, KissScanner scanner) {
    KissChunkReader reader(scanner);
    ChunkFrames frames;
    reader.beginFile();
    reader.feed(std::span(bytes).first(split), frames);
    reader.feed(std::span(bytes).subspan(split), frames);
    reader.endFile(frames);
    return frames.frames;
}

std::vector<std::pair<std::uint64_t, std::uint64_t>> definedMarks(std::span<const std::uint8_t> b) {
    std::vector<std::pair<std::uint64_t, std::uint64_t>> marks(markBlocks(b.size()));
    for (std::size_t i = 0; i < b.size(); ++i) {
        const std::uint64_t bit = std::uint64_t{1} << (i % kMarkBlockBytes);
        marks[i / kMarkBlockBytes].first |= b[i] == kFend ? bit : 0;
        marks[i / kMarkBlockBytes].second |= b[i] == kFesc ? bit : 0;
    }
    return marks;
}

std::vector<std::pair<std::uint64_t, std::uint64_t>> scannedMarks(std::span<const std::uint8_t> b,
                                                                  KissScanner scanner) {
    // One word more than needed, filled with ones, so that a word written past the end shows.
    std::vector<std::uint64_t> fends(markBlocks(b.size()) + 1, ~std::uint64_t{0});
    std::vector<std::uint64_t> fescs(fends);
    scanner(b, fends.data(), fescs.data());
    EXPECT_EQ(fends.back(), ~std::uint64_t{0});
    EXPECT_EQ(fescs.back(), ~std::uint64_t{0});
    std::vector<std::pair<std::uint64_t, std::uint64_t>> marks;
    for (std::size_t w = 0; w + 1 < fends.size(); ++w) {
        marks.emplace_back(fends[w], fescs[w]);
    }
    return marks;
}

TEST(KissMarks, BothScannersMarkExactlyTheFendsAndFescs) {
    // Every length up to three blocks and more, from every alignment of the first byte, with
    // the framing bytes dense enough to fall on every bit.
    std::mt19937 random(14);
    const std::uint8_t palette[] = {kFend, kFesc, kTfend, kTfesc, 0x00, 0x41, 0xFF, 0xC1};
    Bytes storage(4 * kMarkBlockBytes + 300);
    for (auto& b : storage) {
        b = palette[random() % std::size(palette)];
    }
    for (std::size_t offset = 0; offset < kMarkBlockBytes; ++offset) {
        for (std::size_t size = 0; size <= 3 * kMarkBlockBytes + 5; ++size) {
            const auto bytes = std::span(storage).subspan(offset, size);
            const auto expected = definedMarks(bytes);
            ASSERT_EQ(scannedMarks(bytes, markKissBytes), expected)
                << kissScannerName() << ", offset " << offset << ", size " << size;
            ASSERT_EQ(scannedMarks(bytes, markKissBytesPortable), expected)
                << "portable, offset " << offset << ", size " << size;
        }
    }
}

// A cross build names the scanner that the processor it is tested on must choose (NEON on the
// Raspberry Pi's, the plain loop without Highway), so that the tests here are known to hold
// that scanner against the plain loop and not another one the emulator happened to offer.
TEST(KissMarks, TheScannerUnderTestIsTheOneTheBuildNames) {
    const std::string expected = TARN_EXPECTED_SCANNER;
    if (expected.empty()) {
        GTEST_SKIP() << "no scanner named; this processor runs " << kissScannerName();
    }
    EXPECT_EQ(kissScannerName(), expected);
}

std::vector<Bytes> corpusCaptures() {
    std::vector<Bytes> captures;
    for (const auto& entry : fs::directory_iterator(TARN_FUZZ_CAPTURES_DIR)) {
        std::ifstream in(entry.path(), std::ios::binary);
        captures.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return captures;
}

TEST(FastPath, AgreesWithTheByteFedReaderAndThePortableScannerOnTheFuzzCorpus) {
    const auto captures = corpusCaptures();
    ASSERT_GE(captures.size(), 5u);
    for (const Bytes& capture : captures) {
        const auto frames = byteFedFrames(capture);
        const DecoderState whole = decodeInPieces(capture, {}, markKissBytesPortable);
        for (std::size_t split = 0; split <= capture.size(); ++split) {
            ASSERT_EQ(chunkFrames(capture, split, markKissBytes), frames) << "split " << split;
            ASSERT_EQ(chunkFrames(capture, split, markKissBytesPortable), frames)
                << "split " << split;
            ASSERT_EQ(decodeInPieces(capture, {split}), whole) << "split " << split;
        }
    }
}

TEST(FastPath, AgreesInChunksOfEverySmallSize) {
    for (const Bytes& capture : corpusCaptures()) {
        const DecoderState whole = decodeInPieces(capture, {});
        for (std::size_t chunk = 1; chunk <= 2 * kMarkBlockBytes + 1; ++chunk) {
            const std::vector<std::size_t> pieces(capture.size() / chunk, chunk);
            ASSERT_EQ(decodeInPieces(capture, pieces), whole) << "chunk " << chunk;
        }
    }
}

// A capture in which the byte at `offset` of a 64-byte block is the chosen kind of framing
// byte: a telemetry cycle whose payload, a binary stamp's count and a text stamp hold FENDs and
// FESCs, moved along by `offset` bytes of a frame before them, then noise ending in a FEND.
Bytes shiftedCapture(std::size_t offset) {
    const SubframeGroups groups{{{kFend, kFesc, kTfend, kTfesc},
                                 {kFesc, kFesc, kTfesc, kFend},
                                 {kFend, kFend, 1, kFesc},
                                 {kFesc, kTfend, kFend, 0}}};
    CaptureBuilder capture;
    capture.frame(Bytes(offset, 0x41));
    capture.frame(capture::binaryTimeStampFrame(0xC0DBC0DBC0ULL));
    capture.cycle("QZ7RA", "CQ", groups);
    capture.raw(Bytes{0x55, kFesc, kTfend, kFend});  // noise, skipped up to its FEND
    capture.frame(capture::textTimeStampFrame("2026-03-14 09:12:05 \xC0\xDB\xDB\xDC"));
    capture.cycle("QZ7RB", "CQ", groups, 4);
    capture.raw(Bytes{kFend, kFesc, kFend, kFend, kFesc});  // a FESC left last by the file's end
    return capture.bytes();
}

TEST(FastPath, EscapesAndFendsAtEveryOffsetOfABlock) {
    for (std::size_t offset = 0; offset < 2 * kMarkBlockBytes; ++offset) {
        const Bytes capture = shiftedCapture(offset);
        const DecoderState expected = decodeInPieces(capture, {}, markKissBytesPortable);
        ASSERT_EQ(expected.records.size(), 2u) << "offset " << offset;
        EXPECT_EQ(chunkFrames(capture, capture.size(), markKissBytes), byteFedFrames(capture))
            << "offset " << offset;
        EXPECT_EQ(decodeInPieces(capture, {}), expected) << "offset " << offset;
        for (std::size_t split = 0; split <= capture.size(); split += 7) {
            EXPECT_EQ(decodeInPieces(capture, {split}), expected)
                << "offset " << offset << ", split " << split;
        }
    }
}

TEST(FastPath, FramesOfEveryLengthDecodeAlikeInAnySplit) {
    // Frames that reach fewer and more elements in turn, so that each element ends up with
    // the bytes of a different frame; chunk edges anywhere among them.
    const std::size_t lengths[] = {600, 145, 3, 200, 9, 1, 0, 513, 40, 2, 146, 145, 31, 30, 9};
    CaptureBuilder capture;
    std::uint8_t fill = 1;
    for (const std::size_t length : lengths) {
        Bytes frame(length, fill++);
        if (length > 5) {
            frame[5] = kFend;  // escaped on the wire
        }
        capture.frame(frame);
    }
    const Bytes& bytes = capture.bytes();
    const DecoderState expected = decodeInPieces(bytes, {}, markKissBytesPortable);
    for (std::size_t split = 0; split <= bytes.size(); ++split) {
        ASSERT_EQ(decodeInPieces(bytes, {split}), expected) << "split " << split;
    }
}

// Frames handed whole to decodeFrame give what the same frames give as a capture.
struct FrameListCase {
    const char* name;
    std::vector<Bytes> frames;
};

class DecodeFrame : public testing::TestWithParam<FrameListCase> {};

TEST_P(DecodeFrame, MatchesFeedingTheEscapedFramedBytes) {
    CaptureBuilder capture;
    CaptureDecoder byFrame;
    RecordCollector byFrameRecords;
    for (const Bytes& frame : GetParam().frames) {
        capture.frame(frame);
        byFrame.decodeFrame(frame, byFrameRecords);
    }
    CaptureDecoder fed;
    RecordCollector fedRecords;
    fed.beginFile();
    fed.feed(capture.bytes(), fedRecords);
    fed.endFile(fedRecords);
    DecoderState expected = stateOf(fed, fedRecords.records);
    expected.counters.bytes = 0;  // decodeFrame reads no capture bytes
    EXPECT_EQ(stateOf(byFrame, byFrameRecords.records), expected);
}

std::vector<Bytes> cycleFrames(std::string_view source, std::uint8_t counter) {
    std::vector<Bytes> frames;
    for (std::uint8_t s = 0; s < 4; ++s) {
        const auto b = static_cast<std::uint8_t>(0xBE + 16 * s);
        frames.push_back(
            capture::telemetryFrame(source, "CQ", static_cast<std::uint8_t>(counter + s),
                                    {b, kFend, kFesc, static_cast<std::uint8_t>(b + 1)}));
    }
    return frames;
}

std::vector<FrameListCase> frameListCases() {
    auto cycle = cycleFrames("QZ7RA", 0);
    auto stamped = cycle;
    stamped.insert(stamped.begin() + 2, capture::textTimeStampFrame("2026-03-14 09:12:05 UTC"));
    auto binary = cycleFrames("QZ7RB", 8);
    binary.insert(binary.begin(), capture::binaryTimeStampFrame(1773479525123ULL));
    Bytes longStamp = capture::textTimeStampFrame("14.03.2026T09:13:45");
    longStamp.resize(1500, 'x');
    std::vector<Bytes> lengths{Bytes(600, 0xEE), capture::plainFrame("no telemetry"),
                               Bytes{},          Bytes{0x09},
                               longStamp,        Bytes(10, 0x77)};
    lengths.insert(lengths.begin() + 1, cycle.begin(), cycle.end());
    return {
        {"ACycle", cycle},
        {"ACycleWithATextStampInside", stamped},
        {"ABinaryStampThenACycle", binary},
        {"FramesOfManyLengths", lengths},
    };
}

INSTANTIATE_TEST_SUITE_P(CaptureDecoder, DecodeFrame, testing::ValuesIn(frameListCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DecodeFrame, SharesTheStateOfTheCapturesFed) {
    // A cycle begun by a capture is completed by frames from elsewhere, with the capture's stamp.
    const auto frames = cycleFrames("QZ7RA", 0);
    CaptureBuilder capture;
    capture.frame(capture::textTimeStampFrame("2026-03-14 09:12:05"));
    capture.frame(frames[0]).frame(frames[1]).frame(frames[2]);
    CaptureDecoder decoder;
    RecordCollector sink;
    decoder.beginFile();
    decoder.feed(capture.bytes(), sink);
    decoder.endFile(sink);
    decoder.decodeFrame(frames[3], sink);
    ASSERT_EQ(sink.records.size(), 1u);
    EXPECT_EQ(sink.records[0].rxTime, "2026-03-14 09:12:05");
    EXPECT_EQ(decoder.counters().frames, 5u);
    EXPECT_EQ(decoder.counters().bytes, capture.bytes().size());
}

}  // namespace
}  // namespace tarn

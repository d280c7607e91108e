#include "decoding/capture_decoder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>

#include "decoding/time_stamp.h"
#include "record_collector.h"
#include "tools/capture_builder.h"

namespace tarn {
namespace {

namespace fs = std::filesystem;
using capture::Bytes;
using capture::CaptureBuilder;
using testing_support::RecordCollector;

class TempDir {
public:
    TempDir() {
        std::string pattern = (fs::temp_directory_path() / "tarn-decoder-XXXXXX").string();
        path_ = ::mkdtemp(pattern.data());
    }
    ~TempDir() { fs::remove_all(path_); }
    std::string file(const std::string& name, const Bytes& bytes) const {
        const auto p = (path_ / name).string();
        std::ofstream(p, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        return p;
    }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

Bytes numbered(std::size_t length) {
    Bytes frame(length);
    for (std::size_t i = 0; i < length; ++i) {
        frame[i] = static_cast<std::uint8_t>(i % 0xC0);
    }
    return frame;
}

TEST(CaptureDecoder, FrameBufferHoldsTheFirst512BytesAfterTheCommandByte) {
    CaptureDecoder decoder;
    RecordCollector sink;
    CaptureBuilder capture;
    capture.frame(numbered(600));
    decoder.feed(capture.bytes(), sink);
    EXPECT_EQ(decoder.frameLength(), 600u);
    for (std::size_t k = 1; k <= 512; ++k) {
        ASSERT_EQ(decoder.frameBuffer()[k - 1], k % 0xC0) << "element " << k;
    }
    EXPECT_EQ(decoder.counters().longFrames, 1u);
}

TEST(CaptureDecoder, AShortFrameLeavesTheRestOfTheBufferAlone) {
    CaptureDecoder decoder;
    RecordCollector sink;
    CaptureBuilder capture;
    const Bytes telemetry = capture::telemetryFrame("QZ7RA", "CQ", 0, {1, 2, 3, 4});
    Bytes shortFrame(10, 0x77);
    capture.frame(telemetry).frame(shortFrame);
    decoder.feed(capture.bytes(), sink);
    EXPECT_EQ(decoder.frameLength(), 10u);
    for (std::size_t k = 1; k <= 9; ++k) {
        EXPECT_EQ(decoder.frameBuffer()[k - 1], 0x77);
    }
    for (std::size_t k = 10; k <= 144; ++k) {
        EXPECT_EQ(decoder.frameBuffer()[k - 1], telemetry[k]) << "element " << k;
    }
}

TEST(CaptureDecoder, EmptyFrameChangesOnlyTheLength) {
    CaptureDecoder decoder;
    RecordCollector sink;
    CaptureBuilder capture;
    capture.frame(capture::textTimeStampFrame("2026-03-14 09:12:05"));
    const FrameBuffer before = [&] {
        decoder.feed(capture.bytes(), sink);
        return decoder.frameBuffer();
    }();
    const Bytes twoFends{kFend, kFend};
    decoder.beginFile();
    decoder.feed(twoFends, sink);
    EXPECT_EQ(decoder.frameLength(), 0u);
    EXPECT_EQ(decoder.frameBuffer(), before);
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
    ASSERT_NE(std::find(capture.bytes().begin(), capture.bytes().end(), kFesc),
              capture.bytes().end());
    CaptureDecoder decoder;
    RecordCollector sink;
    decoder.feed(capture.bytes(), sink);
    ASSERT_EQ(sink.records.size(), 1u);
    EXPECT_EQ(sink.records[0].rxTime, formatUtcMillis(millis).substr(0, 19));
    EXPECT_EQ(decoder.rxTimeText().size(), 23u);
}

TEST(CaptureDecoder, ACycleSplitAcrossTwoFilesGivesOneRecord) {
    const SubframeGroups groups{
        {{200, 50, 150, 30}, {90, 95, 100, 120}, {15, 180, 3, 0x52}, {0x44, 0, 0, 0}}};
    CaptureBuilder first;
    first.frame(capture::textTimeStampFrame("2026-03-14 09:12:05"));
    for (int s = 0; s < 3; ++s) {
        first.subframe("QZ7RB", "CQ", s, groups[static_cast<std::size_t>(s)]);
    }
    CaptureBuilder second;
    second.subframe("QZ7RB", "CQ", 3, groups[3]);
    TempDir dir;
    CaptureDecoder decoder;
    RecordCollector sink;
    EXPECT_FALSE(decoder.decodeFile(dir.file("a.kss", first.bytes()), sink));
    EXPECT_TRUE(sink.records.empty());
    EXPECT_FALSE(decoder.decodeFile(dir.file("b.kss", second.bytes()), sink));
    ASSERT_EQ(sink.records.size(), 1u);
    EXPECT_EQ(sink.records[0].rxTime, "2026-03-14 09:12:05");
    EXPECT_EQ(sink.records[0].path, "QZ7RB  -> CQ    ");
    EXPECT_EQ(sink.records[0].value[13], 2);
    EXPECT_EQ(decoder.counters().bytes, first.bytes().size() + second.bytes().size());
}

TEST(CaptureDecoder, TheEndOfAFileEndsItsLastFrame) {
    CaptureBuilder capture;
    capture.cycle("QZ7RA", "CQ", {});
    Bytes bytes = capture.bytes();
    bytes.pop_back();  // no closing FEND after the last sub-frame
    TempDir dir;
    CaptureDecoder decoder;
    RecordCollector sink;
    EXPECT_FALSE(decoder.decodeFile(dir.file("cut.kss", bytes), sink));
    EXPECT_EQ(sink.records.size(), 1u);
}

TEST(CaptureDecoder, AnEmptyFileIsDecodedWithoutFrames) {
    TempDir dir;
    CaptureDecoder decoder;
    RecordCollector sink;
    EXPECT_FALSE(decoder.decodeFile(dir.file("empty.kss", {}), sink));
    EXPECT_EQ(decoder.counters(), DecodeCounters{});
}

TEST(CaptureDecoder, FilesThatCannotBeReadAreRefusedAtOnce) {
    TempDir dir;
    const std::string fifo = (dir.path() / "fifo.kss").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    struct Case {
        std::string path;
        int number;
    };
    const Case cases[] = {
        {(dir.path() / "missing.kss").string(), ENOENT},
        {dir.path().string(), EISDIR},
        {fifo, EINVAL},
        {"/dev/zero", EINVAL},
        {"", ENOENT},
    };
    CaptureDecoder decoder;
    RecordCollector sink;
    for (const auto& c : cases) {
        const auto error = decoder.decodeFile(c.path, sink);
        ASSERT_TRUE(error) << c.path;
        EXPECT_EQ(error->number, c.number) << c.path;
        EXPECT_FALSE(error->description.empty());
        EXPECT_FALSE(error->opened);
    }
    EXPECT_EQ(decoder.counters(), DecodeCounters{});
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

// Reading captures from files and the batch over them: the decoder's state carried from one
// capture to the next, files that cannot be read, the hooks before and after each capture.

#include "capture/capture_batch.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/record_collector.h"
#include "tests/support/temp_dir.h"
#include "tools/capture_builder.h"

namespace tarn {
namespace {

using capture::Bytes;
using capture::CaptureBuilder;
using testing_support::RecordCollector;
using testing_support::TempDir;

// Writes small captures to a temporary directory, decodes them one at a time or as a batch, and
// checks the records, the reports and the order of the observer's calls. The decoder lives outside
// both functions, so an unfinished cycle and its time carry over to the next capture, while each
// report counts its own capture only. These four groups, one for each sub-frame, are the payload
// of every cycle built here.
const SubframeGroups kGroups{
    {{200, 50, 150, 30}, {90, 95, 100, 120}, {15, 180, 3, 0x52}, {0x44, 0, 0, 0}}};

// Keeps what the batch told it; ends the batch before the capture named `stopBefore`.
class Recorder final : public BatchObserver {
public:
    // The event is kept before the answer is given, so the capture that ends the batch still shows
    // up as asked about.
    bool beforeCapture(const std::string& path) override {
        events.push_back("before " + path);
        return path != stopBefore;
    }
    void afterCapture(const CaptureReport& report) override {
        events.push_back("after " + report.path);
        // Reports are kept for captures that failed as well, so their index matches the position
        // in the list of paths.
        reports.push_back(report);
    }

    std::string stopBefore;
    std::vector<std::string> events;
    std::vector<CaptureReport> reports;
};

TEST(CaptureFile, TheEndOfAFileEndsItsLastFrameAndAnEmptyFileHasNone) {
    CaptureBuilder capture;
    capture.cycle("QZ7RA", "CQ", kGroups);
    Bytes cut = capture.bytes();
    cut.pop_back();  // no closing FEND after the last sub-frame
    TempDir dir;
    CaptureDecoder decoder;
    RecordCollector sink;

    // An empty file counts as opened and read: no error, and all counters at zero.
    const CaptureReport empty = decodeFile(dir.file("empty.kss", Bytes{}), decoder, sink);
    EXPECT_TRUE(empty.opened);
    EXPECT_FALSE(empty.error);
    EXPECT_EQ(empty.counters, DecodeCounters{});

    // One cycle is four frames. The fourth has lost its closing FEND, so it counts, and completes
    // the record, only if the end of the file closes it. The byte count is that of the shortened
    // file, with nothing added for the missing FEND.
    const CaptureReport report = decodeFile(dir.file("cut.kss", cut), decoder, sink);
    EXPECT_FALSE(report.error);
    EXPECT_EQ(sink.records.size(), 1u);
    EXPECT_EQ(report.counters.frames, 4u);
    EXPECT_EQ(report.counters.bytes, cut.size());
}

// The packet software holds the capture open for writing while it records; the capture is
// read all the same, as far as it is written.
TEST(CaptureFile, ACaptureStillBeingWrittenIsRead) {
    CaptureBuilder capture;
    capture.cycle("QZ7RA", "CQ", kGroups);
    TempDir dir;
    const std::string path = dir / "pass.kss";
    // Stays open until the end of the test, and so during decodeFile.
    std::ofstream writer(testing_support::pathOf(path), std::ios::binary);
    writer.write(reinterpret_cast<const char*>(capture.bytes().data()),
                 static_cast<std::streamsize>(capture.bytes().size()));
    // Without this the bytes could still sit in the stream's buffer, and the decoder would find a
    // shorter file or an empty one.
    writer.flush();
    ASSERT_TRUE(writer);
    CaptureDecoder decoder;
    RecordCollector sink;
    const CaptureReport report = decodeFile(path, decoder, sink);
    EXPECT_EQ(report.error, std::nullopt);
    EXPECT_EQ(report.counters.bytes, capture.bytes().size());
    EXPECT_EQ(sink.records.size(), 1u);
}

TEST(CaptureBatch, ACycleSplitAcrossTwoCapturesGivesOneRecord) {
    CaptureBuilder first;
    // The time comes only in the first capture and the fourth sub-frame only in the second, so a
    // complete record with this time needs the decoder's state from both.
    first.frame(capture::textTimeStampFrame("2026-03-14 09:12:05"));
    for (int s = 0; s < 3; ++s) {
        first.subframe("QZ7RB", "CQ", s, kGroups[static_cast<std::size_t>(s)]);
    }
    CaptureBuilder second;
    second.subframe("QZ7RB", "CQ", 3, kGroups[3]);
    TempDir dir;
    // The batch follows the order of this list; the other way round, the last sub-frame would come
    // before its cycle had begun.
    const std::vector<std::string> paths{dir.file("a.kss", first.bytes()),
                                         dir.file("b.kss", second.bytes())};
    CaptureDecoder decoder;
    RecordCollector sink;
    Recorder observer;

    const BatchResult result = decodeBatch(paths, decoder, sink, observer);
    EXPECT_EQ(result.read, 2u);
    EXPECT_EQ(result.failed, 0u);
    EXPECT_FALSE(result.stopped);
    ASSERT_EQ(sink.records.size(), 1u);
    EXPECT_EQ(sink.records[0].rxTime, "2026-03-14 09:12:05");
    // Both calls are padded with spaces to six characters.
    EXPECT_EQ(sink.records[0].path, "QZ7RB  -> CQ    ");
    ASSERT_EQ(observer.reports.size(), 2u);
    // The record counts for the capture that completes it, not for the one where its cycle began.
    EXPECT_EQ(observer.reports[0].counters.records, 0u);
    EXPECT_EQ(observer.reports[1].counters.records, 1u);
    // The decoder is new, so its running totals are those of the batch.
    EXPECT_EQ(result.counters, decoder.counters());
    EXPECT_EQ(result.counters.bytes, first.bytes().size() + second.bytes().size());
}

TEST(CaptureBatch, ACaptureThatCannotBeReadIsReportedAndTheOthersAreDecoded) {
    CaptureBuilder one;
    one.cycle("QZ7RA", "CQ", kGroups);
    TempDir dir;
    // The missing file stands in the middle, to show that the batch goes on after a failure.
    const std::vector<std::string> paths{dir.file("a.kss", one.bytes()), dir / "missing.kss",
                                         dir.file("c.kss", one.bytes())};
    CaptureDecoder decoder;
    RecordCollector sink;
    Recorder observer;

    const BatchResult result = decodeBatch(paths, decoder, sink, observer);
    EXPECT_EQ(result.read, 2u);
    EXPECT_EQ(result.failed, 1u);
    EXPECT_EQ(sink.records.size(), 2u);
    // The call after a capture comes for the missing one too, so an observer can rely on the pair
    // whenever it lets a capture go ahead.
    EXPECT_EQ(
        observer.events,
        (std::vector<std::string>{"before " + paths[0], "after " + paths[0], "before " + paths[1],
                                  "after " + paths[1], "before " + paths[2], "after " + paths[2]}));
    EXPECT_FALSE(observer.reports[1].opened);
    EXPECT_EQ(observer.reports[1].error->number, ENOENT);
}

// Refusing the second of three captures leaves one read. The second gets no call after it, and the
// third is not even asked about.
TEST(CaptureBatch, TheObserverEndsTheBatchBeforeACapture) {
    CaptureBuilder one;
    one.cycle("QZ7RA", "CQ", kGroups);
    TempDir dir;
    const std::vector<std::string> paths{dir.file("a.kss", one.bytes()),
                                         dir.file("b.kss", one.bytes()),
                                         dir.file("c.kss", one.bytes())};
    CaptureDecoder decoder;
    RecordCollector sink;
    Recorder observer;
    observer.stopBefore = paths[1];

    const BatchResult result = decodeBatch(paths, decoder, sink, observer);
    EXPECT_TRUE(result.stopped);
    EXPECT_EQ(result.read, 1u);
    EXPECT_EQ(sink.records.size(), 1u);
    EXPECT_EQ(observer.events, (std::vector<std::string>{"before " + paths[0], "after " + paths[0],
                                                         "before " + paths[1]}));
}

}  // namespace
}  // namespace tarn

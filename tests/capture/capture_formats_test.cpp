// KISS captures and frame lists read from files: the start that tells them apart, the same
// records from both, the decoder's state carried from one format to the other. FIFOs and
// devices: capture_formats_posix_test.cpp.

#include <gtest/gtest.h>

#include <cerrno>
#include <sstream>
#include <string>
#include <vector>

#include "export/csv_format.h"
#include "capture/capture_batch.h"
#include "capture/capture_file.h"
#include "export/csv_format.h"
#include "tests/capture/same_frames.h"
#include "tests/support/record_collector.h"
#include "tests/support/temp_dir.h"
#include "tools/capture_builder.h"

namespace tarn {
namespace {

using capture::Bytes;
using capture::CaptureBuilder;
using capture::FrameListBuilder;
using testing_support::csvOf;
using testing_support::kGroups;
using testing_support::kOtherGroups;
using testing_support::RecordCollector;
using testing_support::SameFrames;
using testing_support::sameFrames;
using testing_support::stamp;
using testing_support::TempDir;

TEST(CaptureFormats, AListAndACaptureOfTheSameFramesGiveTheSameCsv) {
    const SameFrames same = sameFrames(3);
    TempDir dir;
    const std::string capture = dir.file("pass.kss", same.capture.bytes());
    const std::string list = dir.file("frames.csv", same.list.list());
    const std::string csv = csvOf({capture});
    // The header and one row for each of the three cycles.
    EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 4);
    EXPECT_EQ(csvOf({list}), csv);

    CaptureDecoder decoder;
    RecordCollector sink;
    const CaptureReport report = decodeFile(list, decoder, sink);
    EXPECT_EQ(report.format, CaptureFormat::FrameList);
    // Three cycles of four sub-frames make 12 frame lines; the 1 counts a line that holds no
    // frame.
    EXPECT_EQ(report.frameList, (FrameListCounters{12, 1}));
    EXPECT_EQ(report.counters.bytes, same.list.list().size());
    // Each frame line reaches the decoder as two frames, its time stamp and its telemetry, so 12
    // lines give 24.
    EXPECT_EQ(report.counters.frames, 24u);
    EXPECT_EQ(report.counters.timeStampFrames, 12u);
    EXPECT_EQ(report.counters.telemetryFrames, 12u);
    EXPECT_EQ(report.counters.records, 3u);
    const CaptureReport kiss = decodeFile(capture, decoder, sink);
    EXPECT_EQ(kiss.format, CaptureFormat::Kiss);
    EXPECT_EQ(kiss.frameList, FrameListCounters{});
}

// One decoder runs through four files whose cycles cross the file borders, so a change of format
// must lose neither the sub-frames gathered so far nor the time in force.
TEST(CaptureFormats, EachFileOfABatchIsJudgedOnItsOwn) {
    // A cycle that begins in a KISS capture and ends in a list, stamped by the list's line.
    CaptureBuilder first;
    first.frame(capture::textTimeStampFrame("2026-11-30 21:04:00"))
        .subframe("QZ7RB", "CQ", 0, kGroups[0]);
    FrameListBuilder ends;
    for (int s = 1; s < 4; ++s) {
        // Gives the seconds 11, 12 and 13; the record is expected to carry the last, the time of
        // the line that completes the cycle.
        ends.subframe("2026-11-30T21:04:1" + std::to_string(s) + "Z", "QZ7RB", "CQ", s,
                      kGroups[static_cast<std::size_t>(s)]);
    }
    // A cycle within a list, and one that begins in a list and ends in a capture, stamped by
    // the list's last time, which stays in force.
    FrameListBuilder begins;
    begins.cycle("2026-11-30 21:05:00.5", "QZ7RA", "CQ", kGroups).text("not a frame");
    begins.subframe("2026-11-30 21:05:30", "QZ7RA", "CQ", 0, kOtherGroups[0]);
    CaptureBuilder last;
    for (int s = 1; s < 4; ++s) {
        last.subframe("QZ7RA", "CQ", s, kOtherGroups[static_cast<std::size_t>(s)]);
    }
    TempDir dir;
    // The order matters: b.txt completes the cycle begun in a.kss, and d.kss the one begun in
    // c.log.
    const std::vector<std::string> paths{
        dir.file("a.kss", first.bytes()), dir.file("b.txt", ends.list()),
        dir.file("c.log", begins.list()), dir.file("d.kss", last.bytes())};

    // Keeps the format and record count of each file in batch order, which the totals in the
    // result cannot show.
    struct Observer final : BatchObserver {
        bool beforeCapture(const std::string&) override { return true; }
        void afterCapture(const CaptureReport& report) override {
            formats.push_back(report.format);
            records.push_back(report.counters.records);
        }
        std::vector<CaptureFormat> formats;
        std::vector<std::uint64_t> records;
    } observer;
    CaptureDecoder decoder;
    RecordCollector sink;
    const BatchResult result = decodeBatch(paths, decoder, sink, observer);

    EXPECT_EQ(observer.formats,
              (std::vector<CaptureFormat>{CaptureFormat::Kiss, CaptureFormat::FrameList,
                                          CaptureFormat::FrameList, CaptureFormat::Kiss}));
    // A record counts for the file that completes its cycle: a.kss has only sub-frame 0 and gets
    // none, while b.txt gets the record for the cycle begun there.
    EXPECT_EQ(observer.records, (std::vector<std::uint64_t>{0, 1, 1, 1}));
    ASSERT_EQ(sink.records.size(), 3u);
    // The time keeps its first 19 characters as the list wrote them: the T stays and the Z goes,
    // as does the .5 in the next record.
    EXPECT_EQ(sink.records[0].rxTime, "2026-11-30T21:04:13");
    // Source and destination are each padded with blanks to six characters.
    EXPECT_EQ(sink.records[0].path, "QZ7RB  -> CQ    ");
    EXPECT_EQ(sink.records[1].rxTime, "2026-11-30 21:05:00");
    EXPECT_EQ(sink.records[2].rxTime, "2026-11-30 21:05:30");
    EXPECT_EQ(sink.records[2].path, "QZ7RA  -> CQ    ");
    // d.kss holds no stamp, so the time of the last line in c.log is still in force after the
    // batch.
    EXPECT_EQ(decoder.rxTimeText(), "2026-11-30 21:05:30");
    // Three frame lines in b.txt and five in c.log make 8; the 1 is the text line in c.log. The
    // KISS files add nothing.
    EXPECT_EQ(result.frameList, (FrameListCounters{8, 1}));
    EXPECT_EQ(result.counters.records, 3u);
}

TEST(CaptureFormats, TheFirstFourKibibytesTellTheFormat) {
    const std::string line = capture::frameListLine(
        "2026-11-30 21:04:07", capture::telemetryFrame("QZ7RA", "CQ", 1, kGroups[1]));
    struct Case {
        const char* name;
        std::string bytes;
        CaptureFormat format;
        // Frame lines first, then other lines; left at zero where the file is taken for KISS.
        FrameListCounters lines;
    };
    // One blank short of the probe's length: with the line and its line end before it, the FEND
    // falls just past the bytes probed. The blanks and the FEND then count as one other line.
    const std::string fourKiB(kFrameListProbeBytes - 1, ' ');
    // Twenty short lines that are no frames, the most that may come before the first frame line.
    // One more, the "x" below, and the file is taken for KISS.
    std::string twenty;
    for (int n = 1; n <= 20; ++n) {
        twenty += std::to_string(n) + "\n";
    }
    // KISS is the fallback: a FEND in the probed start decides for it even after a good frame
    // line, and so does a start without any frame line, as in an empty file. Blank lines count
    // neither towards the twenty nor in the counters, so "1", "2", "3" and "4" with two blank
    // lines among them give 4.
    const Case cases[] = {
        {"a line of the shape", line + "\n", CaptureFormat::FrameList, {1, 0}},
        {"a FEND beyond the first 4 KiB",
         line + "\n" + fourKiB + "\xC0\n" + line + "\n",
         CaptureFormat::FrameList,
         {2, 1}},
        {"a FEND within them", line + "\n\xC0\n" + line, CaptureFormat::Kiss, {}},
        {"twenty other lines first", twenty + line + "\n", CaptureFormat::FrameList, {1, 20}},
        {"twenty-one other lines first", twenty + "x\n" + line + "\n", CaptureFormat::Kiss, {}},
        {"four other lines and blank ones first",
         "1\n\n2\r\n \r\n3\n4\n" + line + "\n",
         CaptureFormat::FrameList,
         {1, 4}},
        {"no line of the shape", "2026-11-30 21:04:07 86A2\n", CaptureFormat::Kiss, {}},
        {"empty", "", CaptureFormat::Kiss, {}},
        // A first line longer than the start: judged by its beginning.
        {"one long line of the shape",
         "2026-11-30 21:04:07|" + std::string(3 * kFrameListProbeBytes, 'A'),
         CaptureFormat::FrameList,
         {1, 0}},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CaptureDecoder decoder;
        RecordCollector sink;
        // The name has no extension and is the same for every case, so only the bytes can tell the
        // format.
        const CaptureReport report = decodeFile(dir.file("capture", c.bytes), decoder, sink);
        EXPECT_FALSE(report.error);
        EXPECT_EQ(report.format, c.format);
        EXPECT_EQ(report.frameList, c.lines);
        // Holds for both formats and for the empty file: bytes read to judge the format are
        // counted once.
        EXPECT_EQ(report.counters.bytes, c.bytes.size());
    }
}

}  // namespace
}  // namespace tarn

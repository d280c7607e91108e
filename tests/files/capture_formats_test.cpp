// KISS captures and frame lists read from files and FIFOs: the start that tells them apart,
// the same records from both, the decoder's state carried from one format to the other, and
// streams whose start arrives in pieces.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <sstream>
#include <string>
#include <vector>

#include "decoding/csv_format.h"
#include "files/capture_batch.h"
#include "files/capture_file.h"
#include "tests/support/fifo_writer.h"
#include "tests/support/record_collector.h"
#include "tests/support/temp_dir.h"
#include "tools/capture_builder.h"

namespace tarn {
namespace {

using capture::Bytes;
using capture::CaptureBuilder;
using capture::FrameListBuilder;
using testing_support::FifoWriter;
using testing_support::RecordCollector;
using testing_support::TempDir;

// Two cycles with different payloads, so that a record built from the wrong one would show in the
// CSV.
const SubframeGroups kGroups{
    {{200, 50, 150, 30}, {90, 95, 100, 120}, {15, 180, 3, 0x52}, {0x44, 0, 0, 0}}};
const SubframeGroups kOtherGroups{
    {{10, 20, 30, 40}, {50, 60, 70, 80}, {90, 100, 110, 0x21}, {0x11, 0x80, 0, 0}}};

// Pads the seconds to two digits, so stamp(7) ends in "21:04:07"; n has to stay within 0 to 59 to
// give a valid time.
std::string stamp(int n) {
    return "2026-11-30 21:04:" + std::string(n < 10 ? "0" : "") + std::to_string(n);
}

// `cycles` cycles, each after its own time stamp, as a KISS capture and as a frame list (each
// line carries the stamp of its cycle).
struct SameFrames {
    CaptureBuilder capture;
    FrameListBuilder list{"\r\n"};
};

// Even cycles come from QZ7RA with kGroups, odd ones from QZ7RB with kOtherGroups. The heading
// line exists only in the list and has to be passed over by the reader.
SameFrames sameFrames(int cycles) {
    SameFrames same;
    same.list.text("timestamp|frame");
    for (int n = 0; n < cycles; ++n) {
        const SubframeGroups& groups = n % 2 == 0 ? kGroups : kOtherGroups;
        const char* source = n % 2 == 0 ? "QZ7RA" : "QZ7RB";
        for (int s = 0; s < 4; ++s) {
            const Bytes frame = capture::telemetryFrame(source, "CQ", static_cast<std::uint8_t>(s),
                                                        groups[static_cast<std::size_t>(s)]);
            // The stamp is repeated before each of the four subframes, not just once a cycle, to
            // match the list, where every line has its own time.
            same.capture.frame(capture::textTimeStampFrame(stamp(n))).frame(frame);
            same.list.line(stamp(n), frame);
        }
    }
    return same;
}

// The CSV of the captures at `paths`, decoded as one batch.
std::string csvOf(const std::vector<std::string>& paths) {
    // One decoder and one writer serve all paths, so a cycle may go on from one file into the next
    // and the header appears once. The text is taken only after finish().
    std::ostringstream out;
    CsvStreamWriter writer(out, '.');
    writer.writeHeader();
    CaptureDecoder decoder;
    for (const std::string& path : paths) {
        decodeFile(path, decoder, writer);
    }
    writer.finish();
    return out.str();
}

TEST(CaptureFormats, AListAndACaptureOfTheSameFramesGiveTheSameCsv) {
    const SameFrames same = sameFrames(3);
    TempDir dir;
    const std::string capture = dir.file("pass.kss", same.capture.bytes());
    const std::string list = dir.file("frames.csv", same.list.list());
    const std::string csv = csvOf({capture});
    // The header and one line for each of the three cycles.
    EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 4);
    EXPECT_EQ(csvOf({list}), csv);

    CaptureDecoder decoder;
    RecordCollector sink;
    const CaptureReport report = decodeFile(list, decoder, sink);
    EXPECT_EQ(report.format, CaptureFormat::FrameList);
    // Three cycles of four subframes make 12 frame lines; the one other line is the heading.
    EXPECT_EQ(report.frameList, (FrameListCounters{12, 1}));
    EXPECT_EQ(report.counters.bytes, same.list.list().size());
    // A list line counts as two frames, its time stamp and its telemetry frame: 12 lines give 24,
    // just as the capture holds 24.
    EXPECT_EQ(report.counters.frames, 24u);
    EXPECT_EQ(report.counters.timeStampFrames, 12u);
    EXPECT_EQ(report.counters.telemetryFrames, 12u);
    EXPECT_EQ(report.counters.records, 3u);
    const CaptureReport kiss = decodeFile(capture, decoder, sink);
    EXPECT_EQ(kiss.format, CaptureFormat::Kiss);
    // The decoder has just read the list, yet the report of the capture has no list lines: these
    // counters belong to one file.
    EXPECT_EQ(kiss.frameList, FrameListCounters{});
}

TEST(CaptureFormats, EachFileOfABatchIsJudgedOnItsOwn) {
    // A cycle that begins in a KISS capture and ends in a list, stamped by the list's line.
    CaptureBuilder first;
    first.frame(capture::textTimeStampFrame("2026-11-30 21:04:00"))
        .subframe("QZ7RB", "CQ", 0, kGroups[0]);
    FrameListBuilder ends;
    for (int s = 1; s < 4; ++s) {
        // The lines are stamped 21:04:11, :12 and :13. The record is expected with the last of
        // them, not with the 21:04:00 of the capture before.
        ends.subframe("2026-11-30T21:04:1" + std::to_string(s) + "Z", "QZ7RB", "CQ", s,
                      kGroups[static_cast<std::size_t>(s)]);
    }
    // A cycle within a list, and one that begins in a list and ends in a capture, stamped by
    // the list's last time, which stays in force.
    FrameListBuilder begins;
    // The fraction in this time is dropped from the record's rxTime, and the text line is the one
    // line of the batch that counts as no frame.
    begins.cycle("2026-11-30 21:05:00.5", "QZ7RA", "CQ", kGroups).text("not a frame");
    begins.subframe("2026-11-30 21:05:30", "QZ7RA", "CQ", 0, kOtherGroups[0]);
    CaptureBuilder last;
    // No time stamp frame is put in here, so the record can get its time only from the list read
    // before.
    for (int s = 1; s < 4; ++s) {
        last.subframe("QZ7RA", "CQ", s, kOtherGroups[static_cast<std::size_t>(s)]);
    }
    TempDir dir;
    const std::vector<std::string> paths{
        dir.file("a.kss", first.bytes()), dir.file("b.txt", ends.list()),
        dir.file("c.log", begins.list()), dir.file("d.kss", last.bytes())};

    // Keeps the format and the record count of each file in the order in which the files are
    // finished.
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
    // A record counts for the file in which its cycle ends, so the first file, which only begins
    // one, has none.
    EXPECT_EQ(observer.records, (std::vector<std::uint64_t>{0, 1, 1, 1}));
    // Stops the test here if a record is missing, since the lines below index into the vector.
    ASSERT_EQ(sink.records.size(), 3u);
    EXPECT_EQ(sink.records[0].rxTime, "2026-11-30T21:04:13");
    EXPECT_EQ(sink.records[0].path, "QZ7RB  -> CQ    ");
    EXPECT_EQ(sink.records[1].rxTime, "2026-11-30 21:05:00");
    EXPECT_EQ(sink.records[2].rxTime, "2026-11-30 21:05:30");
    EXPECT_EQ(sink.records[2].path, "QZ7RA  -> CQ    ");
    EXPECT_EQ(decoder.rxTimeText(), "2026-11-30 21:05:30");
    // Summed over both lists: 3 lines in the first, 4 and 1 in the second, and one line that is no
    // frame.
    EXPECT_EQ(result.frameList, (FrameListCounters{8, 1}));
    EXPECT_EQ(result.counters.records, 3u);
}

// Each case gives the start of a file, the format expected and the counts of frame lines and other
// lines. A FEND in the probed start means KISS; without one, a frame line must be among the first
// five lines that are not blank. Anything else, even an empty file, is taken as KISS.
TEST(CaptureFormats, TheFirstFourKibibytesTellTheFormat) {
    const std::string line = capture::frameListLine(
        "2026-11-30 21:04:07", capture::telemetryFrame("QZ7RA", "CQ", 1, kGroups[1]));
    struct Case {
        const char* name;
        std::string bytes;
        CaptureFormat format;
        FrameListCounters lines;
    };
    // One byte short of the probe, but the frame line before it pushes the FEND past the end. The
    // spaces and the FEND then form a single line that is no frame, hence {2, 1}.
    const std::string fourKiB(kFrameListProbeBytes - 1, ' ');
    const Case cases[] = {
        {"a line of the shape", line + "\n", CaptureFormat::FrameList, {1, 0}},
        {"a FEND beyond the first 4 KiB",
         line + "\n" + fourKiB + "\xC0\n" + line + "\n",
         CaptureFormat::FrameList,
         {2, 1}},
        {"a FEND within them", line + "\n\xC0\n" + line, CaptureFormat::Kiss, {}},
        {"five other lines first", "1\n2\n3\n4\n5\n" + line + "\n", CaptureFormat::Kiss, {}},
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
        const CaptureReport report = decodeFile(dir.file("capture", c.bytes), decoder, sink);
        EXPECT_FALSE(report.error);
        EXPECT_EQ(report.format, c.format);
        EXPECT_EQ(report.frameList, c.lines);
        // The bytes read to find the format are counted once, like the rest, whichever format is
        // chosen.
        EXPECT_EQ(report.counters.bytes, c.bytes.size());
    }
}

TEST(CaptureFormats, AFifoIsReadLikeAFileWhenStreamsAreRead) {
    const SameFrames same = sameFrames(4);
    const std::string kiss(same.capture.bytes().begin(), same.capture.bytes().end());
    TempDir dir;
    // One expected text serves all four cases, as a list and a capture of the same frames give the
    // same CSV.
    const std::string expected = csvOf({dir.file("pass.kss", kiss)});
    struct Case {
        const char* name;
        std::string bytes;
        // How many bytes are fed at a time. Pieces of 7 and 5 bytes are far smaller than the probe
        // and cut through frames and lines at arbitrary places.
        std::size_t piece;
        CaptureFormat format;
    };
    const Case cases[] = {
        {"a capture at once", kiss, kiss.size(), CaptureFormat::Kiss},
        {"a capture in pieces", kiss, 7, CaptureFormat::Kiss},
        {"a list at once", same.list.list(), same.list.list().size(), CaptureFormat::FrameList},
        // The start that tells the format comes in many reads and is decoded all the same.
        {"a list in pieces", same.list.list(), 5, CaptureFormat::FrameList},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string fifo = dir / "fifo";
        // mkfifo() fails if the name exists, which is why each case removes its FIFO at the end.
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        std::ostringstream out;
        CsvStreamWriter writer(out, '.');
        writer.writeHeader();
        CaptureDecoder decoder;
        CaptureReport report;
        {
            // The feeder has to live while decodeFile() reads, because a FIFO gives data only as
            // long as someone writes to it. The block ends it before the results are checked;
            // `report` is declared outside to outlast it.
            const FifoWriter feeding(fifo, c.bytes, c.piece);
            report = decodeFile(fifo, decoder, writer, CaptureSources::FilesAndStreams);
        }
        writer.finish();
        EXPECT_FALSE(report.error);
        EXPECT_TRUE(report.opened);
        EXPECT_EQ(report.format, c.format);
        EXPECT_EQ(report.counters.bytes, c.bytes.size());
        EXPECT_EQ(out.str(), expected);
        ::unlink(fifo.c_str());
    }
}

// Reading streams does not open the door to everything: /dev/zero would never end, and /dev/null
// is refused with the same error although it would end at once.
TEST(CaptureFormats, DirectoriesAndDevicesAreRefusedWhenStreamsAreRead) {
    TempDir dir;
    struct Case {
        std::string path;
        int number;
    };
    const Case cases[] = {
        {dir / "missing.kss", ENOENT},
        {dir.path().string(), EISDIR},
        {"/dev/zero", EINVAL},
        {"/dev/null", EINVAL},
    };
    CaptureDecoder decoder;
    RecordCollector sink;
    for (const Case& c : cases) {
        const CaptureReport report =
            decodeFile(c.path, decoder, sink, CaptureSources::FilesAndStreams);
        // Has to be an ASSERT, as the next line reads through report.error.
        ASSERT_TRUE(report.error) << c.path;
        EXPECT_EQ(report.error->number, c.number) << c.path;
        EXPECT_FALSE(report.opened) << c.path;
    }
    // All four refusals went through this one decoder, and none of them may leave a trace in its
    // counters.
    EXPECT_EQ(decoder.counters(), DecodeCounters{});
}

}  // namespace
}  // namespace tarn

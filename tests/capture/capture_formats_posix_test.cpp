// KISS captures and frame lists read from what only POSIX systems have: a FIFO, read like a
// file when streams are read, and the devices of /dev, refused.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <sstream>
#include <string>

#include "export/csv_format.h"
#include "capture/capture_file.h"
#include "tests/capture/same_frames.h"
#include "tests/support/fifo_writer.h"
#include "tests/support/record_collector.h"
#include "tests/support/temp_dir.h"

namespace tarn {
namespace {

using testing_support::csvOf;
using testing_support::FifoWriter;
using testing_support::RecordCollector;
using testing_support::SameFrames;
using testing_support::sameFrames;
using testing_support::TempDir;

// Each case sends its bytes through a new FIFO and expects the CSV that the KISS capture gave from
// a regular file, so the two list cases also show that both formats lead to the same rows.
TEST(CaptureFormats, AFifoIsReadLikeAFileWhenStreamsAreRead) {
    const SameFrames same = sameFrames(4);
    const std::string kiss(same.capture.bytes().begin(), same.capture.bytes().end());
    TempDir dir;
    const std::string expected = csvOf({dir.file("pass.kss", kiss)});
    struct Case {
        const char* name;
        std::string bytes;
        std::size_t piece;
        CaptureFormat format;
    };
    // A piece as long as the text passes it on whole, while pieces of 7 and 5 bytes cut through
    // frames and lines.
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
        // Every case uses the same path and mkfifo fails with EEXIST on a name in use, so each
        // pass must unlink its FIFO before the next.
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        std::ostringstream out;
        CsvStreamWriter writer(out, '.');
        writer.writeHeader();
        CaptureDecoder decoder;
        CaptureReport report;
        {
            // A blocking open of a FIFO for reading waits for a writer, so the feeder is made
            // before decodeFile runs. The braces end its life before the results are checked.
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

TEST(CaptureFormats, DirectoriesAndDevicesAreRefusedWhenStreamsAreRead) {
    TempDir dir;
    struct Case {
        std::string path;
        int number;
    };
    // Allowing streams does not let devices in: /dev/zero has no end to read to, and /dev/null
    // would look like an empty capture.
    const Case cases[] = {
        {dir / "missing.kss", ENOENT},
        {dir.path().string(), EISDIR},
        {"/dev/zero", EINVAL},
        {"/dev/null", EINVAL},
    };
    // Shared by all four paths, so the zero counters checked after the loop show that no refused
    // path fed the decoder.
    CaptureDecoder decoder;
    RecordCollector sink;
    for (const Case& c : cases) {
        const CaptureReport report =
            decodeFile(c.path, decoder, sink, CaptureSources::FilesAndStreams);
        // An ASSERT, because the next line dereferences the error.
        ASSERT_TRUE(report.error) << c.path;
        EXPECT_EQ(report.error->number, c.number) << c.path;
        EXPECT_FALSE(report.opened) << c.path;
    }
    EXPECT_EQ(decoder.counters(), DecodeCounters{});
}

}  // namespace
}  // namespace tarn

// Reading captures that are no regular files, with what only POSIX systems have: a FIFO and
// the devices of /dev.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <string>

#include "capture/capture_batch.h"
#include "tests/support/record_collector.h"
#include "tests/support/temp_dir.h"

namespace tarn {
namespace {

using testing_support::RecordCollector;
using testing_support::TempDir;

// Gives decodeFile a missing file, a directory, a FIFO, an endless device and an empty path, one
// after another with the same decoder, and expects each to come back unopened with its error
// number. No process writes to the FIFO, so a plain blocking open for reading would hang here.
TEST(CaptureFile, FilesThatCannotBeReadAreRefusedAtOnce) {
    TempDir dir;
    const std::string fifo = dir / "fifo.kss";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    struct Case {
        std::string path;
        int number;
    };
    const Case cases[] = {
        {dir / "missing.kss", ENOENT},
        {dir.path().string(), EISDIR},
        {fifo, EINVAL},
        {"/dev/zero", EINVAL},
        {"", ENOENT},
    };
    CaptureDecoder decoder;
    RecordCollector sink;
    for (const auto& c : cases) {
        const CaptureReport report = decodeFile(c.path, decoder, sink);
        EXPECT_EQ(report.path, c.path);
        ASSERT_TRUE(report.error) << c.path;
        EXPECT_EQ(report.error->number, c.number) << c.path;
        EXPECT_FALSE(report.error->description.empty());
        EXPECT_FALSE(report.opened);
    }
    // Checked after the loop, so it shows that none of the five fed the decoder anything.
    EXPECT_EQ(decoder.counters(), DecodeCounters{});
}

}  // namespace
}  // namespace tarn

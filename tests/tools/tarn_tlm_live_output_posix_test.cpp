// tarn-tlm live -o when the file can no longer be written on: a full disk (/dev/full) and a
// file size limit that cuts a line in the middle. The failure is told once, the file keeps its
// whole lines only, and the session goes on with its recording and archive to its end, ending
// with status 1.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/kiss_server.h"
#include "tests/support/temp_dir.h"
#include "tests/tools/live_captures.h"

namespace tarn {
namespace {

using testing_support::csvOf;
using testing_support::KissTestServer;
using testing_support::lines;
using testing_support::ProgramResult;
using testing_support::readFile;
using testing_support::stampedCycles;
using testing_support::TempDir;
using testing_support::tlm;
using Step = KissTestServer::Step;

TEST(TarnTlmLiveOutput, AFullDiskIsToldAndTheSessionGoesOn) {
    TempDir dir;
    KissTestServer server({{Step::send(stampedCycles(3), 100)}});
    const std::string recording = dir / "pass.kss";
    std::vector<std::string> args{"live",      server.address(), "-o",
                                  "/dev/full", "--record",       recording};
#ifdef TARN_ARCHIVE
    const std::string archive = dir / "archive.sqlite";
    args.insert(args.begin(), {"--archive", archive});
#endif
    const ProgramResult r = tlm(args);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(r.err.rfind("tarn-tlm: /dev/full: No space left on device; no more records go "
                          "into it\ntarn-tlm: ",
                          0),
              0u)
        << r.err;
    EXPECT_NE(r.err.find("tarn-tlm: listening to " + server.address() + " - 6A: 3 records"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(r.err.find("No space", r.err.find('\n')), std::string::npos)
        << "told once: " << r.err;
    const std::string all = csvOf(dir.file("stream.kss", stampedCycles(3)));
    EXPECT_EQ(csvOf(recording), all) << "the recording has every record";
#ifdef TARN_ARCHIVE
    EXPECT_EQ(tlm({"--archive", archive, "archive", "export"}).out, all)
        << "the archive has every record";
#endif
}

TEST(TarnTlmLiveOutput, AFileSizeLimitLeavesTheLastWholeLine) {
    TempDir dir;
    const std::string all = csvOf(dir.file("stream.kss", stampedCycles(4)), {"--format", "jsonl"});
    const std::string firstTwo = all.substr(0, all.find('\n', all.find('\n') + 1) + 1);
    KissTestServer server({{Step::send(stampedCycles(4), 1)}});
    const std::string out = dir / "live.jsonl";
    // The third line is cut by the limit.
    const auto told = testing_support::inChild(
        testing_support::ChildLimits::fileSize(firstTwo.size() + 100), [&] {
            const ProgramResult r = tlm({"live", server.address(), "-o", out, "--format", "jsonl"});
            return std::to_string(r.status) + " " + r.err;
        });
    ASSERT_TRUE(told.has_value());
    EXPECT_EQ(told->rfind("1 tarn-tlm: " + out +
                              ": File too large; the file ends with its last whole line, no more "
                              "records go into it\ntarn-tlm: listening to " +
                              server.address() + " - 6A: 4 records, 6B: 0 records, last frame ",
                          0),
              0u)
        << *told;
    // Which records share a write depends on how the bytes arrive: a write that crosses the
    // limit goes whole, so the file holds the records of the writes before it, whole lines
    // of the stream's JSON Lines and no part of the third.
    const std::string kept = readFile(out);
    EXPECT_LE(kept.size(), firstTwo.size());
    EXPECT_EQ(kept, all.substr(0, kept.size()));
    EXPECT_TRUE(kept.empty() || kept.back() == '\n') << kept;
}

}  // namespace
}  // namespace tarn

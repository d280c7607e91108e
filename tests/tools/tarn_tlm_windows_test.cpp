// tarn-tlm end to end where Windows differs: the devices it refuses as captures, names beyond
// ASCII on the command line (which Windows hands over in UTF-16), standard input that is a
// file, and runs ended part-way, as the task manager ends them, which leave no temporary
// file behind.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "tests/export/export_records.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"
#include "tests/tools/tarn_tlm_fixture.h"
#include "tools/capture_builder.h"

namespace tarn {
namespace {

namespace fs = std::filesystem;
using testing_support::expectedCsv;
using testing_support::kSampleA;
using testing_support::namesIn;
using testing_support::pathOf;
using testing_support::Result;
using testing_support::TarnTlm;

TEST_F(TarnTlm, DirectoriesAndDevicesAreRefusedOnWindows) {
    const Result r = run({"summary", dir_.string(), "NUL", "nul", kSampleA});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "tarn-tlm: " + dir_.string() + ": Is a directory\n" +
                         "tarn-tlm: NUL: Not a regular file\n" +
                         "tarn-tlm: nul: Not a regular file\n");
    EXPECT_NE(r.out.find("total (1 file):"), std::string::npos);
}

TEST_F(TarnTlm, NamesBeyondAsciiOnTheCommandLine) {
    const std::string folder = testing_support::nameOf(dir_) + "\\Station München";
    fs::create_directory(pathOf(folder));
    capture::CaptureBuilder c;
    c.cycle("QZ7RA", "CQ", testing_support::kExampleGroups);
    const std::string capture = folder + "\\Überflug ß 東京 пролёт.kss";
    testing_support::writeFile(capture, std::string(c.bytes().begin(), c.bytes().end()));
    const std::string csv = folder + "\\Überflug ß 東京 пролёт.csv";

    const Result written = run({"csv", "-o", csv, capture});
    EXPECT_EQ(written.status, 0) << written.err;
    EXPECT_EQ(testing_support::readFile(csv), expectedCsv({capture}, '.'));
    EXPECT_EQ(namesIn(pathOf(folder)),
              (std::set<std::string>{"Überflug ß 東京 пролёт.kss", "Überflug ß 東京 пролёт.csv"}));

    const std::string missing = folder + "\\Überflug 2.kss";
    const Result summary = run({"summary", capture, missing});
    EXPECT_EQ(summary.status, 1);
    EXPECT_EQ(summary.out.rfind(capture + ":\n", 0), 0u) << summary.out;
    EXPECT_EQ(summary.err, "tarn-tlm: " + missing + ": No such file or directory\n");
}

TEST_F(TarnTlm, StandardInputThatIsAFileIsRead) {
    capture::CaptureBuilder c;
    c.cycle("QZ7RA", "CQ", testing_support::kExampleGroups);
    const std::string capture = write("pass.kss", c);
    const Result r = run({"csv", "-"}, testing_support::RunOptions::readingFrom(capture));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, expectedCsv({capture}, '.'));
}

// Ended at once and without warning, from its very start until it has written: the old file
// or the whole new one, and nothing beside it.
TEST_F(TarnTlm, AnEndedOutputLeavesNothingButTheTarget) {
    capture::CaptureBuilder c;
    for (int n = 0; n < 2000; ++n) {
        c.frame(capture::binaryTimeStampFrame(1773479525000ULL + 1000ULL * n))
            .cycle("QZ7RA", "CQ", testing_support::kExampleGroups);
    }
    const std::string capture = write("pass.kss", c);
    std::vector<std::string> args{"csv", "-o", (dir_ / "pass.csv").string()};
    args.insert(args.end(), 400, capture);
    const std::string old = "old contents\r\n";
    testing_support::writeFile(dir_ / "pass.csv", old);
    const auto start = std::chrono::steady_clock::now();
    const Result whole = run(args);
    const auto duration = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - start);
    ASSERT_EQ(whole.status, 0) << whole.err;
    const std::string complete = testing_support::readFile(dir_ / "pass.csv");
    ASSERT_GT(complete.size(), 1000000u);

    // At moments spread over a whole run, however long a run takes here.
    int ended = 0;
    for (int eighth = 0; eighth < 8; ++eighth) {
        const auto after = duration * eighth / 8;
        testing_support::writeFile(dir_ / "pass.csv", old);
        const auto r = testing_support::runProgram(
            TARN_TLM_PATH, args, testing_support::RunOptions::interrupted(1, after));
        ASSERT_TRUE(r.started) << r.startError;
        ended += r.finished ? 0 : 1;
        const std::string now = testing_support::readFile(dir_ / "pass.csv");
        EXPECT_TRUE(now == old || now == complete)
            << "after " << after.count() << " ms: " << now.size();
        EXPECT_EQ(namesIn(dir_), (std::set<std::string>{"pass.csv", "pass.kss"}))
            << "after " << after.count() << " ms";
    }
    EXPECT_GT(ended, 0) << "no run was ended: the test would prove nothing";
}

}  // namespace
}  // namespace tarn

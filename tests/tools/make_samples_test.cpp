// make-samples writes the bundled samples again, byte for byte, into a directory of any name.

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

namespace tarn {
namespace {

using testing_support::readFile;
using testing_support::TempDir;

// Runs the built make-samples as a child process and judges it by its exit status, its standard
// error and the files left in a temporary directory. Status 0 goes with written samples, 1 with a
// directory that cannot be written into, and 2 with a wrong command line. Directories are created
// through pathOf and listed through namesIn, so names outside ASCII survive on each platform.
TEST(MakeSamples, WritesTheBundledSamples) {
    const TempDir dir;
    const std::string samples = dir / "Proben für 東京";
    const std::string made = dir / "made";
    for (const std::string& directory : {samples, made}) {
        std::filesystem::create_directory(testing_support::pathOf(directory));
        const auto r = testing_support::runProgram(TARN_MAKE_SAMPLES_PATH, {directory});
        ASSERT_TRUE(r.started && r.finished) << r.startError;
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
    }
    const std::set<std::string> names{"tarn6-2026-03-14-a.kss", "tarn6-2026-03-14-b.kss",
                                      "tarn6-2026-11-30-satnogs.csv"};
    // The whole set is compared, so an extra file fails the test just as a missing one does.
    EXPECT_EQ(testing_support::namesIn(testing_support::pathOf(samples)), names);
    for (const std::string& name : names) {
        EXPECT_EQ(readFile(samples + "/" + name),
                  readFile(std::string(TARN_SAMPLES_DIR) + "/" + name))
            << name;
        // The plainly named directory must hold the same bytes, so the output cannot depend on
        // where it is written.
        EXPECT_EQ(readFile(made + "/" + name), readFile(samples + "/" + name)) << name;
    }
}

TEST(MakeSamples, AMissingDirectoryIsAFailure) {
    const TempDir dir;
    const auto r = testing_support::runProgram(TARN_MAKE_SAMPLES_PATH, {dir / "missing"});
    ASSERT_TRUE(r.started && r.finished) << r.startError;
    EXPECT_EQ(r.status, 1);
    // The / binds before the +, so dir / "missing" is already a string when the texts are joined
    // to it.
    EXPECT_NE(r.err.find("make-samples: " + dir / "missing" + "/tarn6-2026-03-14-a.kss: "),
              std::string::npos)
        << r.err;
}

// Options are never taken as the directory: "--" comes before a directory whose name begins
// with "-".
TEST(MakeSamples, UsageErrorsWriteNothing) {
    struct Case {
        std::vector<std::string> args;
        const char* message;
    };
    // In the last case the unknown option comes first and wins over --help, which would have ended
    // with status 0.
    const Case cases[] = {
        {{}, "make-samples: no DIRECTORY given\n"},
        {{"a", "b"}, "make-samples: one DIRECTORY, not also b\n"},
        {{"--bogus"}, "make-samples: unknown option --bogus\n"},
        {{"-x", "--help"}, "make-samples: unknown option -x\n"},
    };
    for (const Case& c : cases) {
        const TempDir dir;
        // The directory a exists, so the case with a and b has a place to write to; finding it
        // empty shows that the arguments were refused first.
        std::filesystem::create_directory(testing_support::pathOf(dir / "a"));
        const auto r = testing_support::runProgram(
            TARN_MAKE_SAMPLES_PATH, c.args, testing_support::RunOptions::in(dir.path().string()));
        ASSERT_TRUE(r.started && r.finished) << r.startError;
        EXPECT_EQ(r.status, 2) << testing::PrintToString(c.args);
        EXPECT_EQ(r.err.rfind(c.message, 0), 0u) << r.err;
        EXPECT_NE(r.err.find("Usage: make-samples DIRECTORY\n"), std::string::npos) << r.err;
        EXPECT_EQ(testing_support::namesIn(testing_support::pathOf(dir / "a")),
                  std::set<std::string>{});
    }
    const TempDir dir;
    std::filesystem::create_directory(testing_support::pathOf(dir / "-D"));
    const auto r = testing_support::runProgram(
        TARN_MAKE_SAMPLES_PATH, {"--", "-D"}, testing_support::RunOptions::in(dir.path().string()));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(testing_support::namesIn(testing_support::pathOf(dir / "-D")),
              testing_support::namesIn(TARN_SAMPLES_DIR));
}

}  // namespace
}  // namespace tarn

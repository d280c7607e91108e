// tarn-decoder's command line: the parser as a table, and the built program answering --help,
// --version and usage errors, the first two without starting the window toolkit.

#include "app/decoder_arguments.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

namespace tarn {
namespace {

using Action = DecoderArguments::Action;

// The arguments come without the program's name. `files` is compared in the failing cases too,
// because the parser keeps what it had gathered before it stopped: `a.kss -o b.kss` leaves `a.kss`
// there, but not `b.kss`.
struct ParseCase {
    std::vector<std::string> args;
    Action action;
    std::vector<std::string> files;
    std::string problem;
};

TEST(DecoderArguments, OptionsAndFiles) {
    // The first argument that decides the action ends the parse. `a.kss --help --bogus` is
    // therefore a request for help with no problem reported, while `-x --help` is a usage error.
    // After `--`, everything is a file name, a second `--` included; a lone `-` is a file name as
    // well.
    const ParseCase cases[] = {
        {{}, Action::Run, {}, ""},
        {{"a.kss"}, Action::Run, {"a.kss"}, ""},
        {{"b.kss", "/logs/a.kss", "frames.csv"},
         Action::Run,
         {"b.kss", "/logs/a.kss", "frames.csv"},
         ""},
        {{"-"}, Action::Run, {"-"}, ""},
        {{""}, Action::Run, {""}, ""},
        {{"--", "-D.kss", "--help"}, Action::Run, {"-D.kss", "--help"}, ""},
        {{"a.kss", "--", "--"}, Action::Run, {"a.kss", "--"}, ""},
        {{"--help"}, Action::ShowHelp, {}, ""},
        {{"-h"}, Action::ShowHelp, {}, ""},
        {{"a.kss", "--help", "--bogus"}, Action::ShowHelp, {"a.kss"}, ""},
        {{"--version"}, Action::ShowVersion, {}, ""},
        {{"--version", "--help"}, Action::ShowVersion, {}, ""},
        {{"--bogus"}, Action::UsageError, {}, "unknown option --bogus"},
        {{"-x", "--help"}, Action::UsageError, {}, "unknown option -x"},
        {{"a.kss", "-o", "b.kss"}, Action::UsageError, {"a.kss"}, "unknown option -o"},
        {{"--help=x"}, Action::UsageError, {}, "unknown option --help=x"},
        // Names are bytes, UTF-8 or not.
        {{"pass-\xE9.kss", "\xFF\xFE", "Proben f\xC3\xBCr"},
         Action::Run,
         {"pass-\xE9.kss", "\xFF\xFE", "Proben f\xC3\xBCr"},
         ""},
        {{"a.kss", "-\xE9"}, Action::UsageError, {"a.kss"}, "unknown option -\xE9"},
    };
    for (const ParseCase& c : cases) {
        // PrintToString writes bytes that are not printable as escapes, so the trace stays
        // readable for the names that are not UTF-8.
        SCOPED_TRACE(testing::PrintToString(c.args));
        const DecoderArguments parsed = parseDecoderArguments(c.args);
        EXPECT_EQ(parsed.action, c.action);
        EXPECT_EQ(parsed.files, c.files);
        EXPECT_EQ(parsed.problem, c.problem);
    }
}

// Unlike `--help` and `--version`, `--history` only sets a flag and lets the parse go on. The flag
// survives a later help request or usage error, and after `--` the same word is a file name and
// leaves the flag false.
TEST(DecoderArguments, HistoryOpensBesideTheFiles) {
    struct Case {
        std::vector<std::string> args;
        bool history;
        Action action;
        std::vector<std::string> files;
    } const cases[] = {
        {{"--history"}, true, Action::Run, {}},
        {{"a.kss", "--history", "b.kss"}, true, Action::Run, {"a.kss", "b.kss"}},
        {{"--", "--history"}, false, Action::Run, {"--history"}},
        {{"--history", "--help"}, true, Action::ShowHelp, {}},
        {{"--history", "a.kss", "--bogus"}, true, Action::UsageError, {"a.kss"}},
        {{"a.kss"}, false, Action::Run, {"a.kss"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        const DecoderArguments parsed = parseDecoderArguments(c.args);
        EXPECT_EQ(parsed.action, c.action);
        EXPECT_EQ(parsed.history, c.history);
        EXPECT_EQ(parsed.files, c.files);
    }
}

// The files of the command line open as the bytes they were given, whether or not they are
// UTF-8, as tarn-tlm's do: full paths, relative ones taken from the current directory.
TEST(DecoderArguments, StartUpFilesAreTheFilesGiven) {
    const testing_support::TempDir dir;
    // The third name is given as `sub/../...`, so the directory has to exist for that path to lead
    // anywhere on the file system.
    std::filesystem::create_directory(testing_support::pathOf(dir / "sub"));
    const std::string names[] = {"pass-\xE9.kss", "\xFF\xFE.kss", "Proben f\xC3\xBCr.kss"};
    for (const std::string& name : names) {
        testing_support::writeFile(dir / name, "x");
    }
    // The current directory belongs to the whole process. It is put back as soon as startUpFiles
    // has returned and before the first assertion, since a failing ASSERT leaves the function at
    // once and would strand the later tests in this directory.
    const auto before = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    // One argument for each way of naming a file: a full path, a bare name, a path with `..` in
    // it, and a name after `--`. The last is never created, and must still be listed.
    const DecoderArguments given = parseDecoderArguments(std::vector<std::string>{
        dir / names[0], names[1], "sub/../" + names[2], "--", "missing.kss"});
    const std::vector<std::string> files = startUpFiles(given);
    std::filesystem::current_path(before);
    const std::vector<std::string> expected{dir / names[0], dir / names[1], dir / names[2],
                                            dir / "missing.kss"};
    // This has to be an ASSERT: the loop below takes the first three elements, which is undefined
    // for a shorter list.
    ASSERT_EQ(files, expected);
    // Opening the returned names shows that their bytes still lead to the files; `missing.kss`,
    // the fourth, has nothing to read.
    for (const std::string& file : std::span(files).first(3)) {
        EXPECT_EQ(testing_support::readFile(file), "x") << file;
    }
}

struct RunCase {
    std::vector<std::string> args;
    int status;
    // A part to be found in standard output, not the whole of it. `inErr` is compared whole in one
    // of the tests using this struct and searched for in the other.
    const char* inOut;
    const char* inErr;
};

// Without a display and with the X11 platform asked for, the toolkit cannot start: whatever is
// answered here is answered before it.
class WithoutDisplay : public testing::Test {
protected:
    // The values are copied into strings because the pointers from getenv need not outlive the
    // setenv and unsetenv calls that follow.
    void SetUp() override {
        if (const char* display = std::getenv("DISPLAY")) {
            display_ = display;
            hadDisplay_ = true;
        }
        if (const char* platform = std::getenv("QT_QPA_PLATFORM")) {
            platform_ = platform;
            hadPlatform_ = true;
        }
        ::unsetenv("DISPLAY");
        ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    }
    // GoogleTest calls this after a failed ASSERT too, so later tests in the process get their
    // environment back.
    void TearDown() override {
        hadDisplay_ ? ::setenv("DISPLAY", display_.c_str(), 1) : ::unsetenv("DISPLAY");
        hadPlatform_ ? ::setenv("QT_QPA_PLATFORM", platform_.c_str(), 1)
                     : ::unsetenv("QT_QPA_PLATFORM");
    }

private:
    std::string display_;
    std::string platform_;
    // A flag of its own tells a variable that was unset from one set to an empty value; TearDown
    // unsets the first and restores the second.
    bool hadDisplay_ = false;
    bool hadPlatform_ = false;
};

TEST_F(WithoutDisplay, HelpAndVersionNeedNoToolkit) {
    const RunCase cases[] = {
        {{"--help"}, 0, "Usage: tarn-decoder [--history] [FILE...]\n", ""},
        {{"--help"}, 0, "SatNOGS frame lists", ""},
        {{"-h", "a.kss"}, 0, "  --version  show the version and exit\n", ""},
        {{"a.kss", "--version"}, 0, "tarn-decoder 0.2", ""},
    };
    for (const RunCase& c : cases) {
        const auto r = testing_support::runProgram(TARN_DECODER_PATH, c.args);
        // Without a finished run, the status and the output mean nothing, so the test stops here
        // and shows why the program did not start.
        ASSERT_TRUE(r.finished) << testing::PrintToString(c.args) << r.startError;
        EXPECT_EQ(r.status, c.status) << testing::PrintToString(c.args) << r.err;
        EXPECT_NE(r.out.find(c.inOut), std::string::npos) << r.out;
        // Compared whole: a toolkit that had tried to start without a display would add its
        // complaint here.
        EXPECT_EQ(r.err, c.inErr);
    }
}

TEST_F(WithoutDisplay, AFailedWriteOfTheHelpIsAFailure) {
    // On Linux, every write to this device fails with ENOSPC. Other systems may not have it.
    if (!std::filesystem::exists("/dev/full")) {
        GTEST_SKIP() << "no /dev/full";
    }
    for (const char* option : {"--help", "--version"}) {
        const auto r = testing_support::runProgram(
            TARN_DECODER_PATH, {option}, testing_support::RunOptions::writingTo("/dev/full"));
        ASSERT_TRUE(r.finished) << option;
        // A failed write ends with 1, apart from the 2 of a usage error, so a script can tell the
        // two.
        EXPECT_EQ(r.status, 1) << option;
        EXPECT_EQ(r.err,
                  "tarn-decoder: standard output: " + std::string(std::strerror(ENOSPC)) + "\n");
    }
}

TEST(DecoderCommandLine, UsageErrorsAndTheToolkitsOwnOptions) {
    // Run on the offscreen platform: a usage error found after the toolkit has taken its own
    // options out of the command line.
    const RunCase cases[] = {
        {{"--bogus"}, 2, "", "tarn-decoder: unknown option --bogus\nUsage: tarn-decoder"},
        {{"a.kss", "-x"}, 2, "", "tarn-decoder: unknown option -x\n"},
        {{"-platform", "offscreen", "--frames"}, 2, "", "unknown option --frames\n"},
        {{"-platform", "offscreen", "--version"}, 0, "tarn-decoder 0.2", ""},
        {{"-style", "fusion", "--help"}, 0, "Usage: tarn-decoder", ""},
    };
    // `-platform` and `-style` are no options of the program's own parser. That the answer names
    // `--frames`, or is the help or version text, shows they were gone before it ran.
    for (const RunCase& c : cases) {
        const auto r = testing_support::runProgram(TARN_DECODER_PATH, c.args);
        ASSERT_TRUE(r.finished) << testing::PrintToString(c.args) << r.startError;
        EXPECT_EQ(r.status, c.status) << testing::PrintToString(c.args) << r.err;
        EXPECT_NE(r.out.find(c.inOut), std::string::npos) << r.out;
        EXPECT_NE(r.err.find(c.inErr), std::string::npos) << r.err;
    }
}

}  // namespace
}  // namespace tarn

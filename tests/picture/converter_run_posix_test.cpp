// The picture converter's run: its arguments byte for byte, and what the picture command is
// told of each way a run can end. Stand-in converters are small shell scripts.

#include "picture/converter_run.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/temp_dir.h"

namespace tarn {
namespace {

namespace fs = std::filesystem;
using testing_support::readFile;
using testing_support::TempDir;
using testing_support::writeFile;

// A converter in `directory` that runs `body` as a shell script.
void addConverter(const TempDir& directory, const std::string& body) {
    const std::string path = directory / kConverterName;
    writeFile(path, "#!/bin/sh\n" + body + "\n");
    ::chmod(path.c_str(), 0755);
}

// The converters here end at once; the picture command waits the same way, events aside.
void waitFor(ConverterRun& run) {
    while (!run.finished()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

struct EndCase {
    const char* name;
    const char* script;
    std::optional<std::string> failure;
};

const EndCase kEnds[] = {
    {"makes the PNG", "eval last=\\${$#}; : > \"${last%.bmp}.png\"; rm \"$last\"", std::nullopt},
    {"ends with status 3", "exit 3", "the converter ended with status 3"},
    {"is ended by a signal", "kill -9 $$", "the converter was ended by signal 9"},
    {"writes no PNG", "exit 0", "the converter wrote no PNG file"},
};

TEST(ConverterRun, TellsHowTheRunEnded) {
    for (const EndCase& c : kEnds) {
        TempDir program;
        TempDir shots;
        addConverter(program, c.script);
        const std::string bitmap = shots.file("pass.bmp", std::string("BM"));
        std::optional<ConverterRun> run = ConverterRun::start(bitmap, program.path().string(), "");
        ASSERT_TRUE(run) << c.name;
        waitFor(*run);
        EXPECT_EQ(run->failure(), c.failure) << c.name;
        EXPECT_EQ(run->pngPath(), shots / "pass.png");
        const std::string png = shots / "pass.png";
        EXPECT_EQ(run->statusText(), c.failure ? png + " could not be made: " + *c.failure
                                               : png + " converted and saved")
            << c.name;
        EXPECT_EQ(fs::exists(bitmap), c.failure.has_value()) << c.name << ": the bitmap stays";
    }
}

TEST(ConverterRun, TheBitmapPathReachesItByteForByte) {
    TempDir program;
    addConverter(program, "printf '%s\\0' \"$@\" > \"$(dirname \"$0\")/arguments\"");
    // Not UTF-8, with spaces, quotes and shell syntax: one argument all the same.
    const std::string bitmap = "/shots/\xff\xfe \"x\" $HOME;*.bmp";
    std::optional<ConverterRun> run = ConverterRun::start(bitmap, program.path().string(), "");
    ASSERT_TRUE(run);
    waitFor(*run);
    std::string expected;
    for (const std::string& argument : converterArguments(bitmap)) {
        expected += argument + '\0';
    }
    EXPECT_EQ(readFile(program / "arguments"), expected);
    EXPECT_EQ(converterArguments(bitmap),
              (std::vector<std::string>{"-out", "png", "-transpcolor", "240", "240", "240",
                                        "-colors", "256", "-quiet", "-D", bitmap}));
}

TEST(ConverterRun, GivesUpOnAConverterThatDoesNotEnd) {
    TempDir program;
    addConverter(program, "exec sleep 60");
    std::optional<ConverterRun> run =
        ConverterRun::start("/shots/pass.bmp", program.path().string(), "");
    ASSERT_TRUE(run);
    EXPECT_EQ(run->failure(), "the converter did not finish within 10 seconds");
    EXPECT_TRUE(run->finished()) << "ended, not left running";
}

// True once the process `pid` is gone or a zombie (whoever reaps it, it runs no more).
bool hasEnded(pid_t pid) {
    if (::kill(pid, 0) != 0 && errno == ESRCH) {
        return true;
    }
    const std::string stat = readFile("/proc/" + std::to_string(pid) + "/stat");
    const auto close = stat.rfind(')');
    return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'Z';
}

// A converter that is a script hands the work to programs of its own: when the picture
// command gives up, they are ended with it.
TEST(ConverterRun, GivingUpEndsWhatTheConverterStarted) {
    TempDir program;
    addConverter(program, "sleep 60 & echo $! > \"$(dirname \"$0\")/helper\"; wait");
    std::optional<ConverterRun> run =
        ConverterRun::start("/shots/pass.bmp", program.path().string(), "");
    ASSERT_TRUE(run);
    const std::string pidFile = program / "helper";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (readFile(pidFile).find('\n') == std::string::npos &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    const pid_t helper = std::stoi(readFile(pidFile));
    ASSERT_GT(helper, 0);
    EXPECT_EQ(run->failure(), "the converter did not finish within 10 seconds");
    while (!hasEnded(helper) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(hasEnded(helper)) << "the converter's own helper still runs";
    ::kill(helper, SIGKILL);
}

TEST(ConverterRun, NoConverterToStart) {
    TempDir program;
    TempDir path;
    EXPECT_FALSE(
        ConverterRun::start("/shots/pass.bmp", program.path().string(), path.path().string()));
    addConverter(path, "exit 0");
    EXPECT_TRUE(
        ConverterRun::start("/shots/pass.bmp", program.path().string(), path.path().string()))
        << "found on the search path";
}

}  // namespace
}  // namespace tarn

// The file layer where it differs on Windows: names with letters beyond ASCII, which reach the
// system in UTF-16; the devices that a capture may not be (NUL); and the sharing of open
// files, which POSIX systems do not know of: a file that another program holds open without
// letting it be deleted cannot be replaced, and the error says so.

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "capture/capture_file.h"
#include "export/output_file.h"
#include "platform/append_file.h"
#include "platform/file_system.h"
#include "tests/support/record_collector.h"
#include "tests/support/temp_dir.h"
#include "tools/capture_builder.h"

namespace tarn {
namespace {

using testing_support::namesIn;
using testing_support::pathOf;
using testing_support::readFile;
using testing_support::RecordCollector;
using testing_support::TempDir;
using testing_support::writeFile;

const std::string kContent = "UTC;new content\r\n";

OutputResult writeContent(const std::string& target, const std::vector<std::string>& inputs = {}) {
    return writeOutputFile(target, inputs, [](std::ostream& out) {
        out << kContent;
        return true;
    });
}

TEST(WindowsFiles, NamesWithLettersBeyondAsciiAreTheNamesOnDisk) {
    TempDir dir;
    const std::string folder = dir / "Station München";
    ASSERT_EQ(platform::createDirectories(folder), std::nullopt);
    const std::string stem = "Überflug ß 東京 пролёт";
    const std::string capture = folder + "/" + stem + ".kss";
    capture::CaptureBuilder c;
    c.cycle("QZ7RA", "CQ", {});
    writeFile(capture, std::string(c.bytes().begin(), c.bytes().end()));

    CaptureDecoder decoder;
    RecordCollector sink;
    const CaptureReport report = decodeFile(capture, decoder, sink);
    EXPECT_EQ(report.error, std::nullopt);
    EXPECT_EQ(sink.records.size(), 1u);
    EXPECT_TRUE(platform::isSameFile(capture, folder + "\\" + stem + ".kss"));

    const std::string csv = folder + "/" + stem + ".csv";
    EXPECT_EQ(writeContent(csv, {capture}).outcome, OutputResult::Outcome::Written);
    auto log =
        platform::AppendFile::open(folder + "/пролёт.log", platform::AppendFile::Creation::NewOnly);
    ASSERT_TRUE(std::holds_alternative<platform::AppendFile>(log));
    EXPECT_EQ(std::get<platform::AppendFile>(log).append(std::string_view("frame")), std::nullopt);
    EXPECT_EQ(std::get<platform::AppendFile>(log).close(), std::nullopt);

    // As the system lists them, in UTF-16 turned back into UTF-8.
    EXPECT_EQ(namesIn(pathOf(folder)),
              (std::set<std::string>{stem + ".kss", stem + ".csv", "пролёт.log"}));
    EXPECT_EQ(readFile(csv), kContent);
    EXPECT_EQ(readFile(folder + "/пролёт.log"), "frame");
}

TEST(WindowsFiles, DirectoriesAndDevicesAreRefusedAsCaptures) {
    TempDir dir;
    struct Case {
        std::string path;
        int number;
    };
    const Case cases[] = {
        {dir / "missing.kss", ENOENT},
        {dir.path().string(), EISDIR},
        {"NUL", EINVAL},
        {"nul", EINVAL},
        {"", ENOENT},
    };
    for (const CaptureSources sources :
         {CaptureSources::RegularFiles, CaptureSources::FilesAndStreams}) {
        CaptureDecoder decoder;
        RecordCollector sink;
        for (const Case& c : cases) {
            const CaptureReport report = decodeFile(c.path, decoder, sink, sources);
            ASSERT_TRUE(report.error) << c.path;
            EXPECT_EQ(report.error->number, c.number) << c.path;
            EXPECT_FALSE(report.opened) << c.path;
        }
        EXPECT_EQ(decoder.counters(), DecodeCounters{});
    }
}

TEST(WindowsFiles, NulIsWrittenIntoAndADirectoryIsRefused) {
    TempDir dir;
    EXPECT_EQ(writeContent("NUL").outcome, OutputResult::Outcome::Written);
    const OutputResult folder = writeContent(dir.path().string());
    EXPECT_EQ(folder.outcome, OutputResult::Outcome::Failed);
    EXPECT_EQ(folder.reason, std::strerror(EISDIR));
    EXPECT_TRUE(namesIn(dir.path()).empty());
}

// A named pipe is what Windows has for a FIFO: read to the end its writer gives when streams
// are read, refused where only regular files are.
TEST(WindowsFiles, ANamedPipeIsReadLikeAFifo) {
    capture::CaptureBuilder c;
    c.cycle("QZ7RA", "CQ", {}).cycle("QZ7RB", "CQ", {});
    const std::string bytes(c.bytes().begin(), c.bytes().end());
    const std::wstring name = L"\\\\.\\pipe\\tarn-test-" + std::to_wstring(::GetCurrentProcessId());
    const std::string path = "\\\\.\\pipe\\tarn-test-" + std::to_string(::GetCurrentProcessId());
    for (const CaptureSources sources :
         {CaptureSources::FilesAndStreams, CaptureSources::RegularFiles}) {
        const HANDLE pipe =
            ::CreateNamedPipeW(name.c_str(), PIPE_ACCESS_OUTBOUND, PIPE_TYPE_BYTE | PIPE_WAIT, 1,
                               4096, 4096, 0, nullptr);
        ASSERT_NE(pipe, INVALID_HANDLE_VALUE);
        // The writer: waits for its reader, writes in pieces of 100 bytes and closes.
        std::thread writer([pipe, &bytes] {
            if (::ConnectNamedPipe(pipe, nullptr) || ::GetLastError() == ERROR_PIPE_CONNECTED) {
                for (std::size_t at = 0; at < bytes.size(); at += 100) {
                    DWORD written = 0;
                    const DWORD piece =
                        static_cast<DWORD>(std::min<std::size_t>(100, bytes.size() - at));
                    if (!::WriteFile(pipe, bytes.data() + at, piece, &written, nullptr)) {
                        break;
                    }
                }
                // Until the reader has taken every byte: closing then ends its reading.
                ::FlushFileBuffers(pipe);
            }
            ::CloseHandle(pipe);
        });
        CaptureDecoder decoder;
        RecordCollector sink;
        const CaptureReport report = decodeFile(path, decoder, sink, sources);
        if (!report.opened) {
            // A reader that never came: the writer is let go by a connection of its own.
            ::CloseHandle(
                ::CreateFileW(name.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
        }
        writer.join();
        if (sources == CaptureSources::FilesAndStreams) {
            EXPECT_EQ(report.error, std::nullopt) << report.error->description;
            EXPECT_EQ(report.counters.bytes, bytes.size());
            EXPECT_EQ(sink.records.size(), 2u);
        } else {
            ASSERT_TRUE(report.error);
            EXPECT_EQ(report.error->description, platform::kNotRegularFile);
            EXPECT_TRUE(sink.records.empty());
        }
    }
}

// The C runtime opens files as most Windows programs do: others may read and write, but not
// delete or rename the file while it is open. Which handle holds it open, this process's or
// another's, makes no difference to the system.
TEST(WindowsFiles, AFileOpenInAnotherProgramIsNotReplacedAndTheErrorSaysWhy) {
    TempDir dir;
    const std::string target = dir / "out.csv";
    writeFile(target, "old\r\n");
    {
        std::ifstream reader(pathOf(target), std::ios::binary);
        ASSERT_TRUE(reader.is_open());
        const OutputResult held = writeContent(target);
        EXPECT_EQ(held.outcome, OutputResult::Outcome::Failed);
        EXPECT_EQ(held.reason, platform::kFileInUse);
        EXPECT_EQ(held.statusText(), target + " could not be written: " + platform::kFileInUse);
        EXPECT_EQ(readFile(target), "old\r\n");
        EXPECT_EQ(namesIn(dir.path()), std::set<std::string>{"out.csv"}) << "nothing stays";
        std::string line;
        std::getline(reader, line);
        EXPECT_EQ(line, "old\r") << "the reader still reads the old content";
    }
    EXPECT_EQ(writeContent(target).outcome, OutputResult::Outcome::Written);
    EXPECT_EQ(readFile(target), kContent);
}

}  // namespace
}  // namespace tarn

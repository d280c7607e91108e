// The file of a live session's records when a write fails half-way (a file size limit stands in
// for a full disk): it is cut back to its last whole line and nothing more goes into it. And
// its target checked as the exports check theirs.

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <variant>

#include "export/live_output_file.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

namespace tarn {
namespace {

using testing_support::readFile;
using testing_support::TempDir;
using testing_support::writeFile;

// 40 bytes a line.
std::string line(int n) {
    std::string text = "2026-03-14 09:12:0" + std::to_string(n % 10) + ";15.53;97.06;";
    text.resize(38, '0');
    return text + "\r\n";
}

TEST(LiveOutputFile, AFailedWriteLeavesTheLastWholeLineAndNothingAfter) {
    const std::string kept = "tarn6,source=live x=1 1773479525000\n";
    struct Case {
        const char* name;
        LiveOutputFile::Mode mode;
        std::string existing;
        // Lines written one write each, then lines written in one write.
        int alone;
        int together;
        std::string expected;  // with a limit of 190 bytes: a line is cut in each case
    };
    const Case cases[] = {
        {"lines alone, the fifth cut", LiveOutputFile::Mode::Replace, "old\n", 6, 0,
         line(0) + line(1) + line(2) + line(3)},
        {"two lines, then four in one write", LiveOutputFile::Mode::Replace, "", 2, 4,
         line(0) + line(1)},
        {"appended after a kept line", LiveOutputFile::Mode::Append, kept, 5, 0,
         kept + line(0) + line(1) + line(2)},
    };
    for (const Case& c : cases) {
        TempDir dir;
        const std::string path = dir / "live.txt";
        if (!c.existing.empty()) {
            writeFile(path, c.existing);
        }
        const auto told =
            testing_support::inChild(testing_support::ChildLimits::fileSize(190), [&] {
                auto opened = LiveOutputFile::open(path, c.mode, RecordFormat::InfluxLine);
                if (auto* refused = std::get_if<std::string>(&opened)) {
                    return "refused: " + *refused;
                }
                LiveOutputFile& file = std::get<LiveOutputFile>(opened);
                int n = 0;
                for (; n < c.alone; ++n) {
                    file.stream() << line(n) << std::flush;
                }
                std::string together;
                for (int i = 0; i < c.together; ++i) {
                    together += line(n + i);
                }
                file.stream() << together << std::flush;
                const std::string text = file.failureText();
                file.close();
                return text;
            });
        ASSERT_TRUE(told.has_value()) << c.name;
        EXPECT_EQ(*told,
                  "File too large; the file ends with its last whole line, no more records "
                  "go into it")
            << c.name;
        EXPECT_EQ(readFile(path), c.expected) << c.name;
    }
}

TEST(LiveOutputFile, AMissingFolderIsRefusedAsTheExportsRefuseIt) {
    TempDir dir;
    const std::string path = dir / "missing/live.csv";
    for (const auto mode : {LiveOutputFile::Mode::Replace, LiveOutputFile::Mode::Append}) {
        auto opened = LiveOutputFile::open(path, mode, RecordFormat::Csv);
        ASSERT_TRUE(std::holds_alternative<std::string>(opened));
        EXPECT_EQ(std::get<std::string>(opened),
                  "the folder " + dir / "missing" + " does not exist");
    }
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "missing"));
}

}  // namespace
}  // namespace tarn

// The file of a live session's records: an existing file kept until the first write, and what
// --append adds to, or refuses, for each format.

#include "export/live_output_file.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <variant>

#include "export/csv_format.h"
#include "tests/support/temp_dir.h"

namespace tarn {
namespace {

using testing_support::readFile;
using testing_support::TempDir;
using testing_support::writeFile;

// Writes `text` into the file opened at `path` and closes it; returns what open refused, if it
// did, or the failure of the writes.
std::optional<std::string> writeInto(const std::string& path, LiveOutputFile::Mode mode,
                                     RecordFormat format, const std::string& text,
                                     std::optional<bool> wantsHeader = std::nullopt) {
    // The variant that open returns holds either the reason for a refusal or the open file. A
    // refusal ends the helper here, before the header check and the write, so the caller gets that
    // reason as the result.
    auto opened = LiveOutputFile::open(path, mode, format);
    if (auto* refused = std::get_if<std::string>(&opened)) {
        return *refused;
    }
    LiveOutputFile& file = std::get<LiveOutputFile>(opened);
    // Asked before anything is written, so the answer describes the file as it was found at
    // opening.
    if (wantsHeader) {
        EXPECT_EQ(file.wantsHeader(), *wantsHeader) << path;
    }
    // The flush makes the stream hand the text on now; without it, failed() could be asked while
    // the text still sat in a buffer.
    file.stream() << text << std::flush;
    std::optional<std::string> failure;
    if (file.failed()) {
        failure = file.failureText();
    }
    // Closed before returning, because callers read the file back from disk straight afterwards.
    EXPECT_EQ(file.close(), std::nullopt);
    return failure;
}

TEST(LiveOutputFile, AnExistingFileStaysAsItWasUntilTheFirstWrite) {
    TempDir dir;
    const std::string path = dir / "live.csv";
    writeFile(path, "an older pass\r\n");
    {
        // Replace mode wants a header although the file has content, since that content is to go.
        // The block ends this file's life before the same path is opened again below.
        auto opened = LiveOutputFile::open(path, LiveOutputFile::Mode::Replace, RecordFormat::Csv);
        ASSERT_TRUE(std::holds_alternative<LiveOutputFile>(opened));
        LiveOutputFile& file = std::get<LiveOutputFile>(opened);
        EXPECT_TRUE(file.wantsHeader());
        EXPECT_EQ(readFile(path), "an older pass\r\n");
        EXPECT_EQ(file.close(), std::nullopt);
    }
    EXPECT_EQ(readFile(path), "an older pass\r\n") << "nothing written, nothing changed";
    // The new text is 10 bytes and the old one 15, so the comparison below would also show a tail
    // of old content left behind.
    EXPECT_EQ(writeInto(path, LiveOutputFile::Mode::Replace, RecordFormat::Csv, "UTC;\r\nA;\r\n"),
              std::nullopt);
    EXPECT_EQ(readFile(path), "UTC;\r\nA;\r\n");
}

TEST(LiveOutputFile, AppendAddsToAFileOfItsFormatOnly) {
    const std::string csv = csvHeader() + "2026-03-14 09:12:05;15.53;\r\n";
    const std::string jsonl = "{\"time\":null,\"satellite\":\"TARN-6A\"}\n";
    const std::string influx = "tarn6,satellite=TARN-6A,source=live x=1 1773479525000\n";
    const std::string otherFormat = "; --append adds only to a file of the same format";
    struct Case {
        const char* name;
        std::optional<std::string> existing;  // nothing: no file
        RecordFormat format;
        // Compared only when the file opens: in rows with a refusal, writeInto returns first and
        // this value goes unused.
        bool wantsHeader;
        std::string refusal;  // empty: the line is appended
    };
    // The rows fix the order of the checks: "UTC;" has no line end either, yet the reason expected
    // is its beginning, while the CSV cut in its last line has the whole header and is refused for
    // its end. An empty file wants a header even for line protocol, so the answer follows from the
    // content and not from the format.
    const Case cases[] = {
        {"no file", std::nullopt, RecordFormat::Csv, true, ""},
        {"an empty file", "", RecordFormat::Csv, true, ""},
        {"a CSV", csv, RecordFormat::Csv, false, ""},
        {"JSON Lines", jsonl, RecordFormat::JsonLines, false, ""},
        {"line protocol", influx, RecordFormat::InfluxLine, false, ""},
        {"an empty file for line protocol", "", RecordFormat::InfluxLine, true, ""},
        {"a CSV of another header", "UTC;Other;\r\nx;\r\n", RecordFormat::Csv, false,
         "it does not begin as the CSV of tarn-tlm does" + otherFormat},
        {"a file shorter than the header", "UTC;", RecordFormat::Csv, false,
         "it does not begin as the CSV of tarn-tlm does" + otherFormat},
        {"JSON Lines for a CSV", jsonl, RecordFormat::Csv, false,
         "it does not begin as the CSV of tarn-tlm does" + otherFormat},
        {"a CSV for JSON Lines", csv, RecordFormat::JsonLines, false,
         "it does not begin as the JSON Lines of tarn-tlm does" + otherFormat},
        {"a CSV for line protocol", csv, RecordFormat::InfluxLine, false,
         "it does not begin as the line protocol of tarn-tlm does" + otherFormat},
        {"a CSV cut in its last line", csvHeader() + "2026-03-14 09:12", RecordFormat::Csv, false,
         "its last line is not complete; --append adds only after a whole line"},
    };
    for (const Case& c : cases) {
        // A new folder for each case, so that "no file" does not find the live.txt of an earlier
        // one.
        TempDir dir;
        const std::string path = dir / "live.txt";
        if (c.existing) {
            writeFile(path, *c.existing);
        }
        const auto refused =
            writeInto(path, LiveOutputFile::Mode::Append, c.format, "new\n", c.wantsHeader);
        // A missing file counts as empty here, so the first row expects exactly "new\n".
        const std::string before = c.existing.value_or("");
        if (c.refusal.empty()) {
            EXPECT_EQ(refused, std::nullopt) << c.name;
            EXPECT_EQ(readFile(path), before + "new\n") << c.name;
        } else {
            EXPECT_EQ(refused, c.refusal) << c.name;
            EXPECT_EQ(readFile(path), before) << c.name << ": never changed";
        }
    }
}

}  // namespace
}  // namespace tarn

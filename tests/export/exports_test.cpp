// The CSV export and the telemetry report: in memory, against the golden files byte for byte,
// and written to disk through the shared step, including the ways writing can fail (those
// that need a child process: exports_posix_test.cpp).

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "export/csv_format.h"
#include "decoding/display_text.h"
#include "export/csv_export.h"
#include "export/output_file.h"
#include "export/tlm_report.h"
#include "tests/export/export_records.h"
#include "tests/support/temp_dir.h"

namespace tarn {
namespace {

namespace fs = std::filesystem;
using testing_support::exampleRecord;
using testing_support::extremeRecord;
using testing_support::namesIn;
using testing_support::readFile;
using testing_support::TempDir;
using testing_support::twoRecordTable;
using testing_support::writeFile;

// Reads an expected file as it is on disk. The existence check names the path, so a missing file
// is not mistaken for a difference in content; it does not stop the test.
std::string golden(const std::string& name) {
    const std::string path = std::string(TARN_TEST_DATA_DIR) + "/exports/" + name;
    EXPECT_TRUE(fs::exists(path)) << path;
    return readFile(path);
}

// The whole CSV in memory, so its content can be compared without touching the disk.
std::string csvOf(const RecordTable& table, char separator) {
    std::ostringstream out;
    EXPECT_TRUE(writeCsv(out, table, separator));
    return out.str();
}

std::string reportOf(const ReportValueTexts& texts) {
    std::ostringstream out;
    EXPECT_TRUE(writeTlmReport(out, texts));
    return out.str();
}

// The record is given as a function and built only when the case runs.
struct GoldenCase {
    const char* file;
    TlmRecord (*record)();
    char separator;
};

TEST(Csv, GoldenFilesWithBothSeparators) {
    // The table still holds a third, older entry beyond its count, so these comparisons also fail
    // if too many lines are written.
    EXPECT_EQ(csvOf(twoRecordTable(), '.'), golden("two_records_point.csv"));
    EXPECT_EQ(csvOf(twoRecordTable(), ','), golden("two_records_comma.csv"));
}

TEST(Csv, OnlyEntriesUpToTheRecordCount) {
    RecordTable table = twoRecordTable();
    EXPECT_EQ(csvOf(table, '.').find("stale"), std::string::npos);
    // Sets the count back to 0; the header must still be written.
    table.resetCount();
    EXPECT_EQ(csvOf(table, '.'), csvHeader()) << "no records: the header line alone";
}

TEST(TlmReport, GoldenFiles) {
    const GoldenCase cases[] = {
        {"example_point.tlm", exampleRecord, '.'},
        {"example_comma.tlm", exampleRecord, ','},
        {"extreme_point.tlm", extremeRecord, '.'},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(reportOf(reportValueTexts(c.record(), c.separator)), golden(c.file)) << c.file;
    }
}

// Three head lines are followed by twelve lines of two channels each, 1 to 24. Line index 3 + k
// holds channels 2k + 1 and 2k + 2, so index 14 holds 23 and 24, and channel 25 has no place.
TEST(TlmReport, FifteenLinesWithoutChannel25) {
    const auto lines = tlmReportLines(reportValueTexts(extremeRecord(), '.'));
    ASSERT_EQ(lines.size(), 15u);
    EXPECT_EQ(lines[0].rfind("TARN-6A, -B Telemetry Decoder   ", 0), 0u);
    // 32 is the length of the beginning checked above, so something has to follow it.
    EXPECT_GT(lines[0].size(), 32u) << "the title carries a credit";
    EXPECT_EQ(lines[1], std::string(56, '='));
    EXPECT_EQ(lines[2], "");
    for (const auto& line : lines) {
        EXPECT_EQ(line.find("CPU WD Resets"), std::string::npos);
        EXPECT_EQ(line.find('\r'), std::string::npos);
    }
    // Channel 24, the last one shown, stands in the right half of the last line.
    EXPECT_NE(lines[14].find("CPU WD Switch"), std::string::npos);
}

// The left half takes 20 + 10 + 10 characters for name, value and unit, the " |  " between the
// halves 4, and the right half 20 + 10 + 8: 82 in all, with the bar at index 41.
TEST(TlmReport, ColumnsOfTheWorkedExamples) {
    const auto lines = tlmReportLines(reportValueTexts(exampleRecord(), '.'));
    // Line 4: 15.53 V and 97.06 mA.
    EXPECT_EQ(lines[3],
              "prim Power Volt     15.53     V          |  prim Power Curr     97.06     mA      ");
    EXPECT_EQ(lines[3].size(), 82u);
    EXPECT_EQ(lines[3][41], '|') << "the bar in column 42";
    // Line 10: satellite 2 and the 30 characters of mode 4 push the right unit field to 95..102.
    EXPECT_EQ(lines[9],
              "Satellite Number    2                    |  curr OP Mode        "
              "Mode 4 CW Beacon and Telemetry        ");
    // The 30-character value overruns its 10 columns and is not cut, so the line grows by 20: 44 +
    // 20 + 30 + 8 = 102.
    EXPECT_EQ(lines[9].size(), 102u);
    // A line whose right channel has a blank unit ends with the eight spaces of its field.
    EXPECT_TRUE(lines[14].ends_with("ON" + std::string(8 + 8, ' '))) << lines[14];
}

// The report takes the texts as they are handed over and does not go back to a record, so empty or
// outdated texts are printed as they stand.
TEST(TlmReport, TheTextsAsTheWindowShowsThem) {
    ReportValueTexts texts;  // all empty, as after an open command without records
    const auto empty = tlmReportLines(texts);
    // Names and units are still there without values; each empty value leaves its ten columns
    // blank.
    EXPECT_EQ(empty[3], padRight("prim Power Volt", 20) + std::string(10, ' ') + padRight("V", 10) +
                            " |  " + padRight("prim Power Curr", 20) + std::string(10, ' ') +
                            padRight("mA", 8));
    // The texts are indexed from 0, so channel 14 is entry 13. It appears on line index 9, the
    // right half of 3 + 6.
    texts[13] = "left standing";  // channel 14, a box the window did not overwrite
    EXPECT_NE(tlmReportLines(texts)[9].find("curr OP Mode        left standing"),
              std::string::npos);
}

// Padding only ever adds spaces. A width at or below the text's length, zero and negative ones
// included, returns the text whole.
TEST(TlmReport, PadRight) {
    struct Case {
        const char* text;
        int width;
        const char* padded;
    };
    const Case cases[] = {
        {"V", 10, "V         "}, {"", 3, "   "},    {"abc", 3, "abc"},
        {"abcd", 3, "abcd"},     {"abc", 0, "abc"}, {"abc", -5, "abc"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(padRight(c.text, c.width), c.padded) << c.text << " " << c.width;
    }
}

TEST(ExportCommands, NoInputFileTouchesNothing) {
    TempDir dir;
    const fs::path before = fs::current_path();
    // Working inside the empty folder makes a file written under a relative name, such as a bare
    // ".csv", visible to the last check.
    fs::current_path(dir.path());
    const OutputResult csv = exportCsv("", twoRecordTable(), '.');
    const OutputResult tlm = exportTlmReport("", reportValueTexts(exampleRecord(), '.'));
    // Put back before the checks, since the current directory belongs to the whole process and
    // later tests share it.
    fs::current_path(before);
    EXPECT_EQ(csv.outcome, OutputResult::Outcome::NoInputFile);
    EXPECT_EQ(csv.statusText(), "no input file");
    EXPECT_EQ(tlm.statusText(), "no input file");
    EXPECT_TRUE(namesIn(dir.path()).empty());
}

// Both the folder and the capture have a dot too many: only the file name may be cut, at its first
// dot, so "pass.0812.kss" gives "pass.csv". The capture itself is never created, as the exports
// need just its name.
TEST(ExportCommands, WriteBesideTheCaptureAndReplaceTheOldFile) {
    TempDir dir;
    fs::create_directory(dir / "ham.radio");
    const std::string capture = dir / "ham.radio/pass.0812.kss";
    // The old file makes this export a replacement, while the first report below is written where
    // no file was.
    writeFile(dir / "ham.radio/pass.csv", "old contents\r\n");

    const OutputResult csv = exportCsv(capture, twoRecordTable(), ',');
    EXPECT_EQ(csv.outcome, OutputResult::Outcome::Written);
    EXPECT_EQ(csv.statusText(), dir / "ham.radio/pass.csv has been written");
    EXPECT_EQ(readFile(dir / "ham.radio/pass.csv"), golden("two_records_comma.csv"));

    const OutputResult tlm = exportTlmReport(capture, reportValueTexts(exampleRecord(), '.'));
    EXPECT_EQ(tlm.statusText(), dir / "ham.radio/pass.tlm has been written");
    EXPECT_EQ(readFile(dir / "ham.radio/pass.tlm"), golden("example_point.tlm"));
    // The report of another record replaces the file.
    exportTlmReport(capture, reportValueTexts(extremeRecord(), '.'));
    EXPECT_EQ(readFile(dir / "ham.radio/pass.tlm"), golden("extreme_point.tlm"));

    // Nothing but the two exports may be left, so any temporary file used on the way must be gone.
    EXPECT_EQ(namesIn(dir / "ham.radio"), (std::set<std::string>{"pass.csv", "pass.tlm"}));
}

// The outcome of both exports of `capture`, checked to have failed without leaving anything.
void expectBothFail(const std::string& capture, const std::string& reason) {
    const fs::path directory = fs::path(capture).parent_path();
    // The folder may be missing on purpose, and then there is nothing to list.
    const auto namesBefore = fs::exists(directory) ? namesIn(directory) : std::set<std::string>{};
    // Cuts at the last dot, whereas the exports cut at the first one in the file name. The capture
    // passed in must therefore have exactly one dot there, as "pass.kss" does.
    const std::string stem = capture.substr(0, capture.rfind('.'));
    // Both exports run before anything is checked, so a failure of the first does not keep the
    // second from being tried.
    const OutputResult results[] = {
        exportCsv(capture, twoRecordTable(), '.'),
        exportTlmReport(capture, reportValueTexts(exampleRecord(), '.'))};
    const char* extensions[] = {".csv", ".tlm"};
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(results[i].outcome, OutputResult::Outcome::Failed);
        EXPECT_EQ(results[i].statusText(),
                  stem + extensions[i] + " could not be written: " + reason);
    }
    if (fs::exists(directory)) {
        EXPECT_EQ(namesIn(directory), namesBefore) << "no temporary file stays";
    }
}

TEST(ExportCommands, AMissingDirectory) {
    TempDir dir;
    // The / binds tighter than the +, so the folder's path is complete before the words are joined
    // to it.
    expectBothFail(dir / "nowhere/pass.kss", "the folder " + dir / "nowhere" + " does not exist");
    // A missing folder is reported, not created.
    EXPECT_FALSE(fs::exists(dir / "nowhere"));
}

// Directories occupy both export names, one with a file in it and one empty. The empty one matters
// because it could be removed to make room without an error; both have to stay.
TEST(ExportCommands, ANameThatIsADirectory) {
    TempDir dir;
    fs::create_directory(dir / "pass.csv");
    fs::create_directory(dir / "pass.tlm");
    writeFile(dir / "pass.csv/inside", "kept");
    expectBothFail(dir / "pass.kss", std::strerror(EISDIR));
    EXPECT_EQ(readFile(dir / "pass.csv/inside"), "kept");
    EXPECT_TRUE(fs::is_empty(dir / "pass.tlm"));
}

TEST(ExportCommands, ContentThatCannotBeProducedLeavesTheOldFile) {
    TempDir dir;
    writeFile(dir / "pass.csv", "old\r\n");
    // Calls the shared writing step directly, with a producer that writes some text and then
    // returns false to say that its content is incomplete. The partial text must not reach the old
    // file.
    const OutputResult result = writeOutputFile(
        dir / "pass.csv", std::vector<std::string>{dir / "pass.kss"}, [](std::ostream& out) {
            out << "half of it";
            return false;
        });
    EXPECT_EQ(result.outcome, OutputResult::Outcome::Failed);
    // The wording of the reason is left open: it has to appear in the status text and must not be
    // empty.
    EXPECT_EQ(result.statusText(), dir / "pass.csv could not be written: " + result.reason);
    EXPECT_FALSE(result.reason.empty());
    EXPECT_EQ(readFile(dir / "pass.csv"), "old\r\n");
    EXPECT_EQ(namesIn(dir.path()), std::set<std::string>{"pass.csv"});
}

// Each case runs both exports for the last capture of its batch, with the whole batch given as
// files to keep. For "a.csv" and "a.kss" the export of "a.kss" would be "a.csv", which is the
// other capture, so it becomes "a-tlm.csv".
TEST(ExportCommands, AnExportNeverReplacesACaptureItIsMadeFrom) {
    // A frame list is often called frames.csv, and a capture chosen under "All Files" may
    // carry the name its export would get; the export then takes the name with "-tlm".
    struct Case {
        const char* name;
        std::vector<std::string> batch;  // the captures, the last one decoded last
        std::vector<std::string> links;  // names made links to the first capture
        std::string csv;
        std::string tlm;
    };
    const Case cases[] = {
        {"a list called like its CSV", {"frames.csv"}, {}, "frames-tlm.csv", "frames.tlm"},
        {"a capture called like its report", {"pass.tlm"}, {}, "pass.csv", "pass-tlm.tlm"},
        {"the same file by another name", {"./pass.csv"}, {}, "./pass-tlm.csv", "./pass.tlm"},
        {"another capture of the batch", {"a.csv", "a.kss"}, {}, "a-tlm.csv", "a.tlm"},
        {"a link to a capture", {"a.kss"}, {"a.csv"}, "a-tlm.csv", "a.tlm"},
        {"names of no capture", {"a.kss", "b.kss"}, {}, "b.csv", "b.tlm"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder for each case, so that names of one case cannot collide with those of the
        // next.
        TempDir dir;
        std::vector<std::string> batch;
        for (const std::string& name : c.batch) {
            batch.push_back(dir / name);
            // The content includes the name, so a capture overwritten by another one would show
            // too.
            writeFile(batch.back(), "capture bytes " + name);
        }
        // Windows lets only some users make links, and wine none: a link cannot be a capture
        // there.
        std::error_code linked;
        for (const std::string& link : c.links) {
            // With an error code argument a failure is recorded and not thrown. The link has a
            // name of its own but leads to the first capture, so comparing names alone would not
            // find the clash.
            fs::create_symlink(batch.front(), dir / link, linked);
        }
        // These two errors mean that links are not available here, and the case is skipped below;
        // other errors count as a failed test.
        if (linked && linked != std::errc::function_not_supported &&
            linked != std::errc::operation_not_permitted) {
            ADD_FAILURE() << "no link: " << linked.message();
        }
        if (linked) {
            continue;
        }
        // Taken before the exports and including the links, as the base for the list of names
        // expected afterwards.
        const std::set<std::string> captures = namesIn(dir.path());
        RecordTable records;
        // One default record is enough, since this test looks at names and not at content.
        records.addRecord(TlmRecord{});
        const OutputResult csv = exportCsv(batch.back(), records, '.', batch);
        const OutputResult tlm = exportTlmReport(batch.back(), ReportValueTexts{}, batch);
        EXPECT_EQ(csv.statusText(), dir / c.csv + " has been written");
        EXPECT_EQ(tlm.statusText(), dir / c.tlm + " has been written");
        // Reading the captures back shows that no export wrote to them, be it directly or through
        // a link.
        for (const std::string& name : c.batch) {
            EXPECT_EQ(readFile(dir / name), "capture bytes " + name);
        }
        std::set<std::string> names = captures;
        // The expected names may begin with "./", which the listing of the folder does not have,
        // so only the file name part is added.
        names.insert({fs::path(c.csv).filename().string(), fs::path(c.tlm).filename().string()});
        EXPECT_EQ(namesIn(dir.path()), names);
    }
}

TEST(ExportCommands, AnExportWhoseOtherNameIsACaptureTooIsRefused) {
    // Even the name with "-tlm" names a capture of the batch: nothing is written.
    TempDir dir;
    // The last capture, "frames.csv", is the one exported. Its first choice is its own name and
    // the second is "frames-tlm.csv", the other capture; no third name is tried.
    const std::vector<std::string> batch{dir / "frames-tlm.csv", dir / "frames.csv"};
    for (const std::string& capture : batch) {
        writeFile(capture, "capture bytes");
    }
    RecordTable records;
    records.addRecord(TlmRecord{});
    const OutputResult csv = exportCsv(batch.back(), records, '.', batch);
    EXPECT_EQ(csv.outcome, OutputResult::Outcome::Failed);
    EXPECT_EQ(csv.reason, kIsTheCaptureFile);
    // The result names the file that stood in the way last, the one with "-tlm".
    EXPECT_EQ(csv.fileName, batch.front());
    for (const std::string& capture : batch) {
        EXPECT_EQ(readFile(capture), "capture bytes");
    }
    EXPECT_EQ(namesIn(dir.path()), (std::set<std::string>{"frames-tlm.csv", "frames.csv"}));
}

}  // namespace
}  // namespace tarn

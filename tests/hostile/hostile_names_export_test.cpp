// Captures with hostile names (hostile_names.h) in a directory whose name holds a space and a
// dot: each is decoded, and its CSV export, its telemetry report and `tarn-tlm csv -o` land
// exactly where the naming rule says, with the content the exports write in memory, and no
// other file is created, changed or removed.

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "decoding/capture_decoder.h"
#include "decoding/record_table.h"
#include "capture/capture_file.h"
#include "export/csv_export.h"
#include "export/tlm_report.h"
#include "tests/export/export_records.h"
#include "tests/hostile/directory_snapshot.h"
#include "tests/hostile/hostile_names.h"
#include "tests/support/file_names.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"
#include "tools/capture_builder.h"

namespace tarn::hostile {
namespace {

namespace fs = std::filesystem;
using testing_support::nameOf;
using testing_support::pathOf;
using testing_support::readFile;
using testing_support::TempDir;
using testing_support::writeFile;

// A capture of two cycles with a reception time.
std::string captureBytes() {
    capture::CaptureBuilder c;
    c.frame(capture::textTimeStampFrame("2026-03-14 09:12:05"))
        .cycle("QZ7RA", "CQ", testing_support::kExampleGroups)
        .cycle("QZ7RB", "CQ", testing_support::kExtremeGroups);
    return std::string(c.bytes().begin(), c.bytes().end());
}

// The test directory: the capture and its decoys in "station logs.d", a decoy that a split
// of that directory's name would reach beside it.
class HostileNames : public testing::TestWithParam<HostileName> {
protected:
    void SetUp() override {
        // Windows keeps some characters out of every name (a quote, a line break, "*"): a
        // capture cannot be called so there, and a decoy so called cannot be harmed.
        for (const std::string& name : {GetParam().capture, GetParam().csv, GetParam().tlm}) {
            if (!testing_support::isFileNameHere(name)) {
                GTEST_SKIP() << "no file may be called " << name << " on this system";
            }
        }
        logs_ = dir_.path() / "station logs.d";
        fs::create_directory(logs_);
        writeFile(dir_.path() / "station", "decoy station\n");
        for (const std::string& decoy : GetParam().decoys) {
            if (testing_support::isFileNameHere(decoy)) {
                writeFile(logs_ / pathOf(decoy), "decoy " + decoy + "\n");
            }
        }
        capture_ = nameOf(logs_ / pathOf(GetParam().capture));
        writeFile(capture_, captureBytes());
        before_ = snapshot(dir_.path());
    }

    // The snapshot taken at the start with `name` in the capture's directory added.
    Snapshot beforeWith(const std::string& name, const std::string& bytes) const {
        Snapshot expected = before_;
        expected[nameOf(fs::relative(logs_ / pathOf(name), dir_.path()))] = bytes;
        return expected;
    }

    TempDir dir_;
    fs::path logs_;
    std::string capture_;
    Snapshot before_;
};

TEST_P(HostileNames, ExportsLandWhereTheRuleSays) {
    const HostileName& name = GetParam();
    RecordTable table;
    CaptureDecoder decoder;
    ASSERT_EQ(decodeFile(capture_, decoder, table).error, std::nullopt);
    ASSERT_EQ(table.recordCount(), 2);

    std::ostringstream csv;
    ASSERT_TRUE(writeCsv(csv, table, '.'));
    const OutputResult csvResult = exportCsv(capture_, table, '.');
    EXPECT_EQ(csvResult.statusText(), nameOf(logs_ / pathOf(name.csv)) + " has been written");
    EXPECT_EQ(snapshot(dir_.path()), beforeWith(name.csv, csv.str()));
    fs::remove(logs_ / pathOf(name.csv));

    const ReportValueTexts texts = reportValueTexts(table.entry(2), '.');
    std::ostringstream report;
    ASSERT_TRUE(writeTlmReport(report, texts));
    const OutputResult tlmResult = exportTlmReport(capture_, texts);
    EXPECT_EQ(tlmResult.statusText(), nameOf(logs_ / pathOf(name.tlm)) + " has been written");
    EXPECT_EQ(snapshot(dir_.path()), beforeWith(name.tlm, report.str()));
}

// Runs tarn-tlm in `directory` with the arguments as a list; its exit status, or -1.
int runTarnTlm(const fs::path& directory, const std::vector<std::string>& args) {
    return testing_support::runProgram(TARN_TLM_PATH, args,
                                       testing_support::RunOptions::in(nameOf(directory)))
        .status;
}

TEST_P(HostileNames, TarnTlmCsvWritesTheNamedFile) {
    const HostileName& name = GetParam();
    RecordTable table;
    CaptureDecoder decoder;
    ASSERT_EQ(decodeFile(capture_, decoder, table).error, std::nullopt);
    std::ostringstream csv;
    ASSERT_TRUE(writeCsv(csv, table, '.'));

    // Relative names, as typed in the capture's directory ("--" ends the options), and full
    // paths.
    const std::vector<std::string> calls[] = {
        {"csv", "-o", name.csv, "--", name.capture},
        {"csv", "-o", nameOf(logs_ / pathOf(name.csv)), capture_},
    };
    for (const auto& args : calls) {
        SCOPED_TRACE(testing::PrintToString(args));
        EXPECT_EQ(runTarnTlm(logs_, args), 0);
        EXPECT_EQ(snapshot(dir_.path()), beforeWith(name.csv, csv.str()));
        fs::remove(logs_ / pathOf(name.csv));
    }
}

INSTANTIATE_TEST_SUITE_P(Hostile, HostileNames, testing::ValuesIn(hostileNames()),
                         [](const testing::TestParamInfo<HostileName>& info) {
                             return std::string(info.param.label);
                         });

}  // namespace
}  // namespace tarn::hostile

// The exports when writing fails in ways that a child process of the test sets up, as only
// POSIX systems let it: a file size limit reached half-way, a directory read-only to a user
// without the rights that ignore permissions.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>

#include "export/csv_export.h"
#include "export/tlm_report.h"
#include "tests/export/export_records.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

namespace tarn {
namespace {

namespace fs = std::filesystem;
using testing_support::exampleRecord;
using testing_support::namesIn;
using testing_support::readFile;
using testing_support::TempDir;
using testing_support::twoRecordTable;
using testing_support::writeFile;

TEST(ExportCommands, AWriteFailingHalfWayLeavesTheOldFile) {
    TempDir dir;
    writeFile(dir / "pass.csv", "old csv\r\n");
    writeFile(dir / "pass.tlm", "old report\r\n");
    // The file size limit makes the writes fail part-way (EFBIG) as a full disk would, once
    // a few hundred bytes of the new file are written.
    const auto texts = testing_support::inChild(testing_support::ChildLimits::fileSize(300), [&] {
        return exportCsv(dir / "pass.kss", twoRecordTable(), '.').statusText() + "\n" +
               exportTlmReport(dir / "pass.kss", reportValueTexts(exampleRecord(), '.'))
                   .statusText();
    });
    ASSERT_TRUE(texts);
    EXPECT_EQ(*texts, dir / "pass.csv could not be written: " + std::strerror(EFBIG) + "\n" +
                          dir / "pass.tlm could not be written: " + std::strerror(EFBIG));
    EXPECT_EQ(readFile(dir / "pass.csv"), "old csv\r\n");
    EXPECT_EQ(readFile(dir / "pass.tlm"), "old report\r\n");
    EXPECT_EQ(namesIn(dir.path()), (std::set<std::string>{"pass.csv", "pass.tlm"}));
}

TEST(ExportCommands, AReadOnlyDirectory) {
    TempDir dir;
    fs::permissions(dir.path(),
                    fs::perms::owner_all | fs::perms::others_exec | fs::perms::group_exec);
    const fs::path readOnly = dir.path() / "ro";
    fs::create_directory(readOnly);
    writeFile(readOnly / "pass.csv", "old csv\r\n");
    writeFile(readOnly / "pass.tlm", "old report\r\n");
    fs::permissions(readOnly, fs::perms::owner_read | fs::perms::owner_exec |
                                  fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
    const std::string capture = (readOnly / "pass.kss").string();
    const auto texts =
        testing_support::inChild(testing_support::ChildLimits::withoutPrivileges(), [&] {
            if (::access(readOnly.c_str(), W_OK) == 0) {
                return std::string("still writable");
            }
            return exportCsv(capture, twoRecordTable(), '.').statusText() + "\n" +
                   exportTlmReport(capture, reportValueTexts(exampleRecord(), '.')).statusText();
        });
    if (!texts || *texts == "still writable") {
        GTEST_SKIP() << "no process without the rights that ignore permissions could be made";
    }
    const std::string denied = std::strerror(EACCES);
    EXPECT_EQ(*texts, (readOnly / "pass.csv").string() + " could not be written: " + denied + "\n" +
                          (readOnly / "pass.tlm").string() + " could not be written: " + denied);
    EXPECT_EQ(readFile(readOnly / "pass.csv"), "old csv\r\n");
    EXPECT_EQ(readFile(readOnly / "pass.tlm"), "old report\r\n");
    EXPECT_EQ(namesIn(readOnly), (std::set<std::string>{"pass.csv", "pass.tlm"}));
}

}  // namespace
}  // namespace tarn

// The window picture's bitmap when it cannot be written: its directory read-only, its name
// taken by a directory, the disk failing half-way through. In every case the command is told
// why, the old bitmap (or whatever held the name) is byte for byte what it was, and no
// temporary file is left behind.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QImage>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

#include "picture/picture_export.h"
#include "tests/hostile/directory_snapshot.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

namespace tarn::hostile {
namespace {

namespace fs = std::filesystem;
using testing_support::ChildLimits;
using testing_support::inChild;
using testing_support::TempDir;
using testing_support::writeFile;

// A window-sized picture: its bitmap is far beyond the file size limit of the half-way case.
QImage windowPicture(QRgb colour) {
    QImage image(200, 120, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

constexpr const char* kCapture = "/logs/pass.kss";

struct Case {
    const char* name;  // the test's name
    // Prepares the picture directory under the test directory; returns the ImagePath.
    std::string (*prepare)(const fs::path& dir);
    ChildLimits limits;
    int error;
};

std::string withOldBitmap(const fs::path& shots) {
    fs::create_directory(shots);
    // The bitmap of an earlier picture, which a failed one may not spoil.
    const std::string old = (shots / "pass.bmp").string();
    writeFile(old, "BM an earlier picture");
    return shots.string() + "/";
}

// A missing picture directory is in tests/files (picture_export_test.cpp).
const Case kCases[] = {
    {"NameIsADirectory",
     [](const fs::path& dir) {
         fs::create_directories(dir / "shots/pass.bmp");
         writeFile(dir / "shots/pass.bmp/inside", "kept");
         return (dir / "shots").string() + "/";
     },
     {},
     EISDIR},
    {"ReadOnlyDirectory",
     [](const fs::path& dir) {
         // Open to the user the child takes as root, the picture directory read-only to it.
         fs::permissions(dir,
                         fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
         const std::string imagePath = withOldBitmap(dir / "shots");
         fs::permissions(dir / "shots", fs::perms::owner_read | fs::perms::owner_exec |
                                            fs::perms::group_read | fs::perms::group_exec |
                                            fs::perms::others_read | fs::perms::others_exec);
         return imagePath;
     },
     {.unprivileged = true},
     EACCES},
    {"WriteFailsHalfWay",
     [](const fs::path& dir) { return withOldBitmap(dir / "shots"); },
     {.fileSizeLimit = 1000},
     EFBIG},
};

void PrintTo(const Case& c, std::ostream* out) {
    *out << c.name;
}

class FailingPicture : public testing::TestWithParam<Case> {};

TEST_P(FailingPicture, TellsWhyAndKeepsWhatWasThere) {
    const Case& c = GetParam();
    TempDir dir;
    const std::string imagePath = c.prepare(dir.path());
    const std::string bitmap = imagePath + "pass.bmp";
    const Snapshot before = snapshot(dir.path());

    // The picture command's step and the bitmap writer on their own, in a child process that
    // carries the case's limits.
    const auto outcome = inChild(c.limits, [&] {
        if (c.limits.unprivileged && ::access(imagePath.c_str(), W_OK) == 0) {
            return std::string("still writable");
        }
        const QImage picture = windowPicture(qRgb(9, 9, 9));
        const OutputResult saved = savePicture(picture, {imagePath}, kCapture);
        const bool failed = saved.outcome == OutputResult::Outcome::Failed;
        // The writing step on its own, with content as large as a picture's.
        const OutputResult written = writeOutputFile(bitmap, {}, [](std::ostream& out) {
            out << std::string(1 << 20, 'B');
            return true;
        });
        return saved.statusText(kSavedText) + (failed ? "" : " (not failed)") + "\n" +
               (written.outcome == OutputResult::Outcome::Failed ? written.reason : "written");
    });
    if (c.limits.unprivileged && (!outcome || *outcome == "still writable")) {
        GTEST_SKIP() << "no process without the rights that ignore permissions could be made";
    }
    ASSERT_TRUE(outcome) << "the child did not finish";
    const std::string reason = std::strerror(c.error);
    EXPECT_EQ(*outcome, bitmap + " could not be written: " + reason + "\n" + reason);
    EXPECT_EQ(snapshot(dir.path()), before) << "the old files stay, no temporary file is left";
}

INSTANTIATE_TEST_SUITE_P(Hostile, FailingPicture, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
}  // namespace tarn::hostile

// The window picture: the bitmap, its name, and the project's converter started on it.

#include <gtest/gtest.h>

#include <QColor>
#include <QFile>
#include <QImage>
#include <QSet>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <thread>

#include <QCoreApplication>

#include "export/export_names.h"
#include "picture/converter_run.h"
#include "picture/picture_export.h"
#include "settings/program_directory.h"
#include "tests/support/temp_dir.h"

namespace tarn {
namespace {

namespace fs = std::filesystem;
using testing_support::namesIn;
using testing_support::readFile;
using testing_support::TempDir;
using testing_support::writeFile;

// The same colour that the converter is given with -transpcolor, so these pixels are the ones that
// turn transparent in the PNG.
const QRgb kBackground = qRgb(240, 240, 240);

// A window-like picture: the background, a black bar, and a patch of 400 colours, more than
// a palette holds.
QImage windowPicture() {
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(kBackground);
    // Red is set by x and green by y alone, so the 20 x 20 pixels have 400 different colours. No
    // channel exceeds 19 * 12 = 228, so none of them equals the background of 240.
    for (int y = 0; y < 20; ++y) {
        for (int x = 0; x < 20; ++x) {
            image.setPixel(30 + x, 4 + y, qRgb(x * 12, y * 12, (x + y) * 6));
        }
    }
    for (int x = 2; x < 26; ++x) {
        image.setPixel(x, 30, qRgb(0, 0, 0));
    }
    return image;
}

// The path is a byte string in the file system's encoding, which decodeName turns into a QString.
// A file that cannot be read gives a null image.
QImage load(const std::string& path) {
    return QImage(QFile::decodeName(QByteArray::fromStdString(path)));
}

// Writes `image` as the bitmap `path` through the picture command's step: nothing on success,
// else the reason.
std::optional<std::string> writeBitmap(const QImage& image, const std::string& path) {
    // savePicture takes a folder prefix and a capture file, not a target path, so the path is
    // split: "/x/pic.bmp" becomes the prefix "/x/" and the made-up capture "/logs/pic.bmp", whose
    // picture is again named pic.bmp.
    const auto slash = path.rfind('/');
    const OutputResult saved =
        savePicture(image, {path.substr(0, slash + 1)}, "/logs/" + path.substr(slash + 1));
    // Confirms that the split above led to the path asked for; otherwise the callers would examine
    // the wrong file.
    EXPECT_EQ(saved.fileName, path);
    if (saved.outcome == OutputResult::Outcome::Written) {
        return std::nullopt;
    }
    return saved.reason;
}

TEST(Bitmap, WrittenAsBmpAndReadBackUnchanged) {
    TempDir dir;
    const std::string path = dir / "pic.bmp";
    // An older file of the same name is there first, so the save has to replace it rather than
    // refuse or append.
    writeFile(path, "old");
    ASSERT_EQ(writeBitmap(windowPicture(), path), std::nullopt);
    EXPECT_EQ(readFile(path).substr(0, 2), "BM");
    const QImage back = load(path);
    // The loader may choose another pixel format, so the image is brought to RGB32 before it is
    // compared with the original.
    EXPECT_EQ(back.convertToFormat(QImage::Format_RGB32), windowPicture());
    // The picture is the only name in the folder, so no helper file of the writing stays behind.
    EXPECT_EQ(namesIn(dir.path()), std::set<std::string>{"pic.bmp"});
}

TEST(Bitmap, FailuresGiveTheReason) {
    TempDir dir;
    // A directory takes the name of the bitmap, which makes the second save below fail with
    // EISDIR.
    fs::create_directory(dir / "pic.bmp");
    EXPECT_EQ(writeBitmap(windowPicture(), dir / "nowhere/pic.bmp"),
              "the folder " + dir / "nowhere" + " does not exist");
    EXPECT_EQ(writeBitmap(windowPicture(), dir / "pic.bmp"), std::strerror(EISDIR));
    EXPECT_EQ(writeBitmap(QImage(), dir / "null.bmp"), "the picture could not be encoded as BMP");
    // Only the directory made above is left: the image that could not be encoded leaves no empty
    // null.bmp.
    EXPECT_EQ(namesIn(dir.path()), std::set<std::string>{"pic.bmp"});
}

TEST(SavePicture, StatusTexts) {
    TempDir dir;
    const std::string shots = dir / "shots/";
    fs::create_directory(shots);

    // An empty capture name means that no file is open. There is nothing to name the picture
    // after, so the folder has to stay empty.
    const OutputResult none = savePicture(windowPicture(), {shots}, "");
    EXPECT_EQ(none.outcome, OutputResult::Outcome::NoInputFile);
    EXPECT_EQ(none.statusText(kSavedText), "no input file");
    EXPECT_TRUE(fs::is_empty(shots));

    const OutputResult saved = savePicture(windowPicture(), {shots}, "/logs/kss_pass.kss");
    EXPECT_EQ(saved.outcome, OutputResult::Outcome::Written);
    EXPECT_EQ(saved.fileName, shots + "bmp_pass.bmp");
    EXPECT_EQ(saved.statusText(kSavedText), shots + "bmp_pass.bmp saved");
    // The names follow from the capture: kss_pass.kss gives bmp_pass.bmp, and from that comes
    // bmp_pass.png. A name without the kss_ prefix, such as p.kss, just changes its ending to
    // p.bmp.
    EXPECT_EQ(convertedPictureName(saved.fileName), shots + "bmp_pass.png");
    EXPECT_TRUE(fs::is_regular_file(saved.fileName));

    const OutputResult failed = savePicture(windowPicture(), {dir / "missing/"}, "/logs/p.kss");
    EXPECT_EQ(failed.outcome, OutputResult::Outcome::Failed);
    EXPECT_EQ(failed.statusText(kSavedText),
              dir / "missing/p.bmp could not be written: the folder " + dir / "missing" +
                  " does not exist");

    // The working directory is no stand-in for a prefix that conf.ini could not give.
    const std::string refusal = "conf.ini line 2: IMAGE_PATH holds a NUL byte";
    const auto here = fs::current_path();
    // With an empty prefix, "r.bmp" would be resolved against the working directory. Standing in
    // shots makes a stray file land where the last check looks for it.
    fs::current_path(shots);
    const OutputResult refused = savePicture(windowPicture(), {"", false, refusal}, "/logs/r.kss");
    // The working directory belongs to the whole process, so it is set back before the checks and
    // before the temporary directory goes away.
    fs::current_path(here);
    EXPECT_EQ(refused.outcome, OutputResult::Outcome::Failed);
    EXPECT_EQ(refused.statusText(kSavedText), "r.bmp could not be written: " + refusal);
    EXPECT_FALSE(fs::exists(shots + "r.bmp"));
}

// The PNG that the converter is to write is checked before the bitmap: what the converter
// could not write is told as itself, and no bitmap is left for it.
TEST(SavePicture, APngThatCannotBeWrittenIsToldBeforeTheBitmap) {
    TempDir dir;
    const std::string shots = dir / "shots/";
    fs::create_directory(shots);
    std::error_code unsupported;
    // The link points into a folder that does not exist, so p.png has a name in shots but cannot
    // be written through it. The error_code overload reports a system without links instead of
    // throwing, and the test is then skipped.
    fs::create_symlink(dir.path() / "gone/p.png", shots + "p.png", unsupported);
    if (unsupported) {
        GTEST_SKIP() << "no links here: " << unsupported.message();
    }
    const OutputResult saved = savePicture(windowPicture(), {shots}, "/logs/p.kss");
    EXPECT_EQ(saved.outcome, OutputResult::Outcome::Failed);
    EXPECT_EQ(saved.statusText(kSavedText),
              shots + "p.png could not be written: the folder " + dir / "gone" + " does not exist");
    // Only the link itself is listed: neither p.bmp nor the folder gone was made on the way to the
    // refusal.
    EXPECT_EQ(namesIn(shots), std::set<std::string>{"p.png"});
}

struct FolderCase {
    const char* name;
    // Prepares the test directory; returns the picture prefix, below it.
    std::string (*prepare)(const fs::path& dir);
    // Passed on as the second member of the prefix: whether a missing folder may be created for
    // the picture.
    bool createFolder;
    const char* currentFile;
    // The status text after the prefix, in which FOLDER stands for the prefix without its
    // final "/"; "" with NoInputFile.
    std::string status;
    // Whether the folder exists after the save; if so, it must hold p.bmp and nothing else.
    bool folderAfterwards;
};

TEST(SavePicture, CreatesTheDefaultPicturesFolderOnlyWhenAPictureIsWritten) {
    // Only builds the path and creates nothing. It captures nothing either, which lets it convert
    // to the plain function pointer in FolderCase.
    const auto missing = [](const fs::path& dir) { return (dir / "Pictures/TARN-6/").string(); };
    const FolderCase cases[] = {
        {"default folder and its parent missing", missing, true, "/logs/p.kss", "p.bmp saved",
         true},
        {"default folder there already",
         [](const fs::path& dir) {
             fs::create_directories(dir / "Pictures/TARN-6");
             return (dir / "Pictures/TARN-6/").string();
         },
         true, "/logs/p.kss", "p.bmp saved", true},
        {"no capture yet", missing, true, "", "", false},
        {"a folder of conf.ini is never created", missing, false, "/logs/p.kss",
         "p.bmp could not be written: the folder FOLDER does not exist", false},
        {"a file where the folder's parent would be",
         [](const fs::path& dir) {
             writeFile(dir / "Pictures", "not a folder");
             return (dir / "Pictures/TARN-6/").string();
         },
         true, "/logs/p.kss", std::string("p.bmp could not be written: ") + std::strerror(ENOTDIR),
         false},
    };
    for (const auto& c : cases) {
        TempDir dir;
        const std::string prefix = c.prepare(dir.path());
        const OutputResult saved =
            savePicture(windowPicture(), {prefix, c.createFolder}, c.currentFile);
        if (c.status.empty()) {
            EXPECT_EQ(saved.outcome, OutputResult::Outcome::NoInputFile) << c.name;
        } else {
            std::string status = c.status;
            // The real folder is known only once prepare has run in a fresh directory, so the
            // placeholder is filled in here, without the final "/" that the prefix carries.
            if (const auto at = status.find("FOLDER"); at != std::string::npos) {
                status.replace(at, 6, prefix.substr(0, prefix.size() - 1));
            }
            EXPECT_EQ(saved.statusText(kSavedText), prefix + status) << c.name;
        }
        // Where a plain file stands in place of the parent, the path counts as not found, so this
        // gives false and does not throw.
        EXPECT_EQ(fs::is_directory(prefix), c.folderAfterwards) << c.name;
        if (c.folderAfterwards) {
            EXPECT_EQ(namesIn(prefix), std::set<std::string>{"p.bmp"}) << c.name;
        }
    }
}

TEST(SavePicture, NeverTheCaptureItself) {
    TempDir dir;
    const std::string capture = dir / "pic.bmp";  // a capture chosen under "All Files"
    writeFile(capture, "\xc0\x00 capture bytes\xc0");
    // The capture pic.bmp lies in the picture folder, and its picture would be named pic.bmp as
    // well, so a save would overwrite the recording it was made from.
    const OutputResult result = savePicture(windowPicture(), {dir.path().string() + "/"}, capture);
    EXPECT_EQ(result.outcome, OutputResult::Outcome::Failed);
    EXPECT_EQ(result.statusText(kSavedText),
              capture + " could not be written: it is the capture file");
    EXPECT_EQ(readFile(capture), "\xc0\x00 capture bytes\xc0");
}

// Waits for the converter, which runs on its own: a correctness wait, not a speed goal.
bool waitFor(const std::function<bool()>& done) {
    // The steady clock is not moved by changes of the system time. On reaching the deadline the
    // result is false, so the caller's ASSERT ends the test instead of hanging.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

TEST(Converter, TheProjectsConverterTurnsTheBitmapIntoAPng) {
    TempDir dir;
    // The space in the folder name shows that the path reaches the converter as one argument.
    const std::string shots = dir / "my shots/";
    fs::create_directory(shots);
    const OutputResult saved = savePicture(windowPicture(), {shots}, "/logs/kss_pass.kss");
    ASSERT_EQ(saved.outcome, OutputResult::Outcome::Written);

    // Found in the program's directory, whatever the search path says.
    std::optional<ConverterRun> run = ConverterRun::start(saved.fileName, TARN_BIN_DIR, "");
    ASSERT_TRUE(run);
    ASSERT_TRUE(waitFor([&] { return run->finished(); }));
    const std::string png = shots + "bmp_pass.png";
    EXPECT_EQ(run->statusText(), png + " converted and saved");
    EXPECT_FALSE(fs::exists(saved.fileName)) << testing::PrintToString(namesIn(shots));

    // ARGB32 lets the alpha of a palette picture be read from each pixel. A file that did not load
    // stays null through the conversion and is caught by the next check.
    const QImage picture = load(png).convertToFormat(QImage::Format_ARGB32);
    ASSERT_FALSE(picture.isNull());
    EXPECT_EQ(picture.size(), windowPicture().size());
    EXPECT_EQ(qAlpha(picture.pixel(0, 0)), 0) << "the background is transparent";
    // Every other pixel opaque and close to its colour: 400 colours share 255 entries.
    const QImage original = windowPicture();
    QSet<QRgb> colours;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            const QRgb was = original.pixel(x, y);
            const QRgb is = picture.pixel(x, y);
            colours.insert(is);
            // Background pixels are left out, as they have turned transparent and their colour no
            // longer matters.
            if (was != kBackground) {
                ASSERT_EQ(qAlpha(is), 255) << x << "," << y;
                // The three channel differences are added up. One step to the right in the patch
                // changes red by 12 and blue by 6, 18 in all, so 36 allows a colour two steps
                // away.
                ASSERT_LE(std::abs(qRed(is) - qRed(was)) + std::abs(qGreen(is) - qGreen(was)) +
                              std::abs(qBlue(is) - qBlue(was)),
                          36)
                    << x << "," << y;
            }
        }
    }
    // The set holds the transparent value as well: one entry for it and up to 255 for the opaque
    // colours.
    EXPECT_LE(colours.size(), 256);
    EXPECT_EQ(namesIn(shots), std::set<std::string>{"bmp_pass.png"});
}

TEST(Converter, NoConverterReachableKeepsTheBitmap) {
    TempDir dir;
    fs::create_directory(dir / "bin");
    const OutputResult saved =
        savePicture(windowPicture(), {dir.path().string() + "/"}, "/logs/p.kss");
    ASSERT_EQ(saved.outcome, OutputResult::Outcome::Written);
    // The empty bin serves as both program directory and search path, so start() finds nothing to
    // run and returns no run. The bitmap must then survive, being the only copy of the picture.
    EXPECT_FALSE(ConverterRun::start(saved.fileName, dir / "bin", dir / "bin"));
    EXPECT_TRUE(fs::is_regular_file(saved.fileName));
}

TEST(ProgramDirectory, TheDirectoryOfTheProgramFileNotTheWorkingDirectory) {
    // This has to come before the application object below is made, since the empty result is what
    // is expected without one.
    EXPECT_EQ(programDirectory(), "") << "no application object yet";
    // QCoreApplication keeps references to argc and argv, so both are locals that outlive it.
    int argc = 1;
    char name[] = "files_qt_tests";
    char* argv[] = {name, nullptr};
    const QCoreApplication application(argc, argv);
    TempDir dir;
    const fs::path previous = fs::current_path();
    // Moves the working directory elsewhere, so that an answer taken from it would differ from the
    // program's directory.
    fs::current_path(dir.path());
    const std::string directory = programDirectory();
    fs::current_path(previous);
    // Both sides are made canonical, so links or a different spelling of the same directory do not
    // count as a difference.
    EXPECT_EQ(fs::canonical(directory), fs::canonical(TARN_BIN_DIR));
}

}  // namespace
}  // namespace tarn

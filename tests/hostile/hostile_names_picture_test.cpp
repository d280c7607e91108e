// The window picture of captures with hostile names (hostile_names.h), with an empty
// IMAGE_PATH (the bitmap's path is then the bare file name, in the working directory) and with
// an ImagePath that holds spaces, "$(...)" and "kss". The project's converter, started as the
// picture command starts it, receives the bitmap's path as one argument, writes the PNG the
// status line announces and deletes that bitmap and nothing else: the capture and every decoy
// beside it stay byte for byte.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QByteArray>
#include <QFile>
#include <QImage>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "picture/converter_run.h"
#include "picture/picture_export.h"
#include "tests/hostile/directory_snapshot.h"
#include "tests/hostile/hostile_names.h"
#include "tests/support/temp_dir.h"
#include "tools/nconvert/nconvert_arguments.h"

namespace tarn::hostile {
namespace {

namespace fs = std::filesystem;
using testing_support::readFile;
using testing_support::TempDir;
using testing_support::writeFile;

QImage windowPicture() {
    QImage image(48, 32, QImage::Format_RGB32);
    image.fill(qRgb(240, 240, 240));
    for (int x = 4; x < 40; ++x) {
        image.setPixel(x, 10, qRgb(0, 0, 0));
    }
    return image;
}

// Waits for the converter, which runs on its own: a deadline against a hang, not a speed goal.
bool waitFor(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// The working directory for the length of a test: an empty ImagePath means this directory.
class InDirectory {
public:
    explicit InDirectory(const fs::path& directory) : previous_(fs::current_path()) {
        fs::current_path(directory);
    }
    ~InDirectory() { fs::current_path(previous_); }
    InDirectory(const InDirectory&) = delete;
    InDirectory& operator=(const InDirectory&) = delete;

private:
    fs::path previous_;
};

enum class Prefix { Empty, WithSpaces };

void PrintTo(Prefix prefix, std::ostream* out) {
    *out << (prefix == Prefix::Empty ? "empty IMAGE_PATH" : "ImagePath with spaces");
}

// The test directory: the capture, its decoys and the pictures in "station logs $(rm victim)
// kss.d", which is also the working directory, and a decoy that a split of that directory's
// name would reach beside it.
class HostilePictureNames : public testing::TestWithParam<std::tuple<HostileName, Prefix>> {
protected:
    void SetUp() override {
        const HostileName& name = std::get<0>(GetParam());
        logs_ = dir_.path() / "station logs $(rm victim) kss.d";
        fs::create_directory(logs_);
        writeFile(dir_.path() / "station", "decoy station\n");
        writeFile(logs_ / "victim", "decoy victim\n");
        for (const std::string& decoy : name.decoys) {
            writeFile(logs_ / decoy, "decoy " + decoy + "\n");
        }
        // A picture of an earlier pass, which no converter may take for its input.
        ASSERT_TRUE(windowPicture().save(
            QFile::decodeName(QByteArray::fromStdString((logs_ / "earlier.bmp").string())), "BMP"));
        capture_ = (logs_ / name.capture).string();
        writeFile(capture_, "\xc0\x00 the capture's bytes \xc0");
        imagePath_ =
            std::get<1>(GetParam()) == Prefix::Empty ? std::string() : logs_.string() + "/";
    }

    TempDir dir_;
    fs::path logs_;
    std::string capture_;
    std::string imagePath_;
};

TEST_P(HostilePictureNames, TheConverterTakesTheBitmapAndNothingElse) {
    const HostileName& name = std::get<0>(GetParam());
    const InDirectory inLogs(logs_);
    const Snapshot before = snapshot(dir_.path());

    const OutputResult saved = savePicture(windowPicture(), {imagePath_}, capture_);
    ASSERT_EQ(saved.outcome, OutputResult::Outcome::Written) << saved.statusText(kSavedText);
    EXPECT_EQ(saved.fileName, imagePath_ + name.bitmap);

    const std::vector<std::string> args = converterArguments(saved.fileName);
    ASSERT_EQ(args.size(), 11u);
    EXPECT_EQ(args[9], "-D");
    EXPECT_EQ(args[10], saved.fileName) << "one argument, unchanged";

    std::optional<ConverterRun> run = ConverterRun::start(saved.fileName, TARN_BIN_DIR, "");
    ASSERT_TRUE(run);
    ASSERT_TRUE(waitFor([&] { return run->finished(); }));
    EXPECT_EQ(run->statusText(), imagePath_ + name.png + " converted and saved");
    const fs::path bitmap = logs_ / name.bitmap;
    const fs::path png = logs_ / name.png;
    ASSERT_TRUE(!fs::exists(bitmap) && fs::exists(png))
        << "the converter did not turn " << saved.fileName << " into " << name.png;

    Snapshot after = snapshot(dir_.path());
    const std::string pngName = fs::relative(png, dir_.path()).string();
    ASSERT_TRUE(after.contains(pngName));
    EXPECT_EQ(after[pngName].substr(0, 4), "\x89PNG");
    after.erase(pngName);
    EXPECT_EQ(after, before) << "the capture, the earlier picture and every decoy stay";
}

INSTANTIATE_TEST_SUITE_P(Hostile, HostilePictureNames,
                         testing::Combine(testing::ValuesIn(hostileNames()),
                                          testing::Values(Prefix::Empty, Prefix::WithSpaces)),
                         [](const testing::TestParamInfo<std::tuple<HostileName, Prefix>>& info) {
                             return std::string(std::get<0>(info.param).label) +
                                    (std::get<1>(info.param) == Prefix::Empty
                                         ? "_EmptyImagePath"
                                         : "_ImagePathWithSpaces");
                         });

// The converter reads its last argument as the input file whatever it begins with: a bitmap
// path that begins with "-" (a capture "-D.kss" with an empty IMAGE_PATH gives "-D.bmp") is a
// file, not an option.
TEST(ConverterArguments, TheLastArgumentIsTheInputEvenIfItLooksLikeAnOption) {
    for (const std::string input : {"-D.bmp", "-D", "-quiet", "-out", "-colors", "--", "-"}) {
        SCOPED_TRACE(input);
        const std::vector<std::string> args = converterArguments(input);
        ASSERT_EQ(args.size(), 11u);
        EXPECT_EQ(args[9], "-D");
        EXPECT_EQ(args[10], input);

        const auto parsed = nconvert::parseArguments(args);
        ASSERT_TRUE(std::holds_alternative<nconvert::Request>(parsed))
            << std::get<std::string>(parsed);
        const auto& request = std::get<nconvert::Request>(parsed);
        EXPECT_EQ(request.input, input);
        EXPECT_TRUE(request.deleteInput);
        EXPECT_TRUE(request.quiet);
        EXPECT_EQ(request.colours, 256);
    }
}

}  // namespace
}  // namespace tarn::hostile

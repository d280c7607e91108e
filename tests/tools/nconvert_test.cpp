// The project's picture converter: the colour reduction in memory, and the built executable
// on small bitmaps.

#include <gtest/gtest.h>
#include <unistd.h>

#include <QFile>
#include <QImage>
#include <QSet>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/run_program.h"
#include "tools/nconvert/colour_reduction.h"
#include "tools/nconvert/nconvert_arguments.h"

namespace tarn::nconvert {
namespace {

namespace fs = std::filesystem;

const QRgb kBackground = qRgb(240, 240, 240);
const std::array<int, 3> kBackgroundRgb{240, 240, 240};

// The background, a black bar, and a patch of `patchSide`² colours.
QImage testPicture(int patchSide) {
    QImage image(80, 60, QImage::Format_RGB32);
    image.fill(kBackground);
    for (int y = 0; y < patchSide; ++y) {
        for (int x = 0; x < patchSide; ++x) {
            image.setPixel(40 + x, 2 + y, qRgb(x * 255 / patchSide, y * 255 / patchSide, 77));
        }
    }
    for (int x = 2; x < 30; ++x) {
        image.setPixel(x, 50, qRgb(0, 0, 0));
    }
    return image;
}

QSet<QRgb> coloursOf(const QImage& image) {
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    QSet<QRgb> colours;
    for (int y = 0; y < argb.height(); ++y) {
        for (int x = 0; x < argb.width(); ++x) {
            colours.insert(argb.pixel(x, y));
        }
    }
    return colours;
}

TEST(ColourReduction, AtMostNColoursAndTheTransparentOneSurvives) {
    for (const int limit : {256, 64, 16, 2}) {
        const QImage picture = testPicture(40);  // 1600 colours, the background and black aside
        const QImage reduced = convertPicture(picture, kBackgroundRgb, limit);
        EXPECT_EQ(reduced.format(), QImage::Format_Indexed8);
        EXPECT_LE(reduced.colorCount(), limit);
        const QSet<QRgb> colours = coloursOf(reduced);
        EXPECT_LE(colours.size(), limit);
        EXPECT_TRUE(colours.contains(qRgba(240, 240, 240, 0))) << limit;
        for (int y = 0; y < picture.height(); ++y) {
            for (int x = 0; x < picture.width(); ++x) {
                const bool background = picture.pixel(x, y) == kBackground;
                ASSERT_EQ(qAlpha(reduced.pixel(x, y)), background ? 0 : 255)
                    << limit << ": " << x << "," << y;
            }
        }
    }
}

TEST(ColourReduction, FewColoursStayExact) {
    const QImage picture = testPicture(10);  // 100 + black
    const QImage reduced = convertPicture(picture, kBackgroundRgb, 256);
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            const QRgb want =
                picture.pixel(x, y) == kBackground ? qRgba(240, 240, 240, 0) : picture.pixel(x, y);
            ASSERT_EQ(reduced.pixel(x, y), want) << x << "," << y;
        }
    }
}

TEST(ColourReduction, NoDithering) {
    // A picture of two colours halves, reduced to one opaque colour and the transparent one:
    // every pixel of the opaque half takes the same colour, none is mixed from neighbours.
    QImage picture(20, 10, QImage::Format_RGB32);
    picture.fill(kBackground);
    for (int y = 0; y < 10; ++y) {
        for (int x = 10; x < 20; ++x) {
            picture.setPixel(x, y, (x + y) % 2 ? qRgb(200, 0, 0) : qRgb(0, 0, 200));
        }
    }
    const QImage reduced = convertPicture(picture, kBackgroundRgb, 2);
    EXPECT_EQ(coloursOf(reduced), (QSet<QRgb>{qRgba(240, 240, 240, 0), qRgb(100, 0, 100)}));
}

TEST(ColourReduction, WithoutOptionsTrueColourWithAlpha) {
    const QImage picture = testPicture(40);
    const QImage converted = convertPicture(picture, std::nullopt, std::nullopt);
    EXPECT_EQ(converted.convertToFormat(QImage::Format_RGB32), picture);
    EXPECT_EQ(qAlpha(converted.pixel(0, 0)), 255);
    EXPECT_TRUE(convertPicture(QImage(), kBackgroundRgb, 256).isNull());
}

TEST(Arguments, TheCommandLineOfThePictureCommand) {
    const auto parsed = parseArguments({"-out", "png", "-transpcolor", "240", "240", "240",
                                        "-colors", "256", "-quiet", "-D", "/my shots/pic.bmp"});
    ASSERT_TRUE(std::holds_alternative<Request>(parsed));
    Request expected;
    expected.transparentColour = kBackgroundRgb;
    expected.colours = 256;
    expected.quiet = true;
    expected.deleteInput = true;
    expected.input = "/my shots/pic.bmp";
    EXPECT_EQ(std::get<Request>(parsed), expected);
}

// The built converter, run with the arguments as a list.
class Nconvert : public testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "nconvert-XXXXXX").string();
        dir_ = ::mkdtemp(pattern.data());
    }
    void TearDown() override { fs::remove_all(dir_); }

    struct Result {
        int status = -1;
        std::string err;
    };

    static Result run(const std::vector<std::string>& args) {
        const auto r = testing_support::runProgram(NCONVERT_PATH, args);
        EXPECT_TRUE(r.started && r.finished) << testing::PrintToString(args);
        return Result{r.status, r.err};
    }

    std::string bitmap(const std::string& name, const QImage& image = testPicture(40)) {
        const std::string path = (dir_ / name).string();
        EXPECT_TRUE(image.save(QFile::decodeName(QByteArray::fromStdString(path)), "BMP"));
        return path;
    }

    fs::path dir_;
};

std::vector<std::string> pictureCommand(const std::string& file) {
    return {"-out",    "png", "-transpcolor", "240", "240", "240",
            "-colors", "256", "-quiet",       "-D",  file};
}

TEST_F(Nconvert, WritesThePngBesideTheBitmapAndDeletesTheBitmap) {
    fs::create_directory(dir_ / "my shots");
    const std::string input = bitmap("my shots/bmp_pass.bmp");
    const auto r = run(pictureCommand(input));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_FALSE(fs::exists(input));
    const std::string png = (dir_ / "my shots/bmp_pass.png").string();
    ASSERT_TRUE(fs::exists(png));
    const QImage written(QFile::decodeName(QByteArray::fromStdString(png)));
    ASSERT_FALSE(written.isNull());
    EXPECT_EQ(qAlpha(written.pixel(0, 0)), 0) << "the background is transparent";
    EXPECT_EQ(qAlpha(written.pixel(5, 50)), 255);
    EXPECT_LE(coloursOf(written).size(), 256);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_ / "my shots"), fs::directory_iterator()),
              1);
}

TEST_F(Nconvert, WithoutDeleteTheBitmapStays) {
    const std::string input = bitmap("pic.bmp");
    const auto r = run({"-out", "png", "-colors", "16", input});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(fs::exists(input));
    const QImage written(QString::fromStdString((dir_ / "pic.png").string()));
    EXPECT_LE(coloursOf(written).size(), 16);
    EXPECT_EQ(qAlpha(written.pixel(0, 0)), 255) << "no colour was made transparent";
}

TEST_F(Nconvert, WhatItDoesNotUnderstandFailsAndKeepsTheInput) {
    const std::string input = bitmap("pic.bmp");
    struct Case {
        std::vector<std::string> args;
        int status;
    };
    const std::string png = (dir_ / "pic.png").string();
    const std::string notAPicture = (dir_ / "notes.bmp").string();
    std::ofstream(notAPicture) << "not a picture\n";
    const Case cases[] = {
        {{}, 2},
        {{input}, 2},
        {{"-out", "jpg", "-D", input}, 2},
        {{"-out", "-D", input}, 2},
        {{"-out", "png", "-out", "png", "-D", input}, 2},
        {{"-out", "png", "-transpcolor", "240", "240", "-D", input}, 2},
        {{"-out", "png", "-transpcolor", "240", "240", "256", "-D", input}, 2},
        {{"-out", "png", "-transpcolor", "240", "+24", "240", "-D", input}, 2},
        {{"-out", "png", "-colors", "257", "-D", input}, 2},
        {{"-out", "png", "-colors", "1", "-D", input}, 2},
        {{"-out", "png", "-colors", "16x", "-D", input}, 2},
        {{"-out", "png", "-colors", "-D", input}, 2},
        {{"-out", "png", "-D", "-D", input}, 2},
        {{"-out", "png", "-rotate", "90", "-D", input}, 2},
        {{"-out", "png", "-D", input, input}, 2},
        {{"-out", "png", input, "-D"}, 2},
        {{"-out", "png", "-D", (dir_ / "missing.bmp").string()}, 1},
        {{"-out", "png", "-D", notAPicture}, 1},
    };
    for (const auto& c : cases) {
        const auto r = run(c.args);
        EXPECT_EQ(r.status, c.status) << testing::PrintToString(c.args);
        EXPECT_EQ(r.err.rfind("nconvert: ", 0), 0u) << testing::PrintToString(c.args) << r.err;
        EXPECT_TRUE(fs::exists(input) && fs::exists(notAPicture)) << testing::PrintToString(c.args);
        EXPECT_FALSE(fs::exists(png) || fs::exists(dir_ / "notes.png"))
            << testing::PrintToString(c.args);
        auto quietArgs = c.args;
        quietArgs.insert(quietArgs.begin(), "-quiet");
        const auto quiet = run(quietArgs);
        EXPECT_NE(quiet.status, 0) << testing::PrintToString(quietArgs);
        EXPECT_EQ(quiet.err, "") << testing::PrintToString(quietArgs);
    }
}

TEST_F(Nconvert, APngInputOrAnUnwritableOutputKeepsTheInput) {
    const std::string pngInput = bitmap("shot.png");
    auto r = run(pictureCommand(pngInput));
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(fs::exists(pngInput)) << "the PNG would have replaced its input and -D deleted it";

    const std::string input = bitmap("pic.bmp");
    fs::create_directory(dir_ / "pic.png");
    r = run({"-out", "png", "-D", input});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("pic.png: "), std::string::npos) << r.err;
    EXPECT_TRUE(fs::exists(input));
    EXPECT_TRUE(fs::is_directory(dir_ / "pic.png"));
}

}  // namespace
}  // namespace tarn::nconvert

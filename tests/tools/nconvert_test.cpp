// The project's picture converter: the colour reduction in memory, and the built executable
// on small bitmaps.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QImage>
#include <QSet>
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/run_program.h"
#include "tools/nconvert/bitmap_file.h"
#include "tools/nconvert/colour_reduction.h"
#include "tools/nconvert/nconvert_arguments.h"

namespace tarn::nconvert {
namespace {

namespace fs = std::filesystem;

// Checks the converter at four levels: the colour reduction on pictures in memory, the parsing of
// its arguments, the check of a bitmap's header, and the built executable on real files.
// testPicture supplies a picture with a known background and number of colours, while bitmapBytes
// supplies files whose header may contradict their contents. The tests of the executable share a
// fixture that gives each test its own directory, and they look at the exit status, the error text
// and which files remain. Keeping the input after a failure matters as much there as the picture
// written, because -D deletes it.
const QRgb kBackground = qRgb(240, 240, 240);
// The same grey as kBackground, in the form convertPicture takes; pictureCommand spells it a third
// time as arguments, so the three must change together.
const std::array<int, 3> kBackgroundRgb{240, 240, 240};

// The background, a black bar, and a patch of `patchSide`² colours.
QImage testPicture(int patchSide) {
    // The patch starts at column 40 and row 2, so patchSide may be at most 40: it then ends at
    // column 79 and row 41, clear of the bar in row 50.
    QImage image(80, 60, QImage::Format_RGB32);
    image.fill(kBackground);
    for (int y = 0; y < patchSide; ++y) {
        for (int x = 0; x < patchSide; ++x) {
            // The steps are wide enough to give each patch pixel its own colour: with a side of
            // 40, red runs 0, 6, 12 up to 248. The fixed blue of 77 keeps the patch apart from
            // both black and the background.
            image.setPixel(40 + x, 2 + y, qRgb(x * 255 / patchSide, y * 255 / patchSide, 77));
        }
    }
    for (int x = 2; x < 30; ++x) {
        // Later tests rely on this bar for an opaque pixel at (5, 50), and on (0, 0) being
        // background.
        image.setPixel(x, 50, qRgb(0, 0, 0));
    }
    return image;
}

// Collects the colours that pixels really use, not the entries of a colour table. Alpha is part of
// each value, so a transparent grey and an opaque grey count as two.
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
        // The transparent entry counts towards the limit, so a limit of 2 leaves a single opaque
        // colour.
        EXPECT_LE(reduced.colorCount(), limit);
        const QSet<QRgb> colours = coloursOf(reduced);
        EXPECT_LE(colours.size(), limit);
        // The transparent colour must keep its red, green and blue of 240, with an alpha of 0
        // alone telling it from the background.
        EXPECT_TRUE(colours.contains(qRgba(240, 240, 240, 0))) << limit;
        for (int y = 0; y < picture.height(); ++y) {
            for (int x = 0; x < picture.width(); ++x) {
                // Transparency must follow the source pixel exactly: a patch colour close to the
                // grey may not be merged into the transparent entry, nor a background pixel into
                // an opaque one.
                const bool background = picture.pixel(x, y) == kBackground;
                ASSERT_EQ(qAlpha(reduced.pixel(x, y)), background ? 0 : 255)
                    << limit << ": " << x << "," << y;
            }
        }
    }
}

// 100 patch colours, black and the transparent one make 102, which fits in 256, so no colour may
// be moved even slightly.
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
            // A chequerboard of 10 by 10 pixels, 50 red and 50 blue, so neither colour outweighs
            // the other.
            picture.setPixel(x, y, (x + y) % 2 ? qRgb(200, 0, 0) : qRgb(0, 0, 200));
        }
    }
    const QImage reduced = convertPicture(picture, kBackgroundRgb, 2);
    // With one opaque entry left, the equal halves meet at their mean: (200 + 0) / 2 = 100 for red
    // and for blue. Dithering could not add a colour without breaking the set.
    EXPECT_EQ(coloursOf(reduced), (QSet<QRgb>{qRgba(240, 240, 240, 0), qRgb(100, 0, 100)}));
}

TEST(ColourReduction, WithoutOptionsTrueColourWithAlpha) {
    const QImage picture = testPicture(40);
    const QImage converted = convertPicture(picture, std::nullopt, std::nullopt);
    // Converting back to RGB32 drops the alpha channel, so this compares the colours alone; the
    // next line looks at the alpha.
    EXPECT_EQ(converted.convertToFormat(QImage::Format_RGB32), picture);
    EXPECT_EQ(qAlpha(converted.pixel(0, 0)), 255);
    // A null picture must come back null, even when both options are given.
    EXPECT_TRUE(convertPicture(QImage(), kBackgroundRgb, 256).isNull());
}

TEST(Arguments, TheCommandLineOfThePictureCommand) {
    const auto parsed = parseArguments({"-out", "png", "-transpcolor", "240", "240", "240",
                                        "-colors", "256", "-quiet", "-D", "/my shots/pic.bmp"});
    ASSERT_TRUE(std::holds_alternative<Request>(parsed));
    // The request is compared as a whole, so a field the parser sets without being asked fails the
    // test too.
    Request expected;
    expected.transparentColour = kBackgroundRgb;
    expected.colours = 256;
    expected.quiet = true;
    expected.deleteInput = true;
    expected.input = "/my shots/pic.bmp";
    EXPECT_EQ(std::get<Request>(parsed), expected);
}

// --help and --version are answered among the options or alone; as the last of several
// arguments they are the input, as the converter's command line has it.
TEST(Arguments, HelpAndVersionAmongTheOptionsOrAlone) {
    struct Case {
        std::vector<std::string> args;
        // Without a value, the arguments must parse as a request whose input is the last of them,
        // even when that one reads --help or --version.
        std::optional<Shown> shown;
    };
    // The position decides: in the fourth case --help is followed by another argument and is
    // answered, while in the fifth it stands last after others and becomes the input.
    const Case cases[] = {
        {{"--help"}, Shown::Help},
        {{"--version"}, Shown::Version},
        {{"-quiet", "--version", "pic.bmp"}, Shown::Version},
        {{"-out", "png", "--help", "--version"}, Shown::Help},
        {{"-out", "png", "--help"}, std::nullopt},
        {{"-out", "png", "-D", "--version"}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        const auto parsed = parseArguments(c.args);
        if (c.shown) {
            ASSERT_TRUE(std::holds_alternative<Shown>(parsed));
            EXPECT_EQ(std::get<Shown>(parsed), *c.shown);
        } else {
            ASSERT_TRUE(std::holds_alternative<Request>(parsed));
            EXPECT_EQ(std::get<Request>(parsed).input, c.args.back());
        }
    }
}

// A bitmap file of 40-byte info header, built byte by byte, so that every field can lie.
struct BitmapShape {
    std::int32_t width = 4;
    // A negative height marks rows stored from the top down; the number of rows is its absolute
    // value.
    std::int32_t height = 2;
    std::uint16_t bits = 24;
    // 0 is plain pixels, 1 run-length encoding and 3 bit fields, for which bitmapBytes adds three
    // colour masks after the info header.
    std::uint32_t compression = 0;
    // 0 stands for a full table at 8 bits or fewer, such as 256 entries at 8 bits; above 8 bits no
    // table is written.
    std::uint32_t coloursUsed = 0;
    std::uint32_t gap = 0;          // bytes between the colour table and the pixels
    // 64 bits wide, so that -1 stays apart from each value the 32-bit field in the file can hold.
    std::int64_t offsetField = -1;  // -1: where the pixels are
    std::int64_t sizeField = -1;    // -1: the whole file's
    std::int64_t pixelsCutBy = 0;   // bytes missing from the end of the pixel data
    // Changes the size told and the offsets computed from it, but the header fields are still
    // written at their fixed places up to byte 49, so the file must come out at least 50 bytes
    // long.
    std::uint32_t infoSize = 40;
};

// Writes the lowest byte first: 1078 is 0x0436 and becomes 36 04 00 00 in four bytes. The vector
// is not grown, so at + size must lie within it.
void putLittle(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint64_t value, int size) {
    for (int i = 0; i < size; ++i) {
        bytes[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
    }
}

// Lays the file out as the shape truly describes it: 14 bytes of file header, the info header,
// masks, colour table, gap and pixels. offsetField and sizeField change only what the header
// claims, so a test can make the two disagree.
std::vector<std::uint8_t> bitmapBytes(const BitmapShape& shape) {
    // Widened before the absolute value is taken, because the lowest 32-bit height has no positive
    // counterpart in 32 bits.
    const std::uint64_t rows = static_cast<std::uint64_t>(std::abs(std::int64_t{shape.height}));
    // Rows are padded to whole groups of four bytes: 5 pixels of 24 bits are 120 bits, (120 + 31)
    // / 32 gives 4 groups, so 16 bytes. A negative width counts as 0 here and yields a file
    // without pixels.
    const std::uint64_t rowBytes =
        (static_cast<std::uint64_t>(std::max(shape.width, 0)) * shape.bits + 31) / 32 * 4;
    const std::uint64_t masks = shape.compression == 3 ? 12 : 0;
    const std::uint64_t colours =
        shape.bits <= 8 ? (shape.coloursUsed != 0 ? shape.coloursUsed : 1u << shape.bits) : 0;
    const std::uint64_t pixelOffset = 14 + shape.infoSize + masks + colours * 4 + shape.gap;
    const std::uint64_t fullSize = pixelOffset + rowBytes * rows;
    // The bytes start as zeros, so header fields not set below read as 0. A cut shortens the file
    // while its header goes on telling the full size.
    std::vector<std::uint8_t> bytes(fullSize - static_cast<std::uint64_t>(shape.pixelsCutBy));
    bytes[0] = 'B';
    bytes[1] = 'M';
    putLittle(bytes, 2, shape.sizeField < 0 ? fullSize : shape.sizeField, 4);
    putLittle(bytes, 10, shape.offsetField < 0 ? pixelOffset : shape.offsetField, 4);
    putLittle(bytes, 14, shape.infoSize, 4);
    // The conversion to unsigned keeps the two's complement bits, so a height of -2 is stored as
    // FE FF FF FF.
    putLittle(bytes, 18, static_cast<std::uint32_t>(shape.width), 4);
    putLittle(bytes, 22, static_cast<std::uint32_t>(shape.height), 4);
    putLittle(bytes, 26, 1, 2);
    putLittle(bytes, 28, shape.bits, 2);
    putLittle(bytes, 30, shape.compression, 4);
    putLittle(bytes, 46, shape.coloursUsed, 4);
    if (masks != 0) {
        // Red, green and blue masks in that order; byte 54 is right after an info header of 40
        // bytes, so bit fields need infoSize left at 40.
        putLittle(bytes, 54, 0x00FF0000, 4);
        putLittle(bytes, 58, 0x0000FF00, 4);
        putLittle(bytes, 62, 0x000000FF, 4);
    }
    for (std::uint64_t c = 0; c < colours; ++c) {
        // An odd factor gives each entry its own colour, so a wrong index shows in the picture.
        // Entry 1 is stored as 05 03 01 00, that is blue, green, red and an unused byte.
        putLittle(bytes, 14 + shape.infoSize + masks + 4 * c, c * 0x010305u & 0xFFFFFF, 4);
    }
    for (std::uint64_t i = pixelOffset; i < bytes.size(); ++i) {
        // The value depends on the distance from the pixels' start, so the same shape with a gap
        // holds the same pixels. Padding bytes are filled as well, which exposes a reader that
        // takes them for pixels.
        bytes[i] = static_cast<std::uint8_t>((i - pixelOffset) * 37 + 11);
    }
    return bytes;
}

TEST(BitmapHeader, LayoutsThatAreTaken) {
    struct Case {
        const char* name;
        BitmapShape shape;
        BitmapLayout layout;  // width, height, bits, tableEnd, pixelOffset, pixelBytes
    };
    // The table ends at 54 plus what follows the headers: two entries at 1 bit give 62, three used
    // entries 66, and the 12 bytes of masks also 66. pixelBytes includes row padding, so 3 rows of
    // 5 pixels take 48 bytes, and a top-down picture is laid out with a positive height.
    const Case cases[] = {
        {"24 bits", {}, {4, 2, 24, 54, 54, 24}},
        {"top down", {.height = -2}, {4, 2, 24, 54, 54, 24}},
        {"rows padded to four bytes", {.width = 5, .height = 3}, {5, 3, 24, 54, 54, 48}},
        {"1 bit", {.width = 33, .height = 2, .bits = 1}, {33, 2, 1, 62, 62, 16}},
        {"8 bits, a full colour table", {.bits = 8}, {4, 2, 8, 1078, 1078, 8}},
        {"8 bits, 3 colours used", {.bits = 8, .coloursUsed = 3}, {4, 2, 8, 66, 66, 8}},
        {"32 bits in bit fields", {.bits = 32, .compression = 3}, {4, 2, 32, 66, 66, 32}},
        {"a gap before the pixels", {.gap = 100}, {4, 2, 24, 54, 154, 24}},
        {"the largest", {.width = 16384, .height = 1, .bits = 1}, {16384, 1, 1, 62, 62, 2048}},
        {"no file size in the header", {.sizeField = 0}, {4, 2, 24, 54, 54, 24}},
    };
    for (const Case& c : cases) {
        const auto bytes = bitmapBytes(c.shape);
        // The checker sees the head alone and is told the file's length separately. The minimum is
        // needed because first() may not ask for more bytes than the span has.
        const auto head = std::span(bytes).first(std::min(bytes.size(), kBitmapHeadSize));
        const auto checked = checkBitmapHeader(head, bytes.size());
        ASSERT_TRUE(std::holds_alternative<BitmapLayout>(checked))
            << c.name << ": " << std::get<std::string>(checked);
        EXPECT_EQ(std::get<BitmapLayout>(checked), c.layout) << c.name;
    }
}

TEST(BitmapHeader, HeadersThatAreRefusedBeforeAnyPixelIsRead) {
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        const char* reason;
    };
    // Takes the bytes by value, so each case changes a copy of its own.
    auto withByte = [](std::vector<std::uint8_t> bytes, std::size_t at, std::uint8_t value) {
        bytes[at] = value;
        return bytes;
    };
    auto cutTo = [](std::vector<std::uint8_t> bytes, std::size_t size) {
        bytes.resize(size);
        return bytes;
    };
    // Each case departs from an acceptable file in one respect, so the reason given can be pinned
    // to it. Byte 21 is the highest byte of the width: 0x7F there turns 4 into 2130706436 columns
    // in a file of 78 bytes.
    const Case cases[] = {
        {"no BM", withByte(bitmapBytes({}), 0, 'P'), "not a Windows bitmap"},
        {"nothing but BM", {'B', 'M'}, "not a Windows bitmap"},
        {"an unknown info header", bitmapBytes({.infoSize = 20}), "an info header of 20 bytes"},
        {"the info header cut short", cutTo(bitmapBytes({}), 30), "cut short"},
        {"no columns", bitmapBytes({.width = 0}), "no pixels"},
        {"a negative width", bitmapBytes({.width = -4}), "no pixels"},
        {"no rows", bitmapBytes({.height = 0}), "no pixels"},
        {"too wide", bitmapBytes({.width = 16385, .height = 1}), "more than 16384 x 16384"},
        {"too tall, top down", bitmapBytes({.width = 1, .height = -16385}),
         "more than 16384 x 16384"},
        {"a huge claim in a small file", withByte(bitmapBytes({}), 21, 0x7F),
         "more than 16384 x 16384"},
        {"7 bits per pixel", bitmapBytes({.bits = 7}), "7 bits per pixel"},
        {"run-length encoded", bitmapBytes({.bits = 8, .compression = 1}), "compressed"},
        {"bit fields at 24 bits", bitmapBytes({.compression = 3}), "compressed"},
        {"a colour table too long", bitmapBytes({.bits = 4, .coloursUsed = 17}),
         "a colour table of 17 entries"},
        {"pixels inside the header", bitmapBytes({.offsetField = 40}), "inside its header"},
        {"pixels beyond the end", bitmapBytes({.offsetField = 1000}), "cut short"},
        {"pixel data cut short", bitmapBytes({.pixelsCutBy = 1}), "cut short"},
        {"a file size beyond the end", bitmapBytes({.sizeField = 1000}), "cut short"},
    };
    for (const Case& c : cases) {
        const auto head = std::span(c.bytes).first(std::min(c.bytes.size(), kBitmapHeadSize));
        const auto checked = checkBitmapHeader(head, c.bytes.size());
        ASSERT_TRUE(std::holds_alternative<std::string>(checked)) << c.name;
        EXPECT_NE(std::get<std::string>(checked).find(c.reason), std::string::npos)
            << c.name << ": " << std::get<std::string>(checked);
    }
}

// The built converter, run with the arguments as a list.
class Nconvert : public testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "nconvert-XXXXXX").string();
        // mkdtemp replaces the X's inside the string itself, so it needs a writable buffer; the
        // path copies the name before that buffer is gone.
        dir_ = ::mkdtemp(pattern.data());
    }
    void TearDown() override { fs::remove_all(dir_); }

    struct Result {
        int status = -1;
        std::string err;
    };

    static Result run(const std::vector<std::string>& args) {
        const auto r = testing_support::runProgram(NCONVERT_PATH, args);
        // EXPECT and not ASSERT, because ASSERT needs a function that returns void; after a
        // failure here the caller still goes on with the result.
        EXPECT_TRUE(r.started && r.finished) << testing::PrintToString(args);
        return Result{r.status, r.err};
    }

    // The format is fixed to BMP whatever the name's ending, which lets a test place a bitmap
    // under a name ending in .png.
    std::string bitmap(const std::string& name, const QImage& image = testPicture(40)) {
        const std::string path = (dir_ / name).string();
        EXPECT_TRUE(image.save(QFile::decodeName(QByteArray::fromStdString(path)), "BMP"));
        return path;
    }

    fs::path dir_;
};

// The input has to stay last, since the converter takes its last argument as the file. -D makes a
// success delete that file, and -quiet keeps errors silent.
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
    // One entry is left, the PNG: neither the bitmap nor a temporary file may remain beside it.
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
    // Status 2 is for a command line that is refused, 1 for a file that cannot be read as a
    // bitmap. In the cases with -D, a run that wrongly succeeded would also delete the input.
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
        // Searching backwards from position 0 can match only at the start, so this tests a prefix.
        EXPECT_EQ(r.err.rfind("nconvert: ", 0), 0u) << testing::PrintToString(c.args) << r.err;
        EXPECT_TRUE(fs::exists(input) && fs::exists(notAPicture)) << testing::PrintToString(c.args);
        EXPECT_FALSE(fs::exists(png) || fs::exists(dir_ / "notes.png"))
            << testing::PrintToString(c.args);
        auto quietArgs = c.args;
        // -quiet goes in front, because at the end it would take the place of the input.
        quietArgs.insert(quietArgs.begin(), "-quiet");
        const auto quiet = run(quietArgs);
        EXPECT_NE(quiet.status, 0) << testing::PrintToString(quietArgs);
        EXPECT_EQ(quiet.err, "") << testing::PrintToString(quietArgs);
    }
}

TEST_F(Nconvert, APngInputOrAnUnwritableOutputKeepsTheInput) {
    // A real bitmap whose name already ends in .png, so that the input and the output would be the
    // same file.
    const std::string pngInput = bitmap("shot.png");
    auto r = run(pictureCommand(pngInput));
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(fs::exists(pngInput)) << "the PNG would have replaced its input and -D deleted it";

    const std::string input = bitmap("pic.bmp");
    // A directory occupying the PNG's name makes the write fail whatever rights the user has, root
    // included.
    fs::create_directory(dir_ / "pic.png");
    r = run({"-out", "png", "-D", input});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("pic.png: "), std::string::npos) << r.err;
    EXPECT_TRUE(fs::exists(input));
    EXPECT_TRUE(fs::is_directory(dir_ / "pic.png"));
}

// A PNG name that leads to the bitmap itself is told as what it is, not as a failed write.
TEST_F(Nconvert, APngNameThatIsALinkToItsOwnBitmapIsNamedSo) {
    const std::string input = bitmap("pic.bmp");
    const std::string png = (dir_ / "pic.png").string();
    std::error_code unsupported;
    // The target is relative and resolves from the link's own directory. The error code keeps a
    // system without links from throwing, so the test can be skipped.
    fs::create_symlink("pic.bmp", png, unsupported);
    if (unsupported) {
        GTEST_SKIP() << "no links here: " << unsupported.message();
    }
    const auto r = run({"-out", "png", "-D", input});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "nconvert: " + png + ": a link to its own bitmap " + input + "\n");
    EXPECT_TRUE(fs::is_symlink(png));
    EXPECT_TRUE(fs::is_regular_file(input));
}

// The stream is a temporary and closes at the end of the statement, so the file is complete before
// a program is run on it.
void writeBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::uint8_t> bytesOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST_F(Nconvert, WhatCannotBeReadWholeIsRefusedAndKept) {
    struct Case {
        const char* name;
        // Makes the input x.bmp in the directory.
        void (*make)(const std::string& input);
        const char* inErr;
    };
    const Case cases[] = {
        {"pixel data shorter than the header says",
         [](const std::string& input) {
             ASSERT_TRUE(testPicture(40).save(QString::fromStdString(input), "BMP"));
             // The cut takes bytes from the end only, so the header stays whole and still promises
             // the missing pixels.
             fs::resize_file(input, fs::file_size(input) - 100);
         },
         "cut short"},
        {"a FIFO", [](const std::string& input) { ASSERT_EQ(::mkfifo(input.c_str(), 0600), 0); },
         "Not a regular file"},
        {"a directory", [](const std::string& input) { fs::create_directory(input); },
         "Is a directory"},
        {"wider than 16384 pixels, all of its pixels there",
         [](const std::string& input) {
             // The row takes 16385 * 3 = 49155 bytes, padded to 49156, and is written in full, so
             // only the width can be the reason for refusal.
             writeBytes(input, bitmapBytes({.width = 16385, .height = 1}));
         },
         "more than 16384 x 16384"},
        {"20000 x 20000 pixels in a file that holds them all",
         [](const std::string& input) {
             // 1.2 GB, sparse: the bytes are there to be read, none of them is stored.
             auto head = bitmapBytes({.width = 1, .height = 1});
             putLittle(head, 18, 20000, 4);
             putLittle(head, 22, 20000, 4);
             writeBytes(input, head);
             // A row of 20000 pixels takes 60000 bytes, already a multiple of four, so no padding
             // enters the size.
             fs::resize_file(input, 54 + std::uint64_t{60000} * 20000);
         },
         "more than 16384 x 16384"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string input = (dir_ / "x.bmp").string();
        c.make(input);
        // The sparse file is compared by its size alone.
        const bool small = fs::is_regular_file(input) && fs::file_size(input) < (1 << 20);
        // small is false for the FIFO and the directory as well, which matters because opening a
        // FIFO to read it here would wait for a writer.
        const auto before = small ? bytesOf(input) : std::vector<std::uint8_t>{};
        const auto sizeBefore = fs::is_regular_file(input) ? fs::file_size(input) : 0;
        auto args = pictureCommand(input);
        // Relies on pictureCommand containing -quiet: erasing at end() would be undefined if it
        // were dropped there.
        args.erase(std::find(args.begin(), args.end(), "-quiet"));  // the reason is wanted
        // The time limit turns a converter stuck on opening the FIFO into a failed check instead
        // of a test run that stalls.
        const auto r = testing_support::runProgram(
            NCONVERT_PATH, args, testing_support::RunOptions::within(std::chrono::seconds(20)));
        EXPECT_TRUE(r.started && r.finished) << "it does not hang";
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find(c.inErr), std::string::npos) << r.err;
        EXPECT_TRUE(fs::exists(fs::symlink_status(input))) << "the input is kept";
        if (fs::is_regular_file(input)) {
            EXPECT_EQ(fs::file_size(input), sizeBefore);
            EXPECT_TRUE(!small || bytesOf(input) == before) << "the input is unchanged";
        }
        EXPECT_FALSE(fs::exists(dir_ / "x.png"));
        // The cases share one name, so the input must go before the next is made; remove_all also
        // covers the case that is a directory.
        fs::remove_all(input);
    }
}

TEST_F(Nconvert, BitmapsOfEveryLayoutAreConvertedExactly) {
    struct Case {
        const char* name;
        BitmapShape shape;
    };
    const Case cases[] = {
        {"24 bits, rows padded", {.width = 5, .height = 3}},
        {"top down", {.width = 5, .height = -3}},
        {"8 bits with a colour table", {.width = 7, .height = 2, .bits = 8}},
        {"32 bits in bit fields", {.bits = 32, .compression = 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The same bitmap with its pixels after a gap, which is skipped when it is read.
        BitmapShape gapped = c.shape;
        gapped.gap = 1000;
        const auto plain = bitmapBytes(c.shape);
        // Qt's own reader decodes the file without a gap, and that picture serves as the measure
        // for both files.
        const QImage expected =
            QImage::fromData(plain.data(), static_cast<int>(plain.size()), "BMP");
        ASSERT_FALSE(expected.isNull());
        for (const auto& bytes : {plain, bitmapBytes(gapped)}) {
            const std::string input = (dir_ / "x.bmp").string();
            writeBytes(input, bytes);
            // Neither -colors nor -transpcolor is given, so the colours must come through
            // unchanged.
            const auto r = run({"-out", "png", "-D", input});
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_FALSE(fs::exists(input));
            const QImage written(QString::fromStdString((dir_ / "x.png").string()));
            // Both sides are brought to RGB32, so a difference in stored format or alpha does not
            // count, only the colours.
            EXPECT_EQ(written.convertToFormat(QImage::Format_RGB32),
                      expected.convertToFormat(QImage::Format_RGB32));
            // Removed so that the next run cannot pass on a PNG left by this one.
            fs::remove(dir_ / "x.png");
        }
    }
}

}  // namespace
}  // namespace tarn::nconvert

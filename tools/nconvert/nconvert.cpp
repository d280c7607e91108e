// nconvert: the picture converter that the window's picture command starts. It turns the
// bitmap into a PNG file beside it (the extension replaced by ".png"), and with -D deletes the
// bitmap once the PNG has been written. See nconvert_arguments.h for the command line and
// bitmap_file.h for the bitmaps it takes.
//
// Exit status: 0 on success, 1 when the input cannot be read whole, is no bitmap it takes or
// the PNG cannot be written (the input is then kept), 2 when the arguments are not understood.

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <variant>
#include <vector>

#include "export/export_names.h"
#include "export/output_file.h"
#include "platform/file_system.h"
#include "tarn_version.h"
#include "tools/nconvert/bitmap_file.h"
#include "tools/nconvert/colour_reduction.h"
#include "tools/nconvert/nconvert_arguments.h"

namespace {

constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

int fail(bool quiet, int status, const std::string& message) {
    if (!quiet) {
        std::cerr << "nconvert: " << message << '\n';
    }
    return status;
}

int convert(const tarn::nconvert::Request& request) {
    const std::string output = tarn::convertedPictureName(request.input);
    if (output == request.input) {
        return fail(request.quiet, kExitFailure,
                    request.input + ": the PNG file would replace its own input");
    }
    // A link at the PNG's name to the bitmap itself: the PNG would replace its own input.
    if (tarn::platform::isLink(output) && tarn::platform::isSameFile(output, request.input)) {
        return fail(request.quiet, kExitFailure,
                    output + ": a link to its own bitmap " + request.input);
    }
    const auto read = tarn::nconvert::readBitmapFile(request.input);
    if (const auto* reason = std::get_if<std::string>(&read)) {
        return fail(request.quiet, kExitFailure, request.input + ": " + *reason);
    }
    const tarn::nconvert::BitmapBytes& bitmap = std::get<tarn::nconvert::BitmapBytes>(read);
    const QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char*>(bitmap.bytes.data()),
                                static_cast<qsizetype>(bitmap.bytes.size()));
    QBuffer source;
    source.setData(bytes);
    source.open(QIODevice::ReadOnly);
    QImageReader reader(&source, "bmp");
    reader.setDecideFormatFromContent(false);
    // Room for the largest bitmap taken, decoded at four bytes a pixel.
    constexpr int kLargestMiB =
        tarn::nconvert::kMaxBitmapSide * tarn::nconvert::kMaxBitmapSide / (1024 * 1024) * 4 + 1;
    reader.setAllocationLimit(kLargestMiB);
    const QImage picture = reader.read();
    if (picture.isNull()) {
        return fail(request.quiet, kExitFailure,
                    request.input + ": " + reader.errorString().toLocal8Bit().toStdString());
    }
    const QImage converted =
        tarn::nconvert::convertPicture(picture, request.transparentColour, request.colours);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!converted.save(&buffer, "PNG")) {
        return fail(request.quiet, kExitFailure, request.input + ": the PNG could not be encoded");
    }
    const tarn::OutputResult written =
        tarn::writeOutputFile(output, std::span(&request.input, 1), [&png](std::ostream& out) {
            out.write(png.constData(), png.size());
            return !out.fail();
        });
    if (written.outcome != tarn::OutputResult::Outcome::Written) {
        return fail(request.quiet, kExitFailure, output + ": " + written.reason);
    }
    if (request.deleteInput) {
        // Only the file that was read: one put in its place meanwhile stays.
        if (tarn::platform::identityOf(request.input) != bitmap.identity) {
            return fail(request.quiet, kExitFailure,
                        request.input + ": written as PNG, but not deleted: it was replaced");
        }
        if (const auto error = tarn::platform::removeFile(request.input)) {
            return fail(request.quiet, kExitFailure,
                        request.input + ": written as PNG, but not deleted: " + error->description);
        }
    }
    return kExitOk;
}

}  // namespace

// Writes the help or the version text; a text that could not be written all is a failure.
int show(const std::string& text) {
    errno = 0;
    if (std::fwrite(text.data(), 1, text.size(), stdout) == text.size() &&
        std::fflush(stdout) == 0) {
        return kExitOk;
    }
    const int reason = errno;
    return fail(
        false, kExitFailure,
        std::string("standard output: ") + (reason != 0 ? std::strerror(reason) : "write failed"));
}

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    const auto parsed = tarn::nconvert::parseArguments(args);
    if (const auto* problem = std::get_if<std::string>(&parsed)) {
        return fail(tarn::nconvert::quietRequested(args), kExitUsage, *problem);
    }
    if (const auto* shown = std::get_if<tarn::nconvert::Shown>(&parsed)) {
        return show(*shown == tarn::nconvert::Shown::Help
                        ? tarn::nconvert::helpText()
                        : std::string("nconvert ") + tarn::kVersion + '\n');
    }
    return convert(std::get<tarn::nconvert::Request>(parsed));
}

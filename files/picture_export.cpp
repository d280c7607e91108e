/*
 * Encodes the window image as a BMP, puts it in place through replaceFileAtomically and words the
 * outcome for the status line. savePicture works in a fixed order: no capture, name clash, folder,
 * write. It returns at the first step that fails, so Saved is set only once the bitmap has been
 * written.
 */
#include "files/picture_export.h"

#include <QBuffer>
#include <QByteArray>
#include <filesystem>
#include <system_error>

#include "files/atomic_file.h"
#include "files/export_file.h"
#include "files/export_names.h"

namespace tarn {

std::optional<std::string> writeBitmap(const QImage& image, const std::string& path) {
    // The image is encoded into memory first, so one that cannot be encoded fails before any file
    // is touched.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (image.isNull() || !image.save(&buffer, "BMP")) {
        return std::string("the picture could not be encoded as BMP");
    }
    return replaceFileAtomically(path, [&bytes](std::ostream& out) {
        out.write(bytes.constData(), bytes.size());
        return !out.fail();
    });
}

std::string PictureResult::statusText() const {
    switch (outcome) {
    case Outcome::NoInputFile:
        break;
    case Outcome::Saved:
        return bitmapPath + " saved";
    case Outcome::Failed:
        return bitmapPath + " could not be written: " + reason;
    }
    return kNoInputFile;
}

std::string PictureResult::convertedText() const {
    return convertedPictureName(bitmapPath) + " converted and saved";
}

PictureResult savePicture(const QImage& image, const ImagePath& imagePath,
                          const std::string& currentFile) {
    PictureResult result;
    if (currentFile.empty()) {
        return result;
    }
    result.bitmapPath = pictureName(imagePath.prefix, currentFile);
    // With the prefix "pics/" and the capture "pics/pass.bmp" both names are the same, so the
    // write must not be reached.
    if (isSameFile(result.bitmapPath, currentFile)) {
        result.outcome = PictureResult::Outcome::Failed;
        result.reason = kIsTheCaptureFile;
        return result;
    }
    if (imagePath.createFolder) {
        std::error_code error;
        // A folder that already exists is no error, and the error_code overload reports a failure
        // to create one without throwing.
        std::filesystem::create_directories(std::filesystem::path(result.bitmapPath).parent_path(),
                                            error);
        if (error) {
            result.outcome = PictureResult::Outcome::Failed;
            result.reason = error.message();
            return result;
        }
    }
    if (const auto failure = writeBitmap(image, result.bitmapPath)) {
        result.outcome = PictureResult::Outcome::Failed;
        result.reason = *failure;
        return result;
    }
    result.outcome = PictureResult::Outcome::Saved;
    return result;
}

}  // namespace tarn

#include "picture/picture_export.h"

#include <QBuffer>
#include <QByteArray>

#include "export/export_names.h"
#include "platform/file_system.h"

namespace tarn {

OutputResult savePicture(const QImage& image, const ImagePath& imagePath,
                         const std::string& currentFile) {
    if (currentFile.empty()) {
        return {};
    }
    const std::string bitmapPath = pictureName(imagePath.prefix, currentFile);
    if (!imagePath.refusal.empty()) {
        return {OutputResult::Outcome::Failed, bitmapPath, imagePath.refusal};
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (image.isNull() || !image.save(&buffer, "BMP")) {
        return {OutputResult::Outcome::Failed, bitmapPath,
                "the picture could not be encoded as BMP"};
    }
    // Only the default pictures folder is made; a folder named in conf.ini must exist.
    if (imagePath.createFolder) {
        if (const auto error =
                platform::createDirectories(std::string(directoryPart(bitmapPath)))) {
            return {OutputResult::Outcome::Failed, bitmapPath, error->description};
        }
    }
    // The converter writes the PNG beside it; what it could not write is told before a bitmap
    // is left for it.
    if (const auto refused = checkOutputTarget(bitmapPath, std::span(&currentFile, 1))) {
        return {OutputResult::Outcome::Failed, bitmapPath, *refused};
    }
    const std::string pngPath = convertedPictureName(bitmapPath);
    if (const auto refused = checkOutputTarget(pngPath, std::span(&currentFile, 1))) {
        return {OutputResult::Outcome::Failed, pngPath, *refused};
    }
    return writeOutputFile(bitmapPath, std::span(&currentFile, 1), [&bytes](std::ostream& out) {
        out.write(bytes.constData(), bytes.size());
        return !out.fail();
    });
}

}  // namespace tarn

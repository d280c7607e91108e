#include "files/picture_export.h"

#include <QBuffer>
#include <QByteArray>

#include "files/export_names.h"

namespace tarn {

OutputResult savePicture(const QImage& image, const std::string& imagePath,
                         const std::string& currentFile) {
    if (currentFile.empty()) {
        return {};
    }
    const std::string bitmapPath = pictureName(imagePath, currentFile);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (image.isNull() || !image.save(&buffer, "BMP")) {
        return {OutputResult::Outcome::Failed, bitmapPath,
                "the picture could not be encoded as BMP"};
    }
    return writeOutputFile(bitmapPath, std::span(&currentFile, 1), [&bytes](std::ostream& out) {
        out.write(bytes.constData(), bytes.size());
        return !out.fail();
    });
}

std::string convertedStatusText(const std::string& bitmapPath) {
    return convertedPictureName(bitmapPath) + " converted and saved";
}

}  // namespace tarn

#pragma once

// The window picture: the grabbed image written as a BMP file named after the capture last
// decoded (export_names.h, pictureName), which the converter (converter_run.h) then turns
// into a PNG file.

#include <QImage>
#include <optional>
#include <string>

#include "export/output_file.h"
#include "settings/settings_file.h"

namespace tarn {

// The status-line ending of a bitmap that was written: "BITMAP saved".
inline constexpr const char* kSavedText = " saved";

// Writes `image` to pictureName(imagePath.prefix, currentFile) through writeOutputFile, first
// creating the prefix's folder and its parents when imagePath.createFolder asks for it.
// Returns NoInputFile when `currentFile` is empty (nothing is written or created); Written
// when the bitmap is complete at fileName; Failed when imagePath carries a refusal (its
// reason; nothing is written), the PNG beside it could not be written as checkOutputTarget
// tells (fileName is then the PNG's; no bitmap is written), the image cannot be encoded as BMP,
// the folder cannot be created, the bitmap cannot be written, or its name is the capture file
// itself (a capture whose name ends in ".bmp", in the picture directory), which is never
// overwritten and never handed to the converter, whose -D deletes its input. Its
// statusText(kSavedText) is the status line.
OutputResult savePicture(const QImage& image, const ImagePath& imagePath,
                         const std::string& currentFile);

}  // namespace tarn

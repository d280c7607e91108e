#pragma once

// The window picture: the grabbed image written as a BMP file named after the capture last
// decoded (export_names.h, pictureName), then handed to the converter (converter_start.h).
//
// The picture command, once the window has hidden the chart-style box and the picture button,
// let pending events through once and grabbed its client area into `image`:
//
//   const PictureResult saved = savePicture(image, state.imagePath, state.currentFile);
//   status line = saved.statusText();
//   show the two controls again;
//   if (saved.outcome == PictureResult::Outcome::Saved) {
//       if (startConverter(saved.bitmapPath, programDirectory)) status line =
//       saved.convertedText(); else the "nconvert.exe not found" box;
//   }

#include <QImage>
#include <optional>
#include <string>

#include "files/settings_file.h"

namespace tarn {

// Writes `image` as a BMP file at `path`, replacing an existing file only when the new one is
// complete. Returns nothing on success, or the reason of the failure (the image cannot be
// encoded, the directory is missing or not writable, `path` names a directory, …).
std::optional<std::string> writeBitmap(const QImage& image, const std::string& path);

struct PictureResult {
    enum class Outcome {
        NoInputFile,  // no capture decoded yet: nothing was written, the converter is not started
        Saved,        // the bitmap is at bitmapPath: start the converter
        Failed,       // no bitmap written; reason says why; the converter is not started
    };

    Outcome outcome = Outcome::NoInputFile;
    std::string bitmapPath;
    std::string reason;

    // "no input file", BITMAP " saved", or BITMAP " could not be written: " REASON.
    std::string statusText() const;
    // The PNG name the converter writes, followed by " converted and saved".
    std::string convertedText() const;
};

// Writes `image` to pictureName(imagePath.prefix, currentFile), first creating the prefix's
// folder and its parents when imagePath.createFolder asks for it. NoInputFile when
// `currentFile` is empty (nothing is created); Failed when the folder cannot be created, when
// writing fails, or when that name is the capture file itself (a capture whose name ends in
// ".bmp", in the picture directory), which is never overwritten and never handed to the
// converter, whose -D deletes its input.
PictureResult savePicture(const QImage& image, const ImagePath& imagePath,
                          const std::string& currentFile);

}  // namespace tarn

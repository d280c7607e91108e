#pragma once

// Starting the picture converter `nconvert`, which turns the bitmap into a PNG file beside
// it, with the window's grey (window_grey.h) transparent and at most 256 colours, and deletes
// the bitmap.

#include <QStringList>
#include <string>
#include <string_view>

namespace tarn {

inline constexpr const char* kConverterName = "nconvert";

// -out png -transpcolor 240 240 240 -colors 256 -quiet -D BITMAP, each a separate argument;
// the bitmap path is one argument whatever it holds.
QStringList converterArguments(const std::string& bitmapPath);

// Starts the converter found by findProgram (program_search.h) in `programDirectory`, then
// in `searchPath`, with converterArguments(bitmapPath), as a list and without a shell, and
// without waiting for it. Returns false when no converter was found or it could not be
// started; whether the conversion succeeds is not known here.
bool startConverter(const std::string& bitmapPath, const std::string& programDirectory,
                    std::string_view searchPath);

// The same with the search path of the environment (PATH).
bool startConverter(const std::string& bitmapPath, const std::string& programDirectory);

}  // namespace tarn

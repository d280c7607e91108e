#pragma once

// The picture converter `nconvert`, which turns the window's bitmap into a PNG file beside it
// (the extension replaced by ".png"), with the window's grey (window_grey.h) transparent and
// at most 256 colours, and deletes the bitmap. It is started as a program of its own; the
// picture command waits for it, a while at most, and tells what came of it.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/child_process.h"

namespace tarn {

inline constexpr const char* kConverterName = "nconvert";

// How long the picture command waits for the converter before it gives up and ends it.
inline constexpr std::chrono::seconds kConverterPatience{10};

// -out png -transpcolor 240 240 240 -colors 256 -quiet -D BITMAP, each a separate argument;
// the bitmap path is one argument, byte for byte, whatever it holds.
std::vector<std::string> converterArguments(const std::string& bitmapPath);

// One run of the converter for one bitmap.
class ConverterRun {
public:
    // Starts the converter found by findProgram (program_search.h) in `programDirectory`, then
    // in `searchPath`, with converterArguments(bitmapPath), without a shell and without
    // waiting for it. Returns nothing when no converter was found or it could not be started.
    static std::optional<ConverterRun> start(const std::string& bitmapPath,
                                             const std::string& programDirectory,
                                             std::string_view searchPath);
    // The same with the search path of the environment (PATH).
    static std::optional<ConverterRun> start(const std::string& bitmapPath,
                                             const std::string& programDirectory);

    // True once the converter has ended. Does not wait.
    bool finished();

    // Once finished: nothing when it ended with status 0 and the PNG file is there, else why
    // the PNG was not made ("the converter ended with status 1", "the converter wrote no PNG
    // file"). Gives up on a converter still running: it is ended and the reason says so.
    std::optional<std::string> failure();

    // The PNG file the converter writes.
    const std::string& pngPath() const { return pngPath_; }

    // The status line: "PNG converted and saved", or "PNG could not be made: REASON".
    std::string statusText();

private:
    ConverterRun(platform::ChildProcess process, std::string pngPath)
        : process_(std::move(process)), pngPath_(std::move(pngPath)) {}

    platform::ChildProcess process_;
    std::string pngPath_;
};

}  // namespace tarn

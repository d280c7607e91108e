#pragma once

// The shared last step of every export: the content, produced by a function that writes to a
// stream, goes into the named file through replaceFileAtomically, and the outcome becomes the
// text of the status line.

#include <functional>
#include <ostream>
#include <string>

namespace tarn {

// The status-line text when no capture has been decoded yet.
inline constexpr const char* kNoInputFile = "no input file";

struct ExportResult {
    enum class Outcome {
        NoInputFile,  // no capture decoded yet: nothing was touched
        Written,      // fileName holds the complete new content
        Failed,       // fileName is as it was before; reason says why
    };

    Outcome outcome = Outcome::NoInputFile;
    std::string fileName;
    std::string reason;

    // "no input file", NAME " has been written", or NAME " could not be written: " REASON.
    std::string statusText() const;

    bool operator==(const ExportResult&) const = default;
};

// The reason given when an output would replace the capture it is made from (a capture
// chosen under "All Files" may be called pass.csv or pass.bmp).
inline constexpr const char* kIsTheCaptureFile = "it is the capture file";

// True when both paths name one existing file (the same file reached by two names too).
bool isSameFile(const std::string& a, const std::string& b);

// Writes `fileName` with the content that `write` produces (false: it could not produce all
// of it). Returns Written, or Failed with the reason when the file could not be created or
// written, names a directory, is `captureFile` itself, or `write` failed; the old file is
// then left untouched and no temporary file stays behind.
ExportResult writeExportFile(const std::string& fileName, const std::string& captureFile,
                             const std::function<bool(std::ostream&)>& write);

}  // namespace tarn

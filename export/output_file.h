#pragma once

// The one way the program writes a file the user keeps: the CSV and TLM exports, the bitmap
// of a window picture, the PNG of the converter and `tarn-tlm csv -o`. The content, produced
// by a function that writes to a stream, is saved through platform/save_file.h: a regular
// file is replaced only when all of the new content was written and flushed to disk (links
// followed, permissions and owner kept), a device or FIFO is written into directly. A target
// that is one of the inputs the output is made from is never replaced.

#include <functional>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>

namespace tarn {

// The status-line text when no capture has been decoded yet.
inline constexpr const char* kNoInputFile = "no input file";

// The reason given when an output would replace a capture it is made from (a capture chosen
// under "All Files" may be called pass.csv or pass.bmp).
inline constexpr const char* kIsTheCaptureFile = "it is the capture file";

// The reason given when the content could not be produced in full.
inline constexpr const char* kContentIncomplete = "the content could not be produced";

struct OutputResult {
    enum class Outcome {
        NoInputFile,  // no capture decoded yet: nothing was touched
        Written,      // fileName holds the complete new content
        Failed,       // fileName is as it was before; reason says why
    };

    Outcome outcome = Outcome::NoInputFile;
    std::string fileName;
    std::string reason;

    // "no input file"; the file name followed by `doneText` (" has been written" for an
    // export, " saved" for a picture's bitmap); or NAME " could not be written: " REASON.
    std::string statusText(std::string_view doneText = " has been written") const;

    bool operator==(const OutputResult&) const = default;
};

// Checks, before any content is produced, what writeOutputFile would refuse (SaveFile::check
// in platform/save_file.h): an input as target, a missing or unwritable folder, a name too
// long, another user's link, FIFO or file in a shared folder. Opens and creates nothing, so
// that a FIFO's reader does not see an end. Returns nothing when `fileName` can be written as
// far as can be told beforehand, else the reason writeOutputFile would give.
std::optional<std::string> checkOutputTarget(const std::string& fileName,
                                             std::span<const std::string> inputs);

// Writes `fileName` with the content that `write` produces (false: it could not produce all
// of it). The target is opened before `write` is called, so that what cannot be written is
// found before any work. Returns Written; or Failed with the reason when `fileName` is one of
// `inputs` (the same file by another name too; an input named "-" is the file standard input
// reads), names a directory, is refused as checkOutputTarget tells, is a FIFO that no program
// reads ("no program is reading NAME"), cannot be created or written, or `write` failed. On failure
// the old file is untouched and no temporary file stays behind.
OutputResult writeOutputFile(const std::string& fileName, std::span<const std::string> inputs,
                             const std::function<bool(std::ostream&)>& write);

}  // namespace tarn

/*
 * Writes an output file through a callback that fills an ostream. The target is first compared
 * with the inputs; then the text passes through a 64 KiB buffer into a SaveFile, which is
 * committed only after the callback, the final flush and the stream have all succeeded. Failures
 * come back as text for the user.
 */
#include "export/output_file.h"

#include <array>
#include <optional>
#include <streambuf>
#include <utility>

#include "capture/capture_file.h"
#include "platform/file_system.h"
#include "platform/save_file.h"

namespace tarn {

namespace {

using platform::FileError;
using platform::SaveFile;

// A stream buffer into the file being saved that keeps the first failed write's error, so that
// the user is told why, not only that.
class SaveFileBuffer final : public std::streambuf {
public:
    explicit SaveFileBuffer(SaveFile& file) : file_(file) {
        setp(buffer_.data(), buffer_.data() + buffer_.size());
    }

    const std::optional<FileError>& error() const { return error_; }

protected:
    // Called when the buffer is full: the waiting bytes are written out first, which makes room
    // for the character that did not fit. With eof there is only the draining.
    int_type overflow(int_type ch) override {
        if (!drain()) {
            return traits_type::eof();
        }
        if (!traits_type::eq_int_type(ch, traits_type::eof())) {
            *pptr() = traits_type::to_char_type(ch);
            pbump(1);
        }
        return traits_type::not_eof(ch);
    }
    int sync() override { return drain() ? 0 : -1; }

private:
    bool drain() {
        if (!error_ && pptr() > pbase()) {
            error_ = file_.write(std::span<const char>(pbase(), pptr()));
        }
        // The area is reset even after an error. What it held is then dropped, and the false
        // result makes the stream fail.
        setp(buffer_.data(), buffer_.data() + buffer_.size());
        return !error_;
    }

    SaveFile& file_;
    std::optional<FileError> error_;
    std::array<char, 1 << 16> buffer_{};
};

// True when `fileName` names the capture `input`, standard input for its name.
bool isInput(const std::string& fileName, const std::string& input) {
    if (input == kStandardInputName) {
        // Standard input has no path to compare, so the identities of the open input and the
        // target are compared. Testing read first keeps a missing identity from matching another
        // missing one.
        const auto read = platform::identityOfStandardInput();
        return read && read == platform::identityOf(fileName);
    }
    return platform::isSameFile(fileName, input);
}

std::optional<std::string> replaceFile(const std::string& path,
                                       const std::function<bool(std::ostream&)>& write) {
    auto opened = SaveFile::open(path);
    if (const auto* error = std::get_if<FileError>(&opened)) {
        return error->description;
    }
    SaveFile& file = std::get<SaveFile>(opened);
    SaveFileBuffer buffer(file);
    std::ostream out(&buffer);
    const bool produced = write(out);
    // Up to 65536 bytes can still be waiting here, so a full disk may show only at this flush; the
    // error must be looked at after it.
    out.flush();
    // Asked before the callback's result, because a failed write usually makes the callback report
    // failure too, and the system's reason tells the user more than the general text.
    if (buffer.error()) {
        return buffer.error()->description;
    }
    if (!produced || !out) {
        return std::string(kContentIncomplete);
    }
    if (const auto error = file.commit()) {
        return error->description;
    }
    return std::nullopt;
}

}  // namespace

std::string OutputResult::statusText(std::string_view doneText) const {
    switch (outcome) {
    case Outcome::NoInputFile:
        break;
    case Outcome::Written:
        return fileName + std::string(doneText);
    case Outcome::Failed:
        return fileName + " could not be written: " + reason;
    }
    return kNoInputFile;
}

std::optional<std::string> checkOutputTarget(const std::string& fileName,
                                             std::span<const std::string> inputs) {
    // The inputs come first, so a capture is refused as such, whatever SaveFile::check would say
    // about it.
    for (const std::string& input : inputs) {
        if (isInput(fileName, input)) {
            return std::string(kIsTheCaptureFile);
        }
    }
    if (auto error = SaveFile::check(fileName)) {
        return std::move(error->description);
    }
    return std::nullopt;
}

OutputResult writeOutputFile(const std::string& fileName, std::span<const std::string> inputs,
                             const std::function<bool(std::ostream&)>& write) {
    OutputResult result;
    result.fileName = fileName;
    // Failed is set in advance, so each early return below has only to add its reason.
    result.outcome = OutputResult::Outcome::Failed;
    for (const std::string& input : inputs) {
        if (isInput(fileName, input)) {
            result.reason = kIsTheCaptureFile;
            return result;
        }
    }
    if (auto failure = replaceFile(fileName, write)) {
        result.reason = std::move(*failure);
        return result;
    }
    result.outcome = OutputResult::Outcome::Written;
    return result;
}

}  // namespace tarn

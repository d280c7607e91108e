/*
 * Opens the file for live records and gives the caller an ostream whose buffer appends each chunk
 * directly. Under Append, open first has examine check the existing contents; under Replace, the
 * old contents stay until the first write reaches the buffer. The buffer tracks where the last
 * whole line ends, cuts back to that point when an append fails, and then refuses further writes.
 * The errors it keeps are what failed() and failureText() report from.
 */
#include "export/live_output_file.h"

#include <cerrno>
#include <span>
#include <streambuf>
#include <string_view>
#include <utility>
#include <vector>

#include "export/output_file.h"
#include "platform/reading.h"

namespace tarn {

using platform::AppendFile;
using platform::FileError;

// Every write goes to the file at once. The file's length at the end of its last whole line
// is kept, so that a failed write, which may have left part of its bytes, is cut back to it.
class LiveOutputFile::Buffer final : public std::streambuf {
public:
    // Both lengths start equal because an appended file is accepted only when it is empty or ends
    // with a newline. Under Replace they start at 0, although the old contents are still there
    // until the first write.
    Buffer(AppendFile file, bool emptyFirst, std::uint64_t length)
        : file_(std::move(file)), emptyFirst_(emptyFirst), length_(length), whole_(length) {}

    const std::optional<FileError>& error() const { return error_; }
    const std::optional<FileError>& cutError() const { return cutError_; }
    // Whether the file turned out to be a device or FIFO, which has no length to cut.
    bool hasNoLength() const { return noLength_; }
    std::optional<FileError> close() { return file_.close(); }

protected:
    // No put area is ever set, so a character written singly arrives here and goes out as a chunk
    // of one byte. An eof argument carries no character and counts as success, since nothing is
    // waiting to be written.
    int_type overflow(int_type ch) override {
        if (traits_type::eq_int_type(ch, traits_type::eof())) {
            return traits_type::not_eof(ch);
        }
        const char c = traits_type::to_char_type(ch);
        return xsputn(&c, 1) == 1 ? ch : traits_type::eof();
    }

    std::streamsize xsputn(const char* text, std::streamsize count) override {
        // The first error is final: a later chunk must not follow the point where the file was
        // cut. The short count of 0 makes the ostream fail as well.
        if (error_) {
            return 0;
        }
        const std::string_view bytes(text, static_cast<std::size_t>(count));
        if (emptyFirst_) {
            // Cleared before the cut, so the emptying is tried once; a second one would delete
            // lines already written.
            emptyFirst_ = false;
            // A device or FIFO (EINVAL) has nothing to empty.
            if (auto failed = file_.cutTo(0)) {
                if (failed->number != EINVAL) {
                    error_ = std::move(failed);
                    return 0;
                }
                noLength_ = true;
            }
            length_ = whole_ = 0;
        }
        if (auto failed = file_.append(bytes)) {
            error_ = std::move(failed);
            // whole_ still has its value from before this chunk, so whole lines of the chunk that
            // did reach the file are removed too, along with any incomplete line from earlier
            // chunks.
            if (auto cut = file_.cutTo(whole_)) {
                if (cut->number == EINVAL) {
                    noLength_ = true;
                } else {
                    cutError_ = std::move(cut);
                }
            }
            return 0;
        }
        length_ += bytes.size();
        if (const auto end = bytes.rfind('\n'); end != std::string_view::npos) {
            // With 100 bytes in the file and a chunk of 30 whose last newline is at index 24,
            // length_ becomes 130 and whole_ 130 - (30 - 24 - 1) = 125. A chunk without a newline
            // leaves whole_ where it was.
            whole_ = length_ - (bytes.size() - end - 1);
        }
        return count;
    }

private:
    AppendFile file_;
    bool emptyFirst_;
    std::uint64_t length_;  // of the file, as far as this buffer wrote it
    std::uint64_t whole_;   // the length up to the end of the last whole line
    std::optional<FileError> error_;
    std::optional<FileError> cutError_;
    bool noLength_ = false;
};

namespace {

// What an existing file at `path` is for Append: its length, or nothing for a device or FIFO
// or no file; or the reason it is refused.
struct Existing {
    std::optional<std::uint64_t> length;
    std::string refusal;
};

Existing examine(const std::string& path, RecordFormat format) {
    Existing existing;
    auto opened = platform::openRegularFile(path);
    if (const auto* error = std::get_if<FileError>(&opened)) {
        // A missing file or one that is not regular is no reason to refuse: it returns with
        // neither length nor refusal, and open then treats it as length 0. Other errors refuse the
        // file, because its contents could not be checked.
        if (error->number != ENOENT && *error != platform::notRegularFileError()) {
            existing.refusal = error->description;
        }
        return existing;
    }
    const platform::FileDescriptor& file = std::get<platform::FileDescriptor>(opened);
    const auto size = platform::sizeOf(file);
    if (const auto* error = std::get_if<FileError>(&size)) {
        existing.refusal = error->description;
        return existing;
    }
    const std::uint64_t length = std::get<std::uint64_t>(size);
    existing.length = length;
    // An empty file has no beginning or last line to check, and returning here also keeps length -
    // 1 below from wrapping around.
    if (length == 0) {
        return existing;
    }
    const std::string beginning = recordFormatBeginning(format);
    std::vector<std::uint8_t> head(beginning.size());
    std::uint8_t last = 0;
    const auto readHead = platform::readAt(file, head, 0);
    const auto readLast = platform::readAt(file, std::span<std::uint8_t>(&last, 1), length - 1);
    for (const auto* read : {&readHead, &readLast}) {
        if (const auto* error = std::get_if<FileError>(read)) {
            existing.refusal = error->description;
            return existing;
        }
    }
    const std::size_t headRead = std::get<std::size_t>(readHead);
    // A file shorter than the expected beginning yields fewer bytes, so the comparison fails and
    // the file is refused.
    if (std::string_view(reinterpret_cast<const char*>(head.data()), headRead) != beginning) {
        existing.refusal = std::string("it does not begin as ") +
                           (format == RecordFormat::Csv         ? "the CSV of tarn-tlm"
                            : format == RecordFormat::JsonLines ? "the JSON Lines of tarn-tlm"
                                                                : "the line protocol of tarn-tlm") +
                           " does; --append adds only to a file of the same format";
    } else if (last != '\n') {
        existing.refusal = "its last line is not complete; --append adds only after a whole line";
    }
    return existing;
}

}  // namespace

// The stream holds a plain pointer to the buffer. Both live on the heap, so moving a
// LiveOutputFile leaves that pointer valid; buffer_ must stay declared before stream_, as it is
// initialised first.
LiveOutputFile::LiveOutputFile(std::unique_ptr<Buffer> buffer, bool wantsHeader)
    : buffer_(std::move(buffer)),
      stream_(std::make_unique<std::ostream>(buffer_.get())),
      wantsHeader_(wantsHeader) {}

// These are defaulted here, where Buffer is a complete type; unique_ptr needs that to delete it.
LiveOutputFile::LiveOutputFile(LiveOutputFile&&) noexcept = default;
LiveOutputFile& LiveOutputFile::operator=(LiveOutputFile&&) noexcept = default;
LiveOutputFile::~LiveOutputFile() = default;

std::variant<LiveOutputFile, std::string> LiveOutputFile::open(const std::string& path, Mode mode,
                                                               RecordFormat format) {
    // No captures are passed, so only the check of the target itself applies.
    if (auto refused = checkOutputTarget(path, {})) {
        return std::move(*refused);
    }
    Existing existing;
    if (mode == Mode::Append) {
        existing = examine(path, format);
        if (!existing.refusal.empty()) {
            return std::move(existing.refusal);
        }
    }
    auto opened = AppendFile::open(path, AppendFile::Creation::KeptOrNew);
    if (auto* error = std::get_if<FileError>(&opened)) {
        return std::move(error->description);
    }
    const std::uint64_t length = existing.length.value_or(0);
    // Replace always wants the header, as the first write empties the file. Append wants it only
    // at length 0, which covers new and empty files, devices and FIFOs.
    return LiveOutputFile(std::make_unique<Buffer>(std::move(std::get<AppendFile>(opened)),
                                                   mode == Mode::Replace, length),
                          mode == Mode::Replace || length == 0);
}

bool LiveOutputFile::failed() const {
    return buffer_->error().has_value();
}

std::string LiveOutputFile::failureText() const {
    if (!buffer_->error()) {
        return {};
    }
    const std::string reason = buffer_->error()->description;
    if (const auto& cut = buffer_->cutError()) {
        return reason + "; it could not be cut back to its last whole line: " + cut->description;
    }
    if (buffer_->hasNoLength()) {
        return reason + "; no more records go into it";
    }
    return reason + "; the file ends with its last whole line, no more records go into it";
}

// The result is not stored in the buffer, so failed() and failureText() speak of writes only, and
// the caller must look at this one separately.
std::optional<FileError> LiveOutputFile::close() {
    return buffer_->close();
}

}  // namespace tarn

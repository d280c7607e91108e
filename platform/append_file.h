#pragma once

// A file written as it goes: each append is handed to the system at once, nothing is kept in
// the program, so what was appended is in the file whatever becomes of the program after it
// (a crash, a kill). The live session's recording and the live CSV of tarn-tlm are written so.
// The live CSV can be cut back to a length, so that a write that failed half-way leaves no
// half line behind.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "platform/file_descriptor.h"

namespace tarn::platform {

class AppendFile {
public:
    enum class Creation {
        NewOnly,     // a file of that name already there is an error (EEXIST), never touched
        EmptyOrNew,  // an existing file is emptied first
        KeptOrNew,   // an existing file is kept as it is; the bytes go after its end
    };

    // Opens `path` for writing. Returns the open file, or the error when it cannot be made
    // (a missing or read-only directory, an existing file under NewOnly, …).
    static std::variant<AppendFile, FileError> open(const std::string& path, Creation creation);

    // Writes all of `bytes` after what was written before. Returns the error of a failed
    // write (a full disk, a closed pipe); part of the bytes may then be in the file.
    std::optional<FileError> append(std::span<const std::uint8_t> bytes);
    std::optional<FileError> append(std::string_view text);

    // Cuts the file back to its first `size` bytes; what is appended next follows them.
    // Returns the error when it cannot be cut (EINVAL for a device or FIFO, which have no
    // length).
    std::optional<FileError> cutTo(std::uint64_t size);

    // Closes the file now. Returns the error of the close; nothing when it was not open.
    std::optional<FileError> close() { return file_.close(); }

    bool isOpen() const { return file_.isOpen(); }

private:
    explicit AppendFile(FileDescriptor file) : file_(std::move(file)) {}

    FileDescriptor file_;
};

}  // namespace tarn::platform

#pragma once

// Reading the program's inputs: captures and the settings file. They are opened without ever
// waiting (a FIFO or a device named like a capture is refused, not waited for) and read in
// chunks of the caller's size.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>

#include "platform/file_descriptor.h"

namespace tarn::platform {

// Opens the file at `path` for reading. Returns the open file, or the error: the system's
// when it cannot be opened (missing, not readable, a bad name), EISDIR for a directory, and
// notRegularFileError() for a device, FIFO or socket. Never blocks.
std::variant<FileDescriptor, FileError> openRegularFile(const std::string& path);

// Reads the next bytes into `buffer`. Returns how many were read, 0 at the end of the file,
// or the error of a failed read.
std::variant<std::size_t, FileError> readSome(const FileDescriptor& file,
                                              std::span<std::uint8_t> buffer);

// The size of the open file in bytes, or the error.
std::variant<std::uint64_t, FileError> sizeOf(const FileDescriptor& file);

// Reads `buffer.size()` bytes from `offset` on, without moving the file's position. Returns
// how many were read (fewer only at the end of the file), or the error of a failed read.
std::variant<std::size_t, FileError> readAt(const FileDescriptor& file,
                                            std::span<std::uint8_t> buffer, std::uint64_t offset);

// What readAll found.
struct ReadAllResult {
    std::string bytes;               // at most `limit` bytes, from the start of the file
    bool complete = false;           // the end of the file was reached within `limit`
    std::optional<FileError> error;  // a read failed; bytes holds what came before it
};

// Reads the file from where it stands, at most `limit` bytes: memory stays bounded whatever
// the file's size.
ReadAllResult readAll(const FileDescriptor& file, std::size_t limit);

}  // namespace tarn::platform

#pragma once

// Reading the program's inputs: captures and the settings file. The window's captures and the
// settings file are opened without ever waiting (a FIFO or a device named like a capture is
// refused, not waited for); tarn-tlm also reads named FIFOs and standard input. All are read
// in chunks of the caller's size. On Windows files are opened for shared reading (others may
// write, rename and delete them meanwhile), and named pipes (\\.\pipe\NAME) stand for FIFOs.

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

// Opens the file at `path` for reading like openRegularFile, but a FIFO is opened too: the open
// waits, as any reader of a pipe does, until a writer has opened it. Returns the open file or
// FIFO, or the error: the system's, EISDIR for a directory, and notRegularFileError() for a
// device or socket, which are refused without waiting.
std::variant<FileDescriptor, FileError> openFileOrFifo(const std::string& path);

// Standard input as a file of its own (closing it leaves standard input open), whatever it is:
// a pipe, a terminal, a file. Returns the error when the program has no standard input.
std::variant<FileDescriptor, FileError> openStandardInput();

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

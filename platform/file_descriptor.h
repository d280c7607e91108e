#pragma once

// An open file of the operating system, owned by one object at a time, and the errors of the
// file layer.

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace tarn::platform {

// Why a file operation failed: the error number and its description ("No such file or
// directory", "Permission denied", …). The numbers are those of <cerrno> on every system: on
// Windows the system's errors that have one are given it, with the same description, and
// the others their own numbers beyond the errno values, with the system's description.
struct FileError {
    int number = 0;
    std::string description;

    bool operator==(const FileError&) const = default;
};

// The error of the errno value `number`.
FileError systemError(int number);

// The description of the refusal to read or replace a path that names no regular file (a
// device, FIFO or socket); its number is EINVAL.
inline constexpr const char* kNotRegularFile = "Not a regular file";
FileError notRegularFileError();

// The description of the refusal to read or replace a file that another program holds open
// without sharing it, which only Windows knows of; its number is EBUSY.
inline constexpr const char* kFileInUse = "The file is open in another program";
FileError fileInUseError();

// The system's own name of an open file: a file descriptor on POSIX systems, a HANDLE on
// Windows; kNoFile for none.
using NativeFile = std::intptr_t;
inline constexpr NativeFile kNoFile = -1;

// The file is closed when its owner goes; it can be moved, never copied.
class FileDescriptor {
public:
    FileDescriptor() = default;
    explicit FileDescriptor(NativeFile descriptor) : descriptor_(descriptor) {}
    FileDescriptor(FileDescriptor&& other) noexcept : descriptor_(other.release()) {}
    FileDescriptor& operator=(FileDescriptor&& other) noexcept;
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor() { reset(); }

    bool isOpen() const { return descriptor_ != kNoFile; }
    NativeFile get() const { return descriptor_; }
    // Gives up the ownership: the caller closes the file.
    NativeFile release();
    // Closes the file now, ignoring any error.
    void reset();
    // Closes the file now. Returns the error of the close, which can report a failed
    // delayed write; nothing when it closed cleanly or was not open.
    std::optional<FileError> close();

private:
    NativeFile descriptor_ = kNoFile;
};

// Writes all of `bytes` to `file`, in as many writes as the system needs. Returns the error of
// a failed write (a full disk, a file size limit, a closed pipe).
std::optional<FileError> writeAll(const FileDescriptor& file, std::span<const std::uint8_t> bytes);

}  // namespace tarn::platform

#pragma once

// The new content of a file the user keeps goes into a temporary file beside it, which takes
// the file's place only when all of it has been written and flushed to disk. Until then the
// old file stays as it was, and a temporary file that is never committed is removed.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <variant>

#include "platform/file_descriptor.h"

namespace tarn::platform {

class TemporaryFile {
public:
    // Creates an empty temporary file in the directory of `target`, named "." and the
    // target's file name and six random characters, the name cut (at the start of a UTF-8
    // character) so that a legal target name never gives an illegal temporary name. Returns
    // the error when it cannot be created (missing or read-only directory, …).
    static std::variant<TemporaryFile, FileError> createFor(const std::string& target);

    TemporaryFile(TemporaryFile&& other) noexcept;
    TemporaryFile& operator=(TemporaryFile&&) = delete;
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    // Removes the file unless it was committed.
    ~TemporaryFile();

    // Writes all of `bytes` at the end of what was written. Returns the error of a failed
    // write (a full disk, a file size limit).
    std::optional<FileError> write(std::span<const char> bytes);

    // Gives the file the permissions of the target it replaces (those of a new file when
    // there is none), flushes it to disk and renames it to the target. Returns the error when
    // any step fails; the target is then unchanged and the temporary file removed. Call once.
    std::optional<FileError> commit();

private:
    TemporaryFile(FileDescriptor file, std::string path, std::string target);
    void discard();

    FileDescriptor file_;
    std::string path_;  // the temporary file's own name; empty once committed or removed
    std::string target_;
};

}  // namespace tarn::platform

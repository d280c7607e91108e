#pragma once

// Writing a file the user keeps, so that it is never found half-written. The new content goes
// into a temporary file in the target's directory, which takes the target's place only when
// all of it has been written and flushed to disk; until then the old file stays as it was.
//
//   - A link is followed: the file it leads to is replaced, in that file's directory, and the
//     link stays a link.
//   - A target that exists and is no regular file (a terminal, /dev/null, a FIFO) is written
//     into directly: there is nothing to replace.
//   - A replaced file keeps its permissions and, where the writer may set them, its owner and
//     group; after the rename the directory itself is flushed, so the new name survives a
//     power cut too.
//   - The temporary file has no name until it is complete where the file system allows it,
//     so that nothing is left behind whatever ends the program. Elsewhere it is named
//     "." NAME ".XXXXXX" and removed when the program is ended by SIGINT, SIGTERM, SIGHUP or
//     SIGPIPE, or when the SaveFile is dropped uncommitted.
//
// On Windows the temporary file "." NAME ".XXXXXX" is marked for deletion until it is
// complete, so that the system removes it however the program ends; it is flushed and then
// moved into place with MoveFileExW (MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH). A
// link is followed there too, a console, NUL or a pipe is written into, and the new file has
// the permissions that a new file of its directory gets. A target that another program holds
// open without letting it be deleted cannot be replaced: commit() then gives fileInUseError().

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <variant>

#include "platform/file_descriptor.h"

namespace tarn::platform {

class SaveFile {
public:
    // Gets ready to write `target`. Returns the error when it names a directory (EISDIR),
    // when the temporary file cannot be made (missing or read-only directory, …), or when a
    // target that is no regular file cannot be opened for writing.
    static std::variant<SaveFile, FileError> open(const std::string& target);

    SaveFile(SaveFile&& other) noexcept;
    SaveFile& operator=(SaveFile&&) = delete;
    SaveFile(const SaveFile&) = delete;
    SaveFile& operator=(const SaveFile&) = delete;
    // Drops what was written unless it was committed; the target stays as it was.
    ~SaveFile();

    // Writes all of `bytes` after what was written before. Returns the error of a failed write
    // (a full disk, a file size limit).
    std::optional<FileError> write(std::span<const char> bytes);

    // Puts the content in the target's place. Returns the error when any step fails; the
    // target is then unchanged and nothing is left behind. Call once.
    std::optional<FileError> commit();

    // Whether the content goes straight into the target (one that is no regular file).
    bool writesDirectly() const { return direct_; }

private:
    SaveFile() = default;
    void discard();

    FileDescriptor file_;
    bool direct_ = false;
    std::string target_;     // the file to replace, links followed
    std::string directory_;  // its directory
    std::string named_;      // the temporary file's name while it has one
    int cleanupSlot_ = -1;   // where a named temporary file is kept for removal on a signal
};

}  // namespace tarn::platform

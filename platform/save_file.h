#pragma once

// Writing a file the user keeps, so that it is never found half-written. The new content goes
// into a temporary file in the target's directory, which takes the target's place only when
// all of it has been written and flushed to disk; until then the old file stays as it was.
//
//   - A link is followed: the file it leads to is replaced, in that file's directory, and the
//     link stays a link.
//   - A shared folder is one with the sticky bit that others or its group may write (/tmp).
//     There a link is followed only when it belongs to the writer or to the folder's owner,
//     and a FIFO or a file that belongs to neither is refused, as the kernel's
//     fs.protected_symlinks, protected_fifos and protected_regular would refuse them, whether
//     those are switched on or not: the name was put there by someone else.
//   - A name of one of this process's descriptors (/dev/stdout, /dev/fd/N, /proc/self/fd/N)
//     is written into that descriptor, at its offset, whatever file is behind it.
//   - A target that exists and is no regular file (a terminal, /dev/null, a FIFO) is written
//     into directly: there is nothing to replace. It is opened without waiting, so a FIFO
//     that no program reads is refused ("no program is reading NAME").
//   - A replaced file keeps its permissions, its extended attributes and ACL and, where the
//     writer may set them, its owner and group; a folder's default ACL does not add to them.
//     After the rename the directory itself is flushed, so the new name survives a power cut.
//   - A file with more than one name (hard links) keeps them: the complete content, flushed
//     in the temporary file, is then written over the file in place. This one case is not
//     atomic: a crash while it is written over leaves it part old, part new. In a shared
//     folder such a file is replaced instead, since anyone may have made its other name.
//   - The temporary file has no name until it is complete where the file system allows it: a
//     new file then gets its final name directly, and a replacement gets a temporary name
//     only for the moment before the rename, over which SIGINT, SIGTERM, SIGHUP, SIGQUIT and
//     SIGPIPE wait. Elsewhere it is named "." NAME ".XXXXXX" (NAME cut to fit 255 bytes) and
//     removed when the program is ended by SIGINT, SIGTERM, SIGHUP or SIGPIPE, or when the
//     SaveFile is dropped uncommitted. The names are relative to the opened folder, so that a
//     target name of up to 4,095 bytes has room for them.
//
// On Windows the temporary file "." NAME ".XXXXXX" is marked for deletion until it is
// complete, so that the system removes it however the program ends; it is flushed and then
// moved into place with MoveFileExW (MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH). A
// link is followed there too, a console, NUL or a pipe is written into, and the new file has
// the permissions that a new file of its directory gets. A target that another program holds
// open without letting it be deleted cannot be replaced: commit() then gives fileInUseError().

#include <cstddef>
#include <cstdint>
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

    // What open() would refuse, found without opening or creating anything: a missing folder
    // ("the folder DIR does not exist"), a folder the writer may not write in, a name too
    // long, a link, FIFO or file of another user's in a shared folder, another user's file
    // that a sticky folder does not let the writer replace. Returns nothing when open() may
    // succeed; whether a FIFO has a reader only open() can tell. On Windows it finds nothing.
    static std::optional<FileError> check(const std::string& target);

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
    // POSIX systems: the target's folder, open, and the target's name in it; whether a file
    // is there to be replaced, and whether it is written over in place (which one, by its
    // device and inode numbers).
    FileDescriptor folder_;
    std::string name_;
    bool replaces_ = false;
    bool inPlace_ = false;
    std::uint64_t device_ = 0;
    std::uint64_t inode_ = 0;
};

}  // namespace tarn::platform

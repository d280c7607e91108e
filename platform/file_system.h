#pragma once

// Questions about paths, and removing a file.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/file_descriptor.h"

namespace tarn::platform {

// The characters that separate the directories of a path: "/" on POSIX systems, where "\" is
// an ordinary character of a name; "/" and "\" on Windows.
extern const std::string_view kPathSeparators;

// What tells one file from another, whatever name it is reached by.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;

    bool operator==(const FileIdentity&) const = default;
};

// The identity of the open file, or of the file `path` names now; nothing when it cannot be
// told (the path names nothing).
std::optional<FileIdentity> identityOf(const FileDescriptor& file);
std::optional<FileIdentity> identityOf(const std::string& path);
// The identity of what standard input reads from; nothing when there is none.
std::optional<FileIdentity> identityOfStandardInput();

// True when both paths name one existing file (the same file reached by two names too).
bool isSameFile(const std::string& a, const std::string& b);

// True when `path` itself is a symbolic link (on Windows: a reparse point), whatever it leads
// to, if anything.
bool isLink(const std::string& path);

// True when `path` names an existing directory (a link to one included).
bool isDirectory(const std::string& path);

// True when `path` names a regular file that this user may run (on Windows: one whose name
// ends in .exe or .com).
bool isExecutableFile(const std::string& path);

// The file name of the program `name`: `name` itself, on Windows `name`.exe.
std::string programFileName(std::string_view name);

// The directory of the running program's file (not the working directory), without a final
// separator, in UTF-8; empty when the system does not tell it. For the programs without Qt,
// which look for conf.ini there.
std::string runningProgramDirectory();

// The character between the directories of PATH: ":", on Windows ";".
extern const char kSearchPathSeparator;

// The directories where programs are looked for, PATH of the environment, in UTF-8; empty
// when it is not set.
std::string searchPath();

// True when this user may create files in the directory `path`, as the system judges it for
// the running process (root may where the permission bits say no; no one may on a read-only
// file system).
bool mayCreateFilesIn(const std::string& path);

// Creates the directory `path` and every missing parent. Returns the error when one of them
// cannot be created; a directory that is already there is no error.
std::optional<FileError> createDirectories(const std::string& path);

// Removes the file at `path`. Returns the error when it could not be removed.
std::optional<FileError> removeFile(const std::string& path);

}  // namespace tarn::platform

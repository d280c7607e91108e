#pragma once

// Questions about paths, and removing a file.

#include <optional>
#include <string>

#include "platform/file_descriptor.h"

namespace tarn::platform {

// True when both paths name one existing file (the same file reached by two names too).
bool isSameFile(const std::string& a, const std::string& b);

// True when `path` names an existing directory (a link to one included).
bool isDirectory(const std::string& path);

// True when `path` names a regular file that this user may run.
bool isExecutableFile(const std::string& path);

// Removes the file at `path`. Returns the error when it could not be removed.
std::optional<FileError> removeFile(const std::string& path);

}  // namespace tarn::platform

#pragma once

// Every file under a directory with its bytes, so that a test sees a file changed, removed or
// left behind (a temporary file).

#include <filesystem>
#include <map>
#include <string>

#include "tests/support/temp_dir.h"

namespace tarn::hostile {

// Relative path → bytes of every file under a directory; a directory is listed as "<dir>".
using Snapshot = std::map<std::string, std::string>;

inline Snapshot snapshot(const std::filesystem::path& directory) {
    Snapshot files;
    std::error_code ignored;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(directory, ignored)) {
        const std::string name =
            testing_support::nameOf(std::filesystem::relative(entry.path(), directory));
        files[name] =
            entry.is_directory() ? std::string("<dir>") : testing_support::readFile(entry.path());
    }
    return files;
}

}  // namespace tarn::hostile

/*
 * Looks for a program file in one directory after another and returns the first hit. findProgram
 * sets the order and splits the search path, while programIn builds and tests the path for a
 * single directory.
 */
#include "picture/program_search.h"

#include "platform/file_system.h"

namespace tarn {

namespace {

std::optional<std::string> programIn(std::string_view directory, std::string_view name) {
    if (directory.empty()) {
        // Besides skipping empty entries, this keeps path.back() below from being called on an
        // empty string.
        return std::nullopt;
    }
    std::string path(directory);
    if (platform::kPathSeparators.find(path.back()) == std::string::npos) {
        path.push_back('/');
    }
    path.append(platform::programFileName(name));
    if (!platform::isExecutableFile(path)) {
        return std::nullopt;
    }
    return path;
}

}  // namespace

std::optional<std::string> findProgram(std::string_view name, std::string_view programDirectory,
                                       std::string_view searchPath) {
    if (auto found = programIn(programDirectory, name)) {
        return found;
    }
    std::size_t start = 0;
    // In "/a:/b", split at ":", entries start at 0 and 3; start then becomes 6, past the size of
    // 5, and the loop ends.
    while (start <= searchPath.size()) {
        auto end = searchPath.find(platform::kSearchPathSeparator, start);
        if (end == std::string_view::npos) {
            end = searchPath.size();
        }
        if (auto found = programIn(searchPath.substr(start, end - start), name)) {
            return found;
        }
        start = end + 1;
    }
    return std::nullopt;
}

}  // namespace tarn

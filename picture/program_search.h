#pragma once

// Finding a program that is started by name, the way Windows finds one: the directory of the
// running program first, then the directories of the search path in their order.

#include <optional>
#include <string>
#include <string_view>

namespace tarn {

// The full path of the first executable regular file of the program `name` (on Windows
// `name`.exe) in `programDirectory`, then in each directory of `searchPath` (directories
// separated as in PATH: by ":", on Windows by ";"). Empty entries of `searchPath` are skipped
// rather than read as the working directory. Returns nothing when no directory holds such a
// file.
std::optional<std::string> findProgram(std::string_view name, std::string_view programDirectory,
                                       std::string_view searchPath);

}  // namespace tarn

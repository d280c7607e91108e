#pragma once

// The one way the program writes a file the user keeps: the content goes to a temporary file
// beside the target, which replaces the target only when all of it was written and flushed
// to disk. On any failure the old file stays byte for byte what it was and the temporary file
// is removed.

#include <functional>
#include <optional>
#include <ostream>
#include <string>

namespace tarn {

// Writes the content through `write`, which returns false if it could not produce all of it.
// Returns nothing on success, or the reason of the failure ("Permission denied",
// "No such file or directory", "Is a directory", "No space left on device").
std::optional<std::string> replaceFileAtomically(const std::string& path,
                                                 const std::function<bool(std::ostream&)>& write);

}  // namespace tarn

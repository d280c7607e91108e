/*
 * Both overloads end in one writeAll call: the text is viewed as bytes in place, without a copy,
 * and passed on.
 */
#include "platform/append_file.h"

namespace tarn::platform {

std::optional<FileError> AppendFile::append(std::span<const std::uint8_t> bytes) {
    return writeAll(file_, bytes);
}

std::optional<FileError> AppendFile::append(std::string_view text) {
    return append(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.data()),
                                                text.size()));
}

}  // namespace tarn::platform

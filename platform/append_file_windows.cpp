#include <algorithm>
#include <climits>

#include "platform/append_file.h"
#include "platform/windows_support.h"

namespace tarn::platform {

std::variant<AppendFile, FileError> AppendFile::open(const std::string& path, Creation creation) {
    // Others may read the file while it grows (a tail of the recording, a look at the CSV).
    const bool newOnly = creation == Creation::NewOnly;
    FileDescriptor file = windows::adopt(windows::createFile(
        path, newOnly ? FILE_APPEND_DATA : GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
        newOnly ? CREATE_NEW : CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL));
    if (!file.isOpen()) {
        return windows::lastError();
    }
    return AppendFile(std::move(file));
}

std::optional<FileError> AppendFile::append(std::span<const std::uint8_t> bytes) {
    const std::uint8_t* p = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        DWORD written = 0;
        const DWORD piece = static_cast<DWORD>(std::min<std::size_t>(left, INT_MAX));
        if (!::WriteFile(windows::handleOf(file_), p, piece, &written, nullptr)) {
            return windows::lastError();
        }
        p += written;
        left -= written;
    }
    return std::nullopt;
}

}  // namespace tarn::platform

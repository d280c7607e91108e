/*
 * Closes and writes files through Windows handles, turning a failed call into the FileError of the
 * system's last error.
 */
#include <algorithm>
#include <climits>

#include "platform/file_descriptor.h"
#include "platform/windows_support.h"

namespace tarn::platform {

void FileDescriptor::reset() {
    if (isOpen()) {
        ::CloseHandle(windows::handleOf(*this));
        descriptor_ = kNoFile;
    }
}

std::optional<FileError> FileDescriptor::close() {
    if (!isOpen()) {
        return std::nullopt;
    }
    // release() empties the object first, so even a failed close is not repeated by the
    // destructor.
    if (!::CloseHandle(reinterpret_cast<HANDLE>(release()))) {
        return windows::lastError();
    }
    return std::nullopt;
}

std::optional<FileError> writeAll(const FileDescriptor& file, std::span<const std::uint8_t> bytes) {
    const std::uint8_t* p = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        DWORD written = 0;
        // WriteFile takes a 32-bit count, so large data goes in pieces: 3,000,000,000 bytes are
        // asked for as 2,147,483,647 and then 852,516,353.
        const DWORD piece = static_cast<DWORD>(std::min<std::size_t>(left, INT_MAX));
        if (!::WriteFile(windows::handleOf(file), p, piece, &written, nullptr)) {
            return windows::lastError();
        }
        p += written;
        left -= written;
    }
    return std::nullopt;
}

}  // namespace tarn::platform

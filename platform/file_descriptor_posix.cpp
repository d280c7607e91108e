/*
 * Closes and writes files through POSIX descriptors. Both ways of closing leave kNoFile behind, so
 * the destructor finds nothing more to close.
 */
#include <unistd.h>

#include <cerrno>

#include "platform/file_descriptor.h"

namespace tarn::platform {

void FileDescriptor::reset() {
    if (isOpen()) {
        ::close(static_cast<int>(descriptor_));
        descriptor_ = kNoFile;
    }
}

std::optional<FileError> FileDescriptor::close() {
    if (!isOpen()) {
        return std::nullopt;
    }
    // The descriptor is gone after close() whatever it returns; retrying could close another.
    const int result = ::close(static_cast<int>(release()));
    if (result != 0 && errno != EINTR) {
        return systemError(errno);
    }
    return std::nullopt;
}

std::optional<FileError> writeAll(const FileDescriptor& file, std::span<const std::uint8_t> bytes) {
    const std::uint8_t* p = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(static_cast<int>(file.get()), p, left);
        if (n < 0) {
            if (errno == EINTR) {
                // A signal came before any byte was written, so `p` and `left` still hold for
                // another try.
                continue;
            }
            return systemError(errno);
        }
        // A write may take fewer bytes than asked: if 4 of 10 go out, the next round starts 4
        // further on with 6 left.
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    return std::nullopt;
}

}  // namespace tarn::platform

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/file_descriptor.h"

namespace tarn::platform {

FileError systemError(int number) {
    return FileError{number, std::strerror(number)};
}

FileError notRegularFileError() {
    return FileError{EINVAL, kNotRegularFile};
}

std::optional<FileError> writeAll(const FileDescriptor& file, std::span<const std::uint8_t> bytes) {
    const std::uint8_t* p = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(file.get(), p, left);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return systemError(errno);
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    return std::nullopt;
}

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
    if (this != &other) {
        reset();
        descriptor_ = other.release();
    }
    return *this;
}

int FileDescriptor::release() {
    const int descriptor = descriptor_;
    descriptor_ = -1;
    return descriptor;
}

void FileDescriptor::reset() {
    if (descriptor_ >= 0) {
        ::close(descriptor_);
        descriptor_ = -1;
    }
}

std::optional<FileError> FileDescriptor::close() {
    if (descriptor_ < 0) {
        return std::nullopt;
    }
    // The descriptor is gone after close() whatever it returns; retrying could close another.
    const int result = ::close(release());
    if (result != 0 && errno != EINTR) {
        return systemError(errno);
    }
    return std::nullopt;
}

}  // namespace tarn::platform

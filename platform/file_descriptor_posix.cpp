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

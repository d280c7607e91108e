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

}  // namespace tarn::platform

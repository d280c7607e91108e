/*
 * Builds the file layer's errors from errno values, and passes an open file from one owner to
 * another, with kNoFile marking an object that owns nothing.
 */
#include "platform/file_descriptor.h"

#include <cerrno>
#include <cstring>

namespace tarn::platform {

FileError systemError(int number) {
    return FileError{number, std::strerror(number)};
}

FileError notRegularFileError() {
    return FileError{EINVAL, kNotRegularFile};
}

FileError fileInUseError() {
    return FileError{EBUSY, kFileInUse};
}

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
    // Without this test a self-move would close the file it should keep.
    if (this != &other) {
        reset();
        descriptor_ = other.release();
    }
    return *this;
}

NativeFile FileDescriptor::release() {
    const NativeFile descriptor = descriptor_;
    descriptor_ = kNoFile;
    return descriptor;
}

}  // namespace tarn::platform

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
    if (!::CloseHandle(reinterpret_cast<HANDLE>(release()))) {
        return windows::lastError();
    }
    return std::nullopt;
}

}  // namespace tarn::platform

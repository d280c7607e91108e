#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/append_file.h"

namespace tarn::platform {

std::variant<AppendFile, FileError> AppendFile::open(const std::string& path, Creation creation) {
    const int flags = O_WRONLY | O_CREAT | O_CLOEXEC |
                      (creation == Creation::NewOnly ? O_EXCL | O_APPEND : O_TRUNC);
    int descriptor = -1;
    do {
        descriptor = ::open(path.c_str(), flags, 0666);
    } while (descriptor < 0 && errno == EINTR);
    if (descriptor < 0) {
        return systemError(errno);
    }
    return AppendFile(FileDescriptor(descriptor));
}

std::optional<FileError> AppendFile::append(std::span<const std::uint8_t> bytes) {
    const std::uint8_t* p = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(file_.get(), p, left);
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

}  // namespace tarn::platform

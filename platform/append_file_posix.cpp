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

}  // namespace tarn::platform

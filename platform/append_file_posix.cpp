/*
 * Opens and cuts an AppendFile with POSIX calls. open turns the Creation into open flags, and
 * cutTo shortens the file behind the same descriptor. Both repeat a call that a signal interrupted
 * and return other failures as a FileError made from errno.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/append_file.h"

namespace tarn::platform {

std::variant<AppendFile, FileError> AppendFile::open(const std::string& path, Creation creation) {
    // O_APPEND: after a cut the next bytes go to the file's new end.
    const int flags = O_WRONLY | O_CREAT | O_CLOEXEC |
                      (creation == Creation::NewOnly     ? O_EXCL | O_APPEND
                       : creation == Creation::KeptOrNew ? O_APPEND
                                                         : O_TRUNC);
    int descriptor = -1;
    // Opening can block, for example on a FIFO without a reader, and a signal then ends the call
    // with EINTR although nothing is wrong.
    do {
        descriptor = ::open(path.c_str(), flags, 0666);
    } while (descriptor < 0 && errno == EINTR);
    if (descriptor < 0) {
        return systemError(errno);
    }
    return AppendFile(FileDescriptor(descriptor));
}

std::optional<FileError> AppendFile::cutTo(std::uint64_t size) {
    const auto descriptor = static_cast<int>(file_.get());
    struct stat status {};
    if (::fstat(descriptor, &status) != 0) {
        return systemError(errno);
    }
    // Checked first, so that a device or FIFO gives EINVAL whatever ftruncate itself would do with
    // it.
    if (!S_ISREG(status.st_mode)) {
        return systemError(EINVAL);
    }
    int cut = -1;
    do {
        cut = ::ftruncate(descriptor, static_cast<off_t>(size));
    } while (cut != 0 && errno == EINTR);
    return cut == 0 ? std::nullopt : std::optional<FileError>(systemError(errno));
}

}  // namespace tarn::platform

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/reading.h"

namespace tarn::platform {

namespace {

// Refuses what the open `file` turned out to be unless it is a regular file or, where
// `fifoTaken`, a FIFO: EISDIR for a directory, notRegularFileError() for anything else.
std::optional<FileError> refusedKind(const FileDescriptor& file, bool fifoTaken) {
    struct stat status {};
    if (::fstat(static_cast<int>(file.get()), &status) != 0) {
        return systemError(errno);
    }
    if (S_ISDIR(status.st_mode)) {
        return systemError(EISDIR);
    }
    if (!S_ISREG(status.st_mode) && !(fifoTaken && S_ISFIFO(status.st_mode))) {
        return notRegularFileError();
    }
    return std::nullopt;
}

}  // namespace

std::variant<FileDescriptor, FileError> openRegularFile(const std::string& path) {
    // O_NONBLOCK keeps a FIFO from holding up the open; it is refused right after.
    FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!file.isOpen()) {
        return systemError(errno);
    }
    if (auto refused = refusedKind(file, false)) {
        return std::move(*refused);
    }
    ::posix_fadvise(file.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
    return file;
}

std::variant<FileDescriptor, FileError> openFileOrFifo(const std::string& path) {
    // Only a path that names a FIFO is opened in the way that waits; everything else goes the
    // way that never does, so a device is refused before anything could hold the open up.
    struct stat named {};
    if (::stat(path.c_str(), &named) != 0 || !S_ISFIFO(named.st_mode)) {
        return openRegularFile(path);
    }
    int descriptor = -1;
    do {
        descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    } while (descriptor < 0 && errno == EINTR);
    FileDescriptor file(descriptor);
    if (!file.isOpen()) {
        return systemError(errno);
    }
    // The name may have been given to another file between the two looks.
    if (auto refused = refusedKind(file, true)) {
        return std::move(*refused);
    }
    return file;
}

std::variant<FileDescriptor, FileError> openStandardInput() {
    FileDescriptor file(::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0));
    if (!file.isOpen()) {
        return systemError(errno);
    }
    return file;
}

std::variant<std::size_t, FileError> readSome(const FileDescriptor& file,
                                              std::span<std::uint8_t> buffer) {
    for (;;) {
        const ssize_t count = ::read(file.get(), buffer.data(), buffer.size());
        if (count >= 0) {
            return static_cast<std::size_t>(count);
        }
        if (errno != EINTR) {
            return systemError(errno);
        }
    }
}

std::variant<std::uint64_t, FileError> sizeOf(const FileDescriptor& file) {
    struct stat status {};
    if (::fstat(file.get(), &status) != 0) {
        return systemError(errno);
    }
    return static_cast<std::uint64_t>(status.st_size);
}

std::variant<std::size_t, FileError> readAt(const FileDescriptor& file,
                                            std::span<std::uint8_t> buffer, std::uint64_t offset) {
    std::size_t done = 0;
    while (done < buffer.size()) {
        const ssize_t n = ::pread(file.get(), buffer.data() + done, buffer.size() - done,
                                  static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return systemError(errno);
        }
        if (n == 0) {
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    return done;
}

}  // namespace tarn::platform

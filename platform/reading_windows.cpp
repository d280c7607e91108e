#include <algorithm>
#include <cerrno>
#include <climits>

#include "platform/reading.h"
#include "platform/windows_support.h"

namespace tarn::platform {

namespace {

using windows::handleOf;

enum class Kind { File, Directory, Pipe, Other };

Kind kindOf(HANDLE file) {
    switch (::GetFileType(file)) {
    case FILE_TYPE_DISK: {
        BY_HANDLE_FILE_INFORMATION information{};
        if (::GetFileInformationByHandle(file, &information) &&
            (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
            return Kind::Directory;
        }
        return Kind::File;
    }
    case FILE_TYPE_PIPE:
        return Kind::Pipe;
    default:
        return Kind::Other;  // a character device (NUL, CON, a serial port) or unknown
    }
}

// Opens `path` for shared reading: the packet software may go on writing a capture, and
// others may read, rename or delete it, while it is read. Directories open too, so that they
// are told apart; a named pipe is taken when `pipes` says so.
std::variant<FileDescriptor, FileError> openForReading(const std::string& path, bool pipes) {
    FileDescriptor file =
        windows::adopt(windows::createFile(path, GENERIC_READ, windows::kShareAll, OPEN_EXISTING,
                                           FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_SEQUENTIAL_SCAN));
    if (!file.isOpen()) {
        return windows::lastError();
    }
    switch (kindOf(handleOf(file))) {
    case Kind::File:
        return file;
    case Kind::Directory:
        return systemError(EISDIR);
    case Kind::Pipe:
        if (pipes) {
            return file;
        }
        break;
    case Kind::Other:
        break;
    }
    return notRegularFileError();
}

}  // namespace

std::variant<FileDescriptor, FileError> openRegularFile(const std::string& path) {
    return openForReading(path, false);
}

// Windows has no FIFOs in its file system; its named pipes (\\.\pipe\NAME) take their place.
std::variant<FileDescriptor, FileError> openFileOrFifo(const std::string& path) {
    return openForReading(path, true);
}

std::variant<FileDescriptor, FileError> openStandardInput() {
    const HANDLE input = ::GetStdHandle(STD_INPUT_HANDLE);
    HANDLE copy = nullptr;
    if (input == nullptr || input == INVALID_HANDLE_VALUE ||
        !::DuplicateHandle(::GetCurrentProcess(), input, ::GetCurrentProcess(), &copy, 0, FALSE,
                           DUPLICATE_SAME_ACCESS)) {
        return systemError(EBADF);
    }
    return windows::adopt(copy);
}

std::variant<std::size_t, FileError> readSome(const FileDescriptor& file,
                                              std::span<std::uint8_t> buffer) {
    DWORD count = 0;
    const DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(buffer.size(), INT_MAX));
    if (!::ReadFile(handleOf(file), buffer.data(), wanted, &count, nullptr)) {
        const DWORD code = ::GetLastError();
        // The writing end of a pipe was closed, or its server let the pipe go: the end of what
        // it gives.
        if (code == ERROR_BROKEN_PIPE || code == ERROR_PIPE_NOT_CONNECTED ||
            code == ERROR_HANDLE_EOF) {
            return std::size_t{0};
        }
        return windows::windowsError(code);
    }
    return static_cast<std::size_t>(count);
}

std::variant<std::uint64_t, FileError> sizeOf(const FileDescriptor& file) {
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(handleOf(file), &size)) {
        return windows::lastError();
    }
    return static_cast<std::uint64_t>(size.QuadPart);
}

std::variant<std::size_t, FileError> readAt(const FileDescriptor& file,
                                            std::span<std::uint8_t> buffer, std::uint64_t offset) {
    // A read at an offset moves the position of a file opened for plain reads: it is put back.
    const HANDLE handle = handleOf(file);
    LARGE_INTEGER position{};
    if (!::SetFilePointerEx(handle, LARGE_INTEGER{}, &position, FILE_CURRENT)) {
        return windows::lastError();
    }
    std::size_t done = 0;
    std::optional<FileError> error;
    while (done < buffer.size()) {
        OVERLAPPED at{};
        const std::uint64_t from = offset + done;
        at.Offset = static_cast<DWORD>(from & 0xFFFFFFFFu);
        at.OffsetHigh = static_cast<DWORD>(from >> 32);
        const DWORD wanted =
            static_cast<DWORD>(std::min<std::size_t>(buffer.size() - done, INT_MAX));
        DWORD count = 0;
        if (!::ReadFile(handle, buffer.data() + done, wanted, &count, &at)) {
            if (::GetLastError() != ERROR_HANDLE_EOF) {
                error = windows::lastError();
            }
            break;
        }
        if (count == 0) {
            break;
        }
        done += count;
    }
    ::SetFilePointerEx(handle, position, nullptr, FILE_BEGIN);
    if (error) {
        return *error;
    }
    return done;
}

}  // namespace tarn::platform

#include "platform/append_file.h"
#include "platform/windows_support.h"

#include <cerrno>

namespace tarn::platform {

std::variant<AppendFile, FileError> AppendFile::open(const std::string& path, Creation creation) {
    // Others may read the file while it grows (a tail of the recording, a look at the CSV).
    const bool newOnly = creation == Creation::NewOnly;
    const DWORD disposition = newOnly                           ? CREATE_NEW
                              : creation == Creation::KeptOrNew ? OPEN_ALWAYS
                                                                : CREATE_ALWAYS;
    FileDescriptor file = windows::adopt(windows::createFile(
        path, newOnly ? FILE_APPEND_DATA : GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
        disposition, FILE_ATTRIBUTE_NORMAL));
    if (!file.isOpen()) {
        return windows::lastError();
    }
    // A kept file is written after its end; a console or pipe has no position to move.
    if (creation == Creation::KeptOrNew &&
        ::GetFileType(windows::handleOf(file)) == FILE_TYPE_DISK &&
        !::SetFilePointerEx(windows::handleOf(file), LARGE_INTEGER{}, nullptr, FILE_END)) {
        return windows::lastError();
    }
    return AppendFile(std::move(file));
}

std::optional<FileError> AppendFile::cutTo(std::uint64_t size) {
    const HANDLE handle = windows::handleOf(file_);
    if (::GetFileType(handle) != FILE_TYPE_DISK) {
        return systemError(EINVAL);
    }
    LARGE_INTEGER at{};
    at.QuadPart = static_cast<LONGLONG>(size);
    if (!::SetFilePointerEx(handle, at, nullptr, FILE_BEGIN) || !::SetEndOfFile(handle)) {
        return windows::lastError();
    }
    return std::nullopt;
}

}  // namespace tarn::platform

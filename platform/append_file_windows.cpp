#include "platform/append_file.h"
#include "platform/windows_support.h"

namespace tarn::platform {

std::variant<AppendFile, FileError> AppendFile::open(const std::string& path, Creation creation) {
    // Others may read the file while it grows (a tail of the recording, a look at the CSV).
    const bool newOnly = creation == Creation::NewOnly;
    FileDescriptor file = windows::adopt(windows::createFile(
        path, newOnly ? FILE_APPEND_DATA : GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
        newOnly ? CREATE_NEW : CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL));
    if (!file.isOpen()) {
        return windows::lastError();
    }
    return AppendFile(std::move(file));
}

}  // namespace tarn::platform

#include <algorithm>
#include <cerrno>
#include <climits>
#include <string_view>

#include "platform/save_file.h"
#include "platform/temporary_name.h"
#include "platform/windows_support.h"

namespace tarn::platform {

namespace {

using windows::handleOf;
using windows::widen;

constexpr std::string_view kSeparators = "/\\";

std::string directoryOf(const std::string& path) {
    const auto separator = path.find_last_of(kSeparators);
    if (separator == std::string::npos) {
        return ".";
    }
    return path.substr(0, separator);
}

std::string fileNameOf(const std::string& path) {
    const auto separator = path.find_last_of(kSeparators);
    return separator == std::string::npos ? path : path.substr(separator + 1);
}

// The temporary file beside `target` in `directory`: six characters after its name that no
// other writer picks at the same moment.
std::wstring temporaryName(const std::string& directory, const std::string& target) {
    static unsigned long counter = 0;
    unsigned long long mixed = (::GetTickCount64() << 20) ^
                               (static_cast<unsigned long long>(::GetCurrentProcessId()) << 8) ^
                               ++counter;
    mixed *= 0x9E3779B97F4A7C15ULL;
    static constexpr char kLetters[] =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::string suffix;
    for (int i = 0; i < 6; ++i) {
        suffix.push_back(kLetters[mixed % 62]);
        mixed /= 62;
    }
    return widen(directory + "\\" + temporaryFileName(fileNameOf(target), suffix)).value_or(L"");
}

// Marks the open file for deletion when its last handle closes, or takes the mark back.
bool setDeleteOnClose(HANDLE file, bool deleted) {
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = deleted ? TRUE : FALSE;
    return ::SetFileInformationByHandle(file, FileDispositionInfo, &disposition,
                                        sizeof disposition) != 0;
}

// The path of the open file with every link resolved, or nothing.
std::optional<std::string> finalPathOf(HANDLE file) {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            ::GetFinalPathNameByHandleW(file, path.data(), static_cast<DWORD>(path.size()),
                                        FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (length == 0) {
            return std::nullopt;
        }
        if (length < path.size()) {
            path.resize(length);
            return windows::narrow(path);
        }
        path.resize(length + 1);
    }
}

// Why `target` could not be replaced after `code`: another program that holds it open without
// letting it be deleted blocks the replacement, which is worth saying plainly.
FileError replacementError(DWORD code, const std::string& target) {
    if (code == ERROR_ACCESS_DENIED || code == ERROR_SHARING_VIOLATION) {
        const FileDescriptor probe = windows::adopt(windows::createFile(
            target, DELETE, windows::kShareAll, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS));
        if (!probe.isOpen() && ::GetLastError() == ERROR_SHARING_VIOLATION) {
            return fileInUseError();
        }
    }
    return windows::windowsError(code);
}

}  // namespace

std::variant<SaveFile, FileError> SaveFile::open(const std::string& target) {
    if (target.empty()) {
        return systemError(ENOENT);
    }
    if (!widen(target)) {
        return windows::notUtf8Error();
    }
    SaveFile file;
    const FileDescriptor existing = windows::adopt(windows::createFile(
        target, 0, windows::kShareAll, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS));
    if (existing.isOpen()) {
        if (::GetFileType(handleOf(existing)) != FILE_TYPE_DISK) {
            // Nothing to replace: a console, NUL or a pipe takes the content as it comes.
            file.file_ = windows::adopt(windows::createFile(target, GENERIC_WRITE,
                                                            FILE_SHARE_READ | FILE_SHARE_WRITE,
                                                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL));
            if (!file.file_.isOpen()) {
                return windows::lastError();
            }
            file.direct_ = true;
            file.target_ = target;
            return file;
        }
        BY_HANDLE_FILE_INFORMATION information{};
        if (::GetFileInformationByHandle(handleOf(existing), &information) &&
            (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
            return systemError(EISDIR);
        }
        // A link is followed: the file it leads to is replaced, in that file's directory.
        file.target_ = finalPathOf(handleOf(existing)).value_or(target);
    } else {
        if (target.find_last_of(kSeparators) == target.size() - 1) {
            return systemError(EISDIR);
        }
        file.target_ = target;
    }
    file.directory_ = directoryOf(file.target_);

    for (int attempt = 0; !file.file_.isOpen(); ++attempt) {
        const std::wstring name = temporaryName(file.directory_, file.target_);
        file.file_ = windows::adopt(::CreateFileW(name.c_str(), GENERIC_WRITE | DELETE, 0, nullptr,
                                                  CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (file.file_.isOpen()) {
            file.named_ = windows::narrow(name);
        } else if (::GetLastError() == ERROR_PATH_NOT_FOUND) {
            // The same words as on POSIX systems: the folder is the cause, not the file.
            return FileError{ENOENT, "the folder " + file.directory_ + " does not exist"};
        } else if (::GetLastError() != ERROR_FILE_EXISTS || attempt == 100) {
            return windows::lastError();
        }
    }
    // Until it is complete the system deletes it when its handle closes, however the program
    // ends; where the mark cannot be set, the SaveFile removes it itself.
    setDeleteOnClose(handleOf(file.file_), true);
    return file;
}

std::optional<FileError> SaveFile::check(const std::string& target) {
    if (target.empty()) {
        return systemError(ENOENT);
    }
    return std::nullopt;
}

void SaveFile::discard() {
    file_.reset();
    if (!named_.empty()) {
        if (const auto name = widen(named_)) {
            ::DeleteFileW(name->c_str());
        }
        named_.clear();
    }
}

std::optional<FileError> SaveFile::commit() {
    if (direct_) {
        // A console or a pipe cannot be flushed; its close still reports a failed write.
        ::FlushFileBuffers(handleOf(file_));
        return file_.close();
    }
    const auto failed = [this](FileError error) {
        discard();
        return std::optional<FileError>(std::move(error));
    };
    if (!::FlushFileBuffers(handleOf(file_)) || !setDeleteOnClose(handleOf(file_), false)) {
        return failed(windows::lastError());
    }
    if (auto error = file_.close()) {
        return failed(std::move(*error));
    }
    const std::wstring from = widen(named_).value_or(L"");
    const std::wstring to = widen(target_).value_or(L"");
    if (!::MoveFileExW(from.c_str(), to.c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        return failed(replacementError(::GetLastError(), target_));
    }
    named_.clear();
    return std::nullopt;
}

}  // namespace tarn::platform

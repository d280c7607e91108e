#pragma once

// What the Windows files of the file layer share: names, which are UTF-8 in the program and
// UTF-16 at the Windows API, and the errors of the Windows API as FileError.

#include <windows.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_descriptor.h"

namespace tarn::platform::windows {

// `text` in UTF-16, or nothing when it is no UTF-8 (such a name cannot name a file).
std::optional<std::wstring> widen(std::string_view text);

// `text` in UTF-8; a lone surrogate becomes U+FFFD.
std::string narrow(std::wstring_view text);

// The error of a Windows error code: the errno value and its description where POSIX has one
// ("No such file or directory"), fileInUseError() for a sharing violation, else a number
// beyond the errno values and the system's own message.
FileError windowsError(DWORD code);

// windowsError(GetLastError()).
FileError lastError();

// The error for a name that is no UTF-8.
FileError notUtf8Error();

inline HANDLE handleOf(const FileDescriptor& file) {
    return reinterpret_cast<HANDLE>(file.get());
}

inline FileDescriptor adopt(HANDLE handle) {
    return FileDescriptor(handle == INVALID_HANDLE_VALUE || handle == nullptr
                              ? kNoFile
                              : reinterpret_cast<NativeFile>(handle));
}

// Opens `path` with CreateFileW; an invalid handle when it cannot (GetLastError() says why,
// ERROR_NO_UNICODE_TRANSLATION for a name that is no UTF-8).
HANDLE createFile(const std::string& path, DWORD access, DWORD share, DWORD disposition,
                  DWORD flags);

// The command line of `program` with `arguments`, each quoted so that the C runtime's and
// CommandLineToArgvW's parsing give the program exactly these arguments back; nothing when one
// of them is no UTF-8.
std::optional<std::wstring> commandLine(const std::string& program,
                                        const std::vector<std::string>& arguments);

// Every kind of sharing: what the program opens, others may read, write, rename and delete
// meanwhile, as they may on POSIX systems.
inline constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

}  // namespace tarn::platform::windows

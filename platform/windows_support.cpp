/*
 * Converts between the program's UTF-8 and the UTF-16 of the Windows API, and turns Windows error
 * codes into FileError. Paths and command line parts go through widen first; createFile reports a
 * failed conversion as the thread's last error, just as a failed system call does, so its callers
 * can ask lastError in either case. A code is matched first against the sharing conflicts, then
 * against a table of errno counterparts, and what is left takes the system's own text, brought
 * back to UTF-8 by narrow.
 */
#include "platform/windows_support.h"

#include <cerrno>
#include <iterator>

namespace tarn::platform::windows {

namespace {

// Windows errors beyond the errno values keep their code above this.
constexpr int kWindowsErrorBase = 100000;

struct ErrnoOf {
    DWORD code;
    int number;
};

// The Windows errors that file and process functions give, with their POSIX counterparts.
constexpr ErrnoOf kErrnoOf[] = {
    {ERROR_FILE_NOT_FOUND, ENOENT},
    {ERROR_PATH_NOT_FOUND, ENOENT},
    {ERROR_INVALID_DRIVE, ENOENT},
    {ERROR_BAD_NETPATH, ENOENT},
    {ERROR_BAD_NET_NAME, ENOENT},
    {ERROR_BAD_PATHNAME, ENOENT},
    {ERROR_TOO_MANY_OPEN_FILES, EMFILE},
    {ERROR_ACCESS_DENIED, EACCES},
    {ERROR_INVALID_HANDLE, EBADF},
    {ERROR_NOT_ENOUGH_MEMORY, ENOMEM},
    {ERROR_OUTOFMEMORY, ENOMEM},
    {ERROR_WRITE_PROTECT, EROFS},
    {ERROR_NOT_SAME_DEVICE, EXDEV},
    {ERROR_HANDLE_DISK_FULL, ENOSPC},
    {ERROR_DISK_FULL, ENOSPC},
    {ERROR_FILE_EXISTS, EEXIST},
    {ERROR_ALREADY_EXISTS, EEXIST},
    {ERROR_INVALID_PARAMETER, EINVAL},
    {ERROR_BROKEN_PIPE, EPIPE},
    {ERROR_NO_DATA, EPIPE},
    {ERROR_DIR_NOT_EMPTY, ENOTEMPTY},
    {ERROR_FILENAME_EXCED_RANGE, ENAMETOOLONG},
    {ERROR_DIRECTORY, ENOTDIR},
    {ERROR_NO_UNICODE_TRANSLATION, EILSEQ},
    {ERROR_CANT_RESOLVE_FILENAME, ELOOP},
};

std::string systemMessage(DWORD code) {
    wchar_t* text = nullptr;
    // The system allocates the buffer and stores its address through the pointer argument, hence
    // the cast; LocalFree releases it once narrow has made its copy. Inserts are ignored because
    // no arguments are passed for placeholders such as %1. When the call fails, text stays null,
    // which LocalFree accepts.
    const DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string message = length > 0 ? narrow(std::wstring_view(text, length)) : std::string();
    ::LocalFree(text);
    // The system's messages end in a full stop and a line end; the program's texts do not.
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' ||
                                message.back() == '.' || message.back() == ' ')) {
        message.pop_back();
    }
    return message.empty() ? "Windows error " + std::to_string(code) : message;
}

}  // namespace

std::optional<std::wstring> widen(std::string_view text) {
    // MultiByteToWideChar fails on a size of 0, so without this an empty text would pass for
    // invalid UTF-8.
    if (text.empty()) {
        return std::wstring();
    }
    const int size = static_cast<int>(text.size());
    // The first call only measures. As the size is given explicitly, no terminating null is
    // counted and the string gets exactly the converted units.
    const int length =
        ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, nullptr, 0);
    if (length <= 0) {
        return std::nullopt;
    }
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, wide.data(), length);
    return wide;
}

std::string narrow(std::wstring_view text) {
    if (text.empty()) {
        return std::string();
    }
    const int size = static_cast<int>(text.size());
    const int length =
        ::WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
    // A failed measurement gives an empty string, not an error.
    std::string utf8(static_cast<std::size_t>(length > 0 ? length : 0), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text.data(), size, utf8.data(), length, nullptr, nullptr);
    return utf8;
}

FileError windowsError(DWORD code) {
    // These two codes have no row in the table; they get an error of their own, so that a file
    // held by another program can be told from one without permission.
    if (code == ERROR_SHARING_VIOLATION || code == ERROR_LOCK_VIOLATION) {
        return fileInUseError();
    }
    for (const ErrnoOf& known : kErrnoOf) {
        if (known.code == code) {
            return systemError(known.number);
        }
    }
    // The offset keeps the number apart from errno values: code 1450 becomes 101450.
    return FileError{kWindowsErrorBase + static_cast<int>(code), systemMessage(code)};
}

// To be called straight after the failed call, since a further API call may overwrite the thread's
// last error.
FileError lastError() {
    return windowsError(::GetLastError());
}

FileError notUtf8Error() {
    return systemError(EILSEQ);
}

HANDLE createFile(const std::string& path, DWORD access, DWORD share, DWORD disposition,
                  DWORD flags) {
    const auto wide = widen(path);
    if (!wide) {
        ::SetLastError(ERROR_NO_UNICODE_TRANSLATION);
        return INVALID_HANDLE_VALUE;
    }
    // windowsError turns this code into ENOENT, which is also what POSIX gives for an empty path.
    if (wide->empty()) {
        ::SetLastError(ERROR_PATH_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    // The null security attributes keep child processes from inheriting the handle.
    return ::CreateFileW(wide->c_str(), access, share, nullptr, disposition, flags, nullptr);
}

namespace {

// One argument as the C runtime reads it back: in quotes when it holds blanks or quotes or is
// empty; a quote, and the backslashes before a quote or the closing quote, escaped.
void appendQuoted(std::wstring& line, const std::wstring& argument) {
    if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
        line += argument;
        return;
    }
    line.push_back(L'"');
    // Each pass takes a run of backslashes, possibly none, and the character after it. The loop
    // has no condition of its own because the end is only met after such a run, whose length must
    // still be written.
    for (auto c = argument.begin();; ++c) {
        std::size_t backslashes = 0;
        for (; c != argument.end() && *c == L'\\'; ++c) {
            ++backslashes;
        }
        if (c == argument.end()) {
            line.append(2 * backslashes, L'\\');
            break;
        }
        if (*c == L'"') {
            // Two for each backslash and one for the quote itself: one backslash before a quote
            // becomes three.
            line.append(2 * backslashes + 1, L'\\');
        } else {
            // Before any other character backslashes stand for themselves and must not be doubled.
            line.append(backslashes, L'\\');
        }
        line.push_back(*c);
    }
    line.push_back(L'"');
}

}  // namespace

std::optional<std::wstring> commandLine(const std::string& program,
                                        const std::vector<std::string>& arguments) {
    const auto name = widen(program);
    if (!name) {
        return std::nullopt;
    }
    // The program's own name is read up to the next blank, or between quotes, with no escapes.
    std::wstring line = L"\"" + *name + L"\"";
    for (const std::string& argument : arguments) {
        const auto wide = widen(argument);
        if (!wide) {
            return std::nullopt;
        }
        line.push_back(L' ');
        appendQuoted(line, *wide);
    }
    return line;
}

}  // namespace tarn::platform::windows

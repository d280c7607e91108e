/*
 * Answers the same questions as the POSIX side, through Windows handles and attributes. Most path
 * questions go through informationOf, which opens what the path leads to and reads its volume
 * serial number, file index and attributes; isLink instead asks about the path itself. Paths come
 * in as UTF-8 and are widened for the system, and names from the system are narrowed on the way
 * back. Questions that fail get a negative or empty answer, while creating and removing return an
 * error.
 */
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

#include "platform/file_system.h"
#include "platform/windows_support.h"

namespace tarn::platform {

const std::string_view kPathSeparators = "/\\";
const char kSearchPathSeparator = ';';

namespace {

using windows::handleOf;

// What the file that `path` names is, its links followed; nothing when it names none.
std::optional<BY_HANDLE_FILE_INFORMATION> informationOf(const std::string& path) {
    // Access 0 is enough to query a file without reading it, and FILE_FLAG_BACKUP_SEMANTICS is
    // what allows a directory to be opened.
    const FileDescriptor file = windows::adopt(windows::createFile(
        path, 0, windows::kShareAll, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS));
    BY_HANDLE_FILE_INFORMATION information{};
    // Devices and pipes can be opened by name too; the type test leaves them out.
    if (!file.isOpen() || ::GetFileType(handleOf(file)) != FILE_TYPE_DISK ||
        !::GetFileInformationByHandle(handleOf(file), &information)) {
        return std::nullopt;
    }
    return information;
}

FileIdentity identity(const BY_HANDLE_FILE_INFORMATION& information) {
    // The file index comes in two 32-bit halves: high 1 and low 2 give 0x100000002. The high half
    // is widened before the shift, as a 32-bit value cannot be shifted by 32.
    return FileIdentity{
        information.dwVolumeSerialNumber,
        (static_cast<std::uint64_t>(information.nFileIndexHigh) << 32) | information.nFileIndexLow};
}

bool isDirectoryEntry(const BY_HANDLE_FILE_INFORMATION& information) {
    return (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// Windows runs a file as a program by its extension.
bool hasProgramExtension(const std::string& path) {
    // For a shorter path the subtraction below would wrap around and substr would throw.
    if (path.size() < 4) {
        return false;
    }
    std::string extension = path.substr(path.size() - 4);
    // The bytes are taken as unsigned char because tolower is undefined for negative values, which
    // UTF-8 bytes above 127 would be as signed char.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension == ".exe" || extension == ".com";
}

}  // namespace

std::optional<FileIdentity> identityOf(const FileDescriptor& file) {
    BY_HANDLE_FILE_INFORMATION information{};
    if (!::GetFileInformationByHandle(handleOf(file), &information)) {
        return std::nullopt;
    }
    return identity(information);
}

std::optional<FileIdentity> identityOf(const std::string& path) {
    const auto information = informationOf(path);
    if (!information) {
        return std::nullopt;
    }
    return identity(*information);
}

std::optional<FileIdentity> identityOfStandardInput() {
    const HANDLE input = ::GetStdHandle(STD_INPUT_HANDLE);
    BY_HANDLE_FILE_INFORMATION information{};
    if (input == nullptr || input == INVALID_HANDLE_VALUE ||
        ::GetFileType(input) != FILE_TYPE_DISK ||
        !::GetFileInformationByHandle(input, &information)) {
        return std::nullopt;
    }
    return identity(information);
}

bool isSameFile(const std::string& a, const std::string& b) {
    const auto first = identityOf(a);
    // Two paths without an identity are not the same file, though their empty optionals would
    // compare equal.
    return first && first == identityOf(b);
}

bool isLink(const std::string& path) {
    const auto name = windows::widen(path);
    if (!name) {
        return false;
    }
    // GetFileAttributesW does not follow a symbolic link, so the attributes are those of the link.
    const DWORD attributes = ::GetFileAttributesW(name->c_str());
    return attributes != INVALID_FILE_ATTRIBUTES &&
           (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

bool isDirectory(const std::string& path) {
    const auto information = informationOf(path);
    return information && isDirectoryEntry(*information);
}

bool isExecutableFile(const std::string& path) {
    const auto information = informationOf(path);
    return information && !isDirectoryEntry(*information) && hasProgramExtension(path);
}

std::string programFileName(std::string_view name) {
    return std::string(name) + ".exe";
}

std::string runningProgramDirectory() {
    std::wstring name(32768, L'\0');
    const DWORD length =
        ::GetModuleFileNameW(nullptr, name.data(), static_cast<DWORD>(name.size()));
    // A name that does not fit is cut and the buffer's size returned, so a length equal to the
    // size counts as failure.
    if (length == 0 || length >= name.size()) {
        return std::string();
    }
    name.resize(length);
    return windows::narrow(std::filesystem::path(name).parent_path().wstring());
}

std::string searchPath() {
    // This size includes the final null, while the next call's length does not: a PATH of 4
    // characters gives 5, then 4. A length that is not smaller means that the value grew in
    // between, and the result is empty.
    const DWORD size = ::GetEnvironmentVariableW(L"PATH", nullptr, 0);
    if (size == 0) {
        return std::string();
    }
    std::wstring path(size, L'\0');
    const DWORD length = ::GetEnvironmentVariableW(L"PATH", path.data(), size);
    path.resize(length < size ? length : 0);
    return windows::narrow(path);
}

// Windows judges by the directory's access list and the user's groups: a file made and deleted
// at once asks it exactly.
bool mayCreateFilesIn(const std::string& path) {
    if (!isDirectory(path)) {
        return false;
    }
    // The process id and the tick count keep the names of different probes apart.
    const std::string probe = path + "\\.tarn-probe-" + std::to_string(::GetCurrentProcessId()) +
                              "-" + std::to_string(::GetTickCount64());
    // CREATE_NEW fails rather than open an existing file, and the probe is deleted when `file`
    // closes it on return.
    const FileDescriptor file = windows::adopt(windows::createFile(
        probe, GENERIC_WRITE, 0, CREATE_NEW,
        FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE));
    return file.isOpen();
}

std::optional<FileError> createDirectories(const std::string& path) {
    const auto wide = windows::widen(path);
    if (!wide) {
        return windows::notUtf8Error();
    }
    std::error_code error;
    std::filesystem::create_directories(std::filesystem::path(*wide), error);
    if (error) {
        // A generic error already is an errno value; any other is taken as a Windows error number
        // and goes through windowsError.
        return error.category() == std::generic_category()
                   ? systemError(error.value())
                   : windows::windowsError(static_cast<DWORD>(error.value()));
    }
    return std::nullopt;
}

std::optional<FileError> removeFile(const std::string& path) {
    const auto wide = windows::widen(path);
    if (!wide) {
        return windows::notUtf8Error();
    }
    if (!::DeleteFileW(wide->c_str())) {
        return windows::lastError();
    }
    return std::nullopt;
}

}  // namespace tarn::platform

/*
 * Answers questions about paths and creates or removes entries, through POSIX calls and
 * std::filesystem. A file is known by its device and inode together, and stat follows links, so a
 * file and a link to it have one identity; isLink alone looks at the link itself. A question whose
 * system call fails gets a negative or empty answer, while creating and removing return the error.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "platform/file_system.h"

namespace tarn::platform {

const std::string_view kPathSeparators = "/";
const char kSearchPathSeparator = ':';

namespace {

FileIdentity identity(const struct stat& status) {
    return FileIdentity{static_cast<std::uint64_t>(status.st_dev),
                        static_cast<std::uint64_t>(status.st_ino)};
}

}  // namespace

std::optional<FileIdentity> identityOf(const FileDescriptor& file) {
    struct stat status {};
    if (::fstat(file.get(), &status) != 0) {
        return std::nullopt;
    }
    return identity(status);
}

std::optional<FileIdentity> identityOf(const std::string& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) {
        return std::nullopt;
    }
    return identity(status);
}

std::optional<FileIdentity> identityOfStandardInput() {
    struct stat status {};
    if (::fstat(STDIN_FILENO, &status) != 0) {
        return std::nullopt;
    }
    return identity(status);
}

bool isSameFile(const std::string& a, const std::string& b) {
    const auto first = identityOf(a);
    // `first` is tested because two paths that name nothing would otherwise compare equal as two
    // empty optionals.
    return first && first == identityOf(b);
}

bool isLink(const std::string& path) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0 && S_ISLNK(status.st_mode);
}

bool isDirectory(const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

bool isExecutableFile(const std::string& path) {
    struct stat status {};
    // Directories can carry the execute permission too, so access() alone would accept them.
    return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
           ::access(path.c_str(), X_OK) == 0;
}

std::string programFileName(std::string_view name) {
    return std::string(name);
}

std::string runningProgramDirectory() {
    // Linux names the program's file here; a system without /proc gives nothing.
    std::error_code error;
    // The link holds the program's full path: /opt/tools/bin/run gives /opt/tools/bin. With
    // `error` passed, a failure is reported there instead of thrown.
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string() : program.parent_path().string();
}

std::string searchPath() {
    const char* path = std::getenv("PATH");
    return path != nullptr ? path : "";
}

bool mayCreateFilesIn(const std::string& path) {
    // Creating a file needs both write and search permission on the directory. AT_EACCESS checks
    // the effective user and group, where the default would check the real ones.
    return ::faccessat(AT_FDCWD, path.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
}

std::optional<FileError> createDirectories(const std::string& path) {
    std::error_code error;
    std::filesystem::create_directories(path, error);
    if (error) {
        return FileError{error.value(), error.message()};
    }
    return std::nullopt;
}

std::optional<FileError> removeFile(const std::string& path) {
    if (::unlink(path.c_str()) != 0) {
        return systemError(errno);
    }
    return std::nullopt;
}

}  // namespace tarn::platform

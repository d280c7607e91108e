/*
 * Builds the new content under a temporary name in the target's directory and puts it in place
 * with one rename, which works only within one file system. createFor makes the file, write
 * appends to it, and commit sets the mode, flushes, closes and renames. A non-empty path_ means
 * that there is still a file to remove, and discard, the destructor and commit all go by it.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "platform/temporary_file.h"

namespace tarn::platform {

namespace {

std::string directoryOf(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    // "/a/b.txt" gives "/a", "/b.txt" gives "/", and a bare "b.txt" gives ".".
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string fileNameOf(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// "." + the target's file name + ".XXXXXX" for mkstemp, within the 255 bytes of a file name.
std::string temporaryPattern(const std::string& target) {
    constexpr std::size_t kNameMax = 255;
    constexpr std::size_t kAdded = 1 + 7;  // "." and ".XXXXXX"
    std::string name = fileNameOf(target);
    if (name.size() > kNameMax - kAdded) {
        std::size_t cut = kNameMax - kAdded;
        // name[cut] is the first byte to go. If it continues a character, the cut moves back to
        // that character's start: with a three-byte character at 246 to 248, the cut goes from 247
        // to 246.
        while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) {
            --cut;
        }
        name.resize(cut);
    }
    return directoryOf(target) + "/." + name + ".XXXXXX";
}

mode_t modeForTarget(const std::string& target) {
    struct stat status {};
    if (::stat(target.c_str(), &status) == 0 && S_ISREG(status.st_mode)) {
        return status.st_mode & 07777;  // a replaced file keeps its permissions
    }
    // The mask can only be read by setting another, so it is put back at once. A mask of 022 gives
    // 0644.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

}  // namespace

std::variant<TemporaryFile, FileError> TemporaryFile::createFor(const std::string& target) {
    const std::string pattern = temporaryPattern(target);
    // mkostemp writes the characters it chose over the X's, so it needs a writable, terminated
    // copy.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    FileDescriptor file(::mkostemp(name.data(), O_CLOEXEC));
    if (!file.isOpen()) {
        return systemError(errno);
    }
    return TemporaryFile(std::move(file), std::string(name.data()), target);
}

TemporaryFile::TemporaryFile(FileDescriptor file, std::string path, std::string target)
    : file_(std::move(file)), path_(std::move(path)), target_(std::move(target)) {}

TemporaryFile::TemporaryFile(TemporaryFile&& other) noexcept
    : file_(std::move(other.file_)),
      path_(std::move(other.path_)),
      target_(std::move(other.target_)) {
    // A moved-from string may keep its text; left there, the other object's destructor would
    // delete this one's file.
    other.path_.clear();
}

TemporaryFile::~TemporaryFile() {
    discard();
}

void TemporaryFile::discard() {
    file_.reset();
    if (!path_.empty()) {
        ::unlink(path_.c_str());
        path_.clear();
    }
}

std::optional<FileError> TemporaryFile::write(std::span<const char> bytes) {
    const char* p = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(file_.get(), p, left);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return systemError(errno);
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    return std::nullopt;
}

std::optional<FileError> TemporaryFile::commit() {
    // Both come before the rename, so that the target's name never shows the temporary file's
    // narrow mode or content not yet on disk.
    if (::fchmod(file_.get(), modeForTarget(target_)) != 0 || ::fsync(file_.get()) != 0) {
        // Taken before discard, whose calls can change errno.
        const FileError error = systemError(errno);
        discard();
        return error;
    }
    if (auto error = file_.close()) {
        discard();
        return error;
    }
    if (::rename(path_.c_str(), target_.c_str()) != 0) {
        const FileError error = systemError(errno);
        discard();
        return error;
    }
    // The temporary name is gone, so the destructor must not unlink it.
    path_.clear();
    return std::nullopt;
}

}  // namespace tarn::platform

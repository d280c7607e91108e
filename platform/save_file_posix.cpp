#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>

#include "platform/save_file.h"
#include "platform/temporary_name.h"

namespace tarn::platform {

namespace {

std::string directoryOf(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string fileNameOf(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A folder that others may put names in while only the owner of a name may take it away:
// sticky, and writable by others or by its group.
bool isShared(const struct stat& folder) {
    return (folder.st_mode & S_ISVTX) != 0 && (folder.st_mode & (S_IWOTH | S_IWGRP)) != 0;
}

// The descriptor of this process that `path` names: /dev/fd/N, /proc/self/fd/N,
// /proc/thread-self/fd/N or /proc/PID/fd/N with this process's PID.
std::optional<int> ownDescriptor(const std::string& path) {
    const std::string folder = directoryOf(path);
    const std::string number = fileNameOf(path);
    if (number.empty() || number.size() > 9 ||
        number.find_first_not_of("0123456789") != std::string::npos) {
        return std::nullopt;
    }
    if (folder != "/dev/fd" && folder != "/proc/self/fd" && folder != "/proc/thread-self/fd" &&
        folder != "/proc/" + std::to_string(::getpid()) + "/fd") {
        return std::nullopt;
    }
    return std::stoi(number);
}

// The folder `path`, open for the *at calls (only for lookups when it may not be read).
std::variant<FileDescriptor, FileError> openFolder(const std::string& path) {
    FileDescriptor folder(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder.isOpen() && errno == EACCES) {
        folder = FileDescriptor(::open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    }
    if (!folder.isOpen()) {
        if (errno == ENOENT) {
            return FileError{ENOENT, "the folder " + path + " does not exist"};
        }
        return systemError(errno);
    }
    return folder;
}

// What a target name leads to, its links followed one by one.
struct Target {
    std::optional<int> descriptor;  // a descriptor of this process that the name stands for
    FileDescriptor folder;          // the folder of the file
    std::string folderPath;
    std::string path;  // the file, links followed
    std::string name;  // its name in the folder
    struct stat folderStatus {};
    bool exists = false;
    struct stat status {};
};

// Follows the links of `given` as the kernel does in a shared folder whatever its settings
// say: a link there is followed only when it belongs to the writer or to the folder's owner.
// A link's relative target is read from the link's folder. The file need not exist yet.
std::variant<Target, FileError> resolve(const std::string& given) {
    constexpr int kMostLinks = 40;
    const uid_t writer = ::geteuid();
    std::string path = given;
    for (int hop = 0; hop <= kMostLinks; ++hop) {
        Target target;
        target.path = path;
        if ((target.descriptor = ownDescriptor(path))) {
            return target;
        }
        target.folderPath = directoryOf(path);
        target.name = fileNameOf(path);
        if (target.name.empty() || target.name == "." || target.name == "..") {
            return systemError(EISDIR);
        }
        auto folder = openFolder(target.folderPath);
        if (auto* error = std::get_if<FileError>(&folder)) {
            return std::move(*error);
        }
        target.folder = std::move(std::get<FileDescriptor>(folder));
        const int at = static_cast<int>(target.folder.get());
        if (::fstat(at, &target.folderStatus) != 0) {
            return systemError(errno);
        }
        if (::fstatat(at, target.name.c_str(), &target.status, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno == ENOENT) {
                return target;
            }
            return systemError(errno);
        }
        target.exists = true;
        if (!S_ISLNK(target.status.st_mode)) {
            return target;
        }
        if (isShared(target.folderStatus) && target.status.st_uid != writer &&
            target.status.st_uid != target.folderStatus.st_uid) {
            return FileError{EACCES, path + " is a link owned by another user in a shared folder"};
        }
        std::vector<char> next(4096);
        const ssize_t length = ::readlinkat(at, target.name.c_str(), next.data(), next.size());
        if (length < 0) {
            return systemError(errno);
        }
        if (length == 0 || static_cast<std::size_t>(length) == next.size()) {
            return systemError(length == 0 ? ENOENT : ENAMETOOLONG);
        }
        std::string step(next.data(), static_cast<std::size_t>(length));
        path = step.starts_with('/') ? step : target.folderPath + "/" + step;
    }
    return systemError(ELOOP);
}

// What is refused about the file a name leads to, before anything is opened.
std::optional<FileError> refusal(const Target& target) {
    if (target.descriptor) {
        const int flags = ::fcntl(*target.descriptor, F_GETFL);
        if (flags < 0 || (flags & O_ACCMODE) == O_RDONLY) {
            return systemError(EBADF);
        }
        return std::nullopt;
    }
    if (!target.exists) {
        return std::nullopt;
    }
    const struct stat& file = target.status;
    if (S_ISDIR(file.st_mode)) {
        return systemError(EISDIR);
    }
    const uid_t writer = ::geteuid();
    const bool someoneElses = file.st_uid != writer && file.st_uid != target.folderStatus.st_uid;
    if (someoneElses && isShared(target.folderStatus)) {
        if (S_ISFIFO(file.st_mode)) {
            return FileError{EACCES,
                             target.path + " is a FIFO owned by another user in a shared folder"};
        }
        if (S_ISREG(file.st_mode)) {
            return FileError{EACCES,
                             target.path + " is a file owned by another user in a shared folder"};
        }
    }
    // The rename would fail at the end: in a sticky folder only the file's owner, the
    // folder's and root may take a name away.
    if (S_ISREG(file.st_mode) && writer != 0 && file.st_uid != writer &&
        target.folderStatus.st_uid != writer && (target.folderStatus.st_mode & S_ISVTX) != 0) {
        return FileError{EPERM, target.path +
                                    " belongs to another user, and its folder lets "
                                    "only that user replace it"};
    }
    return std::nullopt;
}

// Whether the file is written over in place to keep its other names.
bool keepsHardLinks(const Target& target) {
    return target.exists && S_ISREG(target.status.st_mode) && target.status.st_nlink > 1 &&
           !isShared(target.folderStatus);
}

// Why the writer may not make the temporary file in the target's folder, or not write over a
// file that keeps its hard links.
std::optional<FileError> writeRefusal(const Target& target) {
    const int folder = static_cast<int>(target.folder.get());
    if (::faccessat(folder, ".", W_OK | X_OK, AT_EACCESS) != 0 ||
        (keepsHardLinks(target) &&
         ::faccessat(folder, target.name.c_str(), W_OK, AT_EACCESS | AT_SYMLINK_NOFOLLOW) != 0)) {
        return systemError(errno);
    }
    return std::nullopt;
}

// Six characters for a temporary name that no other writer picks at the same moment.
std::string randomSuffix() {
    static unsigned long counter = 0;
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    unsigned long long mixed = (static_cast<unsigned long long>(now.tv_nsec) << 20) ^
                               (static_cast<unsigned long long>(::getpid()) << 8) ^ ++counter;
    mixed *= 0x9E3779B97F4A7C15ULL;
    static constexpr char kLetters[] =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::string suffix;
    for (int i = 0; i < 6; ++i) {
        suffix.push_back(kLetters[(mixed >> (58 - 6 * i)) % (sizeof kLetters - 1)]);
    }
    return suffix;
}

struct CleanupSlot {
    volatile sig_atomic_t used = 0;
    int folder = -1;
    char name[256] = {};
};

// The named temporary files of this process, removed when a signal ends it. The handler may
// only call async-signal-safe functions, so the names live in fixed buffers, each relative to
// its open folder.
class SignalCleanup {
public:
    static constexpr int kSlots = 8;

    // Remembers `name` in `folder` for removal; returns the slot, or -1 when all are in use
    // (the file is then only removed by its owner).
    static int add(int folder, const std::string& name);
    static void remove(int slot);

private:
    static void onSignal(int signal);
    static void install();
    static void uninstall();

    static inline std::array<CleanupSlot, kSlots> slots_{};
    static inline int inUse_ = 0;
    static constexpr std::array<int, 4> kSignals{SIGINT, SIGTERM, SIGHUP, SIGPIPE};
    static inline std::array<struct sigaction, 4> previous_{};
    static inline std::array<bool, 4> taken_{};
};

int SignalCleanup::add(int folder, const std::string& name) {
    if (name.size() >= sizeof(CleanupSlot::name)) {
        return -1;
    }
    for (int i = 0; i < kSlots; ++i) {
        CleanupSlot& slot = slots_[static_cast<std::size_t>(i)];
        if (slot.used == 0) {
            slot.folder = folder;
            std::memcpy(slot.name, name.c_str(), name.size() + 1);
            slot.used = 1;
            if (inUse_++ == 0) {
                install();
            }
            return i;
        }
    }
    return -1;
}

void SignalCleanup::remove(int slot) {
    if (slot < 0 || slot >= kSlots || slots_[static_cast<std::size_t>(slot)].used == 0) {
        return;
    }
    slots_[static_cast<std::size_t>(slot)].used = 0;
    if (--inUse_ == 0) {
        uninstall();
    }
}

void SignalCleanup::onSignal(int signal) {
    for (CleanupSlot& slot : slots_) {
        if (slot.used != 0) {
            ::unlinkat(slot.folder, slot.name, 0);
        }
    }
    // Ends the program as the signal would have without the handler.
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

void SignalCleanup::install() {
    for (std::size_t i = 0; i < kSignals.size(); ++i) {
        taken_[i] = false;
        struct sigaction action {};
        action.sa_handler = &SignalCleanup::onSignal;
        sigemptyset(&action.sa_mask);
        // A signal the program ignores or handles itself is left to it.
        if (::sigaction(kSignals[i], nullptr, &previous_[i]) == 0 &&
            previous_[i].sa_handler == SIG_DFL && (previous_[i].sa_flags & SA_SIGINFO) == 0) {
            taken_[i] = ::sigaction(kSignals[i], &action, nullptr) == 0;
        }
    }
}

void SignalCleanup::uninstall() {
    for (std::size_t i = 0; i < kSignals.size(); ++i) {
        if (taken_[i]) {
            ::sigaction(kSignals[i], &previous_[i], nullptr);
            taken_[i] = false;
        }
    }
}

// Holds back, on this thread, the signals that stop the program, while a finished file has a
// temporary name; they are delivered when it goes. (A signal that another thread takes
// meanwhile finds the name in SignalCleanup.)
class StopSignalsHeld {
public:
    StopSignalsHeld() {
        sigset_t held;
        sigemptyset(&held);
        for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE}) {
            sigaddset(&held, signal);
        }
        held_ = ::pthread_sigmask(SIG_BLOCK, &held, &before_) == 0;
    }
    ~StopSignalsHeld() {
        if (held_) {
            ::pthread_sigmask(SIG_SETMASK, &before_, nullptr);
        }
    }
    StopSignalsHeld(const StopSignalsHeld&) = delete;
    StopSignalsHeld& operator=(const StopSignalsHeld&) = delete;

private:
    sigset_t before_{};
    bool held_ = false;
};

// Gives the unnamed file `file` the name `name` in `folder`. Returns false with errno set
// (EEXIST when the name is taken).
bool linkUnnamed(const FileDescriptor& file, int folder, const std::string& name) {
    if (::linkat(static_cast<int>(file.get()), "", folder, name.c_str(), AT_EMPTY_PATH) == 0) {
        return true;
    }
    if (errno == EEXIST) {
        return false;
    }
    // Without the right to link by descriptor, through the descriptor's entry in /proc.
    char proc[64];
    std::snprintf(proc, sizeof proc, "/proc/self/fd/%d", static_cast<int>(file.get()));
    return ::linkat(AT_FDCWD, proc, folder, name.c_str(), AT_SYMLINK_FOLLOW) == 0;
}

mode_t modeOfNewFile() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

constexpr const char* kAccessAcl = "system.posix_acl_access";

// Copies the extended attributes of the file `name` in `folder`, its access ACL among them,
// onto `file`, as far as the writer may set them. An access ACL that `file` got from the
// folder's default ACL and the old file did not have is removed, so that the old file's
// group bits, given to the new file later, do not become the mask of wider entries.
void copyAttributes(int folder, const std::string& name, const FileDescriptor& file) {
    const int to = static_cast<int>(file.get());
    bool aclCopied = false;
    FileDescriptor from(
        ::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!from.isOpen()) {
        // A file the writer may not read: its attributes through its entry in /proc.
        from = FileDescriptor(::openat(folder, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    }
    if (from.isOpen()) {
        char proc[64];
        std::snprintf(proc, sizeof proc, "/proc/self/fd/%d", static_cast<int>(from.get()));
        const int fd = static_cast<int>(from.get());
        const bool byPath = (::fcntl(fd, F_GETFL) & O_PATH) != 0;
        const auto list = [&](char* names, std::size_t size) {
            return byPath ? ::listxattr(proc, names, size) : ::flistxattr(fd, names, size);
        };
        const auto get = [&](const char* attribute, void* value, std::size_t size) {
            return byPath ? ::getxattr(proc, attribute, value, size)
                          : ::fgetxattr(fd, attribute, value, size);
        };
        std::vector<char> names(static_cast<std::size_t>(std::max<ssize_t>(list(nullptr, 0), 0)));
        const ssize_t listed = names.empty() ? 0 : list(names.data(), names.size());
        std::vector<char> value;
        for (ssize_t at = 0; at < listed;) {
            const char* attribute = names.data() + at;
            at += static_cast<ssize_t>(std::strlen(attribute)) + 1;
            const ssize_t size = get(attribute, nullptr, 0);
            if (size < 0) {
                continue;
            }
            value.resize(static_cast<std::size_t>(size));
            const ssize_t got = get(attribute, value.data(), value.size());
            if (got >= 0 &&
                ::fsetxattr(to, attribute, value.data(), static_cast<std::size_t>(got), 0) == 0 &&
                std::strcmp(attribute, kAccessAcl) == 0) {
                aclCopied = true;
            }
        }
    }
    if (!aclCopied) {
        ::fremovexattr(to, kAccessAcl);
    }
}

void syncFolder(const FileDescriptor& folder) {
    // Best effort: the new content is in place whatever the directory's flush says (a folder
    // opened only for lookups cannot be flushed at all).
    ::fsync(static_cast<int>(folder.get()));
}

}  // namespace

std::optional<FileError> SaveFile::check(const std::string& target) {
    if (target.empty()) {
        return systemError(ENOENT);
    }
    auto resolved = resolve(target);
    if (auto* error = std::get_if<FileError>(&resolved)) {
        return std::move(*error);
    }
    const Target& found = std::get<Target>(resolved);
    if (auto refused = refusal(found)) {
        return refused;
    }
    if (found.descriptor || (found.exists && !S_ISREG(found.status.st_mode))) {
        return std::nullopt;
    }
    return writeRefusal(found);
}

std::variant<SaveFile, FileError> SaveFile::open(const std::string& target) {
    if (target.empty()) {
        return systemError(ENOENT);
    }
    auto resolved = resolve(target);
    if (auto* error = std::get_if<FileError>(&resolved)) {
        return std::move(*error);
    }
    Target& found = std::get<Target>(resolved);
    if (auto refused = refusal(found)) {
        return std::move(*refused);
    }
    SaveFile file;
    file.target_ = found.path;
    if (found.descriptor) {
        file.file_ = FileDescriptor(::fcntl(*found.descriptor, F_DUPFD_CLOEXEC, 0));
        if (!file.file_.isOpen()) {
            return systemError(errno);
        }
        file.direct_ = true;
        return file;
    }
    const int folder = static_cast<int>(found.folder.get());
    if (found.exists && !S_ISREG(found.status.st_mode)) {
        // Nothing to replace: a terminal, a device or a FIFO takes the content as it comes.
        // Opened without waiting, so that a FIFO without a reader does not hold the program.
        file.file_ = FileDescriptor(::openat(
            folder, found.name.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC));
        if (!file.file_.isOpen()) {
            if (errno == ENXIO && S_ISFIFO(found.status.st_mode)) {
                return FileError{ENXIO, "no program is reading " + found.path};
            }
            return systemError(errno);
        }
        struct stat opened {};
        const int fd = static_cast<int>(file.file_.get());
        if (::fstat(fd, &opened) != 0 || opened.st_dev != found.status.st_dev ||
            opened.st_ino != found.status.st_ino) {
            return systemError(EAGAIN);  // it was put in another's place meanwhile
        }
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        file.direct_ = true;
        return file;
    }
    if (auto refused = writeRefusal(found)) {
        return std::move(*refused);
    }
    file.directory_ = found.folderPath;
    file.name_ = found.name;
    file.replaces_ = found.exists;
    file.inPlace_ = keepsHardLinks(found);
    file.device_ = found.status.st_dev;
    file.inode_ = found.status.st_ino;
    file.folder_ = std::move(found.folder);

    file.file_ =
        FileDescriptor(::openat(folder, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, S_IRUSR | S_IWUSR));
    if (file.file_.isOpen()) {
        return file;
    }
    // A file system without unnamed files answers EOPNOTSUPP (an old kernel EISDIR or EINVAL).
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
        return systemError(errno);
    }
    for (int attempt = 0; !file.file_.isOpen(); ++attempt) {
        const std::string name = temporaryFileName(file.name_, randomSuffix());
        file.file_ = FileDescriptor(::openat(folder, name.c_str(),
                                             O_CREAT | O_EXCL | O_RDWR | O_NOFOLLOW | O_CLOEXEC,
                                             S_IRUSR | S_IWUSR));
        if (file.file_.isOpen()) {
            file.named_ = name;
        } else if (errno != EEXIST || attempt == 100) {
            return systemError(errno);
        }
    }
    file.cleanupSlot_ = SignalCleanup::add(folder, file.named_);
    return file;
}

void SaveFile::discard() {
    file_.reset();
    if (!named_.empty()) {
        ::unlinkat(static_cast<int>(folder_.get()), named_.c_str(), 0);
        named_.clear();
    }
    SignalCleanup::remove(cleanupSlot_);
    cleanupSlot_ = -1;
}

namespace {

// Writes the content of `from` over the file `name` in `folder`, the file whose device and
// inode numbers are given, and flushes it. Room for the content is taken first where the file
// system can, so that a full disk is found before any old byte is changed.
std::optional<FileError> writeOver(const FileDescriptor& from, int folder, const std::string& name,
                                   std::uint64_t device, std::uint64_t inode) {
    const FileDescriptor to(::openat(folder, name.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!to.isOpen()) {
        return systemError(errno);
    }
    const int out = static_cast<int>(to.get());
    const int in = static_cast<int>(from.get());
    struct stat target {};
    struct stat content {};
    if (::fstat(out, &target) != 0 || ::fstat(in, &content) != 0) {
        return systemError(errno);
    }
    if (target.st_dev != device || target.st_ino != inode) {
        return systemError(EAGAIN);  // another file took the name meanwhile
    }
    const off_t size = content.st_size;
    if (size > 0 && ::fallocate(out, FALLOC_FL_KEEP_SIZE, 0, size) != 0 && errno != EOPNOTSUPP) {
        return systemError(errno);
    }
    std::vector<char> buffer(1 << 16);
    for (off_t at = 0; at < size;) {
        const ssize_t got = ::pread(in, buffer.data(), buffer.size(), at);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return systemError(got < 0 ? errno : EIO);
        }
        for (ssize_t put = 0; put < got;) {
            const ssize_t n =
                ::pwrite(out, buffer.data() + put, static_cast<std::size_t>(got - put), at + put);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n < 0) {
                return systemError(errno);
            }
            put += n;
        }
        at += got;
    }
    if (::ftruncate(out, size) != 0 || ::fsync(out) != 0) {
        return systemError(errno);
    }
    return std::nullopt;
}

}  // namespace

std::optional<FileError> SaveFile::commit() {
    if (direct_) {
        // A device or FIFO may not be flushable; its close still reports a failed write.
        ::fsync(static_cast<int>(file_.get()));
        return file_.close();
    }
    const auto failed = [this](int number) {
        discard();
        return std::optional<FileError>(systemError(number));
    };
    const int folder = static_cast<int>(folder_.get());
    const int fd = static_cast<int>(file_.get());
    if (inPlace_) {
        if (::fsync(fd) != 0) {
            return failed(errno);
        }
        auto error = writeOver(file_, folder, name_, device_, inode_);
        discard();
        return error;
    }
    struct stat replaced {};
    if (replaces_ && ::fstatat(folder, name_.c_str(), &replaced, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISREG(replaced.st_mode)) {
        // The owner first: a change of owner clears the set-user and set-group bits.
        [[maybe_unused]] const int ignored = ::fchown(fd, replaced.st_uid, replaced.st_gid);
        copyAttributes(folder, name_, file_);
        if (::fchmod(fd, replaced.st_mode & 07777) != 0) {
            return failed(errno);
        }
    } else if (::fchmod(fd, modeOfNewFile()) != 0) {
        return failed(errno);
    }
    if (::fsync(fd) != 0) {
        return failed(errno);
    }
    if (named_.empty() && !replaces_) {
        // A new file gets its final name at once and never has another.
        if (linkUnnamed(file_, folder, name_)) {
            if (auto error = file_.close()) {
                ::unlinkat(folder, name_.c_str(), 0);  // as it was: there was no file
                return error;
            }
            syncFolder(folder_);
            return std::nullopt;
        }
        if (errno != EEXIST) {
            return failed(errno);
        }
    }
    const StopSignalsHeld held;
    if (named_.empty()) {
        // An unnamed file gets a temporary name only now, a moment before the rename.
        for (int attempt = 0; named_.empty(); ++attempt) {
            const std::string name = temporaryFileName(name_, randomSuffix());
            if (linkUnnamed(file_, folder, name)) {
                named_ = name;
                cleanupSlot_ = SignalCleanup::add(folder, named_);
            } else if (errno != EEXIST || attempt == 100) {
                return failed(errno);
            }
        }
    }
    if (auto error = file_.close()) {
        discard();
        return error;
    }
    if (::renameat(folder, named_.c_str(), folder, name_.c_str()) != 0) {
        return failed(errno);
    }
    named_.clear();
    SignalCleanup::remove(cleanupSlot_);
    cleanupSlot_ = -1;
    syncFolder(folder_);
    return std::nullopt;
}

}  // namespace tarn::platform

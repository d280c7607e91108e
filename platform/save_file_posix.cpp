#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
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

// The temporary file beside `target`.
std::string temporaryName(const std::string& target, const std::string& suffix) {
    return directoryOf(target) + "/" + temporaryFileName(fileNameOf(target), suffix);
}

// The file that `path` leads to, its links followed one by one (a link's relative target is
// read from the link's directory). The file itself need not exist yet.
std::variant<std::string, FileError> followLinks(std::string path) {
    constexpr int kMostLinks = 40;
    for (int hop = 0; hop < kMostLinks; ++hop) {
        struct stat status {};
        if (::lstat(path.c_str(), &status) != 0) {
            if (errno == ENOENT) {
                return path;
            }
            return systemError(errno);
        }
        if (!S_ISLNK(status.st_mode)) {
            return path;
        }
        std::vector<char> target(4096);
        const ssize_t length = ::readlink(path.c_str(), target.data(), target.size());
        if (length < 0) {
            return systemError(errno);
        }
        if (static_cast<std::size_t>(length) == target.size()) {
            return systemError(ENAMETOOLONG);
        }
        std::string next(target.data(), static_cast<std::size_t>(length));
        path = next.starts_with('/') ? next : directoryOf(path) + "/" + next;
    }
    return systemError(ELOOP);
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
    char path[4096] = {};
};

// The named temporary files of this process, removed when a signal ends it. The handler may
// only call async-signal-safe functions, so the names live in fixed buffers.
class SignalCleanup {
public:
    static constexpr int kSlots = 8;

    // Remembers `path` for removal; returns the slot, or -1 when all are in use (the file is
    // then only removed by its owner).
    static int add(const std::string& path);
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

int SignalCleanup::add(const std::string& path) {
    if (path.size() >= sizeof(CleanupSlot::path)) {
        return -1;
    }
    for (int i = 0; i < kSlots; ++i) {
        CleanupSlot& slot = slots_[static_cast<std::size_t>(i)];
        if (slot.used == 0) {
            std::memcpy(slot.path, path.c_str(), path.size() + 1);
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
            ::unlink(slot.path);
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

// Gives the unnamed file `file` the name `name` in the file system.
bool linkUnnamed(const FileDescriptor& file, const std::string& name) {
    if (::linkat(file.get(), "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH) == 0) {
        return true;
    }
    if (errno == EEXIST) {
        return false;
    }
    // Without the right to link by descriptor, through the descriptor's entry in /proc.
    char proc[64];
    std::snprintf(proc, sizeof proc, "/proc/self/fd/%d", static_cast<int>(file.get()));
    return ::linkat(AT_FDCWD, proc, AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0;
}

void syncDirectory(const std::string& directory) {
    // Best effort: the new content is in place whatever the directory's flush says.
    const FileDescriptor dir(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.isOpen()) {
        ::fsync(dir.get());
    }
}

mode_t modeOfNewFile() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

}  // namespace

std::variant<SaveFile, FileError> SaveFile::open(const std::string& target) {
    if (target.empty()) {
        return systemError(ENOENT);
    }
    struct stat status {};
    const bool exists = ::stat(target.c_str(), &status) == 0;
    if ((exists && S_ISDIR(status.st_mode)) || (!exists && target.back() == '/')) {
        return systemError(EISDIR);
    }
    SaveFile file;
    if (exists && !S_ISREG(status.st_mode)) {
        // Nothing to replace: a terminal, a device or a FIFO takes the content as it comes.
        file.file_ = FileDescriptor(::open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY));
        if (!file.file_.isOpen()) {
            return systemError(errno);
        }
        file.direct_ = true;
        file.target_ = target;
        return file;
    }
    auto followed = followLinks(target);
    if (auto* error = std::get_if<FileError>(&followed)) {
        return std::move(*error);
    }
    file.target_ = std::move(std::get<std::string>(followed));
    file.directory_ = directoryOf(file.target_);

    file.file_ = FileDescriptor(
        ::open(file.directory_.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, S_IRUSR | S_IWUSR));
    if (file.file_.isOpen()) {
        return file;
    }
    // A file system without unnamed files answers EOPNOTSUPP (an old kernel EISDIR or EINVAL).
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
        return systemError(errno);
    }
    const std::string pattern = temporaryName(file.target_, "XXXXXX");
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    file.file_ = FileDescriptor(::mkostemp(name.data(), O_CLOEXEC));
    if (!file.file_.isOpen()) {
        return systemError(errno);
    }
    file.named_ = name.data();
    file.cleanupSlot_ = SignalCleanup::add(file.named_);
    return file;
}

void SaveFile::discard() {
    file_.reset();
    if (!named_.empty()) {
        ::unlink(named_.c_str());
        named_.clear();
    }
    SignalCleanup::remove(cleanupSlot_);
    cleanupSlot_ = -1;
}

std::optional<FileError> SaveFile::commit() {
    if (direct_) {
        // A device or FIFO may not be flushable; its close still reports a failed write.
        ::fsync(file_.get());
        return file_.close();
    }
    const auto failed = [this](int number) {
        discard();
        return std::optional<FileError>(systemError(number));
    };
    struct stat replaced {};
    if (::stat(target_.c_str(), &replaced) == 0 && S_ISREG(replaced.st_mode)) {
        // The owner first: a change of owner clears the set-user and set-group bits.
        [[maybe_unused]] const int ignored =
            ::fchown(file_.get(), replaced.st_uid, replaced.st_gid);
        if (::fchmod(file_.get(), replaced.st_mode & 07777) != 0) {
            return failed(errno);
        }
    } else if (::fchmod(file_.get(), modeOfNewFile()) != 0) {
        return failed(errno);
    }
    if (::fsync(file_.get()) != 0) {
        return failed(errno);
    }
    if (named_.empty()) {
        // An unnamed file gets a temporary name only now, a moment before the rename.
        for (int attempt = 0; named_.empty(); ++attempt) {
            const std::string name = temporaryName(target_, randomSuffix());
            if (linkUnnamed(file_, name)) {
                named_ = name;
            } else if (errno != EEXIST || attempt == 100) {
                return failed(errno);
            }
        }
    }
    if (auto error = file_.close()) {
        discard();
        return error;
    }
    if (::rename(named_.c_str(), target_.c_str()) != 0) {
        return failed(errno);
    }
    named_.clear();
    SignalCleanup::remove(cleanupSlot_);
    cleanupSlot_ = -1;
    syncDirectory(directory_);
    return std::nullopt;
}

}  // namespace tarn::platform

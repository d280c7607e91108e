#include "files/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <streambuf>
#include <vector>

namespace tarn {

namespace {

// A stream buffer over a file descriptor that remembers the errno of the first failed write,
// so that the user is told why, not only that.
class DescriptorBuffer final : public std::streambuf {
public:
    explicit DescriptorBuffer(int fd) : fd_(fd) {
        setp(buffer_.data(), buffer_.data() + buffer_.size());
    }

    int error() const { return error_; }

    // Writes what is buffered; returns false on failure.
    bool drain() {
        const char* p = pbase();
        while (p < pptr() && error_ == 0) {
            const ssize_t n = ::write(fd_, p, static_cast<std::size_t>(pptr() - p));
            if (n < 0) {
                if (errno != EINTR) {
                    error_ = errno;
                }
                continue;
            }
            p += n;
        }
        setp(buffer_.data(), buffer_.data() + buffer_.size());
        return error_ == 0;
    }

protected:
    int_type overflow(int_type ch) override {
        if (!drain()) {
            return traits_type::eof();
        }
        if (!traits_type::eq_int_type(ch, traits_type::eof())) {
            *pptr() = traits_type::to_char_type(ch);
            pbump(1);
        }
        return traits_type::not_eof(ch);
    }
    int sync() override { return drain() ? 0 : -1; }

private:
    int fd_;
    int error_ = 0;
    std::array<char, 1 << 16> buffer_{};
};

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

// The temporary file beside `path`: "." + its file name + ".XXXXXX" for mkstemp. The file name
// is cut, at the start of a UTF-8 character, so that the whole stays within the 255 bytes of
// a file name: a target whose own name is legal must never fail for its temporary's.
std::string temporaryPattern(const std::string& path) {
    constexpr std::size_t kNameMax = 255;
    constexpr std::size_t kAdded = 1 + 7;  // "." and ".XXXXXX"
    std::string name = fileNameOf(path);
    if (name.size() > kNameMax - kAdded) {
        std::size_t cut = kNameMax - kAdded;
        while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) {
            --cut;
        }
        name.resize(cut);
    }
    return directoryOf(path) + "/." + name + ".XXXXXX";
}

mode_t modeForNewFile(const std::string& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode)) {
        return status.st_mode & 07777;  // a replaced file keeps its permissions
    }
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

}  // namespace

std::optional<std::string> replaceFileAtomically(const std::string& path,
                                                 const std::function<bool(std::ostream&)>& write) {
    if (path.empty() || path.back() == '/') {
        return std::string(std::strerror(EISDIR));
    }
    struct stat status {};
    if (::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) {
        return std::string(std::strerror(EISDIR));
    }

    std::string tempPath = temporaryPattern(path);
    std::vector<char> tempName(tempPath.begin(), tempPath.end());
    tempName.push_back('\0');
    const int fd = ::mkstemp(tempName.data());
    if (fd < 0) {
        return std::string(std::strerror(errno));
    }
    tempPath.assign(tempName.data());

    auto fail = [&](int number) -> std::optional<std::string> {
        ::close(fd);
        ::unlink(tempPath.c_str());
        return std::string(number != 0 ? std::strerror(number)
                                       : "the content could not be produced");
    };

    DescriptorBuffer buffer(fd);
    std::ostream out(&buffer);
    const bool produced = write(out);
    out.flush();
    if (buffer.error() != 0) {
        return fail(buffer.error());
    }
    if (!produced || !out) {
        return fail(0);
    }
    if (::fchmod(fd, modeForNewFile(path)) != 0 || ::fsync(fd) != 0) {
        return fail(errno);
    }
    if (::close(fd) != 0) {
        const int number = errno;
        ::unlink(tempPath.c_str());
        return std::string(std::strerror(number));
    }
    if (::rename(tempPath.c_str(), path.c_str()) != 0) {
        const int number = errno;
        ::unlink(tempPath.c_str());
        return std::string(std::strerror(number));
    }
    return std::nullopt;
}

}  // namespace tarn

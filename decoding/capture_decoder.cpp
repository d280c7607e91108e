#include "decoding/capture_decoder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "decoding/time_stamp.h"

namespace tarn {

namespace {

constexpr std::size_t kReadChunk = 1
                                   << 16;  // small enough to stay in the cache while it is decoded

FileError errnoError(int number, bool opened) {
    return FileError{number, std::strerror(number), opened};
}

// Closes the descriptor when the read ends, whichever way it ends.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    int get() const { return fd_; }

private:
    int fd_;
};

}  // namespace

DecodeCounters& DecodeCounters::operator+=(const DecodeCounters& o) {
    bytes += o.bytes;
    frames += o.frames;
    emptyFrames += o.emptyFrames;
    telemetryFrames += o.telemetryFrames;
    timeStampFrames += o.timeStampFrames;
    records += o.records;
    droppedCycles += o.droppedCycles;
    longFrames += o.longFrames;
    return *this;
}

DecodeCounters operator-(DecodeCounters a, const DecodeCounters& b) {
    a.bytes -= b.bytes;
    a.frames -= b.frames;
    a.emptyFrames -= b.emptyFrames;
    a.telemetryFrames -= b.telemetryFrames;
    a.timeStampFrames -= b.timeStampFrames;
    a.records -= b.records;
    a.droppedCycles -= b.droppedCycles;
    a.longFrames -= b.longFrames;
    return a;
}

std::optional<FileError> CaptureDecoder::decodeFile(const std::string& path, RecordSink& sink) {
    // O_NONBLOCK keeps a FIFO from blocking the open; it is refused right after.
    const FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (fd.get() < 0) {
        return errnoError(errno, false);
    }
    struct stat status {};
    if (::fstat(fd.get(), &status) != 0) {
        return errnoError(errno, false);
    }
    if (S_ISDIR(status.st_mode)) {
        return errnoError(EISDIR, false);
    }
    if (!S_ISREG(status.st_mode)) {
        return FileError{EINVAL, kNotRegularFile, false};
    }
    ::posix_fadvise(fd.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
    readBuffer_.resize(kReadChunk);

    beginFile();
    std::optional<FileError> failure;
    for (;;) {
        const ssize_t count = ::read(fd.get(), readBuffer_.data(), readBuffer_.size());
        if (count < 0) {
            if (errno == EINTR) {
                continue;
            }
            // The bytes before the failure stay decoded; the file ends here.
            failure = errnoError(errno, true);
            break;
        }
        if (count == 0) {
            break;
        }
        feed(std::span<const std::uint8_t>(readBuffer_.data(), static_cast<std::size_t>(count)),
             sink);
    }
    endFile(sink);
    return failure;
}

void CaptureDecoder::beginFile() {
    reader_.beginFile();
}

void CaptureDecoder::feed(std::span<const std::uint8_t> bytes, RecordSink& sink) {
    counters_.bytes += bytes.size();
    sink_ = &sink;
    reader_.feed(bytes, *this);
    sink_ = nullptr;
}

void CaptureDecoder::endFile(RecordSink& sink) {
    sink_ = &sink;
    reader_.endFile(*this);
    sink_ = nullptr;
}

DecodeCounters CaptureDecoder::counters() const {
    DecodeCounters all = counters_;
    const AssemblyCounters& assembled = assembler_.counters();
    all.telemetryFrames = assembled.telemetryFrames;
    all.records = assembled.records;
    all.droppedCycles = assembled.droppedCycles;
    return all;
}

void CaptureDecoder::onFrame(const KissFrame& frame) {
    ++counters_.frames;
    if (frame.length == 0) {
        ++counters_.emptyFrames;
    }
    if (frame.length > kLongFrame) {
        ++counters_.longFrames;
    }
    frameLength_ = frame.length;
    if (frame.head.size() > 1) {
        const std::size_t stored = std::min(frame.head.size() - 1, frameBuffer_.size());
        std::memcpy(frameBuffer_.data(), frame.head.data() + 1, stored);
    }
    if (readTimeStamp(frame.head, frame.length, rxTimeText_)) {
        ++counters_.timeStampFrames;
    }
    assembler_.onFrame(frameLength_, frameBuffer_, rxTimeText_, *sink_);
}

}  // namespace tarn

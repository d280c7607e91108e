#include "decoding/capture_decoder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "decoding/kiss_frame.h"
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
    settleStamp();
    settleFrameBuffer();
    sink_ = nullptr;
}

void CaptureDecoder::endFile(RecordSink& sink) {
    sink_ = &sink;
    reader_.endFile(*this);
    sink_ = nullptr;
}

void CaptureDecoder::decodeFrame(std::span<const std::uint8_t> frame, RecordSink& sink) {
    sink_ = &sink;
    onFrame(KissFrame{frame, frame.size()});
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

void CaptureDecoder::countFrame(std::uint64_t length) {
    ++counters_.frames;
    if (length == 0) {
        ++counters_.emptyFrames;
    }
    if (length > kLongFrame) {
        ++counters_.longFrames;
    }
    frameLength_ = length;
}

void CaptureDecoder::onChunkFrame(std::span<const std::uint8_t> bytes, std::uint64_t length,
                                  bool escaped) {
    countFrame(length);
    if (length < 2) {
        return;  // nothing after the command byte
    }
    // The frame buffer takes the frame's elements when the chunk ends; an older frame that
    // reaches no further is overwritten whole by this one and drops out.
    const auto reach = static_cast<std::size_t>(std::min<std::uint64_t>(length - 1, kLongFrame));
    while (unbufferedCount_ > 0 && unbuffered_[unbufferedCount_ - 1].reach <= reach) {
        --unbufferedCount_;
    }
    unbuffered_[unbufferedCount_++] = UnbufferedFrame{{bytes, length, escaped}, reach};

    const bool mayBeStamp = length == kBinaryStampLength || length > kRecordTimeLength;
    if (!mayBeStamp && length != beacon::kFrameLength) {
        return;
    }
    std::span<const std::uint8_t> head = bytes;
    if (escaped) {
        head = std::span<const std::uint8_t>(head_.data(), kissUnescapeHead(bytes, head_));
    }
    if (length == kBinaryStampLength) {
        if (const auto millis = binaryStampMillis(head, length)) {
            ++counters_.timeStampFrames;
            pending_ = PendingStamp::Millis;
            pendingMillis_ = *millis;
        }
    } else if (length > kRecordTimeLength && mayBeginWithDateTime(head.subspan(1)) &&
               beginsWithDateTime(head.subspan(1))) {
        ++counters_.timeStampFrames;
        pending_ = PendingStamp::Text;
        pendingText_ = EscapedFrame{bytes, length, escaped};
    }
    if (length == beacon::kFrameLength && assembler_.onFrame(length, head)) {
        settleStamp();
        assembler_.addRecord(head, rxTimeText_.recordText(), *sink_);
    }
}

void CaptureDecoder::onFrame(const KissFrame& frame) {
    // Whatever the chunk so far left behind comes first.
    settleStamp();
    settleFrameBuffer();
    countFrame(frame.length);
    if (frame.head.size() > 1) {
        const std::size_t stored = std::min(frame.head.size() - 1, frameBuffer_.size());
        std::memcpy(frameBuffer_.data(), frame.head.data() + 1, stored);
    }
    if (readTimeStamp(frame.head, frame.length, rxTimeText_)) {
        ++counters_.timeStampFrames;
    }
    if (assembler_.onFrame(frame.length, frame.head)) {
        assembler_.addRecord(frame.head, rxTimeText_.recordText(), *sink_);
    }
}

// Makes the last time stamp of the current chunk the one in force.
void CaptureDecoder::settleStamp() {
    if (pending_ == PendingStamp::Millis) {
        rxTimeText_.setMillis(pendingMillis_);
    } else if (pending_ == PendingStamp::Text) {
        const EscapedFrame& f = pendingText_;
        if (f.escaped) {
            const std::size_t n = kissUnescapeHead(f.bytes, scratch_);
            rxTimeText_.setText(std::span<const std::uint8_t>(scratch_.data() + 1, n - 1));
        } else {
            rxTimeText_.setText(f.bytes.subspan(1));
        }
    }
    pending_ = PendingStamp::None;
}

// Writes the frames of the current chunk into the frame buffer, oldest first, each over the
// first elements of the one before it.
void CaptureDecoder::settleFrameBuffer() {
    for (std::size_t i = 0; i < unbufferedCount_; ++i) {
        const UnbufferedFrame& u = unbuffered_[i];
        if (u.frame.escaped) {
            kissUnescapeHead(u.frame.bytes, std::span(scratch_).first(u.reach + 1));
            std::memcpy(frameBuffer_.data(), scratch_.data() + 1, u.reach);
        } else {
            std::memcpy(frameBuffer_.data(), u.frame.bytes.data() + 1, u.reach);
        }
    }
    unbufferedCount_ = 0;
}

}  // namespace tarn

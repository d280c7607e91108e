#include "decoding/capture_decoder.h"

#include <algorithm>
#include <cstring>

#include "decoding/kiss_frame.h"
#include "decoding/time_stamp.h"

namespace tarn {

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
    reached_ = std::max(reached_, reach);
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
        reached_ = std::max(reached_, stored);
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

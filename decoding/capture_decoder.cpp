/*
 * Turns capture bytes and whole frames into telemetry records. Bytes go to the chunk reader, which
 * hands the frames it cuts to onFrame; whole frames go there directly, except time texts already
 * checked, which skip its tests. A frame is counted, then may renew the reception time, is shown
 * to the tap, and last reaches the assembler, so a record carries the newest time. The sink is a
 * member during a call because the reader's callback has no parameter for it.
 */
#include "decoding/capture_decoder.h"

#include "decoding/kiss_frame.h"
#include "decoding/time_stamp.h"

namespace tarn {

// The extra byte is the command byte before the text. An escaped frame is tested through head_
// alone, so a shorter head would cut the time.
static_assert(beacon::kBytesRead >= RxTimeText::kRxTimeTextKept + 1,
              "the head of a frame holds the whole text a time stamp keeps");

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

// The fields are unsigned, so `b` must be an earlier state of the same totals: 3 - 5 would wrap to
// a huge count.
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
    sink_ = nullptr;
}

void CaptureDecoder::endFile(RecordSink& sink) {
    sink_ = &sink;
    reader_.endFile(*this);
    sink_ = nullptr;
}

void CaptureDecoder::decodeFrame(std::span<const std::uint8_t> frame, RecordSink& sink) {
    sink_ = &sink;
    onFrame(frame, frame.size(), false);
    sink_ = nullptr;
}

void CaptureDecoder::decodeTextTimeStamp(std::span<const std::uint8_t> frame, RecordSink& sink) {
    sink_ = &sink;
    countFrame(frame.size());
    // Drops the command byte; `frame` must therefore not be empty.
    rxTime_.setText(frame.subspan(1));
    ++counters_.timeStampFrames;
    assemble(frame, frame.size(), false, frame);
    sink_ = nullptr;
}

DecodeCounters CaptureDecoder::counters() const {
    DecodeCounters all = counters_;
    const AssemblyCounters& assembled = assembler_.counters();
    // These three are counted only in the assembler, so they are replaced here, not added.
    all.telemetryFrames = assembled.telemetryFrames;
    all.records = assembled.records;
    all.droppedCycles = assembled.droppedCycles;
    return all;
}

inline void CaptureDecoder::countFrame(std::uint64_t length) {
    ++counters_.frames;
    if (length == 0) {
        ++counters_.emptyFrames;
    }
    if (length > kLongFrame) {
        ++counters_.longFrames;
    }
}

inline void CaptureDecoder::assemble(std::span<const std::uint8_t> bytes, std::uint64_t length,
                                     bool escaped, std::span<const std::uint8_t> head) {
    tap(bytes, length, escaped);
    if (assembler_.onFrame(length, head)) {
        assembler_.addRecord(head, rxTime_.text(), *sink_);
    }
}

void CaptureDecoder::onFrame(std::span<const std::uint8_t> bytes, std::uint64_t length,
                             bool escaped) {
    countFrame(length);
    // A 145-byte telemetry frame is also long enough for a text stamp, so it takes that test too.
    // A 12-byte frame can be neither: it is counted and tapped, and the assembler does not hear of
    // it.
    const bool mayBeStamp = length == kBinaryStampLength || length > kRecordTimeLength;
    if (!mayBeStamp && length != beacon::kFrameLength) {
        tap(bytes, length, escaped);
        return;
    }
    std::span<const std::uint8_t> head = bytes;
    if (escaped) {
        head = std::span<const std::uint8_t>(head_.data(), kissUnescapeHead(bytes, head_));
    }
    if (mayBeStamp && readTimeStamp(head, length, rxTime_)) {
        ++counters_.timeStampFrames;
    }
    assemble(bytes, length, escaped, head);
}

void CaptureDecoder::showToTap(std::span<const std::uint8_t> bytes, std::uint64_t length,
                               bool escaped) {
    if (escaped) {
        // Kept in a member because the span handed to the tap points into it; the next escaped
        // frame overwrites it.
        tapped_ = kissUnescape(bytes);
        bytes = tapped_;
    }
    tap_->onFrame(bytes, length, rxTime_.text());
}

}  // namespace tarn

#include "decoding/capture_decoder.h"

#include <algorithm>
#include <cstring>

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
    sink_ = nullptr;
}

void CaptureDecoder::endFile(RecordSink& sink) {
    sink_ = &sink;
    reader_.endFile(*this);
    sink_ = nullptr;
}

void CaptureDecoder::decodeFrame(std::span<const std::uint8_t> frame, RecordSink& sink) {
    sink_ = &sink;
    onFrame(KissFrame{frame.first(std::min(frame.size(), kFrameHeadBytes)), frame.size()});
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

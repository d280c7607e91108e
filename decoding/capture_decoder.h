#pragma once

// The decoding state of a run. One CaptureDecoder lives for the whole run and is fed the bytes
// of every capture: its frame buffer, reception-time text and sub-frame slots carry over from
// file to file and from batch to batch, so a cycle may begin in one file and end in the next,
// and a time stamp read in one file stamps the records of the next. It does not know where
// the bytes come from (files/capture_file.h reads them from files).

#include <cstdint>
#include <span>
#include <string>

#include "decoding/beacon_assembler.h"
#include "decoding/kiss_frame.h"
#include "decoding/time_stamp.h"
#include "decoding/tlm_record.h"

namespace tarn {

// What the decoder counted; the user's answer to "why did my capture give no records?".
struct DecodeCounters {
    std::uint64_t bytes = 0;
    std::uint64_t frames = 0;
    std::uint64_t emptyFrames = 0;
    std::uint64_t telemetryFrames = 0;
    std::uint64_t timeStampFrames = 0;
    std::uint64_t records = 0;
    std::uint64_t droppedCycles = 0;
    // Frames of more than 512 bytes, the command byte included.
    std::uint64_t longFrames = 0;

    DecodeCounters& operator+=(const DecodeCounters& other);
    friend DecodeCounters operator-(DecodeCounters a, const DecodeCounters& b);
    bool operator==(const DecodeCounters&) const = default;
};

class CaptureDecoder : private FrameHandler {
public:
    // Frames longer than this (the command byte included) do not fit the frame buffer whole.
    static constexpr std::uint64_t kLongFrame = 512;

    // The bytes of a capture from wherever they come: beginFile, feed in file order in chunks
    // of any size, then endFile, which ends a frame cut off by the end of the bytes.
    void beginFile();
    void feed(std::span<const std::uint8_t> bytes, RecordSink& sink);
    void endFile(RecordSink& sink);

    // One complete frame, already un-escaped, command byte first, decoded exactly as if the
    // reader had just cut it from a capture: counted, kept in the frame buffer, tested for a
    // time stamp and for telemetry. For inputs that arrive as frames rather than as a KISS
    // byte stream; they share the decoder's state with the captures.
    void decodeFrame(std::span<const std::uint8_t> frame, RecordSink& sink);

    // Totals since the decoder was made.
    DecodeCounters counters() const;

    // Length of the last frame, command byte included, whatever its length.
    std::uint64_t frameLength() const { return frameLength_; }
    const FrameBuffer& frameBuffer() const { return frameBuffer_; }
    // Text of the last time-stamp frame after its command byte (at most 1024 bytes kept);
    // empty until the first one.
    const std::string& rxTimeText() const { return rxTimeText_.text(); }
    const BeaconAssembler& assembler() const { return assembler_; }

private:
    void onFrame(const KissFrame& frame) override;

    KissReader reader_;
    BeaconAssembler assembler_;
    FrameBuffer frameBuffer_{};
    std::uint64_t frameLength_ = 0;
    RxTimeText rxTimeText_;
    DecodeCounters counters_;     // bytes and frame counts; the assembler counts the rest
    RecordSink* sink_ = nullptr;  // the sink of the feed in progress
};

}  // namespace tarn

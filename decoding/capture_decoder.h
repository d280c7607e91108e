#pragma once

// The decoding state of a run. One CaptureDecoder lives for the whole run and is fed the bytes
// of every capture: its frame buffer, reception-time text and sub-frame slots carry over from
// file to file and from batch to batch, so a cycle may begin in one file and end in the next,
// and a time stamp read in one file stamps the records of the next. It does not know where
// the bytes come from (files/capture_file.h reads them from files).
//
// Each chunk fed is marked by one vector pass (kiss_marks.h) and cut into frames where it
// lies (kiss_chunk_reader.h). A frame is classified by its length before anything of it is
// un-escaped: only a 145-byte frame can be telemetry, only a 9-byte frame a binary time stamp,
// and a text time stamp needs 20 bytes; only the first bytes these tests read are un-escaped.
// What a frame leaves behind for later (its bytes in the frame buffer, a time stamp's whole
// text) is written when a record needs it or when the chunk ends, from the last frames that
// reach each element, so that the state seen between calls is the one that frame-by-frame
// copying gives.

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "decoding/beacon_assembler.h"
#include "decoding/kiss_chunk_reader.h"
#include "decoding/time_stamp.h"
#include "decoding/tlm_record.h"

namespace tarn {

// The current frame without its command byte: element k (counted from 1) is at index k - 1.
// It is never cleared, so elements a short frame does not reach keep earlier frames' bytes.
using FrameBuffer = std::array<std::uint8_t, 512>;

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

class CaptureDecoder : private ChunkFrameHandler {
public:
    // Frames longer than this (the command byte included) do not fit the frame buffer whole.
    static constexpr std::uint64_t kLongFrame = 512;

    // `scanner` marks the framing bytes of each chunk; every scanner gives the same result.
    explicit CaptureDecoder(KissScanner scanner = markKissBytes)
        : scanner_(scanner), reader_(scanner) {}

    // The bytes of a capture from wherever they come: beginFile, feed in file order in chunks
    // of any size, then endFile, which ends a frame cut off by the end of the bytes.
    void beginFile();
    void feed(std::span<const std::uint8_t> bytes, RecordSink& sink);
    void endFile(RecordSink& sink);

    // One whole frame, already un-escaped, command byte first, from a source that delivers
    // frames rather than a capture's bytes: processed exactly like a frame that the reader
    // cuts from a capture (frame length, frame buffer, time-stamp and telemetry tests, the
    // frame counts), in the same decoding state. It adds no bytes to the counters; a file
    // being fed is not interrupted by it.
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
    const RxTimeText& rxTime() const { return rxTimeText_; }
    KissScanner scanner() const { return scanner_; }

private:
    // A frame of the current chunk whose bytes the frame buffer has yet to take: the first
    // `reach` elements.
    struct UnbufferedFrame {
        EscapedFrame frame;
        std::size_t reach = 0;
    };
    enum class PendingStamp { None, Text, Millis };

    friend class KissChunkReader;  // calls onChunkFrame directly
    void onChunkFrame(std::span<const std::uint8_t> bytes, std::uint64_t length,
                      bool escaped) final;
    void onFrame(const KissFrame& frame) override;
    void countFrame(std::uint64_t length);
    void settleStamp();
    void settleFrameBuffer();

    KissScanner scanner_;
    KissChunkReader reader_;
    BeaconAssembler assembler_;
    FrameBuffer frameBuffer_{};
    // The number of leading elements of the frame buffer that frames fed here have written.
    std::size_t reached_ = 0;
    std::uint64_t frameLength_ = 0;
    RxTimeText rxTimeText_;
    DecodeCounters counters_;     // bytes and frame counts; the assembler counts the rest
    RecordSink* sink_ = nullptr;  // the sink of the feed in progress
    // Frames of the current chunk, newest last, each reaching fewer elements than the one
    // before it; an older frame that reaches no further than a newer one is covered by it.
    std::array<UnbufferedFrame, FrameBuffer{}.size()> unbuffered_{};
    std::size_t unbufferedCount_ = 0;
    // The last time stamp of the current chunk, not yet in force.
    PendingStamp pending_ = PendingStamp::None;
    EscapedFrame pendingText_;
    std::uint64_t pendingMillis_ = 0;
    // The first bytes of the escaped frame being tested, un-escaped.
    std::array<std::uint8_t, beacon::kBytesRead> head_{};
    // Room to un-escape the bytes a frame leaves behind: a time stamp's text or its elements.
    std::array<std::uint8_t, RxTimeText::kRxTimeTextKept + 1> scratch_{};
};

}  // namespace tarn

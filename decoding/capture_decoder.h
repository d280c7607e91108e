#pragma once

// The decoding state of a run. One CaptureDecoder lives for the whole run and is fed the bytes
// of every capture: its reception time and sub-frame slots carry over from file to file and
// from batch to batch, so a cycle may begin in one file and end in the next, and a time stamp
// read in one file stamps the records of the next. It does not know where the bytes come from
// (capture/capture_file.h reads them from files, live/live_session.h from a TNC).
//
// Two ways in: the bytes of a capture, chunk by chunk (beginFile, feed, endFile), which the
// chunk reader cuts into frames; and one whole frame (decodeFrame), from a source that delivers
// frames. Every frame, from either, takes the same steps (onFrame): it is counted, and
// classified by its length before anything of it is un-escaped (only a 145-byte frame can be
// telemetry, only a 9-byte frame a binary time stamp, and a text time stamp needs 20 bytes),
// and then only the first bytes these tests read are un-escaped.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "decoding/beacon_assembler.h"
#include "decoding/kiss_chunk_reader.h"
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

// Sees every frame the decoder takes, after its time-stamp test, for a caller that needs the
// frames themselves (the frames sent to the SatNOGS database).
class FrameTap {
public:
    // `frame` is the frame un-escaped, command byte first (its first kFrameHeadBytes where the
    // reader kept no more); `rxTimeText` the reception time in force, empty before any stamp.
    virtual void onFrame(std::span<const std::uint8_t> frame, std::uint64_t length,
                         std::string_view rxTimeText) = 0;

protected:
    ~FrameTap() = default;
};

class CaptureDecoder final : private FrameHandler {
public:
    // Frames longer than this (the command byte included) are counted as long frames.
    static constexpr std::uint64_t kLongFrame = 512;

    // `scanner` marks the framing bytes of each chunk; every scanner gives the same result.
    explicit CaptureDecoder(KissScanner scanner = markKissBytes) : reader_(scanner) {}

    // The bytes of a capture from wherever they come: beginFile, feed in file order in chunks
    // of any size, then endFile, which ends a frame cut off by the end of the bytes.
    void beginFile();
    void feed(std::span<const std::uint8_t> bytes, RecordSink& sink);
    void endFile(RecordSink& sink);

    // One whole frame, already un-escaped, command byte first, from a source that delivers
    // frames rather than a capture's bytes: processed exactly like a frame that the reader
    // cuts from a capture, in the same decoding state. It adds no bytes to the counters; a
    // file being fed is not interrupted by it.
    void decodeFrame(std::span<const std::uint8_t> frame, RecordSink& sink);
    // A text time-stamp frame, command byte first, whose text the caller knows to begin with a
    // date and time (beginsWithDateTime, as every time of a frame list does): processed as
    // decodeFrame would, without testing the text again.
    void decodeTextTimeStamp(std::span<const std::uint8_t> frame, RecordSink& sink);

    // Totals since the decoder was made.
    DecodeCounters counters() const;

    // The reception-time text in force (time_stamp.h): empty until the first time stamp.
    std::string rxTimeText() const {
        RxTimeText settled = rxTime_;
        return std::string(settled.text());
    }
    const BeaconAssembler& assembler() const { return assembler_; }

    // Every frame from now on is shown to `tap` too (nullptr: to none); it must outlive its use.
    void setFrameTap(FrameTap* tap) { tap_ = tap; }
    bool hasFrameTap() const { return tap_ != nullptr; }

private:
    friend class KissChunkReader;  // hands its frames to onFrame directly
    void onFrame(std::span<const std::uint8_t> bytes, std::uint64_t length, bool escaped) final;
    // The steps of every frame before its time-stamp test, and after it (`head` is its first
    // bytes un-escaped).
    void countFrame(std::uint64_t length);
    void assemble(std::span<const std::uint8_t> bytes, std::uint64_t length, bool escaped,
                  std::span<const std::uint8_t> head);
    void tap(std::span<const std::uint8_t> bytes, std::uint64_t length, bool escaped) {
        if (tap_ != nullptr) {
            showToTap(bytes, length, escaped);
        }
    }
    void showToTap(std::span<const std::uint8_t> bytes, std::uint64_t length, bool escaped);

    KissChunkReader reader_;
    BeaconAssembler assembler_;
    RxTimeText rxTime_;
    DecodeCounters counters_;     // bytes and frame counts; the assembler counts the rest
    RecordSink* sink_ = nullptr;  // the sink of the feed in progress
    FrameTap* tap_ = nullptr;
    std::vector<std::uint8_t> tapped_;  // an escaped frame un-escaped for the tap
    // The first bytes of the escaped frame being tested, un-escaped.
    std::array<std::uint8_t, beacon::kBytesRead> head_{};
};

}  // namespace tarn

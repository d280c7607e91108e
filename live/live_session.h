#pragma once

// Live reception: the bytes a TNC's KISS TCP server sends, decoded as they arrive and, when
// asked, recorded into a capture that decodes later to exactly the same records.
//
// Framing and decoding are those of captures: the KISS reader of decoding/kiss_frame.h with
// the file rules (shared FENDs, skipping, empty frames), and the run's one CaptureDecoder,
// whose state carries over between captures and live streams (a cycle may begin in a capture
// and end live). The session feeds the reader itself, up to each FEND in turn, because it
// must know when each frame's first byte arrived.
//
// Reception times. A frame that the server sent right after a time-stamp frame of its own
// (either convention of decoding/time_stamp.h; gr-satellites sends a binary one before every
// frame) keeps that stamp. Any other frame is stamped with the moment its first byte (the
// command byte) arrived: before it is decoded, the decoder is handed a binary stamp frame of
// that moment, so its reception-time text becomes "YYYY-MM-DD hh:mm:ss.mmm" (UTC).
//
// The recording holds, for every frame, in the order decoded:
//
//   [FEND 09 <8 bytes: the arrival moment, big-endian ms since 1970> FEND]  FEND frame FEND
//
// the stamp only before a frame that was given its arrival time, both escaped. Each frame
// goes to the recording in one write together with its stamp, so the recording is a complete
// capture after every frame: a crash loses at most the frame in flight. Empty frames carry
// nothing and are neither decoded nor recorded (a flood of FENDs leaves no trace). Like the
// live recording keeps the server's frames as they came, the session keeps up to
// kLiveFrameBytes of a frame: a longer frame is decoded and recorded as those bytes, and
// counted as cut, so that memory stays bounded whatever the server sends.
//
// A TNC that hands over frames already cut (AGW, live/agw_reader.h) gives them to feedFrame,
// where they take the same way as the frames of the KISS stream.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "decoding/capture_decoder.h"
#include "decoding/kiss_frame.h"
#include "decoding/tlm_record.h"

namespace tarn {

// Where the session's recording goes: a capture file (live/live_recording.h), or memory.
class RecordingSink {
public:
    // Bytes of the capture: one or two whole frames, FENDs included.
    virtual void write(std::span<const std::uint8_t> frames) = 0;

protected:
    ~RecordingSink() = default;
};

// What a session has seen since it was made.
struct LiveCounters {
    // Frames heard: what the server sent, without its time-stamp frames and empty frames.
    std::uint64_t frames = 0;
    // The server's own time-stamp frames.
    std::uint64_t serverStamps = 0;
    // Frames stamped with their arrival moment.
    std::uint64_t arrivalStamps = 0;
    // Frames longer than kLiveFrameBytes, kept as their first kLiveFrameBytes.
    std::uint64_t cutFrames = 0;
    // Cycles completed (records handed to the sink), and of those the records of TARN-6A and
    // of TARN-6B (decoding/satellite.h).
    std::uint64_t records = 0;
    std::uint64_t recordsA = 0;
    std::uint64_t recordsB = 0;
    // When the first byte of the last frame heard arrived (ms since 1970, UTC); 0 before any.
    std::uint64_t lastFrameMillis = 0;
};

// The most of a frame a live session keeps, decodes and records: the longest frame a KISS
// TNC hands on (AX.25 frames are far shorter).
inline constexpr std::size_t kLiveFrameBytes = 32767;

// The current time as milliseconds since 1970-01-01 00:00:00 UTC.
std::uint64_t utcMillisNow();

class LiveSession : private FrameHandler, private RecordSink {
public:
    // `decoder`, `sink` and `recording` (nullptr: no recording) must outlive the session.
    LiveSession(CaptureDecoder& decoder, RecordSink& sink, RecordingSink* recording = nullptr);

    // A new connection begins: the reader waits for an opening FEND, and a frame cut off by
    // the end of the previous connection is dropped, unread.
    void beginStream();

    // Bytes of the stream in the order sent, in pieces of any size, with the moment they
    // arrived (ms since 1970, UTC). Decodes every frame they complete.
    void feed(std::span<const std::uint8_t> bytes, std::uint64_t arrivalMillis);

    // One whole frame, un-escaped, command byte first, that arrived at `arrivalMillis`: a
    // frame of a TNC that cuts them itself. Decoded and recorded as a frame of the stream.
    void feedFrame(std::span<const std::uint8_t> frame, std::uint64_t arrivalMillis);

    const LiveCounters& counters() const { return counters_; }

private:
    // The KISS reader's frames are never escaped.
    void onFrame(std::span<const std::uint8_t> bytes, std::uint64_t length, bool escaped) override;
    void addCycle(const BeaconCycle& cycle) override;
    // Decodes and records one frame whose first byte arrived at frameMillis_.
    void takeFrame(std::span<const std::uint8_t> kept, std::uint64_t length);
    // Appends FEND, the escaped `frame`, FEND to `out`.
    static void appendFramed(std::span<const std::uint8_t> frame, std::vector<std::uint8_t>& out);

    CaptureDecoder& decoder_;
    RecordSink& sink_;
    RecordingSink* recording_;
    KissReader reader_{kLiveFrameBytes};
    // The open frame has received a byte after its opening FEND, at frameMillis_.
    bool frameBegun_ = false;
    std::uint64_t frameMillis_ = 0;
    // The last frame the server sent was a time stamp, which the next frame keeps.
    bool afterServerStamp_ = false;
    LiveCounters counters_;
    std::vector<std::uint8_t> recorded_;  // the bytes of one write to the recording
};

}  // namespace tarn

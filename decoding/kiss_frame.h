#pragma once

// KISS framing as the ground station's packet software writes it:
//
//   FEND  escaped frame bytes  FEND      FEND = 0xC0
//
// Inside a frame a FEND data byte is written FESC TFEND and a FESC data byte FESC TFESC
// (FESC = 0xDB, TFEND = 0xDC, TFESC = 0xDD). The first frame byte is the KISS command byte.
//
// The reader follows the framing of the original decoder, including its odd corners:
// - only a FEND read at the start of an iteration opens a frame; any other byte there starts
//   a skip up to and including the next FEND, even when that FEND opens the next frame;
// - so frames sharing one FEND (FEND A FEND B FEND) yield A only, two FENDs in a row are an
//   empty frame, and the frame that follows them is discarded;
// - the end of the file ends a frame exactly like a closing FEND.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace tarn {

inline constexpr std::uint8_t kFend = 0xC0;
inline constexpr std::uint8_t kFesc = 0xDB;
inline constexpr std::uint8_t kTfend = 0xDC;
inline constexpr std::uint8_t kTfesc = 0xDD;

// Removes the KISS escapes from one frame's bytes in a single pass: FESC TFEND gives FEND,
// FESC TFESC gives FESC, every other byte passes unchanged (a FESC before any other byte, or
// standing last, included). A byte produced by a replacement is never examined again.
std::vector<std::uint8_t> kissUnescape(std::span<const std::uint8_t> escaped);

// Escapes a frame's bytes so that they hold no FEND; the inverse of kissUnescape.
std::vector<std::uint8_t> kissEscape(std::span<const std::uint8_t> raw);

// A frame as the reader hands it on. Only the first bytes are kept, so that a capture that is
// one endless frame cannot exhaust memory; `length` counts every byte of the frame.
struct KissFrame {
    std::span<const std::uint8_t> head;  // the first min(length, kFrameHeadBytes) bytes
    std::uint64_t length = 0;            // un-escaped length, command byte included
};

// The command byte and the 1024 bytes after it: enough for the frame buffer (512 bytes) and
// for the longest time-stamp text that is kept.
inline constexpr std::size_t kFrameHeadBytes = 1025;

class FrameHandler {
public:
    virtual void onFrame(const KissFrame& frame) = 0;

protected:
    ~FrameHandler() = default;
};

// Byte-fed KISS frame reader. It does not know where the bytes come from: feed it a file's
// bytes in chunks of any size, in file order, then call endFile(). Frames are handed to the
// handler as they end; escapes and FENDs may fall on any chunk edge.
class KissReader {
public:
    // Starts a new file: the reader waits for the opening FEND of a frame.
    void beginFile();
    void feed(std::span<const std::uint8_t> bytes, FrameHandler& handler);
    // The end of the file ends a frame that is still open.
    void endFile(FrameHandler& handler);

    // True while a frame has been opened and not yet ended: the bytes fed last belong to it.
    bool inFrame() const { return state_ == State::InFrame; }

private:
    enum class State { BetweenFrames, Skipping, InFrame };

    void unescapeRun(const std::uint8_t* begin, const std::uint8_t* end);
    void append(std::uint8_t byte);
    void appendRun(const std::uint8_t* begin, std::size_t count);
    void finishFrame(FrameHandler& handler);

    State state_ = State::BetweenFrames;
    bool escapePending_ = false;
    std::uint64_t length_ = 0;
    std::array<std::uint8_t, kFrameHeadBytes> head_{};
};

}  // namespace tarn

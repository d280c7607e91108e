#pragma once

// KISS framing as the ground station's packet software writes it:
//
//   FEND  escaped frame bytes  FEND      FEND = 0xC0
//
// Inside a frame a FEND data byte is written FESC TFEND and a FESC data byte FESC TFESC
// (FESC = 0xDB, TFEND = 0xDC, TFESC = 0xDD). The first frame byte is the KISS command byte.
//
// Framing rules, odd corners included (a capture whose frames each have two FENDs of their
// own reads as expected; any other arrangement reads as follows):
// - only a FEND read where a frame may begin opens a frame; any other byte there starts a skip
//   up to and including the next FEND, even when that FEND opens the next frame;
// - so frames sharing one FEND (FEND A FEND B FEND) yield A only, two FENDs in a row are an
//   empty frame, and the frame that follows them is discarded;
// - the end of the file ends a frame exactly like a closing FEND.
//
// Un-escaping takes one pass: FESC TFEND gives FEND, FESC TFESC gives FESC, every other byte
// passes unchanged (a FESC before any other byte, or standing last, included), and a byte
// produced by a replacement is never examined again (FESC TFESC TFEND gives FESC TFEND).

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

// True when the two escaped bytes are one escape pair (FESC TFEND or FESC TFESC), which
// stands for a single byte. A FESC is never the second byte of a pair, so each FESC of a frame
// either opens a pair or stands for itself.
constexpr bool isEscapePair(std::uint8_t first, std::uint8_t second) {
    return first == kFesc && (second == kTfend || second == kTfesc);
}

// The un-escaping rule as one step per escaped byte; every reader and kissUnescape take it.
class KissUnescaper {
public:
    // Takes the next escaped byte of a frame and calls `out` with each byte it completes:
    // none (a FESC waits for its partner), one, or two (a FESC before any other byte stands
    // for itself, and that byte is examined afresh).
    template <typename Out>
    void push(std::uint8_t byte, Out&& out) {
        if (pending_) {
            pending_ = false;
            if (isEscapePair(kFesc, byte)) {
                out(byte == kTfend ? kFend : kFesc);
                return;
            }
            out(kFesc);
        }
        if (byte == kFesc) {
            pending_ = true;
        } else {
            out(byte);
        }
    }
    // Ends the frame: a FESC standing last stays.
    template <typename Out>
    void finish(Out&& out) {
        if (pending_) {
            pending_ = false;
            out(kFesc);
        }
    }
    // True while a FESC waits for the byte after it.
    bool pending() const { return pending_; }

private:
    bool pending_ = false;
};

// Removes the KISS escapes from one frame's bytes.
std::vector<std::uint8_t> kissUnescape(std::span<const std::uint8_t> escaped);

// Writes the first bytes of the un-escaped frame, at most `out.size()`, into `out` and
// returns how many it wrote: min(un-escaped length, out.size()).
std::size_t kissUnescapeHead(std::span<const std::uint8_t> escaped, std::span<std::uint8_t> out);

// Escapes a frame's bytes so that they hold no FEND; the inverse of kissUnescape.
std::vector<std::uint8_t> kissEscape(std::span<const std::uint8_t> raw);

// The bytes of a frame that the reader keeps when it un-escapes one: the command byte and
// the 1024 bytes after it, more than any test of a frame reads, so that a capture that is one
// endless frame cannot exhaust memory.
inline constexpr std::size_t kFrameHeadBytes = 1025;

// Where the readers hand their frames, one call a frame, in the order they end. `length` is
// the frame's un-escaped length, command byte included. With `escaped` false, `bytes` are the
// frame's first min(length, kFrameHeadBytes) bytes, or all of them where the chunk reader
// found the frame whole in its chunk; with `escaped` true (the chunk reader only, for a frame
// whole in its chunk that holds a FESC), the whole frame as written, escapes included. The
// bytes stay valid during the call only.
class FrameHandler {
public:
    virtual void onFrame(std::span<const std::uint8_t> bytes, std::uint64_t length,
                         bool escaped) = 0;

protected:
    ~FrameHandler() = default;
};

// The KISS framer: the state machine of the framing rules above, fed bytes. It does not know
// where the bytes come from: feed it a capture's or a connection's bytes in pieces of any
// size, in order, then call endFile(). Frames are handed to the handler as they end, their
// first bytes (as many as its capacity) un-escaped; escapes and FENDs may fall on any piece
// edge. The chunk reader
// (kiss_chunk_reader.h) is this reader with a fast path for frames that lie whole in a chunk.
class KissReader {
public:
    enum class State { BetweenFrames, Skipping, InFrame };

    // A reader that keeps the first `capacity` bytes of each frame (at least 1); the length
    // handed on is the whole frame's all the same. Files keep kFrameHeadBytes, all that
    // decoding reads; a live recording keeps more, to record frames whole.
    explicit KissReader(std::size_t capacity = kFrameHeadBytes)
        : head_(capacity == 0 ? 1 : capacity) {}

    // Starts a new file: the reader waits for the opening FEND of a frame.
    void beginFile();
    void feed(std::span<const std::uint8_t> bytes, FrameHandler& handler);
    // The end of the file ends a frame that is still open.
    void endFile(FrameHandler& handler);

    State state() const { return state_; }
    // True while a frame has been opened and not yet ended: the bytes fed last belong to it.
    bool inFrame() const { return state_ == State::InFrame; }

private:
    void unescapeRun(const std::uint8_t* begin, const std::uint8_t* end);
    void append(std::uint8_t byte);
    void appendRun(const std::uint8_t* begin, std::size_t count);
    void finishFrame(FrameHandler& handler);

    State state_ = State::BetweenFrames;
    KissUnescaper unescaper_;
    std::uint64_t length_ = 0;
    std::vector<std::uint8_t> head_;
};

}  // namespace tarn

#pragma once

// The KISS reader for whole chunks of a capture: the framing rules of kiss_frame.h, applied to
// the marks of one vector pass over the chunk (kiss_marks.h) instead of byte by byte. A frame
// that lies whole in a chunk is handed on as its escaped bytes where they lie, so that no
// frame is copied or un-escaped before the handler knows what it needs of it; a frame still
// open when a chunk ends goes on in the byte-fed KissReader, which un-escapes its first bytes.

#include <cstdint>
#include <span>
#include <vector>

#include "decoding/kiss_frame.h"
#include "decoding/kiss_marks.h"

namespace tarn {

// A frame that lies whole in the chunk being fed, without the FENDs around it.
struct EscapedFrame {
    std::span<const std::uint8_t> bytes;  // as written, escapes included
    std::uint64_t length = 0;             // un-escaped length, command byte included
    bool escaped = false;                 // the bytes hold a FESC; without one they are the frame
};

class ChunkFrameHandler : public FrameHandler {
public:
    // A frame that lies whole in the chunk; its bytes stay valid until feed returns.
    virtual void onChunkFrame(const EscapedFrame& frame) = 0;
    // onFrame (from FrameHandler) receives a frame that began in an earlier chunk, un-escaped;
    // its head is valid during the call only.

protected:
    ~ChunkFrameHandler() = default;
};

class KissChunkReader {
public:
    explicit KissChunkReader(KissScanner scanner = markKissBytes) : scanner_(scanner) {}

    // Starts a new file: the reader waits for the opening FEND of a frame.
    void beginFile();
    // Reads the next chunk of the file; frames go to the handler in file order as they end.
    void feed(std::span<const std::uint8_t> chunk, ChunkFrameHandler& handler);
    // The end of the file ends a frame that is still open.
    void endFile(FrameHandler& handler);

private:
    enum class State { BetweenFrames, Skipping, InFrame };

    std::size_t nextFend(std::size_t from, std::size_t size) const;
    std::size_t frameEnd(std::size_t begin, std::size_t size, bool& escaped) const;
    std::size_t escapePairs(const std::uint8_t* bytes, std::size_t begin, std::size_t end) const;

    KissScanner scanner_;
    State state_ = State::BetweenFrames;
    KissReader open_;  // the frame open at the end of the last chunk
    std::vector<std::uint64_t> fends_;
    std::vector<std::uint64_t> fescs_;
};

}  // namespace tarn

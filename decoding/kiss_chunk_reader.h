#pragma once

// The KISS reader for whole chunks of a capture: the KissReader of kiss_frame.h with a fast
// path. Between chunks the framing state is that reader's; within a chunk the framing rules
// are applied to the marks of one vector pass over it (kiss_marks.h) instead of byte by byte.
// A frame that lies whole in a chunk is handed on as its escaped bytes where they lie, so that
// no frame is copied or un-escaped before the handler knows what it needs of it; the bytes of
// a skip or a frame that crosses a chunk's edge go through the KissReader itself.

#include <bit>
#include <cstdint>
#include <span>
#include <type_traits>
#include <vector>

#include "decoding/kiss_frame.h"
#include "decoding/kiss_marks.h"

namespace tarn {

class KissChunkReader {
public:
    explicit KissChunkReader(KissScanner scanner = markKissBytes) : scanner_(scanner) {}

    // Starts a new file: the reader waits for the opening FEND of a frame.
    void beginFile() { reader_.beginFile(); }
    // Reads the next chunk of the file; frames go to the handler in file order as they end, a
    // frame that lies whole in the chunk as its escaped bytes where they lie. `Handler` is a
    // FrameHandler; where its type declares onFrame final, the calls of the walk below are
    // direct.
    template <typename Handler>
    void feed(std::span<const std::uint8_t> chunk, Handler& handler);
    // The end of the file ends a frame that is still open.
    void endFile(FrameHandler& handler) { reader_.endFile(handler); }

private:
    std::size_t start(std::span<const std::uint8_t> chunk, FrameHandler& handler);
    std::size_t escapePairs(const std::uint8_t* bytes, std::size_t begin, std::size_t end) const;

    // The position of the first FEND at or after `from`, or `size` when there is none.
    std::size_t nextFend(std::size_t from, std::size_t size) const {
        bool escaped = false;
        return frameEnd(from, size, escaped);
    }

    // The same for the FEND that ends a frame beginning at `begin`; `escaped` tells whether a
    // FESC lies before it.
    std::size_t frameEnd(std::size_t begin, std::size_t size, bool& escaped) const {
        if (begin >= size) {
            return size;
        }
        std::size_t block = begin / kMarkBlockBytes;
        const std::uint64_t from = ~std::uint64_t{0} << (begin % kMarkBlockBytes);
        std::uint64_t fends = fends_[block] & from;
        std::uint64_t fescs = fescs_[block] & from;
        const std::size_t blocks = markBlocks(size);
        while (fends == 0) {
            escaped = escaped || fescs != 0;
            if (++block == blocks) {
                return size;
            }
            fends = fends_[block];
            fescs = fescs_[block];
        }
        const std::uint64_t before = (fends & (~fends + 1)) - 1;  // the bits below the FEND
        escaped = escaped || (fescs & before) != 0;
        return block * kMarkBlockBytes + static_cast<std::size_t>(std::countr_zero(fends));
    }

    KissScanner scanner_;
    // The framing state between chunks, and the frames that span a chunk's edge.
    KissReader reader_;
    std::vector<std::uint64_t> fends_;
    std::vector<std::uint64_t> fescs_;
};

template <typename Handler>
void KissChunkReader::feed(std::span<const std::uint8_t> chunk, Handler& handler) {
    static_assert(std::is_base_of_v<FrameHandler, Handler>);
    const std::size_t size = chunk.size();
    const std::uint8_t* const bytes = chunk.data();
    std::size_t at = start(chunk, handler);  // the next byte to read
    while (at < size) {
        if (bytes[at] != kFend) {
            // Any other byte where a frame may begin: skip up to and including the next FEND.
            const std::size_t fend = nextFend(at + 1, size);
            if (fend == size) {
                reader_.feed(chunk.subspan(at), handler);  // the skip goes on in the next chunk
                return;
            }
            at = fend + 1;
            continue;
        }
        const std::size_t begin = at + 1;
        bool escaped = false;
        const std::size_t end = frameEnd(begin, size, escaped);
        if (end == size) {
            reader_.feed(chunk.subspan(at), handler);  // the frame goes on in the next chunk
            return;
        }
        std::uint64_t length = end - begin;
        if (escaped) {
            length -= escapePairs(bytes, begin, end);
        }
        handler.onFrame(chunk.subspan(begin, end - begin), length, escaped);
        at = end + 1;
    }
}

}  // namespace tarn

#include "decoding/kiss_chunk_reader.h"

#include <bit>

namespace tarn {

// The number of escape pairs in [begin, end): each FESC there that opens one.
std::size_t KissChunkReader::escapePairs(const std::uint8_t* bytes, std::size_t begin,
                                         std::size_t end) const {
    std::size_t pairs = 0;
    for (std::size_t block = begin / kMarkBlockBytes; block * kMarkBlockBytes < end; ++block) {
        std::uint64_t fescs = fescs_[block];
        while (fescs != 0) {
            const std::size_t at =
                block * kMarkBlockBytes + static_cast<std::size_t>(std::countr_zero(fescs));
            fescs &= fescs - 1;
            if (at >= begin && at + 1 < end && isEscapePair(bytes[at], bytes[at + 1])) {
                ++pairs;
            }
        }
    }
    return pairs;
}

// Scans the chunk and ends what the last chunk left open: a frame, or a skip. Returns where
// the walk goes on, the chunk's size when nothing is left of it.
std::size_t KissChunkReader::start(std::span<const std::uint8_t> chunk, FrameHandler& handler) {
    const std::size_t size = chunk.size();
    if (size == 0) {
        return 0;
    }
    if (fends_.size() < markBlocks(size)) {
        fends_.resize(markBlocks(size));
        fescs_.resize(markBlocks(size));
    }
    scanner_(chunk, fends_.data(), fescs_.data());
    if (reader_.state() == KissReader::State::BetweenFrames) {
        return 0;
    }
    // The reader ends the skip or the frame at the first FEND.
    const std::size_t fend = nextFend(0, size);
    const std::size_t taken = fend == size ? size : fend + 1;
    reader_.feed(chunk.first(taken), handler);
    return taken;
}

}  // namespace tarn

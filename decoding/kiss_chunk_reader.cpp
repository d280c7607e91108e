#include "decoding/kiss_chunk_reader.h"

#include <bit>

namespace tarn {

namespace {

constexpr std::uint8_t kOpeningFend[] = {kFend};

}  // namespace

void KissChunkReader::beginFile() {
    state_ = State::BetweenFrames;
}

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
    if (state_ == State::BetweenFrames) {
        return 0;
    }
    const std::size_t fend = nextFend(0, size);
    if (fend == size) {
        if (state_ == State::InFrame) {
            open_.feed(chunk, handler);
        }
        return size;
    }
    if (state_ == State::InFrame) {
        open_.feed(chunk.first(fend + 1), handler);  // ends the frame
    }
    state_ = State::BetweenFrames;
    return fend + 1;
}

// The frame that begins at `rest` goes on in the next chunk.
void KissChunkReader::keepOpen(std::span<const std::uint8_t> rest, FrameHandler& handler) {
    open_.beginFile();
    open_.feed(kOpeningFend, handler);
    open_.feed(rest, handler);
    state_ = State::InFrame;
}

void KissChunkReader::endFile(FrameHandler& handler) {
    if (state_ == State::InFrame) {
        open_.endFile(handler);
    }
    state_ = State::BetweenFrames;
}

}  // namespace tarn

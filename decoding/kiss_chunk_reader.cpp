#include "decoding/kiss_chunk_reader.h"

#include <bit>

namespace tarn {

namespace {

constexpr std::uint8_t kOpeningFend[] = {kFend};

}  // namespace

void KissChunkReader::beginFile() {
    state_ = State::BetweenFrames;
}

// The position of the first FEND at or after `from`, or `size` when there is none.
std::size_t KissChunkReader::nextFend(std::size_t from, std::size_t size) const {
    if (from >= size) {
        return size;
    }
    std::size_t block = from / kMarkBlockBytes;
    std::uint64_t bits = fends_[block] & (~std::uint64_t{0} << (from % kMarkBlockBytes));
    const std::size_t blocks = markBlocks(size);
    while (bits == 0) {
        if (++block == blocks) {
            return size;
        }
        bits = fends_[block];
    }
    return block * kMarkBlockBytes + static_cast<std::size_t>(std::countr_zero(bits));
}

// The same for the FEND that ends a frame beginning at `begin`; `escaped` tells whether a
// FESC lies before it.
std::size_t KissChunkReader::frameEnd(std::size_t begin, std::size_t size, bool& escaped) const {
    escaped = false;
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
    const std::uint64_t before = (fends & (~fends + 1)) - 1;  // the bits below the first FEND
    escaped = escaped || (fescs & before) != 0;
    return block * kMarkBlockBytes + static_cast<std::size_t>(std::countr_zero(fends));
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

void KissChunkReader::feed(std::span<const std::uint8_t> chunk, ChunkFrameHandler& handler) {
    const std::size_t size = chunk.size();
    if (size == 0) {
        return;
    }
    if (fends_.size() < markBlocks(size)) {
        fends_.resize(markBlocks(size));
        fescs_.resize(markBlocks(size));
    }
    scanner_(chunk, fends_.data(), fescs_.data());
    const std::uint8_t* const bytes = chunk.data();

    std::size_t at = 0;  // the next byte to read
    if (state_ == State::InFrame) {
        const std::size_t fend = nextFend(0, size);
        if (fend == size) {
            open_.feed(chunk, handler);
            return;
        }
        open_.feed(chunk.first(fend + 1), handler);  // ends the frame
        at = fend + 1;
    } else if (state_ == State::Skipping) {
        const std::size_t fend = nextFend(0, size);
        if (fend == size) {
            return;
        }
        at = fend + 1;
    }
    state_ = State::BetweenFrames;

    while (at < size) {
        if (bytes[at] != kFend) {
            // Any other byte where a frame may begin: skip up to and including the next FEND.
            const std::size_t fend = nextFend(at + 1, size);
            if (fend == size) {
                state_ = State::Skipping;
                return;
            }
            at = fend + 1;
            continue;
        }
        const std::size_t begin = at + 1;
        bool escaped = false;
        const std::size_t end = frameEnd(begin, size, escaped);
        if (end == size) {
            // The frame goes on in the next chunk.
            open_.beginFile();
            open_.feed(kOpeningFend, handler);
            open_.feed(chunk.subspan(begin), handler);
            state_ = State::InFrame;
            return;
        }
        EscapedFrame frame{chunk.subspan(begin, end - begin), end - begin, escaped};
        if (escaped) {
            frame.length -= escapePairs(bytes, begin, end);
        }
        handler.onChunkFrame(frame);
        at = end + 1;
    }
}

void KissChunkReader::endFile(FrameHandler& handler) {
    if (state_ == State::InFrame) {
        open_.endFile(handler);
    }
    state_ = State::BetweenFrames;
}

}  // namespace tarn

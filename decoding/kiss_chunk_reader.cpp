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
    std::uint64_t bits = marks_[block].fends & (~std::uint64_t{0} << (from % kMarkBlockBytes));
    const std::size_t blocks = markBlocks(size);
    while (bits == 0) {
        if (++block == blocks) {
            return size;
        }
        bits = marks_[block].fends;
    }
    return block * kMarkBlockBytes + static_cast<std::size_t>(std::countr_zero(bits));
}

// True when a FESC lies in [from, to).
bool KissChunkReader::holdsFesc(std::size_t from, std::size_t to) const {
    if (from >= to) {
        return false;
    }
    const std::size_t first = from / kMarkBlockBytes;
    const std::size_t last = (to - 1) / kMarkBlockBytes;
    for (std::size_t block = first; block <= last; ++block) {
        std::uint64_t bits = marks_[block].fescs;
        if (block == first) {
            bits &= ~std::uint64_t{0} << (from % kMarkBlockBytes);
        }
        if (block == last) {
            bits &= ~std::uint64_t{0} >> (kMarkBlockBytes - 1 - (to - 1) % kMarkBlockBytes);
        }
        if (bits != 0) {
            return true;
        }
    }
    return false;
}

void KissChunkReader::feed(std::span<const std::uint8_t> chunk, ChunkFrameHandler& handler) {
    const std::size_t size = chunk.size();
    if (size == 0) {
        return;
    }
    if (marks_.size() < markBlocks(size)) {
        marks_.resize(markBlocks(size));
    }
    scanner_(chunk, marks_.data());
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
        const std::size_t end = nextFend(begin, size);
        if (end == size) {
            // The frame goes on in the next chunk.
            open_.beginFile();
            open_.feed(kOpeningFend, handler);
            open_.feed(chunk.subspan(begin), handler);
            state_ = State::InFrame;
            return;
        }
        EscapedFrame frame{chunk.subspan(begin, end - begin), end - begin, false};
        if (holdsFesc(begin, end)) {
            frame.escaped = true;
            for (std::size_t i = begin; i + 1 < end; ++i) {
                if (isEscapePair(bytes[i], bytes[i + 1])) {
                    --frame.length;
                    ++i;
                }
            }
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
